// cli/output_names: an output beside its input, in a folder, or named.
#include "cli/output_names.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>

#include "cli/commands.h"
#include "cli/report.h"
#include "platform/kernel/output_file_target.h"

namespace melodi::cli {
namespace {

namespace fs = std::filesystem;

bool names_a_file(const TuneInput& input) {
  return !input.text && input.file != "-";
}

// Where the output of a named file goes without -o: DIR/STEM.EXT, or STEM.EXT beside it.
fs::path output_path(const OutputChoice& choice, const TuneInput& input,
                     std::string_view extension) {
  const fs::path out = fs::path(input.file).filename().replace_extension(extension);
  return choice.dir.empty() ? fs::path(input.file).parent_path() / out : fs::path(choice.dir) / out;
}

// Whether the file system of folder takes names without their case (FAT, exFAT), so that
// Reel.mid and reel.mid are one file. A folder not made yet is asked of the nearest one above
// it that is there: the folder will be made on its file system.
bool folds_case(fs::path folder) {
  constexpr long kFat = 0x4d44;
  constexpr long kExFat = 0x2011BAB0;
  struct statfs st {};
  if (folder.empty()) folder = ".";
  while (statfs(folder.c_str(), &st) != 0) {
    if (errno != ENOENT || folder == folder.parent_path()) return false;
    folder = folder.has_parent_path() ? folder.parent_path() : fs::path(".");
  }
  return st.f_type == kFat || st.f_type == kExFat;
}

// What the names of one folder are compared as: its canonical name, and whether its file
// system folds case. Looked up once a folder, as a tunebook's outputs share one.
struct FolderNames {
  fs::path canonical;
  bool folds_case;
};
using KnownFolders = std::map<fs::path, FolderNames>;

const FolderNames& folder_names(KnownFolders& known, const fs::path& folder) {
  auto at = known.find(folder);
  if (at == known.end()) {
    std::error_code error;
    at = known.emplace(folder, FolderNames{fs::weakly_canonical(folder, error), folds_case(folder)})
             .first;
  }
  return at->second;
}

// What names the file an output lands in: the file that is there (its device and inode),
// else the name a link there leads to, else the name itself in its folder (as the folder's file
// system compares names). Two outputs with one key would write one file.
std::string file_key(KnownFolders& known, const fs::path& path, int links = 0) {
  constexpr int kMaxLinks = 40;
  struct stat st {};
  // Most outputs are not there yet: one lstat tells, and stat is asked only of a link.
  const bool there = lstat(path.c_str(), &st) == 0;
  const bool link = there && S_ISLNK(st.st_mode);
  if (there && (!link || stat(path.c_str(), &st) == 0))
    return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  if (link && links < kMaxLinks) {
    std::error_code error;
    const fs::path to = fs::read_symlink(path, error);
    if (!error) return file_key(known, to.is_absolute() ? to : path.parent_path() / to, links + 1);
  }
  const FolderNames& folder = folder_names(known, path.parent_path());
  std::string base = path.filename().string();
  if (folder.folds_case)
    for (char& c : base)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "name " + (folder.canonical / base).string();
}

// "" when no two tunes would write one file, else the usage error naming them. Without this a
// later tune would silently replace an earlier one's output.
std::string shared_output(const OutputChoice& choice, const std::vector<TuneInput>& inputs,
                          std::string_view extension) {
  std::map<std::string, const TuneInput*> taken;
  KnownFolders known;
  for (const TuneInput& input : inputs) {
    const auto [at, fresh] =
        taken.emplace(file_key(known, output_path(choice, input, extension)), &input);
    if (fresh ||
        fs::path(at->second->file).lexically_normal() == fs::path(input.file).lexically_normal())
      continue;
    return at->second->file + " and " + input.file + " would both be written to " +
           output_path(choice, input, extension).string() + "; convert them into different folders";
  }
  return "";
}

// "" when the choice fits the inputs, else the usage error's text.
std::string check_output_choice(const OutputChoice& choice, const std::vector<TuneInput>& inputs,
                                std::string_view extension) {
  if (!choice.output.empty() && !choice.dir.empty()) return "give -o FILE or -d DIR, not both";
  if (!choice.output.empty() && inputs.size() > 1)
    return "-o names the output of one tune; give -d DIR for several";
  for (const TuneInput& input : inputs) {
    if (choice.output.empty() && !names_a_file(input))
      return (input.text ? std::string("--text") : std::string("standard input")) +
             ": name the output with -o FILE";
  }
  return choice.output.empty() ? shared_output(choice, inputs, extension) : "";
}

// Makes DIR when it is not there yet; false, with the reason in error, when no folder can be.
bool make_output_folder(const OutputChoice& choice, std::string& error) {
  if (choice.dir.empty()) return true;
  std::error_code why;
  fs::create_directory(choice.dir, why);
  if (fs::is_directory(choice.dir)) return true;
  // A file of that name is there already: say so, not that it exists.
  error = choice.dir + ": " +
          (!why || fs::exists(choice.dir) ? std::string("not a folder") : why.message()) +
          ": -d names the folder the outputs go into";
  return false;
}

} // namespace

int prepare_outputs(const OutputChoice& choice, const std::vector<TuneInput>& inputs,
                    std::string_view extension) {
  if (const std::string usage = check_output_choice(choice, inputs, extension); !usage.empty()) {
    report_failure({"", usage, "", ""});
    return kExitUsage;
  }
  if (std::string why; !make_output_folder(choice, why)) {
    report_failure({"", why, "", ""});
    return kExitError;
  }
  return kExitSuccess;
}

bool is_the_input(const TuneInput& input, const std::string& output) {
  struct stat in {};
  struct stat out {};
  // The output first: a new one is not there, and then the input need not be asked. Its
  // look-up is the one the file's open then takes; only a link there is followed here.
  if (!names_a_file(input) || output == "-" || !kernel::look_up_output(output, out)) return false;
  if (S_ISLNK(out.st_mode) && stat(output.c_str(), &out) != 0) return false;
  return stat(input.file.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

bool output_name(const OutputChoice& choice, const TuneInput& input, std::string_view extension,
                 std::string& name, std::string& error) {
  name = choice.output.empty() ? output_path(choice, input, extension).string() : choice.output;
  if (!is_the_input(input, name)) return true;
  error = "the output " + name + " is the tune itself, and writing it would destroy the tune: " +
          (choice.output.empty() ? "name another with -o or -d" : "name another with -o");
  return false;
}

} // namespace melodi::cli
