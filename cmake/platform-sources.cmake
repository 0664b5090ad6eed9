# Which source files a platform builds. A file named *_win32.cpp is built
# only for Windows, *_posix.cpp only elsewhere, and *_linux.cpp only on Linux
# (what another POSIX system does its own way goes in a file of its own
# beside it); the files below were written for POSIX systems before there
# was a Windows build and keep their names: each has its Windows counterpart
# or none (then the feature is not there on Windows, and says so).
set(MOTAVIK_POSIX_ONLY_SOURCES
  src/board/pauser.cpp                  # the thread's timer slack; pauser_win32.cpp
  src/sim/pty_server.cpp                # pseudo-terminals
  app/motavik2/simulator_menu.cpp       # the board on a pseudo-terminal
  app/q7215ctl/stop_signals.cpp         # signals; stop_signals_win32.cpp
  app/q7215ctl/cmd_simulate.cpp         # the board on a pseudo-terminal; cmd_simulate_win32.cpp
  tests/core/board/test_sysfs_device_list.cpp # Linux's device tree
  tests/qt/test_app_process.cpp         # starts the panel with --simulate
)

# The core test suites of POSIX-only promises (in the files above, or named
# *_posix.cpp): labelled posix. A suite of parameterised tests goes in with
# a leading * (its tests are named Prefix/Suite.Test/Row).
set(MOTAVIK_POSIX_TEST_SUITES SettingsFilePosixTest SysfsDeviceList SysfsOpenLink *ChartFileFaults SerialLineLinux *SerialLineUsb)

# The window tests that do not pass under wine yet, each for a reason of its
# own: on Windows they are built but labelled gui-unported, not gui, so the
# Windows stage does not run them (ctest -L gui-unported does).
set(MOTAVIK_WINDOWS_UNPORTED_WINDOW_TESTS
  test_acquisition_window_fit  # at 125 % the window measures 2024 x 640 px with its frame
  test_docked_screen           # windowSizesAreRemembered: the size read back differs
  test_readback_plot           # its failing-file rows are POSIX's (a symbolic link, /dev/full, stat, errno texts)
  test_recording_window        # a long recording's chart shows 2 time labels under wine's fonts
  test_small_screen            # wine's fonts are smaller: the window the test cuts is not cut
)

#   motavik_platform_sources(LIST_VARIABLE)
# Drops from the list the files this platform does not build.
function(motavik_platform_sources var)
  set(kept)
  foreach(file IN LISTS ${var})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
    if(WIN32)
      if(file MATCHES "_(posix|linux)\\.cpp$" OR relative IN_LIST MOTAVIK_POSIX_ONLY_SOURCES)
        continue()
      endif()
    elseif(file MATCHES "_win32\\.cpp$")
      continue()
    elseif(file MATCHES "_linux\\.cpp$" AND NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
      continue()
    endif()
    list(APPEND kept ${file})
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()
