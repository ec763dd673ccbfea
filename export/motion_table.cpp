#include "export/motion_table.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include "export/large_pages.h"

namespace motion {

motion_table motion_table::build(std::vector<motion_column> columns) {
  motion_table table;
  for (auto& column : columns) {
    if (table.find(column.label) != nullptr)
      throw std::invalid_argument("motion_table: duplicate column label " + column.label);
    if (!table.columns_.empty() && column.values.size() != table.rows_)
      throw std::invalid_argument("motion_table: columns of different lengths");
    table.rows_ = column.values.size();
    table.columns_.push_back(std::move(column));
  }
  return table;
}

namespace {

// Room for `rows` values. Capacity at least doubles each time it runs out, so that appending many
// files one after the other copies each value a bounded number of times instead of once per
// later file. It starts at a few large pages' worth: memory that is set aside but never written
// costs nothing, and small steps would each be written in small pages first.
constexpr std::size_t least_capacity = std::size_t{1} << 19;  // 4 MiB of doubles

void make_room(std::vector<double>& values, std::size_t rows) {
  if (rows <= values.capacity()) return;
  auto grown = vector_with_large_pages(std::max({rows, 2 * values.capacity(), least_capacity}));
  grown.assign(values.begin(), values.end());
  values.swap(grown);
}

}  // namespace

void motion_table::append(motion_table other) {
  const std::size_t old_rows = rows_;
  const std::size_t new_rows = rows_ + other.rows_;
  // A first table is taken whole, as it is.
  if (columns_.empty() && old_rows == 0) {
    *this = std::move(other);
    return;
  }
  for (auto& column : columns_) make_room(column.values, new_rows);

  for (auto& incoming : other.columns_) {
    if (motion_column* column = find(incoming.label)) {
      column->values.insert(column->values.end(), incoming.values.begin(), incoming.values.end());
    } else {
      motion_column added{std::move(incoming.label), {}};
      make_room(added.values, new_rows);
      added.values.assign(old_rows, missing_value);
      added.values.insert(added.values.end(), incoming.values.begin(), incoming.values.end());
      columns_.push_back(std::move(added));
    }
  }
  for (auto& column : columns_) column.values.resize(new_rows, missing_value);
  rows_ = new_rows;
}

std::span<const double> motion_table::column_by_label(std::string_view label) const {
  const motion_column* column = find(label);
  if (column == nullptr)
    throw std::out_of_range("motion_table: no column labelled " + std::string(label));
  return column->values;
}

const motion_column* motion_table::find(std::string_view label) const {
  const auto it = std::find_if(columns_.begin(), columns_.end(),
                               [&](const motion_column& c) { return c.label == label; });
  return it == columns_.end() ? nullptr : &*it;
}

motion_column* motion_table::find(std::string_view label) {
  return const_cast<motion_column*>(std::as_const(*this).find(label));
}

motion_table rows_of(const motion_table& table, std::size_t first_row, std::size_t end_row) {
  if (first_row > end_row || end_row > table.row_count())
    throw std::out_of_range("rows_of: rows " + std::to_string(first_row) + " to " +
                            std::to_string(end_row) + " of a table of " +
                            std::to_string(table.row_count()));
  std::vector<motion_column> columns;
  columns.reserve(table.columns().size());
  for (const auto& column : table.columns()) {
    const auto from = column.values.begin() + std::ptrdiff_t(first_row);
    columns.push_back(
        {column.label, std::vector<double>(from, from + std::ptrdiff_t(end_row - first_row))});
  }
  return motion_table::build(std::move(columns));
}

}  // namespace motion
