# What users get: `cmake --install` and the two packages that CPack makes of it.
#
# Linux: every program made with vk_program goes to bin/, its manual page man/<program>.1
# (gzipped, as Debian wants it) to share/man/man1/, the README and the samples to
# share/doc/vk40-tools/. `cpack` makes the Debian package vk40-tools_<version>_amd64.deb.
#
# Windows, 32-bit build: the download vk40-tools-<version>-win32.zip, made by `cpack`:
# the 32-bit programs (those whose file name ends in 32), loghint32.dll, loghint64.dll
# taken from the 64-bit build named by VK_WIN64_BUILD, README.txt with CR LF line ends,
# and the samples.
#
# So a new program ships once it is made with vk_program and man/<program>.1 exists.
# The version in the file names is the project's version (project() at the top).

set(VK_PACKAGE_NAME vk40-tools)
set(VK_PACKAGE_CONTACT "VK40 tools developers <vk40-tools@example.org>"
  CACHE STRING "Maintainer of the packages, name and mail address")
set(VK_DOC_DIR share/doc/${VK_PACKAGE_NAME})
get_property(vk_programs GLOBAL PROPERTY VK_PROGRAMS)

# `cmake --build DIR --target programs` builds what the packages hold, not the tests.
add_custom_target(programs)
add_dependencies(programs ${vk_programs})
if(TARGET loghint)
  add_dependencies(programs loghint)
endif()

file(GLOB vk_samples LIST_DIRECTORIES false CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/samples/*")
list(FILTER vk_samples EXCLUDE REGEX "/\\.[^/]*$|\\.sh$")

set(CPACK_PACKAGE_NAME ${VK_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VK40 tools developers")
set(CPACK_PACKAGE_CONTACT "${VK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PC tools for the VK40 glide computer")
set(CPACK_PACKAGE_DESCRIPTION
  "Console programs for the VK40 glide computer: convert TNP and OpenAir airspace\n\
files to its map data and show that as a picture, check its navigation\n\
database (NDB) files, make them from CUP and GPX turnpoint files and\n\
back, load its firmware over a serial line, validate and\n\
summarise its IGC flight logs, and\n\
play the instrument on a serial line to try the programs without one.\n\
Each program has a manual page; the README and samples are in\n\
/usr/share/doc/vk40-tools.")
set(CPACK_STRIP_FILES ON)

if(NOT WIN32)
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  # Debian wants manual pages and changelogs compressed with gzip -9, without a time stamp.
  set(vk_gzipped "")
  function(vk_gzip source target)
    add_custom_command(OUTPUT "${target}"
      COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" "${source}" "${target}"
      DEPENDS "${source}" VERBATIM)
    set(vk_gzipped ${vk_gzipped} "${target}" PARENT_SCOPE)
  endfunction()

  foreach(program IN LISTS vk_programs)
    install(TARGETS ${program} RUNTIME DESTINATION bin)
    set(page "${PROJECT_SOURCE_DIR}/man/${program}.1")
    if(EXISTS "${page}")
      vk_gzip("${page}" "${CMAKE_BINARY_DIR}/man/${program}.1.gz")
      install(FILES "${CMAKE_BINARY_DIR}/man/${program}.1.gz" DESTINATION share/man/man1)
    else()
      message(WARNING "${program} has no manual page: write man/${program}.1")
    endif()
  endforeach()

  # Debian's changelog and copyright belong in the documentation folder.
  string(TIMESTAMP VK_PACKAGE_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.in"
    "${CMAKE_BINARY_DIR}/packaging/changelog" @ONLY)
  vk_gzip("${CMAKE_BINARY_DIR}/packaging/changelog" "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/man")
  add_custom_target(package_files ALL DEPENDS ${vk_gzipped})
  add_dependencies(programs package_files)
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/packaging/copyright"
    "${CMAKE_BINARY_DIR}/packaging/changelog.gz" DESTINATION ${VK_DOC_DIR})
  install(FILES ${vk_samples} DESTINATION ${VK_DOC_DIR}/samples)
  # What lintian is told about the package (the statically linked converters).
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides"
    DESTINATION share/lintian/overrides RENAME ${VK_PACKAGE_NAME})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies as dpkg-shlibdeps finds them from the programs' libraries (libssl3 ...).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # The shell extension of this build, loghint32.dll or loghint64.dll; not the import
  # library that the linker writes beside it.
  if(TARGET loghint)
    install(TARGETS loghint RUNTIME DESTINATION . COMPONENT loghint
      ARCHIVE DESTINATION lib COMPONENT unused EXCLUDE_FROM_ALL)
  endif()
endif()

if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(VK_WIN64_BUILD "" CACHE PATH
    "The 64-bit Windows build whose loghint64.dll goes into the download")
  # README.txt lists the programs with the summary line of their manual page.
  set(VK_README_PROGRAMS "Programs in this folder:\n")
  foreach(program IN LISTS vk_programs)
    get_target_property(file ${program} OUTPUT_NAME)
    if(NOT file)
      set(file ${program})
    endif()
    if(file MATCHES "32$")
      install(TARGETS ${program} RUNTIME DESTINATION .)
      set(summary "")
      if(EXISTS "${PROJECT_SOURCE_DIR}/man/${program}.1")
        file(STRINGS "${PROJECT_SOURCE_DIR}/man/${program}.1" name_line
          REGEX "^${program} \\\\- ")
        string(REGEX REPLACE "^[^ ]+ \\\\- " "" summary "${name_line}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
          "${PROJECT_SOURCE_DIR}/man/${program}.1")
      endif()
      string(LENGTH "${file}.exe" width)
      math(EXPR width "22 - ${width}")
      string(REPEAT " " ${width} pad)
      string(APPEND VK_README_PROGRAMS "\n    ${file}.exe${pad}${summary}")
    endif()
  endforeach()
  # Notepad of older Windows shows a text with LF line ends as one line.
  file(READ "${PROJECT_SOURCE_DIR}/packaging/README-windows.txt.in" readme)
  string(CONFIGURE "${readme}" readme @ONLY)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/packaging/README.txt" CONTENT "${readme}"
    @ONLY NEWLINE_STYLE CRLF)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/packaging/README-windows.txt.in")
  install(FILES "${CMAKE_BINARY_DIR}/packaging/README.txt" DESTINATION .)
  install(FILES ${vk_samples} DESTINATION samples)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${VK_PACKAGE_NAME}-${PROJECT_VERSION}-win32)
  # The download also holds the 64-bit info tip: what the 64-bit build installs.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
  if(VK_WIN64_BUILD)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${VK_WIN64_BUILD};${PROJECT_NAME};loghint;/")
  else()
    install(CODE "message(FATAL_ERROR \"loghint64.dll: set VK_WIN64_BUILD to the 64-bit build\")")
  endif()
endif()

include(CPack)
