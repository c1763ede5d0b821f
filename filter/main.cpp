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
#include "filter/options.hpp"
#include "lexicon/fingerprint.hpp"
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
    stemkit::batch::report("out of memory");
  } catch (const std::system_error& failure) {
    stemkit::batch::report(failure.what());
  }
  return 1;
}

namespace {

int run_program(int argc, char** argv) {
  // Die quietly of a closed pipe even if our parent ignored the signal.
  std::signal(SIGPIPE, SIG_DFL);
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const stemkit::batch::ParseResult parsed = stemkit::batch::parse_options(arguments);
  if (parsed.error) {
    stemkit::batch::report(*parsed.error);
    std::fputs(stemkit::batch::usage_text().c_str(), stderr);
    return 2;
  }
  if (parsed.options.show_help || parsed.options.show_version) {
    if (parsed.options.show_help) {
      std::fputs(stemkit::batch::help_text().c_str(), stdout);
    } else {
      std::printf("stemkit %s\n", STEMKIT_VERSION);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      stemkit::batch::report(stemkit::batch::failure_of("standard output", errno));
      return 1;
    }
    return 0;
  }
  // Lists are read first: a bad one stops the run before any input is read or output made.
  stemkit::lexicon::Lexicon lexicon;
  if (!stemkit::batch::load_word_lists(parsed.options, lexicon)) {
    return stemkit::batch::bad_word_list_status;
  }
  if (parsed.options.show_fingerprint) {
    std::printf("%s\n", stemkit::lexicon::fingerprint(lexicon).c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      stemkit::batch::report(stemkit::batch::failure_of("standard output", errno));
      return 1;
    }
    return 0;
  }
  if (parsed.options.view == stemkit::batch::View::explain) {
    return stemkit::batch::run_explain(parsed.options, lexicon);
  }
  if (parsed.options.view == stemkit::batch::View::evaluate) {
    return stemkit::batch::run_evaluate(parsed.options, lexicon);
  }
  return stemkit::batch::run(parsed.options, lexicon);
}

}  // namespace
