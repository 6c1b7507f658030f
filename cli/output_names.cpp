// cli/output_names: an output beside its input, in a folder, or named.
#include "cli/output_names.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <system_error>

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

// "" when no two tunes would write one file, else the usage error naming them. Without this a
// later tune would silently replace an earlier one's output.
std::string shared_output(const OutputChoice& choice, const std::vector<TuneInput>& inputs,
                          std::string_view extension) {
  std::map<std::string, const TuneInput*> taken;
  for (const TuneInput& input : inputs) {
    const auto [at, fresh] =
        taken.emplace(output_path(choice, input, extension).lexically_normal().string(), &input);
    if (fresh ||
        fs::path(at->second->file).lexically_normal() == fs::path(input.file).lexically_normal())
      continue;
    return at->second->file + " and " + input.file + " would both be written to " + at->first +
           "; convert them into different folders";
  }
  return "";
}

} // namespace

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

bool is_the_input(const TuneInput& input, const std::string& output) {
  struct stat in {};
  struct stat out {};
  return names_a_file(input) && output != "-" && stat(input.file.c_str(), &in) == 0 &&
         stat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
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
