#include "platform/mmsystem/fluid.h"

#include <dlfcn.h>

#include <initializer_list>

#include "platform/runtime_library.h"

namespace melodi::mmsystem {
namespace {

bool bind_all(void* library, FluidApi& api) {
  return bind(library, "new_fluid_settings", api.new_settings) &&
         bind(library, "delete_fluid_settings", api.delete_settings) &&
         bind(library, "fluid_settings_setnum", api.settings_setnum) &&
         bind(library, "new_fluid_synth", api.new_synth) &&
         bind(library, "delete_fluid_synth", api.delete_synth) &&
         bind(library, "fluid_synth_sfload", api.synth_sfload) &&
         bind(library, "fluid_synth_write_float", api.synth_write_float) &&
         bind(library, "fluid_synth_handle_midi_event", api.synth_handle_midi_event) &&
         bind(library, "fluid_synth_system_reset", api.synth_system_reset) &&
         bind(library, "new_fluid_player", api.new_player) &&
         bind(library, "delete_fluid_player", api.delete_player) &&
         bind(library, "fluid_player_add_mem", api.player_add_mem) &&
         bind(library, "fluid_player_set_playback_callback", api.player_set_playback_callback) &&
         bind(library, "fluid_player_play", api.player_play) &&
         bind(library, "fluid_player_stop", api.player_stop) &&
         bind(library, "fluid_player_get_status", api.player_get_status) &&
         bind(library, "fluid_player_get_current_tick", api.player_get_current_tick) &&
         bind(library, "fluid_player_get_total_ticks", api.player_get_total_ticks) &&
         bind(library, "fluid_midi_event_get_channel", api.midi_event_get_channel) &&
         bind(library, "fluid_set_log_function", api.set_log_function);
}

// The synthesizer's failures reach the caller as error numbers, so its log stays quiet.
void silence_log(const FluidApi& api) {
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    api.set_log_function(level, nullptr, nullptr);
}

const FluidApi* load_once() {
  static FluidApi api;
  void* library = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  if (!bind_all(library, api)) {
    dlclose(library);
    return nullptr;
  }
  silence_log(api);
  return &api;
}

} // namespace

const FluidApi* load_fluid() {
  static const FluidApi* api = load_once();
  return api;
}

} // namespace melodi::mmsystem
