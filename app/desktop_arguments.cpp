#include "app/desktop_arguments.h"

#include <string_view>

#include "archive/site_config.h"

namespace motion {
namespace {

// The value of `option` at `arguments[k]`, in either form; none when the argument is not it.
// The separate form takes the next argument, and `k` moves past it.
std::optional<std::string> value_of(std::string_view option,
                                    const std::vector<std::string>& arguments, std::size_t& k) {
  const std::string_view argument = arguments[k];
  if (argument.size() > option.size() && argument.substr(0, option.size()) == option &&
      argument[option.size()] == '=')
    return std::string(argument.substr(option.size() + 1));
  if (argument != option) return std::nullopt;
  if (k + 1 >= arguments.size() || arguments[k + 1].empty())
    throw archive_error(std::string(option) +
                        " needs a value: motion-export --archive NAME "
                        "[--patient ID] [--archives PATH]");
  return arguments[++k];
}

}  // namespace

desktop_arguments read_desktop_arguments(const std::vector<std::string>& arguments) {
  desktop_arguments read;
  for (std::size_t k = 1; k < arguments.size(); ++k) {
    if (auto name = value_of("--archive", arguments, k)) {
      read.archive = std::move(name);
    } else if (auto patient = value_of("--patient", arguments, k)) {
      read.patient_id = std::move(*patient);
    } else if (auto file = value_of("--archives", arguments, k)) {
      read.archives_file = std::move(*file);
    }
  }
  if (read.archive && read.archive->empty())
    throw archive_error(
        "--archive needs the archive's name, as the archives configuration names it");
  return read;
}

}  // namespace motion
