# Installing and packaging. `cmake --install` puts the programs in bin/, their
# manual pages in share/man/man1/, their bash completion in
# share/bash-completion/completions/ and the README for users, the example
# archive and the licence in share/doc/dunmarrow/; `cpack` packs the same into
# a Debian package. The Windows build installs the programs with a
# plain-text README.txt, the licence, the notices of the libraries linked
# into them and the example archive, in one folder dunmarrow-VERSION-windows/,
# which scripts/windows-zip.sh zips. The version in the packages' names is
# the project's (project() above).
#
# Every program the packages carry is named once, here: another one is
# added by appending its target, and it gets its manual page from
# docs/TARGET.1.in when that file exists.
set(DUNMARROW_PROGRAMS dunmarrow dunmarrow-list dunmarrow-pack)

# The date every packaged file and every manual page carries, so that the
# same sources give the same bytes whenever and wherever they are built:
# SOURCE_DATE_EPOCH when it is set; else, in a git checkout, the last
# commit's date; else the date of the top entry of packaging/debian/changelog,
# the date kept in the tree (as Debian's own builds take theirs).
find_package(Git QUIET)
set(dunmarrow_date_from "")
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(DUNMARROW_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(dunmarrow_date_from "SOURCE_DATE_EPOCH")
elseif(GIT_FOUND AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/.git)
  execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    OUTPUT_VARIABLE DUNMARROW_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND DUNMARROW_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(dunmarrow_date_from "the last commit")
    # A new commit configures the build again, so that its date is taken.
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --absolute-git-dir
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(EXISTS "${git_dir}/logs/HEAD")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
    endif()
  endif()
endif()
if(dunmarrow_date_from STREQUAL "")
  file(STRINGS packaging/debian/changelog signatures REGEX "^ -- ")
  list(GET signatures 0 signature)
  string(REGEX REPLACE "^ -- .*  " "" changelog_date "${signature}")
  execute_process(COMMAND date -u -d "${changelog_date}" +%s
    OUTPUT_VARIABLE DUNMARROW_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT DUNMARROW_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "packaging/debian/changelog: its top entry's date \"${changelog_date}\" is no date")
  endif()
  set(dunmarrow_date_from "packaging/debian/changelog")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog)
endif()
set(DUNMARROW_SOURCE_DATE_EPOCH "${DUNMARROW_SOURCE_DATE_EPOCH}" CACHE INTERNAL
  "The date the packages and the manual pages carry, in seconds since 1970")
# The manual pages' date, "December 2026" (string(TIMESTAMP) reads
# SOURCE_DATE_EPOCH).
set(ENV{SOURCE_DATE_EPOCH} "${DUNMARROW_SOURCE_DATE_EPOCH}")
string(TIMESTAMP DUNMARROW_MANUAL_DATE "%B %Y" UTC)
message(STATUS "Packages and manual pages dated ${DUNMARROW_MANUAL_DATE}, from ${dunmarrow_date_from}")

