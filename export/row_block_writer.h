#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <thread>

#include "export/motion_table.h"
#include "files/parallel_for.h"  // thread_starter

namespace motion {

// The text file's rows are formatted a block of rows at a time, each block into a buffer of its
// own. A large table's blocks are formatted by worker threads, a few blocks ahead of the thread
// that writes them, so that the cores wait neither for the file nor for one another.
inline constexpr std::size_t rows_per_block = 16384;

// How a table's blocks are formatted.
struct row_block_plan {
  std::size_t workers = 0;  // threads that format blocks; with none, the writing thread does
  std::size_t buffers = 1;  // blocks that may be formatted and waiting to be written at once
  thread_starter start = start_thread;
};

// The text file's plan for `table`: a worker per core, at most 8 and at most one per block, and
// two buffers per worker. A table of one block is formatted by the writing thread: starting a
// thread would cost more than it saves.
row_block_plan plan_for(const motion_table& table);

// Formats the table's rows, each one its values in column order separated by tabs (a missing
// value an empty field) and ended by line_ending, and hands `write` each block's text in row
// order. A worker thread that the system cannot start (std::system_error) is made up for by the
// others, or by the writing thread. Any other failure to start one, or an exception from
// `write`, goes on to the caller once every worker has been stopped and has returned.
void write_row_blocks(const motion_table& table, const row_block_plan& plan,
                      const std::function<void(std::string_view text)>& write);

}  // namespace motion
