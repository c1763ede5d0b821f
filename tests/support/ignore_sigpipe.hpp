// Used by the program runners while they feed a program's standard input.
#ifndef STEMKIT_TESTS_IGNORE_SIGPIPE_HPP
#define STEMKIT_TESTS_IGNORE_SIGPIPE_HPP

#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX sigaction is declared here

namespace stemkit::testing {

// Ignores SIGPIPE while it lives. The test process writes into a pipe that the program may
// close before reading it all (a program that stops at a bad option, say); that must be a
// failed write to handle, not a signal that ends the test.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~IgnoreSigpipe() { sigaction(SIGPIPE, &previous_, nullptr); }
  IgnoreSigpipe(const IgnoreSigpipe&) = delete;
  IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace stemkit::testing

#endif  // STEMKIT_TESTS_IGNORE_SIGPIPE_HPP
