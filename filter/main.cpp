// stemkit: a filter that stems whole corpora, one word a line or running text.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include "evaluate_run.hpp"
#include "explain_run.hpp"
#include "failure.hpp"
#include "lexicon/fingerprint.hpp"
#include "options.hpp"
#include "run.hpp"
#include "word_list_loading.hpp"

#ifndef STEMKIT_VERSION
#error "STEMKIT_VERSION must be defined by the build"
#endif

namespace {

int run_program(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  // Whatever runs out, the run ends with a message and status 1, and a file being replaced
  // by -o is left as it was (its temporary file goes as the stack unwinds).
  try {
    return run_program(argc, argv);
  } catch (const std::bad_alloc&) {
    stemkit::filter::report("out of memory");
  } catch (const std::system_error& failure) {
    stemkit::filter::report(failure.what());
  }
  return 1;
}

namespace {

int run_program(int argc, char** argv) {
  // Die quietly of a closed pipe even if our parent ignored the signal.
  std::signal(SIGPIPE, SIG_DFL);
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const stemkit::filter::ParseResult parsed = stemkit::filter::parse_options(arguments);
  if (parsed.error) {
    stemkit::filter::report(*parsed.error);
    std::fputs(stemkit::filter::usage_text().c_str(), stderr);
    return 2;
  }
  if (parsed.options.show_help || parsed.options.show_version) {
    if (parsed.options.show_help) {
      std::fputs(stemkit::filter::help_text().c_str(), stdout);
    } else {
      std::printf("stemkit %s\n", STEMKIT_VERSION);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      stemkit::filter::report(stemkit::filter::failure_of("standard output", errno));
      return 1;
    }
    return 0;
  }
  // Lists are read first: a bad one stops the run before any input is read or output made.
  stemkit::lexicon::Lexicon lexicon;
  if (!stemkit::filter::load_word_lists(parsed.options, lexicon)) {
    return stemkit::filter::bad_word_list_status;
  }
  if (parsed.options.show_fingerprint) {
    std::printf("%s\n", stemkit::lexicon::fingerprint(lexicon).c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      stemkit::filter::report(stemkit::filter::failure_of("standard output", errno));
      return 1;
    }
    return 0;
  }
  if (parsed.options.view == stemkit::filter::View::explain) {
    return stemkit::filter::run_explain(parsed.options, lexicon);
  }
  if (parsed.options.view == stemkit::filter::View::evaluate) {
    return stemkit::filter::run_evaluate(parsed.options, lexicon);
  }
  // The readable forms too, before any output.
  stemkit::conflation::ReadableForms readable;
  if (!parsed.options.readable_path.empty()) {
    try {
      readable = stemkit::conflation::ReadableForms::read_file(parsed.options.readable_path);
    } catch (const stemkit::lexicon::ListError& error) {
      stemkit::filter::report(error.what());
      return stemkit::filter::bad_word_list_status;
    }
  }
  return stemkit::filter::run(parsed.options, lexicon, &readable);
}

}  // namespace
