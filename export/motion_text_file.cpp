#include "export/motion_text_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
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

std::size_t worker_count(std::size_t blocks) {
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

  std::size_t block_count() const { return (rows_ + rows_per_block - 1) / rows_per_block; }

  // Writes the text of block `index`, rows [index * rows_per_block, (index + 1) *
  // rows_per_block) as far as there are any, to `block` (block_bytes() long) and returns its
  // length.
  std::size_t format(std::size_t index, char* block) const {
    const std::size_t first = index * rows_per_block;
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

// Blocks of rows formatted by worker threads into a ring of buffers, a few blocks ahead, while
// the calling thread writes the finished ones in row order: the cores never wait for the file,
// nor for one another at the end of a round.
class block_pipeline {
 public:
  block_pipeline(const row_formatter& rows, std::size_t workers)
      : rows_(rows), slots_(std::max<std::size_t>(1, 2 * workers)) {
    for (auto& slot : slots_) slot.text = std::make_unique_for_overwrite<char[]>(rows.block_bytes());
    try {
      for (std::size_t w = 0; w < workers; ++w) workers_.emplace_back([this] { format_blocks(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for (perhaps none): the calling thread makes up for them.
    }
  }

  ~block_pipeline() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }

  block_pipeline(const block_pipeline&) = delete;
  block_pipeline& operator=(const block_pipeline&) = delete;

  // Hands `write` each block's text, in row order.
  template <typename Write>
  void write_blocks(Write write) {
    for (std::size_t b = 0; b < rows_.block_count(); ++b) {
      slot& s = slots_[b % slots_.size()];
      if (workers_.empty()) {
        s.size = rows_.format(b, s.text.get());
      } else {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return s.block == b; });
      }
      write(s.text.get(), s.size);
      std::lock_guard lock(mutex_);
      s.block = no_block;
      written_ = b + 1;
      changed_.notify_all();
    }
  }

 private:
  static constexpr std::size_t no_block = static_cast<std::size_t>(-1);
  struct slot {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
    std::size_t block = no_block;  // the block whose text it holds, once formatted
  };

  void format_blocks() {
    for (;;) {
      std::size_t b = 0;
      {
        std::unique_lock lock(mutex_);
        // The next block's slot is free once the block it last held has been written.
        changed_.wait(lock, [&] {
          return stopping_ || next_ == rows_.block_count() || next_ < written_ + slots_.size();
        });
        if (stopping_ || next_ == rows_.block_count()) return;
        b = next_++;
      }
      slot& s = slots_[b % slots_.size()];
      const std::size_t size = rows_.format(b, s.text.get());
      {
        std::lock_guard lock(mutex_);
        s.size = size;
        s.block = b;
      }
      changed_.notify_all();
    }
  }

  const row_formatter& rows_;
  std::vector<slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;     // the next block to format
  std::size_t written_ = 0;  // blocks written so far
  bool stopping_ = false;
  std::vector<std::jthread> workers_;  // last, so that they are joined first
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

  const row_formatter rows(table);
  // A table of one block is formatted right here: a thread would cost more than it saves.
  block_pipeline pipeline(rows, rows.block_count() > 1 ? worker_count(rows.block_count()) : 0);
  pipeline.write_blocks([&](const char* text, std::size_t size) {
    file.write(text, static_cast<std::streamsize>(size));
    check_written(file, path);
  });
  file.close();
  check_written(file, path);
}

}  // namespace motion
