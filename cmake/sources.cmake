# The sources of the rooms that both the native build (CMakeLists.txt) and the web module's
# (web/wasm/CMakeLists.txt) compile, and the warning flags of all our own code, so the two
# builds cannot drift apart. Every path is absolute.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH melodi_root)

# g++ 12 at -O3 reports false -Wrestrict overlaps inside std::string's own inline code.
set(melodi_warning_flags -Wall -Wextra -Wconversion -Wsign-conversion -Werror
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

set(melodi_support_sources winstream.cpp strings.cpp)
list(TRANSFORM melodi_support_sources PREPEND ${melodi_root}/support/)

set(melodi_tune_sources tune.cpp tuned.cpp collector.cpp tune_trace.cpp midi.cpp mtrk.cpp play.cpp
    adjust.cpp)
list(TRANSFORM melodi_tune_sources PREPEND ${melodi_root}/tune/)

# The control's steps on its record, the MIDI image builder and the check every tune passes.
set(melodi_engine_sources engine.cpp midifile.cpp trackcheck.cpp)
list(TRANSFORM melodi_engine_sources PREPEND ${melodi_root}/control/)

# The speaker's voice, the synthesis of the notes queued, and the driver's rules over it.
set(melodi_voice_sources voice.cpp driver.cpp tone_tables.cpp)
list(TRANSFORM melodi_voice_sources PREPEND ${melodi_root}/platform/sound/)

set(melodi_view_sources roll.cpp roll_svg.cpp score.cpp text_session.cpp tune_notes.cpp)
list(TRANSFORM melodi_view_sources PREPEND ${melodi_root}/view/)
