# Shared part of the MinGW-w64 toolchain files: set VK_MINGW_ARCH (i686 or x86_64)
# before including it.
#
# The -posix compilers are used because the -win32 ones lack std::thread and std::mutex.
# Linking is fully static (see the top-level CMakeLists.txt), so each .exe and .dll
# needs only the DLLs that ship with Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VK_MINGW_ARCH})

set(VK_MINGW_TRIPLE ${VK_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${VK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VK_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${VK_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
