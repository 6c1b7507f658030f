// cli/control_file_name: the control copies FileName into a buffer of kFileNameMax characters
// and cuts a longer name, which would write some other file. Such a name is therefore given
// to it relative to the file's folder, which is made the working folder while the control
// writes: the tune has been read by then, and the command writes no other file.
#include "cli/control_file_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "control/published.h"

namespace melodi::cli {

ControlFileName::ControlFileName(std::string name) : given_(std::move(name)) {
  if (given_.size() <= kFileNameMax) {
    name_ = given_;
    return;
  }
  // A name this long that fits once its folder is left out has a folder.
  const std::size_t slash = given_.rfind('/');
  name_ = slash == std::string::npos ? given_ : given_.substr(slash + 1);
  if (name_.size() > kFileNameMax) {
    error_ = given_ + ": the file's own name is " + std::to_string(name_.size()) +
             " characters long, longer than the " + std::to_string(kFileNameMax) +
             " a FileName holds";
    return;
  }
  if (name_.empty()) name_ = "."; // a name that ends in "/" names a folder, as "." does there
  const std::string folder = slash == 0 ? "/" : given_.substr(0, slash);
  saved_folder_ = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (saved_folder_ < 0)
    error_ = std::string("the working folder: ") + std::strerror(errno);
  else if (chdir(folder.c_str()) != 0)
    error_ = folder + ": " + std::strerror(errno);
}

ControlFileName::~ControlFileName() {
  if (saved_folder_ < 0) return;
  [[maybe_unused]] const int restored = fchdir(saved_folder_);
  close(saved_folder_);
}

kernel::FileReport ControlFileName::as_given(kernel::FileReport report) const {
  const auto rename = [&](std::string& message) {
    if (name_ != given_ && message.starts_with(name_ + ": "))
      message.replace(0, name_.size(), given_);
  };
  rename(report.error);
  for (std::string& warning : report.warnings)
    rename(warning);
  return report;
}

} // namespace melodi::cli
