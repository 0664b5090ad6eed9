# The Debian package motavik2_VERSION_ARCH.deb, made over the install rules
# in a configured and built folder by
#   cd build && cpack -G DEB
# (scripts/package.sh makes it, checks it with lintian, installs it, runs
# what it installed and purges it). It installs into /usr whatever prefix the
# build was configured for; its dependencies come from dpkg-shlibdeps.

# The documentation every Debian package carries in /usr/share/doc/motavik2:
# the README, the copyright file in Debian's machine-readable format, and
# the changelog, compressed as Debian's policy asks.
set(MOTAVIK_DEBIAN ${PROJECT_SOURCE_DIR}/resources/debian)
set(MOTAVIK_DEBIAN_BUILD ${PROJECT_BINARY_DIR}/debian)
set(MOTAVIK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/motavik2)
configure_file(${MOTAVIK_DEBIAN}/copyright.in ${MOTAVIK_DEBIAN_BUILD}/copyright @ONLY)
execute_process(COMMAND date --utc -R --date ${MOTAVIK_RELEASE_DATE}
  OUTPUT_VARIABLE MOTAVIK_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
configure_file(${MOTAVIK_DEBIAN}/changelog.in ${MOTAVIK_DEBIAN_BUILD}/changelog @ONLY)
execute_process(COMMAND gzip -9 --no-name --force --keep ${MOTAVIK_DEBIAN_BUILD}/changelog
  COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${MOTAVIK_DEBIAN_BUILD}/copyright
  ${MOTAVIK_DEBIAN_BUILD}/changelog.gz DESTINATION ${MOTAVIK_DOC_DIR})
# The guides the README points to, where its links find them.
file(GLOB MOTAVIK_GUIDES ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${MOTAVIK_GUIDES} DESTINATION ${MOTAVIK_DOC_DIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME motavik2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MOTAVIK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control panel for the Q7215 motor-driver demonstration board")
set(CPACK_PACKAGE_DESCRIPTION [=[
motavik2 sets every register of the Q7215 brushless motor driver on its
demonstration board from lists in the chip's own units, starts and stops
the motor, shows the status flags and the live readbacks, tunes the motor
automatically, saves and loads configurations and programs the chip's
non-volatile memory.

The package holds the panel (motavik2), its command line (q7215ctl) and
the Python module q7215, which both do the same from scripts, and a
simulated board for each. Its udev rule gives the logged-in user the
board's serial port, sets the USB bridge's latency timer to 1 ms and keeps
ModemManager from probing the board.]=])
# The libraries the programs and the module link, found by dpkg-shlibdeps;
# the Python module also needs the interpreter it was built for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(DEFINED MOTAVIK_PYTHON_PACKAGE_DEPENDS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS ${MOTAVIK_PYTHON_PACKAGE_DEPENDS})
endif()
# The maintainer scripts reload the udev rules and compile the Python
# modules (prerm takes their bytecode away).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${MOTAVIK_DEBIAN}/postinst ${MOTAVIK_DEBIAN}/prerm ${MOTAVIK_DEBIAN}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The files are stripped of their debugging information. lintian notes that
# they keep their .comment section (CMake's strip takes no options) and that
# the programs lack the bindnow link flag and fortified C library calls: the
# package takes the build as it was configured, with CMake's flags for its
# build type, not those of Debian's dpkg-buildflags.
set(CPACK_STRIP_FILES ON)
# Every folder is rwxr-xr-x whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
