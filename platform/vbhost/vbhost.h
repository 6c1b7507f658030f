// platform/vbhost: the seam behind the host operations of platform/vbhost/vbapi.h.
//
// Offers, in namespace melodi::vbhost:
//   Backend           every host operation, in the host's own names; the vb:: functions
//                     forward to the installed one
//   Forwarding        a backend that passes every operation on to another (not null); a fake
//                     derives from it and overrides the operations it watches
//   install(backend)  installs backend for every later call (nullptr: the default); returns the
//                     one it replaces
//   Installation      installs a backend for the lifetime of the object
//   current()         the installed backend
// The default backend keeps strings (platform/vbhost/strings.h) and knows no control: it
// registers no model, dereferences no instance, fires no event, and answers MODE_RUN.
// The host of platform/vbhost/host.h installs itself while it lives.
#pragma once

#include <cstdint>

#include "platform/scoped_install.h"
#include "platform/vbhost/vbapi.h"

namespace melodi::vbhost {

class Backend {
public:
  virtual ~Backend() = default;
  virtual win::BOOL register_model(win::HINSTANCE module, const vb::MODEL* model) = 0;
  virtual void* deref_control(vb::HCTL hctl) = 0;
  virtual win::LRESULT default_control_proc(vb::HCTL hctl, win::HWND hwnd, win::UINT msg,
                                            win::WPARAM wp, win::LPARAM lp) = 0;
  virtual int16_t fire_event(vb::HCTL hctl, uint16_t event, void* params) = 0;
  virtual vb::HSZ create_hsz(vb::HCTL hctl, const char* text) = 0;
  virtual void destroy_hsz(vb::HSZ hsz) = 0;
  virtual char* deref_hsz(vb::HSZ hsz) = 0;
  virtual char* lock_hsz(vb::HSZ hsz) = 0;
  virtual void unlock_hsz(vb::HSZ hsz) = 0;
  virtual int16_t mode() = 0;
  virtual vb::HLSTR create_hlstr(const void* bytes, uint16_t count) = 0;
  // The bytes and, when count is not null, their count.
  virtual char* deref_hlstr(vb::HLSTR hlstr, uint16_t* count) = 0;
  virtual void destroy_hlstr(vb::HLSTR hlstr) = 0;
  virtual int16_t dialog_box_param(win::HINSTANCE module, const char* name, win::DLGPROC proc,
                                   win::LPARAM param) = 0;
};

class Forwarding : public Backend {
public:
  explicit Forwarding(Backend* next) : next_(next) {}
  win::BOOL register_model(win::HINSTANCE module, const vb::MODEL* model) override {
    return next_->register_model(module, model);
  }
  void* deref_control(vb::HCTL hctl) override { return next_->deref_control(hctl); }
  win::LRESULT default_control_proc(vb::HCTL hctl, win::HWND hwnd, win::UINT msg, win::WPARAM wp,
                                    win::LPARAM lp) override {
    return next_->default_control_proc(hctl, hwnd, msg, wp, lp);
  }
  int16_t fire_event(vb::HCTL hctl, uint16_t event, void* params) override {
    return next_->fire_event(hctl, event, params);
  }
  vb::HSZ create_hsz(vb::HCTL hctl, const char* text) override {
    return next_->create_hsz(hctl, text);
  }
  void destroy_hsz(vb::HSZ hsz) override { next_->destroy_hsz(hsz); }
  char* deref_hsz(vb::HSZ hsz) override { return next_->deref_hsz(hsz); }
  char* lock_hsz(vb::HSZ hsz) override { return next_->lock_hsz(hsz); }
  void unlock_hsz(vb::HSZ hsz) override { next_->unlock_hsz(hsz); }
  int16_t mode() override { return next_->mode(); }
  vb::HLSTR create_hlstr(const void* bytes, uint16_t count) override {
    return next_->create_hlstr(bytes, count);
  }
  char* deref_hlstr(vb::HLSTR hlstr, uint16_t* count) override {
    return next_->deref_hlstr(hlstr, count);
  }
  void destroy_hlstr(vb::HLSTR hlstr) override { next_->destroy_hlstr(hlstr); }
  int16_t dialog_box_param(win::HINSTANCE module, const char* name, win::DLGPROC proc,
                           win::LPARAM param) override {
    return next_->dialog_box_param(module, name, proc, param);
  }

private:
  Backend* next_;
};

Backend* install(Backend* backend);
using Installation = ScopedInstall<Backend, install>;
Backend& current();

} // namespace melodi::vbhost
