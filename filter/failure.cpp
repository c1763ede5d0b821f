/*
 * Builds failures from errno values and prints them; both forms of report() end in the one fprintf
 * here.
 */
#include "failure.hpp"

#include <cstdio>
#include <cstring>
#include <utility>

#include "lexicon/word_lists.hpp"

namespace stemkit::batch {

Failure failure_of(std::string what, int error) {
  return {std::move(what), std::strerror(error)};
}

void report(const Failure& failure) {
  report(lexicon::printable(failure.what) + ": " + failure.why);
}

void report(std::string_view message) {
  // The lengths are passed explicitly because a string_view need not end in a null byte.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program_name.size()), program_name.data(),
               static_cast<int>(message.size()), message.data());
}

}  // namespace stemkit::batch
