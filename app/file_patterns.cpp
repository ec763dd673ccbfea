#include "app/file_patterns.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "files/export_error.h"
#include "files/file_path.h"

namespace motion {
namespace {

// The characters of `text` with case folded away, one element per character (a character beyond
// U+FFFF counts once, as `?` takes it).
QList<uint> folded_characters(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
      .toCaseFolded()
      .toUcs4();
}

bool is_digit(uint c) { return c >= '0' && c <= '9'; }

// -1, 0 or 1 as `a` comes before, ties with or comes after `b`, runs of digits taken as numbers.
int natural_compare(const QList<uint>& a, const QList<uint>& b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      // Leading zeros do not change the number; of two numbers without them, the longer is the
      // larger, and of two as long, the first digit that differs decides.
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      qsizetype end_a = i, end_b = j;
      while (end_a < a.size() && is_digit(a[end_a])) ++end_a;
      while (end_b < b.size() && is_digit(b[end_b])) ++end_b;
      if (end_a - i != end_b - j) return end_a - i < end_b - j ? -1 : 1;
      for (; i < end_a; ++i, ++j)
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool matches(const QList<uint>& name, const QList<uint>& pattern) {
  qsizetype n = 0, p = 0;
  // Where the last `*` was and the name position it has been tried with: on a mismatch that `*`
  // takes one more character, which keeps the match linear in practice and never exponential.
  qsizetype star = -1, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (star >= 0) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  // As Windows has it, `*.*` and `name.*` also take a name without an extension.
  while (p < pattern.size() && (pattern[p] == '*' || (pattern[p] == '.' && p + 1 < pattern.size() &&
                                                      pattern[p + 1] == '*')))
    ++p;
  return p == pattern.size();
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Where the last part of `path` begins: after its last separator, or after a drive (`C:*.dcm`).
std::size_t last_part_start(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i)
    if (is_separator(path[i - 1])) return i;
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;
}

bool exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(to_fs_path(path), ignored);
}

std::string utf8_name(const std::filesystem::path& path) {
  const auto text = path.filename().u8string();
  return std::string(text.begin(), text.end());
}

// The names of the files in `folder` (as given; empty for the working folder) that match
// `pattern`, in natural order.
std::vector<std::string> matching_names(const std::string& folder, std::string_view pattern) {
  const auto folded_pattern = folded_characters(pattern);
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(to_fs_path(folder.empty() ? "." : folder), error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    std::error_code ignored;
    if (!entries->is_regular_file(ignored)) continue;
    std::string name = utf8_name(entries->path());
    if (matches(folded_characters(name), folded_pattern)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), natural_less);
  return names;
}

}  // namespace

bool matches_file_pattern(std::string_view name, std::string_view pattern) {
  return matches(folded_characters(name), folded_characters(pattern));
}

bool natural_less(std::string_view a, std::string_view b) {
  const int order = natural_compare(folded_characters(a), folded_characters(b));
  return order != 0 ? order < 0 : a < b;
}

std::vector<std::string> expand_file_patterns(const std::vector<std::string>& arguments) {
  std::vector<std::string> files;
  for (const auto& argument : arguments) {
    const std::size_t start = last_part_start(argument);
    const std::string_view last_part = std::string_view(argument).substr(start);
    if (last_part.find_first_of("*?") == std::string_view::npos || exists(argument)) {
      files.push_back(argument);
      continue;
    }
    const std::string folder = argument.substr(0, start);
    const auto names = matching_names(folder, last_part);
    if (names.empty())
      throw export_error(argument + ": no file matches this pattern; nothing was read or written");
    for (const auto& name : names) files.push_back(folder + name);
  }
  return files;
}

std::vector<std::string> command_line_files(const std::vector<std::string>& arguments) {
#ifdef _WIN32
  return expand_file_patterns(arguments);
#else
  return arguments;
#endif
}

}  // namespace motion
