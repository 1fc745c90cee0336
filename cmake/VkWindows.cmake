# Windows cross builds (MinGW-w64, see mingw-*.cmake): running what was built.
#
# A 64-bit build runs its tests under Wine when Wine is installed:
#   VK_WINE        command prefix that runs a Windows program of this build, as a list:
#                  ${VK_WINE} $<TARGET_FILE:prog> args, or ${VK_WINE} regsvr32 /s x.dll
#                  (Wine's own programs: regsvr32, reg, cmd). Empty when nothing can run.
#   VK_WINEPREFIX  the build's private Wine prefix; the registry is in its *.reg files.
# It is also CMAKE_CROSSCOMPILING_EMULATOR, so add_test() with a target as COMMAND, the
# GoogleTest executables and the end-to-end cases all run under it.
#
# Every build also gets the test windows.imports: the .exe and .dll files of bin/ may
# only import DLLs that ship with Windows.

set(VK_WINE "")
set(VK_WINEPREFIX "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(VK_WINE ${CMAKE_CROSSCOMPILING_EMULATOR})
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  find_program(VK_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(VK_WINESERVER64 wineserver64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  if(VK_WINE64 AND VK_WINESERVER64)
    set(VK_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
    configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-run.in" "${CMAKE_BINARY_DIR}/wine-run"
      @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                             WORLD_READ WORLD_EXECUTE)
    set(VK_WINE "${CMAKE_BINARY_DIR}/wine-run")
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
