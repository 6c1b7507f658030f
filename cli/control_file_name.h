// cli/control_file_name: the FileName the control is given for a file name of any length.
//
// Offers, in namespace melodi::cli:
//   ControlFileName(name)   the name to give the control for the file that name names: name
//                           itself when it fits in the kFileNameMax characters a FileName
//                           holds; else its base name, the name's folder made the working
//                           folder while the object lives and the old one put back at its end
//   ok(), error()           whether that could be done; else why ("NAME: reason"): a base name
//                           that is itself too long, a folder that cannot be entered
//   name()                  the name to give the control
//   as_given(report)        the file system's report on the file, which names it as the
//                           control did, naming it as name did instead
#pragma once

#include <string>

#include "platform/kernel/files.h"

namespace melodi::cli {

class ControlFileName {
public:
  explicit ControlFileName(std::string name);
  ~ControlFileName();
  ControlFileName(const ControlFileName&) = delete;
  ControlFileName& operator=(const ControlFileName&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  kernel::FileReport as_given(kernel::FileReport report) const;

private:
  std::string given_;
  std::string name_;
  std::string error_;
  int saved_folder_ = -1; // the working folder to put back; -1 when it was not changed
};

} // namespace melodi::cli
