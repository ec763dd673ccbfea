#include "dicom_text/dicom_date_time.h"

#include <optional>

namespace motion {
namespace {

// The number written by `count` digits at `at`, if they are all digits.
std::optional<int> number_at(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// Reads the parts of a date and time in DA, TM and DT order from `text` (all of it), each in its
// range, and writes them readably to `out`. `first` and `last` are which parts may come first and
// last: 0 year, 1 month, 2 day, 3 hour, 4 minute, 5 second (with its optional fraction).
bool read_parts(std::string_view text, int first, int last, std::string& out) {
  static constexpr std::size_t width[] = {4, 2, 2, 2, 2, 2};
  static constexpr const char* before[] = {"", "-", "-", " ", ":", ":"};
  int year = 0, month = 0;
  std::size_t at = 0;
  for (int part = first; part <= last && at < text.size(); ++part) {
    const auto value = number_at(text, at, width[part]);
    if (!value) return false;
    const int limits[] = {9999, 12, month ? days_in_month(year, month) : 31, 23, 59, 60};
    if (*value > limits[part] || ((part == 1 || part == 2) && *value == 0)) return false;
    if (part == 0) year = *value;
    if (part == 1) month = *value;
    if (part != first) out += before[part];
    out += text.substr(at, width[part]);
    at += width[part];
    if (part == 5 && at < text.size()) {
      // A fraction of a second: a full stop and one to six digits, dropped.
      const std::size_t digits = text.size() - at - 1;
      if (text[at] != '.' || digits < 1 || digits > 6 || !number_at(text, at + 1, digits))
        return false;
      at = text.size();
    }
  }
  return at == text.size() && !text.empty();
}

}  // namespace

bool is_utc_offset(std::string_view offset) {
  if (offset.size() != 5 || (offset[0] != '+' && offset[0] != '-')) return false;
  const auto hours = number_at(offset, 1, 2), minutes = number_at(offset, 3, 2);
  if (!hours || !minutes || *minutes > 59) return false;
  return offset[0] == '+' ? *hours * 100 + *minutes <= 1400 : *hours * 100 + *minutes <= 1200;
}

std::string readable_date(std::string_view da) {
  std::string out;
  if (da.size() == 8 && read_parts(da, 0, 2, out)) return out;
  return std::string(da);
}

std::string readable_time(std::string_view tm) {
  std::string out;
  if (read_parts(tm, 3, 5, out)) return out;
  return std::string(tm);
}

std::string readable_date_time(std::string_view dt) {
  std::string_view date_time = dt, offset;
  if (dt.size() > 5 && (dt[dt.size() - 5] == '+' || dt[dt.size() - 5] == '-')) {
    date_time = dt.substr(0, dt.size() - 5);
    offset = dt.substr(dt.size() - 5);
    if (!is_utc_offset(offset)) return std::string(dt);
  }
  std::string out;
  if (!read_parts(date_time, 0, 5, out)) return std::string(dt);
  if (!offset.empty()) out += " " + std::string(offset);
  return out;
}

}  // namespace motion
