#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace motion {

// A missing value: a row of a file that lacked the column. Motion values themselves are never NaN
// (stored integers times a finite sensitivity), so NaN can mark them without ambiguity.
inline constexpr double missing_value = std::numeric_limits<double>::quiet_NaN();
inline bool is_missing(double value) { return std::isnan(value); }

struct motion_column {
  std::string label;
  std::vector<double> values;
};

// Label-keyed columns of doubles, all of one length; a row is one sample instant and its position
// is the running sample number. Columns keep the order in which their labels first appeared.
class motion_table {
 public:
  motion_table() = default;

  // Columns in the given order; labels must be distinct and columns of one length.
  static motion_table build(std::vector<motion_column> columns);

  // Adds the other table's rows below these, matching columns by label: a column the other table
  // lacks gets missing values, a label new to this table becomes a new rightmost column with
  // missing values for all earlier rows.
  void append(motion_table other);

  // The column's values in row order, missing values included. Throws if there is no such column.
  std::span<const double> column_by_label(std::string_view label) const;

  std::size_t row_count() const { return rows_; }
  const std::vector<motion_column>& columns() const { return columns_; }

 private:
  const motion_column* find(std::string_view label) const;
  motion_column* find(std::string_view label);

  std::vector<motion_column> columns_;
  std::size_t rows_ = 0;
};

// Rows [first_row, end_row) of `table` as a table of their own, every column kept in its order
// (so that a stretch of rows written out has the whole table's header). Throws std::out_of_range
// unless first_row <= end_row <= table.row_count().
motion_table rows_of(const motion_table& table, std::size_t first_row, std::size_t end_row);

}  // namespace motion
