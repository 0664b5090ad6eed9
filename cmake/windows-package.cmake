# The Windows package: a zip holding motavik2.exe (in a build with the
# windows) and q7215ctl.exe with the README and the Windows notes (and the
# licence, once the tree has one), made by
#   cpack --config build-windows/CPackConfig.cmake
# The installer is made from the same files (packaging/windows/motavik2.nsi,
# scripts/windows.sh).
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/windows.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
endif()
set(CPACK_GENERATOR ZIP)
if(TARGET motavik2)
  set(CPACK_PACKAGE_NAME motavik2)
else()
  set(CPACK_PACKAGE_NAME q7215ctl)
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES TRUE)  # the programs without their debugging information
include(CPack)
