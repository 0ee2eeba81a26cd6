# dunmarrow_user_readme(SOURCE DESTINATION): writes SOURCE, the project's
# README, without the parts that only a reader of the source tree can act
# on: each runs from a line "<!-- source tree -->" to a line
# "<!-- end source tree -->" (comments, so neither shows where the README
# is rendered). A marker without its end stops the configuration, so that
# a slip cannot cut the rest of the file.
function(dunmarrow_user_readme source destination)
  file(READ "${source}" text)
  set(start_marker "<!-- source tree -->\n")
  set(end_marker "<!-- end source tree -->\n")
  set(result "")
  while(TRUE)
    string(FIND "${text}" "${start_marker}" start)
    if(start EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${text}" 0 ${start} before)
    string(APPEND result "${before}")
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "${end_marker}" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "${source}: \"<!-- source tree -->\" without its \"<!-- end source tree -->\"")
    endif()
    string(LENGTH "${end_marker}" end_length)
    math(EXPR after "${end} + ${end_length}")
    string(SUBSTRING "${text}" ${after} -1 text)
    # A part that stands between blank lines takes one of them with it.
    if(text MATCHES "^\n" AND (result MATCHES "\n\n$" OR result STREQUAL ""))
      string(SUBSTRING "${text}" 1 -1 text)
    endif()
  endwhile()
  string(APPEND result "${text}")
  file(WRITE "${destination}" "${result}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()
