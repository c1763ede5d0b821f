// Every error stemkit reports: what failed and why, written one way, "stemkit: what: why".
#ifndef STEMKIT_BATCH_FAILURE_HPP
#define STEMKIT_BATCH_FAILURE_HPP

#include <string>
#include <string_view>

namespace stemkit::batch {

inline constexpr std::string_view program_name = "stemkit";

struct Failure {
  std::string what;  // a file, "standard input", "standard output", or what was being done
  std::string why;
};

// The failure of `what` with the system's reason for `error` (an errno value).
Failure failure_of(std::string what, int error);

// Writes "stemkit: what: why" on standard error, `what` with its odd bytes escaped.
void report(const Failure& failure);
// Writes "stemkit: message" for a message already whole (a usage error, a list's line).
void report(std::string_view message);

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_FAILURE_HPP
