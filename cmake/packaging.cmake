# `cpack` (or the build target `package`) in a build directory makes a Debian package of the
# whole install.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stemkit)
set(CPACK_PACKAGE_VENDOR "the stemkit authors")
# A Debian package must name a maintainer; stemkit has no mailing address to give, so the
# field names its authors alone. No Homepage field: the project states none.
set(CPACK_PACKAGE_CONTACT "the stemkit authors")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the stemkit authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "stemkit reduces English words to their stems by table-driven suffix stripping.\n\
This package holds the programs stemkit-query (interactive) and stemkit (a batch filter\n\
for word lists and running text) with their manual pages and shell completions, the stemkit\n\
library with its C++ and C headers, its CMake package and its pkg-config file, and the\n\
SQLite FTS5 tokenizer stemkit_fts5.so.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY stemkit)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies are read from the installed binaries by dpkg-shlibdeps; a shared libstemkit
# gets its shlibs file and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

include(CPack)
