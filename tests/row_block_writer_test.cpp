// The text file's rows, formatted by worker threads a block at a time: whatever the table's size,
// the number of workers and the number of buffers, the text must be the one a single thread
// formats value by value, and no failure may leave a worker running or the writer waiting.
#include "export/row_block_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "export/line_ending.h"
#include "export/number_format.h"
#include "tests/counting_starter.h"

namespace motion {
namespace {

// Three columns whose values differ from row to row and format to texts of many lengths, plain
// and in exponent form, with gaps.
motion_table table_of(std::size_t rows) {
  std::vector<double> head_feet(rows), ant_post(rows), left_right(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    const auto x = static_cast<double>(i);
    head_feet[i] = x * 0.25;
    ant_post[i] = i % 7 == 3 ? missing_value : -x * 1e-5;
    left_right[i] = i % 5 == 0 ? missing_value : static_cast<double>(i % 1000) * 1e14 + x / 3;
  }
  return motion_table::build(
      {{"Head-Feet", head_feet}, {"Ant.-Post.", ant_post}, {"Left-Right", left_right}});
}

// The rows' text as the file must hold it, formatted one value at a time on this thread.
std::string rows_formatted_one_by_one(const motion_table& table) {
  std::string text;
  for (std::size_t row = 0; row < table.row_count(); ++row) {
    for (std::size_t c = 0; c < table.columns().size(); ++c) {
      if (c > 0) text += '\t';
      const double value = table.columns()[c].values[row];
      if (!is_missing(value)) text += format_number(value);
    }
    text += line_ending;
  }
  return text;
}

// Where two texts first differ (npos if they are equal), so that a failure shows where, not
// megabytes of text.
std::size_t first_difference(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i)
    if (a[i] != b[i]) return i;
  return a.size() == b.size() ? std::string::npos : common;
}

enum class writer_speed { fast, slow };

struct written {
  std::string text;
  std::size_t blocks = 0;
};

// What write_row_blocks hands over. A slow writer waits a moment before it takes each block's
// text: a worker that were let at a buffer before its text has been taken would overwrite it in
// that moment, and ThreadSanitizer would see the two threads meet there.
written write_all(const motion_table& table, const row_block_plan& plan, writer_speed speed) {
  written out;
  write_row_blocks(table, plan, [&](std::string_view block) {
    if (speed == writer_speed::slow) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    out.text += block;
    ++out.blocks;
  });
  return out;
}

TEST(row_block_writer, every_size_of_table_is_written_whole_and_in_order_by_any_plan) {
  const std::size_t sizes[] = {0,
                               1,
                               rows_per_block - 1,
                               rows_per_block,
                               rows_per_block + 1,
                               9 * rows_per_block + 5};  // more blocks than workers and buffers
  for (const std::size_t rows : sizes) {
    const motion_table table = table_of(rows);
    const std::string expected = rows_formatted_one_by_one(table);
    const std::size_t blocks = (rows + rows_per_block - 1) / rows_per_block;
    for (const std::size_t workers : {0, 1, 2, 8}) {
      for (const std::size_t buffers : {1, 2, 5}) {
        for (const auto speed : {writer_speed::fast, writer_speed::slow}) {
          SCOPED_TRACE(testing::Message()
                       << rows << " rows, " << workers << " workers, " << buffers << " buffers, "
                       << (speed == writer_speed::slow ? "slow" : "fast") << " writer");
          const written out = write_all(table, {.workers = workers, .buffers = buffers}, speed);
          EXPECT_EQ(out.blocks, blocks);
          EXPECT_EQ(first_difference(out.text, expected), std::string::npos);
        }
      }
    }
  }
}

using test::counting_starter;

const std::size_t many_blocks = 9 * rows_per_block + 5;

// Out of memory while the workers are started, with some of them already at work: the failure
// must reach the caller (and the run end with "out of memory"), not leave the writer waiting for
// workers that nobody stops. A writer that hangs here fails by the test's time limit.
TEST(row_block_writer, a_worker_that_cannot_be_started_stops_those_already_running) {
  const motion_table table = table_of(many_blocks);
  for (const int failing : {0, 1, 7}) {
    for (const std::size_t buffers : {1, 2, 16}) {
      SCOPED_TRACE(testing::Message()
                   << "start " << failing << " fails, " << buffers << " buffers");
      counting_starter starter;
      const row_block_plan plan{
          .workers = 8, .buffers = buffers, .start = starter.failing_at(failing, [] {
            throw std::bad_alloc();
          })};
      EXPECT_THROW(write_all(table, plan, writer_speed::fast), std::bad_alloc);
      EXPECT_EQ(starter.started(), failing);
      EXPECT_EQ(starter.returned(), starter.started()) << "a worker is still running";
    }
  }
}

// The system has no more threads to give: the workers that did start, or the writing thread
// alone, format every block.
TEST(row_block_writer, workers_the_system_cannot_start_are_made_up_for) {
  const motion_table table = table_of(many_blocks);
  const std::string expected = rows_formatted_one_by_one(table);
  for (const int failing : {0, 1, 3}) {
    SCOPED_TRACE(testing::Message() << "start " << failing << " fails");
    counting_starter starter;
    const auto no_threads = [] {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    const row_block_plan plan{
        .workers = 8, .buffers = 4, .start = starter.failing_at(failing, no_threads)};
    EXPECT_EQ(first_difference(write_all(table, plan, writer_speed::fast).text, expected),
              std::string::npos);
    EXPECT_EQ(starter.started(), failing);
    EXPECT_EQ(starter.returned(), starter.started());
  }
}

// A write that fails (a full disk) ends the writing at once; the workers, busy or waiting for a
// free buffer, are stopped before the failure goes on.
TEST(row_block_writer, a_failed_write_stops_every_worker) {
  const motion_table table = table_of(many_blocks);
  for (const std::size_t failing_block : {0u, 1u, 6u}) {
    for (const std::size_t buffers : {1, 3}) {
      SCOPED_TRACE(testing::Message()
                   << "block " << failing_block << ", " << buffers << " buffers");
      counting_starter starter;
      const row_block_plan plan{.workers = 8, .buffers = buffers, .start = starter.counting()};
      std::size_t written_blocks = 0;
      EXPECT_THROW(write_row_blocks(table, plan,
                                    [&](std::string_view) {
                                      if (written_blocks == failing_block)
                                        throw std::runtime_error("disk full");
                                      ++written_blocks;
                                    }),
                   std::runtime_error);
      EXPECT_EQ(written_blocks, failing_block);
      EXPECT_EQ(starter.started(), 8);
      EXPECT_EQ(starter.returned(), 8) << "a worker is still running";
    }
  }
}

}  // namespace
}  // namespace motion
