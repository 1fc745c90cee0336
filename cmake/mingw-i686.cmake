# 32-bit Windows cross build: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(VK_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
