# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which std::thread needs).
# Packages are searched only in the MinGW sysroot and in the MinGW Qt given as FROSTWEND_QT_MINGW, never in
# /usr: the Linux Qt there must not be picked up. Qt's moc, rcc and uic come from the host Qt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FROSTWEND_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FROSTWEND_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FROSTWEND_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FROSTWEND_MINGW_TRIPLE}-windres)

if(NOT FROSTWEND_QT_MINGW AND DEFINED ENV{FROSTWEND_QT_MINGW})
    set(FROSTWEND_QT_MINGW $ENV{FROSTWEND_QT_MINGW})
endif()
# try_compile projects read this file again and must see the same Qt.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FROSTWEND_QT_MINGW)

set(CMAKE_FIND_ROOT_PATH /usr/${FROSTWEND_MINGW_TRIPLE})
if(FROSTWEND_QT_MINGW)
    list(APPEND CMAKE_FIND_ROOT_PATH ${FROSTWEND_QT_MINGW})
    list(APPEND CMAKE_PREFIX_PATH ${FROSTWEND_QT_MINGW})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian installs its Qt's CMake files in the multiarch folder.
set(QT_HOST_PATH /usr CACHE PATH "Prefix of the host Qt whose tools are run during the build")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "CMake folder of the host Qt")
