# Windows cross builds (MinGW-w64, see mingw-*.cmake): running what was built.
#
# A 64-bit build runs its tests under Wine when Wine is installed (package wine64):
#   VK_WINE            command prefix that runs a Windows program of this build, a list:
#                      ${VK_WINE} $<TARGET_FILE:prog> args, ${VK_WINE} regsvr32 /s x.dll,
#                      ${VK_WINE} reg query HKCR\\CLSID\\{...} (Wine's own programs).
#                      Empty when nothing can run (the 32-bit build).
#   VK_WINEPREFIX      the build's private Wine prefix (registry in its *.reg files).
#   VK_GTEST_EMULATOR  the same as VK_WINE for GoogleTest executables: their test list is
#                      read from standard output, and CR LF there becomes LF.
# VK_WINE is also CMAKE_CROSSCOMPILING_EMULATOR, so add_test() with a target as COMMAND
# and the end-to-end cases run under it too. ${CMAKE_BINARY_DIR}/wine-run says more.
#
# Every Windows build also gets the test windows.imports: the .exe and .dll files in bin/
# may only import DLLs that ship with Windows.

set(VK_WINE "")
set(VK_WINEPREFIX "")
set(VK_GTEST_EMULATOR "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(VK_WINE ${CMAKE_CROSSCOMPILING_EMULATOR})
  set(VK_GTEST_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  find_program(VK_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(VK_WINESERVER64 wineserver64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  if(VK_WINE64 AND VK_WINESERVER64)
    set(VK_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
    configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-run.in" "${CMAKE_BINARY_DIR}/wine-run"
      @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                             WORLD_READ WORLD_EXECUTE)
    set(VK_WINE "${CMAKE_BINARY_DIR}/wine-run")
    set(VK_GTEST_EMULATOR "${VK_WINE}" --lf)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VK_WINE}")
  else()
    message(STATUS "Wine (package wine64) not found: the Windows tests are built, not run")
  endif()
endif()

if(BUILD_TESTING)
  add_test(NAME windows.imports
    COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/check-imports.sh" "${CMAKE_OBJDUMP}"
            "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
endif()
