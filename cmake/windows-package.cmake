# The Windows package: a zip holding q7215ctl.exe with the README and the
# Windows notes (and the licence, once the tree has one), made by
#   cpack --config build-windows/CPackConfig.cmake
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/windows.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME q7215ctl)
set(CPACK_PACKAGE_FILE_NAME q7215ctl-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
