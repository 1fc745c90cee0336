# 32-bit Windows cross build: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(VK_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
# A .def file names the exports of a DLL undecorated (DllRegisterServer), as Windows looks
# them up; the 32-bit compiler decorates stdcall functions (_DllRegisterServer@0).
# Linking the one to the other is intended, not worth a warning.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--enable-stdcall-fixup")
