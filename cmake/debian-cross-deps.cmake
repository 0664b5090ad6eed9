# The libraries a cross-build for Windows takes from Debian's own packages:
# the header-only CLI11 and nlohmann-json (copied out of /usr/include, which
# a MinGW compiler must not search as a whole), and GoogleTest built from
# the googletest package's sources with the cross compiler. find_package()
# then finds them as on Linux.
set(MOTAVIK_HOST_INCLUDE /usr/include CACHE PATH "Where the header-only libraries of the build machine are")
set(MOTAVIK_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian's googletest)")

set(cross_include ${CMAKE_BINARY_DIR}/cross-include)
foreach(dir CLI nlohmann)
  if(NOT EXISTS ${MOTAVIK_HOST_INCLUDE}/${dir})
    message(FATAL_ERROR "${MOTAVIK_HOST_INCLUDE}/${dir} is missing: install libcli11-dev and nlohmann-json3-dev")
  endif()
  file(COPY ${MOTAVIK_HOST_INCLUDE}/${dir} DESTINATION ${cross_include})
endforeach()

# One header-only package: an imported target on the copied headers, found
# through find_package's redirections.
function(motavik_header_only_package package target)
  string(TOLOWER ${package} lower)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config.cmake "
if(NOT TARGET ${target})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${cross_include}\")
endif()
")
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config-version.cmake "
set(PACKAGE_VERSION_COMPATIBLE TRUE)
set(PACKAGE_VERSION_EXACT FALSE)
")
endfunction()
motavik_header_only_package(CLI11 CLI11::CLI11)
motavik_header_only_package(nlohmann_json nlohmann_json::nlohmann_json)

if(MOTAVIK_BUILD_TESTS)
  include(FetchContent)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  FetchContent_Declare(GTest SOURCE_DIR ${MOTAVIK_GOOGLETEST_SOURCES} OVERRIDE_FIND_PACKAGE)
  FetchContent_MakeAvailable(GTest)
endif()
