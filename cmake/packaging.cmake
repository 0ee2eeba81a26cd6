# Installing and packaging. `cmake --install` puts the program in bin/, the
# manual page in share/man/man1/ and the README in share/doc/dunmarrow/;
# `cpack` packs the same into a Debian package. The Windows build installs
# and zips dunmarrow.exe with a plain-text README.txt with Windows line ends.
# The version in the packages' names is the project's (project() above).

# Folders of the installed tree are readable by all, whatever the umask of
# whoever installs or packs it.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME dunmarrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tolliver")
set(CPACK_PACKAGE_CONTACT "dunmarrow maintainers <maintainers@dunmarrow.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unpacks .dat data archives and converts their textures")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  install(TARGETS dunmarrow RUNTIME DESTINATION .)
  # The text is kept with line feeds and written out with CR LF, which
  # Notepad and every Windows editor show as lines.
  configure_file(packaging/windows/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME dunmarrow-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  include(GNUInstallDirs)
  install(TARGETS dunmarrow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(docs/dunmarrow.1.in dunmarrow.1 @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dunmarrow.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The README's pictures, at the paths it links them by.
  install(DIRECTORY docs/pictures DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.png")

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # dunmarrow_VERSION_ARCH.deb
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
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

  # What Debian asks of every package: the copyright notice and a
  # changelog beside the README.
  install(FILES packaging/debian/copyright packaging/debian/changelog
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Debian keeps manual pages and changelogs compressed (gzip -9n); the
  # plain install keeps them as they are.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/compress_for_debian.cmake)
endif()

include(CPack)
