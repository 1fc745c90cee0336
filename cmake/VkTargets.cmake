# Target helpers shared by every folder: programs, unit tests, end-to-end cases.
#
#   vk_gtest(NAME SOURCES a.cpp b.cpp LIBS toolkit ...)
#     one GoogleTest executable; every TEST becomes its own CTest case.
#   vk_e2e(PROGRAM target DIR folder)
#     one CTest case per case folder below DIR (see tests/e2e/run_case.sh).
#
# Windows cross builds run their tests under Wine: see VkWindows.cmake (VK_WINE).

if(WIN32 AND CMAKE_CROSSCOMPILING)
  include(VkWindows)
endif()

if(BUILD_TESTING AND NOT TARGET GTest::gtest_main)
  # GoogleTest is built from source so that it gets the same compiler and flags as
  # the code under test: sanitizer builds and the MinGW cross builds included.
  set(VK_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
  if(EXISTS "${VK_GTEST_SOURCE}/CMakeLists.txt")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory("${VK_GTEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gmock ALIAS gmock)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

function(vk_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    VK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}" VK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(VK_GTEST_EMULATOR)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${VK_GTEST_EMULATOR})
  endif()
  # PRE_TEST: listing the tests happens when CTest runs, so a build never needs to
  # execute what it built (a cross build may not be able to).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${name}." PROPERTIES LABELS unit)
endfunction()

set(VK_E2E_RUNNER "${PROJECT_SOURCE_DIR}/tests/e2e/run_case.sh")

function(vk_e2e)
  cmake_parse_arguments(ARG "" "PROGRAM;DIR" "" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true "${ARG_DIR}/*")
  foreach(case ${children})
    if(IS_DIRECTORY "${case}" AND EXISTS "${case}/args")
      get_filename_component(case_name "${case}" NAME)
      add_test(NAME e2e.${ARG_PROGRAM}.${case_name}
        COMMAND bash "${VK_E2E_RUNNER}" "$<TARGET_FILE:${ARG_PROGRAM}>" "${case}"
                ${CMAKE_CROSSCOMPILING_EMULATOR})
      set_tests_properties(e2e.${ARG_PROGRAM}.${case_name} PROPERTIES LABELS e2e)
      if(WIN32)
        set_tests_properties(e2e.${ARG_PROGRAM}.${case_name} PROPERTIES
          ENVIRONMENT "E2E_WINDOWS=1;E2E_PROGRAM=${ARG_PROGRAM}")
      endif()
    endif()
  endforeach()
  # A new case folder must show up without re-running cmake by hand.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ARG_DIR}")
endfunction()

# vk_program(NAME SOURCES main.cpp LIBS lib... [WINDOWS_NAME name32])
#   one program; the Windows build may carry another file name (tnpconv -> tnpconv32).
#   Programs are installed and packaged with their manual page (VkPackage.cmake).
function(vk_program name)
  cmake_parse_arguments(ARG "" "WINDOWS_NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VK_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(WIN32 AND ARG_WINDOWS_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_WINDOWS_NAME})
  endif()
endfunction()
