# Run by CPack on the staged tree before it packs it, to finish it as
# Debian's own packages are:
# - the programs lose the sections dh_strip removes (.comment, which names
#   the compiler, and .note); CPack's own strip has taken the symbols;
# - the manual pages, the changelog and the README are compressed (gzip -9n:
#   best compression, no name or time stamp, so the same sources give the
#   same package), as Debian keeps manual pages, changelogs and documents
#   over 4 kB;
# - every folder is readable by all, whatever the umask it was staged under.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_DUNMARROW_STRIP}" --remove-section=.comment --remove-section=.note
    "${program}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip failed on ${program}")
  endif()
endforeach()

file(GLOB_RECURSE to_compress
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/*.1"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/dunmarrow/changelog"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/dunmarrow/README.md")
foreach(file IN LISTS to_compress)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endforeach()

# CMake creates the staged folders through the umask of whoever packs,
# CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS notwithstanding.
file(GLOB staged_roots "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
file(CHMOD_RECURSE ${staged_roots} DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
