# The directions of the tree, checked over every #include of the sources: run with
#   cmake -DROOT=<source folder> -P tests/layering.cmake
# Each folder may include only what lies below it: the notation library (tune/, support/) the
# few platform functions it calls; the control (control/) the platform's published functions,
# the host operations a control calls and the platform's maths, never the host that programs
# embed; the platform nothing above it; the views of a tune (view/) the notation library, the
# control's engine and what it calls, and the platform's maths; the program (cli/) of the control
# only the constants it publishes, and the views; its HTTP server (cli/serve/) nothing of the
# program but the descriptor it owns; the web module (web/) the views, the notation library, the
# control's engine and what it calls, and the speaker's voice. Neither cli/ nor web/ includes the
# other.
set(rules
  "tune|^(tune|support)/|^platform/user/user\\.h$|^platform/sound/sound\\.h$"
  "support|^support/|^platform/user/user\\.h$"
  "control|^(control|tune|support)/|^platform/(user|kernel|sound|mmsystem)/|^platform/(vbhost/vbapi|maths)\\.h$"
  "platform|^platform/"
  "view|^(view|tune|support)/|^control/(engine|midifile|published|trackcheck)\\.h$|^platform/maths\\.h$"
  "cli|^(cli|view|tune|support|platform)/|^control/published\\.h$"
  "cli/serve|^cli/serve/|^cli/unique_fd\\.h$"
  "web|^(web|view|tune|support)/|^control/(engine|midifile|published|trackcheck)\\.h$|^platform/sound/(sound|voice|driver)\\.h$|^platform/user/user\\.h$")

set(broken "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(POP_FRONT parts folder)
  string(JOIN "|" allowed ${parts})
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
      if(NOT included MATCHES "${allowed}")
        file(RELATIVE_PATH name "${ROOT}" "${source}")
        string(APPEND broken "\n  ${name} includes ${included}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(broken)
  message(FATAL_ERROR "includes against the directions of the tree:${broken}")
endif()
