# `cpack` (or the build target `package`) in a build directory makes a Debian package of the
# whole install.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stemkit)
set(CPACK_PACKAGE_VENDOR "stemkit developers")
set(CPACK_PACKAGE_CONTACT "stemkit developers <stemkit@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "stemkit reduces English words to their stems by table-driven suffix stripping.\n\
This package holds the programs stemkit-query (interactive) and stemkit (a batch filter\n\
for word lists and running text), the stemkit library with its headers, its CMake package\n\
and its pkg-config file, the SQLite FTS5 tokenizer stemkit_fts5.so, and the manual pages.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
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
