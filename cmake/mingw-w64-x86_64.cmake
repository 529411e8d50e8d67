# Cross build for 64-bit Windows with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix: the posix thread model gives std::thread and
# std::mutex). The tests run under Wine (scripts/wine-run.sh).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         [-DVELMAR_QT_WIN=$(scripts/qt-win.sh)]
# Without VELMAR_QT_WIN only the window-free parts are built; with it (the
# prefix of a Windows Qt, as scripts/qt-win.sh builds it) the four programs,
# their window tests and the installer too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMAR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMAR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMAR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMAR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMAR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Windows Qt is searched like the MinGW libraries; its moc, rcc and uic
# are those of the Linux Qt of the same version.
set(VELMAR_QT_WIN "" CACHE PATH "Prefix of a Qt built for Windows (scripts/qt-win.sh prints it)")
if(VELMAR_QT_WIN)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VELMAR_QT_WIN})
  set(QT_HOST_PATH /usr CACHE PATH "")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()

# printf and its kin as C99 has them (%zu, %lld), not as msvcrt.dll does.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)

# The C++ runtime (libstdc++, libgcc, winpthread) is linked as DLLs, the
# very ones the Windows Qt links: one runtime in a process, so that memory
# and exceptions cross between a program and Qt. The build puts them beside
# the programs in bin/ (cmake/windows_runtime.cmake), as the installer does.

# The tests run on this machine under Wine, each in the build's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
