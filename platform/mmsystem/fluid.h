// platform/mmsystem/fluid: the functions of libfluidsynth that the sequencer uses, loaded at
// run time so that programs which play nothing never load the synthesizer.
//
// Offers, in namespace melodi::mmsystem:
//   FluidApi          one pointer per function, each with the library's own signature
//   load_fluid(error) loads libfluidsynth.so.3 on the first call (with OMP_WAIT_POLICY set to
//                     passive unless it is set already) and silences its log; the
//                     table, or null with the loader's reason in error when the library or one
//                     of its functions is missing. The library stays loaded until the process
//                     ends. Thread-safe.
#pragma once

#include <fluidsynth.h>

#include <string>

namespace melodi::mmsystem {

struct FluidApi {
  decltype(&::new_fluid_settings) new_settings;
  decltype(&::delete_fluid_settings) delete_settings;
  decltype(&::fluid_settings_setnum) settings_setnum;
  decltype(&::fluid_settings_setint) settings_setint;
  decltype(&::new_fluid_synth) new_synth;
  decltype(&::delete_fluid_synth) delete_synth;
  decltype(&::fluid_synth_sfload) synth_sfload;
  decltype(&::fluid_synth_get_sfont_by_id) synth_get_sfont_by_id;
  decltype(&::fluid_synth_add_sfont) synth_add_sfont;
  decltype(&::fluid_synth_remove_sfont) synth_remove_sfont;
  decltype(&::fluid_synth_write_float) synth_write_float;
  decltype(&::fluid_synth_handle_midi_event) synth_handle_midi_event;
  decltype(&::fluid_synth_system_reset) synth_system_reset;
  decltype(&::new_fluid_player) new_player;
  decltype(&::delete_fluid_player) delete_player;
  decltype(&::fluid_player_add_mem) player_add_mem;
  decltype(&::fluid_player_set_playback_callback) player_set_playback_callback;
  decltype(&::fluid_player_play) player_play;
  decltype(&::fluid_player_stop) player_stop;
  decltype(&::fluid_player_get_status) player_get_status;
  decltype(&::fluid_player_get_current_tick) player_get_current_tick;
  decltype(&::fluid_player_get_total_ticks) player_get_total_ticks;
  decltype(&::fluid_midi_event_get_channel) midi_event_get_channel;
  decltype(&::fluid_set_log_function) set_log_function;
};

const FluidApi* load_fluid(std::string& error);

} // namespace melodi::mmsystem
