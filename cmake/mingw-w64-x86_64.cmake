# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, for std::thread and std::mutex):
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
# Programs are linked statically, so a .exe runs without MinGW's DLLs. When
# wine is installed, CTest and the build's generators run the .exe files
# under it, in a wine prefix of the build's own (BUILD/wine-prefix, made at
# the first run), without a display and without wine's messages.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MOTAVIK_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MOTAVIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MOTAVIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MOTAVIK_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW tree only, never from the build
# machine's own /usr/include or /usr/lib; and from Qt for Windows when
# MOTAVIK_WINDOWS_QT names its folder (scripts/windows-qt.sh builds it),
# with the host's moc, rcc and uic (Debian's qt6-base-dev-tools):
#   cmake ... -DMOTAVIK_WINDOWS_QT=DIR -DMOTAVIK_BUILD_GUI=ON
set(CMAKE_FIND_ROOT_PATH /usr/${MOTAVIK_MINGW_TRIPLE})
if(MOTAVIK_WINDOWS_QT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${MOTAVIK_WINDOWS_QT})
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# No caller relies on what registers a callee it was compiled with leaves
# alone: a template instantiated in two libraries (std::mt19937's, in Qt's
# random generator and in the simulated board) is linked once, from either,
# and MinGW's GCC would otherwise let a caller keep a value in a register
# the copy linked may clobber (Qt's QTemporaryDir crashed so).
set(CMAKE_C_FLAGS_INIT "-fno-ipa-ra")
set(CMAKE_CXX_FLAGS_INIT "-fno-ipa-ra")

find_program(MOTAVIK_WINE NAMES wine wine64)
if(MOTAVIK_WINE)
  # No Mono nor Gecko: nothing here needs .NET or a browser, and without
  # them making the prefix asks nothing.
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEARCH=win64
    WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${MOTAVIK_WINE})
  # Where a program under wine finds the build machine's / (the tests'
  # data files).
  set(MOTAVIK_EMULATOR_ROOT "Z:")
  # Wine hands a program no QT_* variable of the build machine's (they are
  # the host Qt's); WINEQT_NAME reaches it as QT_NAME.
  set(MOTAVIK_EMULATOR_QT_ENV WINE)
endif()
