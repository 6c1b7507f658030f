// The host: libraries, models, instances and their windows, properties by the flags of their
// records, events to the program's handlers.
//
// An instance lives while a call is inside it: every entry that reaches the control procedure
// holds the instance, and a destruction asked for meanwhile (from an event handler, say) waits
// until the outermost hold ends. After WM_NCDESTROY the record is released and the handle is
// forgotten as soon as nothing holds it; every entry checks the handle against the live ones.
#include "platform/vbhost/host.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>

#include "platform/user/queue.h"
#include "platform/vbhost/control_data.h"
#include "platform/vbhost/library.h"
#include "platform/vbhost/model.h"

namespace melodi::vbhost {
namespace {

constexpr win::UINT kFirstVbm = 0x1000; // the host's messages to a control: VBM_*
constexpr win::UINT kLastVbm = 0x10FF;

// Which instance each control window belongs to, for the class's window procedure.
struct Windows {
  std::map<win::HWND, vb::ControlData*> bound;
  vb::ControlData* creating = nullptr; // the instance whose window CreateWindow is making
};

Windows& windows() {
  static Windows w;
  return w;
}

std::string lower(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

} // namespace

const char* describe(Status status) {
  switch (status) {
  case Status::ok: return "ok";
  case Status::load_failed: return "the library cannot be loaded";
  case Status::no_entry_point: return "the library has no entry point VBINITCC";
  case Status::init_failed: return "the library's initialisation failed";
  case Status::unknown_class: return "no control of that class is registered";
  case Status::create_failed: return "the control could not be created";
  case Status::unknown_control: return "no such control";
  case Status::unknown_property: return "no property or event of that name";
  case Status::wrong_type: return "the value has the wrong type for the property";
  case Status::invalid_value: return "the value does not fit the property";
  case Status::read_only: return "the property cannot be set here";
  case Status::write_only: return "the property cannot be read here";
  case Status::out_of_memory: return "out of memory";
  case Status::refused: return "the control refused the request";
  case Status::no_popup: return "the property has no popup here";
  }
  return "unknown status";
}

Host::Host(int16_t mode) : previous_(install(this)), mode_(mode) {}

Host::~Host() {
  while (!controls_.empty()) {
    vb::ControlData* ctl = controls_.back().get();
    if (ctl->hwnd != 0) win::DestroyWindow(ctl->hwnd);
    if (!controls_.empty() && controls_.back().get() == ctl) {
      windows().bound.erase(ctl->hwnd); // a window that would not go: forget it all the same
      controls_.pop_back();
    }
  }
  while (!libraries_.empty()) {
    close_library(std::move(libraries_.back()));
    libraries_.pop_back();
  }
  install(previous_);
}

Status Host::load(const std::string& path) {
  last_error_.clear();
  std::unique_ptr<Library> lib = open_library(path, &last_error_);
  if (lib == nullptr) return Status::load_failed;
  if (lib->vbinitcc == nullptr) {
    last_error_ = path + ": no entry point VBINITCC";
    lib->wep = nullptr; // never started: no unload of its own either
    close_library(std::move(lib));
    return Status::no_entry_point;
  }
  for (const auto& loaded : libraries_) {
    if (loaded->image.handle() == lib->image.handle()) {
      lib->wep = nullptr; // the library stays loaded: not its unload
      close_library(std::move(lib));
      return Status::ok;
    }
  }
  loading_ = lib.get();
  constexpr uint16_t kHeapSize = 0; // the host keeps no local heap for the library
  bool started =
      lib->lib_main == nullptr || lib->lib_main(lib->module, lib->module, kHeapSize, "") != 0;
  bool inited = started && lib->vbinitcc(vb::VB_VERSION, mode_ == vb::MODE_DESIGN ? 0 : 1) != 0;
  loading_ = nullptr;
  if (!inited) {
    last_error_ = path + (started ? ": VBINITCC failed" : ": LibMain failed");
    close_library(std::move(lib));
    return Status::init_failed;
  }
  libraries_.push_back(std::move(lib));
  return Status::ok;
}

win::BOOL Host::register_model(win::HINSTANCE module, const vb::MODEL* model) {
  Library* lib = loading_;
  if (lib == nullptr || lib->module != module) return 0;
  if (std::string why = check_model(model); !why.empty()) {
    last_error_ = why;
    return 0;
  }
  win::WNDCLASS cls{model->fsClassStyle, &Host::window_proc, 0, 0, module, 0, 0, 0, nullptr,
                    model->npszClassName};
  if (win::RegisterClass(&cls) == 0) {
    last_error_ = std::string("the class ") + model->npszClassName + " is taken";
    return 0;
  }
  lib->models.push_back(model);
  return 1;
}

const vb::MODEL* Host::model(std::string_view class_name) const {
  for (const auto& lib : libraries_) {
    for (const vb::MODEL* m : lib->models) {
      if (same_name(m->npszClassName, class_name)) return m;
    }
  }
  return nullptr;
}

vb::ControlData* Host::live(vb::HCTL hctl) const {
  auto it = std::ranges::find_if(controls_, [hctl](const auto& c) { return c.get() == hctl; });
  return it == controls_.end() || (*it)->gone ? nullptr : it->get();
}

Status Host::create(std::string_view class_name, vb::HCTL* out) {
  *out = nullptr;
  const vb::MODEL* m = model(class_name);
  if (m == nullptr) return Status::unknown_class;
  win::HINSTANCE module = 0;
  for (const auto& lib : libraries_) {
    if (std::ranges::find(lib->models, m) != lib->models.end()) module = lib->module;
  }
  auto owned = std::make_unique<vb::ControlData>();
  vb::ControlData* ctl = owned.get();
  ctl->host = this;
  ctl->model = m;
  ctl->record.reset(new std::byte[std::max<std::size_t>(m->cbCtlExtra, 1)]());
  int count = 1 + static_cast<int>(std::ranges::count_if(
                      controls_, [m](const auto& c) { return c->model == m; }));
  ctl->name =
      (m->npszDefCtlName != nullptr ? m->npszDefCtlName : m->npszClassName) + std::to_string(count);
  controls_.push_back(std::move(owned));

  bool hidden = mode_ != vb::MODE_DESIGN && (m->fl & vb::MODEL_fInvisAtRun) != 0;
  win::DWORD style = (m->flWndStyle & ~win::WS_VISIBLE) | (hidden ? 0 : win::WS_VISIBLE);
  hold(ctl);
  windows().creating = ctl;
  win::HWND hwnd =
      win::CreateWindow(m->npszClassName, ctl->name.c_str(), style, 0, 0, 0, 0, 0, 0, module, ctl);
  windows().creating = nullptr;
  if (hwnd == 0 && !ctl->gone) retire(ctl); // refused before any message reached the control
  release(ctl);
  if (hwnd == 0) return Status::create_failed;
  *out = ctl;
  return Status::ok;
}

Status Host::destroy(vb::HCTL hctl) {
  vb::ControlData* ctl = live(hctl);
  if (ctl == nullptr) return Status::unknown_control;
  if (ctl->depth > 0) {
    ctl->doomed = true;
    return Status::ok;
  }
  win::DestroyWindow(ctl->hwnd);
  return Status::ok;
}

win::HWND Host::window(vb::HCTL hctl) const {
  vb::ControlData* ctl = live(hctl);
  return ctl == nullptr ? 0 : ctl->hwnd;
}

void Host::hold(vb::ControlData* ctl) {
  ++ctl->depth;
}

// Ends one hold; the last one carries out what waited for it. ctl may be gone afterwards.
void Host::release(vb::ControlData* ctl) {
  if (--ctl->depth > 0) return;
  if (ctl->gone) {
    std::erase_if(controls_, [ctl](const auto& c) { return c.get() == ctl; });
  } else if (ctl->doomed) {
    ctl->doomed = false;
    win::DestroyWindow(ctl->hwnd);
  }
}

// Releases what the record still holds after WM_NCDESTROY: the strings in its fields (a handle
// the control already released is unknown to the store, and ignored) and the window's binding.
// Allocates nothing, so that a destruction always completes.
void Host::retire(vb::ControlData* ctl) {
  const std::size_t count = property_count(ctl->model);
  for (std::size_t i = 0; i < count; ++i) {
    const Property p = property_at(ctl->model, i);
    if (p.info == nullptr) continue;
    uint32_t type = p.info->fl & vb::DT_MASK;
    if (!is_string_type(type) || (p.info->fl & (vb::PF_fSetData | vb::PF_fGetData)) == 0) continue;
    std::byte* at = ctl->record.get() + p.info->offsetData;
    free_string(type, read_handle(at));
    write_handle(at, nullptr);
  }
  windows().bound.erase(ctl->hwnd);
  ctl->hwnd = 0;
  ctl->gone = true;
}

win::LRESULT Host::window_proc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  Windows& w = windows();
  auto it = w.bound.find(hwnd);
  vb::ControlData* ctl = it != w.bound.end() ? it->second : nullptr;
  if (ctl == nullptr && msg == win::WM_NCCREATE && w.creating != nullptr) {
    const auto* cs = reinterpret_cast<const win::CREATESTRUCT*>(lp);
    if (cs != nullptr && cs->lpCreateParams == w.creating) {
      ctl = w.creating;
      ctl->hwnd = hwnd;
      w.bound[hwnd] = ctl;
    }
  }
  if (ctl == nullptr) return win::DefWindowProc(hwnd, msg, wp, lp);
  return ctl->host->dispatch(ctl, msg, wp, lp);
}

win::LRESULT Host::dispatch(vb::ControlData* ctl, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  hold(ctl);
  win::LRESULT result = ctl->model->pctlproc(ctl, ctl->hwnd, msg, wp, lp);
  if (msg == win::WM_NCDESTROY) retire(ctl);
  release(ctl);
  return result;
}

void* Host::deref_control(vb::HCTL hctl) {
  vb::ControlData* ctl = live(hctl);
  return ctl == nullptr ? nullptr : ctl->record.get();
}

win::LRESULT Host::default_control_proc(vb::HCTL, win::HWND hwnd, win::UINT msg, win::WPARAM wp,
                                        win::LPARAM lp) {
  if (msg >= kFirstVbm && msg <= kLastVbm) return 0; // the host does its own part of these
  return win::DefWindowProc(hwnd, msg, wp, lp);
}

int16_t Host::fire_event(vb::HCTL hctl, uint16_t event, void* params) {
  vb::ControlData* ctl = live(hctl);
  if (ctl == nullptr) return 1;
  std::vector<const vb::EVENTINFO*> list = events(ctl->model);
  if (event >= list.size()) return 1;
  const vb::EVENTINFO* info = list[event];
  std::vector<int32_t> args;
  auto* const* block = static_cast<void* const*>(params);
  for (int16_t i = 0; i < info->cParms; ++i) {
    if (block == nullptr || block[i] == nullptr) return 1;
    int16_t v;
    std::memcpy(&v, block[i], sizeof v);
    args.push_back(v);
  }
  auto it = ctl->handlers.find(lower(info->npszName));
  if (it == ctl->handlers.end()) it = ctl->handlers.find("");
  if (it == ctl->handlers.end()) return 0;
  EventHandler handler = it->second; // the handler may replace itself
  hold(ctl);
  handler(ctl, info->npszName, args);
  release(ctl);
  return 0;
}

int16_t Host::dialog_box_param(win::HINSTANCE module, const char* name, win::DLGPROC proc,
                               win::LPARAM param) {
  return win::DialogBoxParam(module, name, win::GetActiveWindow(), proc, param);
}

Status Host::on_event(vb::HCTL hctl, std::string_view name, EventHandler handler) {
  vb::ControlData* ctl = live(hctl);
  if (ctl == nullptr) return Status::unknown_control;
  if (!name.empty() && find_event(ctl->model, name) < 0) return Status::unknown_property;
  ctl->handlers[lower(name)] = std::move(handler);
  return Status::ok;
}

Status Host::open_popup(vb::HCTL hctl, std::string_view name) {
  vb::ControlData* ctl = live(hctl);
  if (ctl == nullptr) return Status::unknown_control;
  std::optional<Property> p = find_property(ctl->model, name);
  if (!p || p->info == nullptr) return Status::unknown_property;
  if (mode_ != vb::MODE_DESIGN) return Status::no_popup;
  hold(ctl);
  win::LRESULT answer = dispatch(ctl, vb::VBM_INITPROPPOPUP, p->index, 0);
  auto popup = static_cast<win::HWND>(answer);
  bool shown =
      answer > 0 && answer <= std::numeric_limits<win::HWND>::max() && win::IsWindow(popup);
  if (shown) {
    win::ShowWindow(popup, win::SW_SHOW);
    user::pump(); // what showing it posted: the popup's own work runs here
    if (win::IsWindow(popup)) win::DestroyWindow(popup);
  }
  release(ctl);
  return shown ? Status::ok : Status::no_popup;
}

Status Host::help(vb::HCTL hctl, std::string_view topic) {
  vb::ControlData* ctl = live(hctl);
  if (ctl == nullptr) return Status::unknown_control;
  win::WPARAM wp = vb::VBHELP_CTL;
  if (!topic.empty()) {
    std::optional<Property> p = find_property(ctl->model, topic);
    int event = find_event(ctl->model, topic);
    if (p)
      wp = static_cast<win::WPARAM>(vb::VBHELP_PROP | p->index << 8);
    else if (event >= 0)
      wp = static_cast<win::WPARAM>(vb::VBHELP_EVT | event << 8);
    else
      return Status::unknown_property;
  }
  dispatch(ctl, vb::VBM_HELP, wp, 0);
  return Status::ok;
}

} // namespace melodi::vbhost
