#include "export/row_block_writer.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "export/line_ending.h"
#include "export/number_format.h"

namespace motion {
namespace {

constexpr std::size_t max_workers = 8;

std::size_t block_count(std::size_t rows) { return (rows + rows_per_block - 1) / rows_per_block; }

// Formats blocks of the table's rows.
class row_formatter {
 public:
  explicit row_formatter(const motion_table& table) : rows_(table.row_count()) {
    for (const auto& column : table.columns()) values_.push_back(column.values.data());
  }

  std::size_t block_bytes() const {
    return rows_per_block * (values_.size() * (max_number_chars + 1) + line_ending.size());
  }

  std::size_t block_count() const { return motion::block_count(rows_); }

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

// Worker threads that are told to stop, and waited for, when this goes, however it goes.
class worker_threads {
 public:
  worker_threads(std::size_t count, std::function<void()> stop) : stop_(std::move(stop)) {
    threads_.reserve(count);  // so that adding a started thread cannot fail
  }
  ~worker_threads() {
    if (threads_.empty()) return;
    stop_();
    for (auto& thread : threads_) thread.join();
  }
  worker_threads(const worker_threads&) = delete;
  worker_threads& operator=(const worker_threads&) = delete;

  void add(std::thread thread) { threads_.push_back(std::move(thread)); }
  bool empty() const { return threads_.empty(); }

 private:
  std::function<void()> stop_;
  std::vector<std::thread> threads_;
};

// Blocks of rows formatted by worker threads into a ring of buffers while the calling thread
// writes the finished ones in row order. The workers are the last member: however the pipeline
// ends, from the first line of its constructor on, destroying it stops them and waits for them
// before anything they use goes. (They wait on a plain condition variable with a flag of the
// pipeline's: waits that a std::stop_token ends hang with MinGW's runtime.)
class block_pipeline {
 public:
  block_pipeline(const row_formatter& rows, const row_block_plan& plan)
      : rows_(rows),
        slots_(std::max<std::size_t>(1, plan.buffers)),
        workers_(plan.workers, [this] { stop(); }) {
    for (auto& slot : slots_)
      slot.text = std::make_unique_for_overwrite<char[]>(rows.block_bytes());
    try {
      for (std::size_t w = 0; w < plan.workers; ++w)
        workers_.add(plan.start([this] { format_blocks(); }));
    } catch (const std::system_error&) {
      // Fewer threads than asked for (perhaps none): the calling thread makes up for them.
    }
  }

  block_pipeline(const block_pipeline&) = delete;
  block_pipeline& operator=(const block_pipeline&) = delete;

  void write_blocks(const std::function<void(std::string_view)>& write) {
    for (std::size_t b = 0; b < rows_.block_count(); ++b) {
      slot& s = slots_[b % slots_.size()];
      if (workers_.empty()) {
        s.size = rows_.format(b, s.text.get());
      } else {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return s.block == b; });
      }
      write(std::string_view(s.text.get(), s.size));
      // Only now may a worker format another block into this buffer.
      {
        std::lock_guard lock(mutex_);
        s.block = no_block;
        written_ = b + 1;
      }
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

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }

  void format_blocks() {
    for (;;) {
      std::size_t b = 0;
      {
        std::unique_lock lock(mutex_);
        // The next block's buffer is free once the block it last held has been written.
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
  worker_threads workers_;  // last, so that they are stopped and joined first
};

}  // namespace

row_block_plan plan_for(const motion_table& table) {
  const std::size_t blocks = block_count(table.row_count());
  if (blocks <= 1) return {};
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers = std::min({cores, max_workers, blocks});
  return {.workers = workers, .buffers = 2 * workers};
}

void write_row_blocks(const motion_table& table, const row_block_plan& plan,
                      const std::function<void(std::string_view text)>& write) {
  const row_formatter rows(table);
  block_pipeline pipeline(rows, plan);
  pipeline.write_blocks(write);
}

}  // namespace motion
