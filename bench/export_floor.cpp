// The least an export of given numbers can cost: the doubles of a text file the tool wrote, read
// back, then formatted with std::to_chars (shortest form) and written to a file, rows of tabs and
// newlines, through a 1 MiB buffer that is reused. Reading them back is not timed.
//
//   export_floor TEXT_FILE OUTPUT_FILE [REPETITIONS]
//
// Prints the median and the fastest time of the format-and-write over REPETITIONS runs (default
// 5) in milliseconds, "median fastest", on one line.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

struct numbers {
  std::size_t columns = 0;
  std::vector<double> values;  // row by row; NaN where a field is empty
};

// Skips line 1 and the header; every later line holds `columns` tab-separated fields.
numbers read_back(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) throw std::runtime_error("cannot read " + path);
  numbers result;
  std::size_t at = text.find('\n') + 1;
  const std::size_t header_end = text.find('\n', at);
  if (at == 0 || header_end == std::string::npos) throw std::runtime_error(path + ": no header");
  result.columns = static_cast<std::size_t>(std::count(text.begin() + at, text.begin() + header_end, '\t')) + 1;
  at = header_end + 1;
  while (at < text.size()) {
    const char* field = text.data() + at;
    const char* const end = text.data() + text.size();
    double value = std::numeric_limits<double>::quiet_NaN();
    const auto parsed = std::from_chars(field, end, value);
    if (parsed.ec != std::errc() && parsed.ptr != field)
      throw std::runtime_error(path + ": a field that is not a number");
    result.values.push_back(value);
    at = static_cast<std::size_t>(parsed.ptr - text.data());
    if (at < text.size() && text[at] == '\r') ++at;
    ++at;  // the tab or newline
  }
  return result;
}

double format_and_write(const numbers& input, const std::string& output) {
  constexpr std::size_t chunk = std::size_t{1} << 20;
  static std::vector<char> buffer(chunk + 4096);
  const auto start = std::chrono::steady_clock::now();
  std::FILE* file = std::fopen(output.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + output);
  char* out = buffer.data();
  for (std::size_t i = 0; i < input.values.size(); ++i) {
    const double value = input.values[i];
    if (!std::isnan(value)) out = std::to_chars(out, out + 32, value).ptr;
    *out++ = (i + 1) % input.columns == 0 ? '\n' : '\t';
    if (static_cast<std::size_t>(out - buffer.data()) >= chunk) {
      std::fwrite(buffer.data(), 1, static_cast<std::size_t>(out - buffer.data()), file);
      out = buffer.data();
    }
  }
  std::fwrite(buffer.data(), 1, static_cast<std::size_t>(out - buffer.data()), file);
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + output);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: export_floor TEXT_FILE OUTPUT_FILE [REPETITIONS]\n";
    return 2;
  }
  const int repetitions = argc > 3 ? std::atoi(argv[3]) : 5;
  if (repetitions < 1) {
    std::cerr << "export_floor: REPETITIONS must be at least 1\n";
    return 2;
  }
  try {
    const numbers input = read_back(argv[1]);
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) times.push_back(format_and_write(input, argv[2]));
    std::sort(times.begin(), times.end());
    const double median = times.size() % 2 == 1
                              ? times[times.size() / 2]
                              : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    std::printf("%.1f %.1f\n", median, times.front());
  } catch (const std::exception& failure) {
    std::cerr << "export_floor: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
