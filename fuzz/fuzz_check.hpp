// Property checks for the fuzz targets: a broken property prints what broke and aborts, so
// libFuzzer saves the input and the corpus replay test fails.
#ifndef STEMKIT_FUZZ_CHECK_HPP
#define STEMKIT_FUZZ_CHECK_HPP

#include <cstdio>
#include <cstdlib>

#define STEMKIT_FUZZ_CHECK(condition)                                                       \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

#endif  // STEMKIT_FUZZ_CHECK_HPP
