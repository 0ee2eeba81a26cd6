# Installing and packaging. `cmake --install` puts the programs in bin/, their
# manual pages in share/man/man1/ and the README for users, the example
# archive and the licence in share/doc/dunmarrow/; `cpack` packs the same into
# a Debian package. The Windows build installs and zips the programs with a
# plain-text README.txt, the licence and the notices of the libraries linked
# into them, in one folder dunmarrow-VERSION-windows/. The version in the
# packages' names is the project's (project() above).
#
# Every program the packages carry is named once, here: a second one is
# added by appending its target, and it gets its manual page from
# docs/TARGET.1.in when that file exists.
set(DUNMARROW_PROGRAMS dunmarrow dunmarrow-list dunmarrow-pack)

# Folders of the installed tree are readable by all, whatever the umask of
# whoever installs or packs it.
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unpacks .dat data archives and converts their textures")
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
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME dunmarrow-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  include(GNUInstallDirs)
  install(TARGETS ${DUNMARROW_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(program IN LISTS DUNMARROW_PROGRAMS)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/docs/${program}.1.in)
      configure_file(docs/${program}.1.in ${program}.1 @ONLY)
      install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
  # links (libc, libstdc++, zlib, libdeflate) with their lowest versions.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGE_DESCRIPTION
    "dunmarrow unpacks one .dat data archive into the current folder, every\n"
    "entry under its stored name, inflated when the archive keeps it\n"
    "compressed. Texture containers among the entries also get a copy of\n"
    "their texture that ordinary image tools open: a DDS file for DXT1 and\n"
    "DXT5 textures, a 32-bit bitmap for ARGB8 ones. It never writes outside\n"
    "the current folder, whatever the archive holds.")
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
endif()

include(CPack)
