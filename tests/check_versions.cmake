# Fails when a version written outside project(VERSION) differs from it.
#   cmake -DPROJECT_VERSION=x.y.z -DSOURCE_DIR=... -P tests/check_versions.cmake
file(READ ${SOURCE_DIR}/web/package.json package_json)
string(JSON package_version GET "${package_json}" version)
if(NOT package_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "web/package.json has version ${package_version}, the project "
                      "${PROJECT_VERSION} (CMakeLists.txt project(VERSION))")
endif()
message(STATUS "web/package.json: version ${package_version}, as the project's")
