# Installs the build into a fresh prefix and runs the installed program there, as a user who
# installed it would: each file where Debian's own packages put theirs, and the program finding
# the control and the help file from where it is installed, not beside itself; the manual page
# where man looks. Run with
#   cmake -DBUILD=<build folder> -DPREFIX=<new folder> -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

foreach(file IN ITEMS bin/melodi lib/melodi/MELODI$.VBX share/melodi/melodi$.hlp
                      share/man/man1/melodi.1)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
if(EXISTS "${BUILD}/bin/web/index.html" AND NOT EXISTS "${PREFIX}/share/melodi/web/index.html")
  message(FATAL_ERROR "not installed: share/melodi/web, the page")
endif()
file(GLOB in_bin RELATIVE "${PREFIX}/bin" "${PREFIX}/bin/*")
if(NOT in_bin STREQUAL "melodi")
  message(FATAL_ERROR "bin/ holds more than the program: ${in_bin}")
endif()

execute_process(COMMAND "${PREFIX}/bin/melodi" help notation RESULT_VARIABLE status
                OUTPUT_VARIABLE topic ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT topic MATCHES "^The notation\n")
  message(FATAL_ERROR "the installed program shows no help (${status}): ${errors}")
endif()

execute_process(COMMAND "${PREFIX}/bin/melodi" midi --text "TS4/4 cdef" -o "${PREFIX}/tune.mid"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
file(READ "${PREFIX}/tune.mid" header LIMIT 4)
if(NOT status EQUAL 0 OR NOT header STREQUAL "MThd")
  message(FATAL_ERROR "the installed program writes no MIDI file (${status}): ${errors}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