# Folders of the installed tree are readable by all. CMake still creates
# them through the umask, so make install and make package run under umask
# 022 (as dpkg-buildpackage does), and the Debian tree's folders are set
# again before it is packed (cmake/finish_debian_tree.cmake).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Whoever builds the Debian package is its maintainer: "Name <address>".
# Debian's own tools take it from DEBFULLNAME and DEBEMAIL, and so does the
# default here; without them a placeholder on the .invalid domain, which
# names no one, stands until it is set (-DDUNMARROW_MAINTAINER=...).
set(dunmarrow_default_maintainer "dunmarrow packager <packager@unnamed.invalid>")
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(dunmarrow_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(dunmarrow_default_maintainer "$ENV{DEBEMAIL}")
  endif()
endif()
set(DUNMARROW_MAINTAINER "${dunmarrow_default_maintainer}" CACHE STRING
  "The Debian package's maintainer, as \"Name <address>\"")

set(CPACK_PACKAGE_NAME dunmarrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the dunmarrow authors")
set(CPACK_PACKAGE_CONTACT "${DUNMARROW_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unpacks, lists and packs .dat data archives and their textures")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

# Writes SOURCE to DESTINATION with CR LF line ends, which Notepad and every
# Windows editor show as lines; the sources keep line feeds.
function(dunmarrow_write_windows_text source destination)
  file(READ "${source}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${destination}" "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()

if(WIN32)
  # The zip unpacks into a folder of its own rather than into loose files.
  # scripts/windows-zip.sh makes it from this install, with fixed times and
  # in a fixed order, which CPack's zip has not.
  set(DUNMARROW_WINDOWS_FOLDER dunmarrow-${PROJECT_VERSION}-windows)
  install(TARGETS ${DUNMARROW_PROGRAMS} RUNTIME DESTINATION ${DUNMARROW_WINDOWS_FOLDER})
  configure_file(packaging/windows/README.txt.in README.txt.lf @ONLY)
  dunmarrow_write_windows_text(${CMAKE_CURRENT_BINARY_DIR}/README.txt.lf
    ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
  dunmarrow_write_windows_text(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
    ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
  dunmarrow_write_windows_text(${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/NOTICES.txt
    ${CMAKE_CURRENT_BINARY_DIR}/NOTICES.txt)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
    ${CMAKE_CURRENT_BINARY_DIR}/NOTICES.txt DESTINATION ${DUNMARROW_WINDOWS_FOLDER})
  # The example archive, as the Debian package carries it. A cross build
  # cannot run the generator, so it takes the archive a native build wrote
  # (make windows names the one of build/).
  set(DUNMARROW_EXAMPLE_ARCHIVE "" CACHE FILEPATH
    "The example archive the Windows folder carries, written by a native build")
  if(DUNMARROW_EXAMPLE_ARCHIVE)
    install(FILES ${DUNMARROW_EXAMPLE_ARCHIVE} DESTINATION ${DUNMARROW_WINDOWS_FOLDER})
  endif()
  set(DUNMARROW_WINDOWS_ZIP dunmarrow-${PROJECT_VERSION}-windows-x64.zip CACHE INTERNAL
    "The name of the Windows zip")
else()
  include(GNUInstallDirs)
  install(TARGETS ${DUNMARROW_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(program IN LISTS DUNMARROW_PROGRAMS)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/docs/${program}.1.in)
      configure_file(docs/${program}.1.in ${program}.1 @ONLY)
      install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
    # Bash completion, one file a command, where bash-completion loads it
    # by the command's name (/usr/share/bash-completion/completions in the
    # package).
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/bash-completion/${program})
      install(FILES packaging/bash-completion/${program}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
    endif()
  endforeach()

  # The README for users of the installed program: README.md without the
  # parts marked as the source tree's own (building it, the links to files
  # that are not installed).
  include(cmake/user_readme.cmake)
  dunmarrow_user_readme(${CMAKE_CURRENT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_BINARY_DIR}/README.md)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The README's pictures, at the paths it links them by.
  install(DIRECTORY docs/pictures DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.png")
  # The example archive, so that the program can be tried the moment it is
  # installed (the README and the manual page say where it is).
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/examples/example.dat
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # dunmarrow_VERSION_ARCH.deb
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DUNMARROW_MAINTAINER}")
  # dpkg-shlibdeps names the runtime packages of the libraries the program
  # links (libc, libstdc++, zlib, libdeflate; libspng and libsquish for the
  # packer) with their lowest versions.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGE_DESCRIPTION
    "dunmarrow unpacks one .dat data archive into the current folder, every\n"
    "entry under its stored name, inflated when the archive keeps it\n"
    "compressed. Texture containers among the entries also get a copy of\n"
    "their texture that ordinary image tools open: a DDS file for DXT1 and\n"
    "DXT5 textures, a 32-bit bitmap for ARGB8 ones. It never writes outside\n"
    "the current folder, whatever the archive holds. dunmarrow-list prints\n"
    "the paths an unpack would write, or the folders it needs, writing\n"
    "nothing. dunmarrow-pack packs files and folders into an archive again,\n"
    "laid out like the original if asked, and writes texture copies that\n"
    "were edited back into their containers.")
  string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

  # What Debian asks of every package: the copyright file (the licence, in
  # Debian's machine-readable form) and a changelog, whose entries are
  # signed by whoever builds the package.
  configure_file(packaging/debian/changelog changelog @ONLY)
  install(FILES packaging/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Then the tree is finished as Debian's own packages are: manual pages,
  # the changelog and the README compressed, the programs stripped of what
  # dh_strip removes (cmake/finish_debian_tree.cmake). The plain install
  # keeps them as they are.
  set(CPACK_DUNMARROW_STRIP "${CMAKE_STRIP}")
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/finish_debian_tree.cmake)
  # Every file in the package, and the package's own members, carry the
  # date above, not the time of the build.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/cpack_dates.cmake
    "set(ENV{SOURCE_DATE_EPOCH} ${DUNMARROW_SOURCE_DATE_EPOCH})\n")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack_dates.cmake)
  include(CPack)
endif()
