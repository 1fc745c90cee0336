# 32-bit Linux build, for running every test as 32-bit code under qemu-i386-static:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake
# (Debian packages g++-i686-linux-gnu and qemu-user-static). The shipped 32-bit programs
# are the Windows ones; this build shares their 32-bit size_t and pointers and their
# floating point (SSE2, see the top-level CMakeLists.txt), and runs without Windows.
#
# Linking is static, so qemu needs no i386 libraries on the machine. OpenSSL is not
# among Debian's cross libraries: without it the IGC digest and sigchk32 are left out.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Every program and test of this build runs under the emulator: add_test() with a target
# as COMMAND, GoogleTest's test listing and the end-to-end cases (VkTargets.cmake).
find_program(VK_QEMU_I386 qemu-i386-static)
if(VK_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VK_QEMU_I386})
endif()
