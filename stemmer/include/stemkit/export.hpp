// STEMKIT_API marks the functions that libstemkit exports. The library is built with every
// other symbol hidden, so a shared libstemkit offers exactly the declarations marked here.
#ifndef STEMKIT_EXPORT_HPP
#define STEMKIT_EXPORT_HPP

#if defined(__GNUC__) || defined(__clang__)
#define STEMKIT_API __attribute__((visibility("default")))
#else
#define STEMKIT_API
#endif

#endif  // STEMKIT_EXPORT_HPP
