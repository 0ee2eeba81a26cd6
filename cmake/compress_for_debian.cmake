# Run by CPack on the staged tree before it packs it: compresses the manual
# pages and the changelog as Debian keeps them (gzip -9n: best compression,
# no name or time stamp, so the same sources give the same package).
file(GLOB_RECURSE to_compress
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/*.1"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/dunmarrow/changelog")
foreach(file IN LISTS to_compress)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endforeach()
