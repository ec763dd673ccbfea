#include "export/motion_text_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "export/export_error.h"
#include "export/file_path.h"
#include "export/number_format.h"

namespace motion {
namespace {

// Rows are formatted in blocks of this many rows, each block into memory of its own before it is
// written to the file; large tables are formatted on several cores at once.
constexpr std::size_t rows_per_block = 16384;
constexpr std::size_t max_workers = 8;

std::size_t worker_count(std::size_t rows) {
  const std::size_t blocks = (rows + rows_per_block - 1) / rows_per_block;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::max<std::size_t>(1, std::min({cores, max_workers, blocks}));
}

// Formats blocks of the table's rows: the fields tab-separated, missing values empty, each row
// ended by the line ending.
class row_formatter {
 public:
  explicit row_formatter(const motion_table& table) : rows_(table.row_count()) {
    for (const auto& column : table.columns()) values_.push_back(column.values.data());
  }

  std::size_t block_bytes() const {
    return rows_per_block * (values_.size() * (max_number_chars + 1) + line_ending.size());
  }

  // Writes the text of rows [first, first + rows_per_block), as far as there are any, to `block`
  // (block_bytes() long) and returns its length.
  std::size_t format(std::size_t first, char* block) const {
    const std::size_t last = std::min(rows_, first + rows_per_block);
    char* out = block;
    for (std::size_t row = first; row < last; ++row) {
      for (std::size_t c = 0; c < values_.size(); ++c) {
        if (c > 0) *out++ = '\t';
        const double value = values_[c][row];
        if (!is_missing(value)) out = write_number(out, value);
      }
      for (char ch : line_ending) *out++ = ch;
    }
    return static_cast<std::size_t>(out - block);
  }

 private:
  std::size_t rows_;
  std::vector<const double*> values_;
};

void check_written(std::ofstream& file, const std::string& path) {
  if (!file) throw export_error(path + ": cannot write the text file: " + last_system_error());
}

}  // namespace

std::string sample_rate_line(double rate) {
  // Every digit of the integer part, however large; adding 0.0 turns -0 into 0.
  const double integer_part = std::trunc(rate) + 0.0;
  char digits[400];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, integer_part, std::chars_format::fixed, 0);
  return "Samples_per_second=" + std::string(digits, result.ptr);
}

void start_text_file(const std::string& path, const std::function<double()>& sample_rate) {
  std::ofstream file(to_fs_path(path), std::ios::binary | std::ios::trunc);
  if (!file) throw export_error(path + ": cannot create the text file: " + last_system_error());
  const std::string line = sample_rate_line(sample_rate());
  file << line << line_ending;
  file.close();
  check_written(file, path);
}

void append_text_table(const std::string& path, const motion_table& table) {
  std::ofstream file(to_fs_path(path), std::ios::binary | std::ios::app);
  if (!file)
    throw export_error(path + ": cannot open the text file for appending: " + last_system_error());

  const auto& columns = table.columns();
  std::string header;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) header += '\t';
    header += columns[c].label;
  }
  header += line_ending;
  file.write(header.data(), static_cast<std::streamsize>(header.size()));

  row_formatter rows(table);
  const std::size_t workers = worker_count(table.row_count());
  struct block {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
  };
  std::vector<block> blocks(workers);
  for (auto& b : blocks) b.text = std::make_unique_for_overwrite<char[]>(rows.block_bytes());

  // Blocks of rows are formatted side by side, `workers` at a time, each into its own reused
  // buffer, and written in row order.
  for (std::size_t first = 0; first < table.row_count(); first += workers * rows_per_block) {
    std::vector<std::future<void>> formatting;
    for (std::size_t w = 1; w < workers; ++w) {
      const auto format_block = [&, w] {
        blocks[w].size = rows.format(first + w * rows_per_block, blocks[w].text.get());
      };
      try {
        formatting.push_back(std::async(std::launch::async, format_block));
      } catch (const std::system_error&) {
        format_block();  // no thread to be had: this one does it
      }
    }
    blocks[0].size = rows.format(first, blocks[0].text.get());
    for (auto& f : formatting) f.get();
    for (const auto& b : blocks) {
      file.write(b.text.get(), static_cast<std::streamsize>(b.size));
      check_written(file, path);
    }
  }
  file.close();
  check_written(file, path);
}

}  // namespace motion
