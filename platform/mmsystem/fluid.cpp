#include "platform/mmsystem/fluid.h"

#include <cstdlib>
#include <initializer_list>

#include "platform/runtime_library.h"

namespace melodi::mmsystem {
namespace {

// The synthesizer's failures reach the caller as error numbers, so its log stays quiet.
void silence_log(const FluidApi& api) {
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    api.set_log_function(level, nullptr, nullptr);
}

// The synthesizer's OpenMP threads spin for a while after each block unless told to sleep, which
// costs several times the CPU of the rendering itself. libgomp reads the setting once, as it
// loads with the synthesizer, so it is set before; a setting of the user's own stays.
struct PassiveThreads {
  PassiveThreads() { setenv("OMP_WAIT_POLICY", "passive", 0); }
};

// libfluidsynth with its functions bound and its log silenced, or library.error() saying why not.
struct Fluid {
  Fluid();
  PassiveThreads passive_threads;
  FluidApi api{};
  RuntimeLibrary library;
};

Fluid::Fluid()
    : library("libfluidsynth.so.3",
              {{"new_fluid_settings", api.new_settings},
               {"delete_fluid_settings", api.delete_settings},
               {"fluid_settings_setnum", api.settings_setnum},
               {"fluid_settings_setint", api.settings_setint},
               {"new_fluid_synth", api.new_synth},
               {"delete_fluid_synth", api.delete_synth},
               {"fluid_synth_sfload", api.synth_sfload},
               {"fluid_synth_get_sfont_by_id", api.synth_get_sfont_by_id},
               {"fluid_synth_add_sfont", api.synth_add_sfont},
               {"fluid_synth_remove_sfont", api.synth_remove_sfont},
               {"fluid_synth_write_float", api.synth_write_float},
               {"fluid_synth_handle_midi_event", api.synth_handle_midi_event},
               {"fluid_synth_system_reset", api.synth_system_reset},
               {"new_fluid_player", api.new_player},
               {"delete_fluid_player", api.delete_player},
               {"fluid_player_add_mem", api.player_add_mem},
               {"fluid_player_set_playback_callback", api.player_set_playback_callback},
               {"fluid_player_play", api.player_play},
               {"fluid_player_stop", api.player_stop},
               {"fluid_player_get_status", api.player_get_status},
               {"fluid_player_get_current_tick", api.player_get_current_tick},
               {"fluid_player_get_total_ticks", api.player_get_total_ticks},
               {"fluid_midi_event_get_channel", api.midi_event_get_channel},
               {"fluid_set_log_function", api.set_log_function}}) {
  if (library.loaded()) silence_log(api);
}

} // namespace

const FluidApi* load_fluid(std::string& error) {
  static const Fluid fluid;
  if (!fluid.library.loaded()) error = fluid.library.error();
  return fluid.library.loaded() ? &fluid.api : nullptr;
}

} // namespace melodi::mmsystem
