# What `cmake --install` puts into the prefix: the library and its headers, the CMake package
# (find_package(stemkit) -> stemkit::stemmer), stemkit.pc for pkg-config, and every program
# with its manual page.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS stemkit_stemmer
  EXPORT stemkitTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

set(stemkit_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/stemkit)
install(EXPORT stemkitTargets
  NAMESPACE stemkit::
  DESTINATION ${stemkit_cmake_dir}
  COMPONENT development)
configure_package_config_file(cmake/stemkitConfig.cmake.in
  ${PROJECT_BINARY_DIR}/stemkitConfig.cmake
  INSTALL_DESTINATION ${stemkit_cmake_dir})
# Like the soname: a 0.x release is compatible only within its minor version.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(stemkit_compatibility SameMinorVersion)
else()
  set(stemkit_compatibility SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/stemkitConfigVersion.cmake
  COMPATIBILITY ${stemkit_compatibility})
install(FILES
    ${PROJECT_BINARY_DIR}/stemkitConfig.cmake
    ${PROJECT_BINARY_DIR}/stemkitConfigVersion.cmake
  DESTINATION ${stemkit_cmake_dir}
  COMPONENT development)

# pkg-config: the same -lstemkit serves the static and the shared library. The static one
# needs nothing but the C++ runtime, which the C++ compiler links anyway. The prefix is the
# one installed to, which `cmake --install --prefix` and cpack choose only then: the file is
# written in two steps, the second at install time.
foreach(kind lib include)
  string(TOUPPER ${kind} kind_upper)
  set(dir ${CMAKE_INSTALL_${kind_upper}DIR})
  if(IS_ABSOLUTE ${dir})
    set(stemkit_pc_${kind}dir ${dir})
  elseif(kind STREQUAL "lib")
    set(stemkit_pc_${kind}dir "\${exec_prefix}/${dir}")
  else()
    set(stemkit_pc_${kind}dir "\${prefix}/${dir}")
  endif()
endforeach()
set(stemkit_pc_prefix "@CMAKE_INSTALL_PREFIX@")
configure_file(cmake/stemkit.pc.in ${PROJECT_BINARY_DIR}/stemkit.pc.prefixless @ONLY)
install(CODE "configure_file(\"${PROJECT_BINARY_DIR}/stemkit.pc.prefixless\"
                             \"${PROJECT_BINARY_DIR}/stemkit.pc\" @ONLY)"
  COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/stemkit.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# The programs. Each one named here is installed with man/<program>.1; a new program needs
# only its name added.
set(stemkit_programs)
if(STEMKIT_BUILD_PROGRAMS)
  set(stemkit_programs stemkit-query stemkit)
endif()
foreach(program IN LISTS stemkit_programs)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(FILES man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endforeach()

# stemkit's shell completions, written by the build from its flag table (filter/).
if(STEMKIT_BUILD_PROGRAMS)
  install(FILES ${PROJECT_BINARY_DIR}/completions/stemkit.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME stemkit
    COMPONENT runtime)
  install(FILES ${PROJECT_BINARY_DIR}/completions/_stemkit
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions COMPONENT runtime)
  install(FILES ${PROJECT_BINARY_DIR}/completions/stemkit.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT runtime)
endif()

# A program installed outside the system's library directories finds a shared libstemkit
# beside it, relative to its own place, so that the prefix can be moved.
if(BUILD_SHARED_LIBS AND stemkit_programs AND NOT DEFINED CMAKE_INSTALL_RPATH)
  list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES ${CMAKE_INSTALL_FULL_LIBDIR} system_libdir)
  if(system_libdir EQUAL -1)
    file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(${stemkit_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  endif()
endif()

# The SQLite FTS5 tokenizer: the loadable stemkit_fts5.so beside the library, where a system
# install lets hosts load it by its bare name (.load stemkit_fts5), and, for programs that
# link SQLite themselves, the static libstemkit_sqlite.a (stemkit::sqlite) and its header.
if(STEMKIT_BUILD_SQLITE)
  install(TARGETS stemkit_fts5 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
  install(TARGETS stemkit_sqlite
    EXPORT stemkitTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
  # Linked to a shared libstemkit, the extension finds it beside itself wherever it is.
  if(BUILD_SHARED_LIBS AND NOT DEFINED CMAKE_INSTALL_RPATH)
    set_target_properties(stemkit_fts5 PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endif()

# The licence: share/doc/stemkit/copyright in Debian's machine-readable form, as a Debian
# package carries it, written from LICENSE (each line indented, an empty one as " .").
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE stemkit_license_lines)
set(stemkit_copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: stemkit

Files: *
Copyright: the stemkit authors
License: MIT
")
foreach(line IN LISTS stemkit_license_lines)
  if(line STREQUAL "")
    string(APPEND stemkit_copyright " .\n")
  else()
    string(APPEND stemkit_copyright " ${line}\n")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/copyright CONTENT "${stemkit_copyright}" @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT runtime)
