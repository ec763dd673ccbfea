/*
 * Looks columns up by name, writes a row's cell as text and builds the legend, all from the
 * figure_columns table. Which member pointer a column has set decides its cell: a figure, a name,
 * or neither, which means samples. The legend follows the table's order and closes with fixed
 * sentences on 3D rows and joined recordings.
 */
#include "figures/figure_columns.h"

#include "export/number_format.h"
#include "files/quoted_value.h"

namespace motion {
namespace {

// The name as a message shows it, without the quotes around it.
std::string escaped_name(const std::string& name) {
  const std::string quoted = quoted_value(name);
  // Cuts one character off each end, so quoted_value must add exactly one quote there.
  return quoted.substr(1, quoted.size() - 2);
}

// A heading in one line, as the legend's sentences name it.
std::string heading_words(std::string_view heading) {
  std::string words(heading);
  for (char& c : words)
    if (c == '\n') c = ' ';
  return words;
}

std::string with_reference(std::string_view legend, figure_reference reference) {
  constexpr std::string_view placeholder = "{reference}";
  std::string text(legend);
  // Only the first placeholder is replaced; a legend without one passes through unchanged.
  if (const auto at = text.find(placeholder); at != std::string::npos)
    text.replace(at, placeholder.size(),
                 reference == figure_reference::zero
                     ? "0, the zero reference (d is the value as recorded)"
                     : "median of the recording's first second of values");
  return text;
}

}  // namespace

const figure_column* figure_column_named(std::string_view name) {
  for (const figure_column& column : figure_columns)
    if (column.name == name) return &column;
  return nullptr;
}

std::string figure_in_file(const axis_figures& row, const figure_column& column) {
  if (column.figure != nullptr) {
    const std::optional<double>& figure = row.*column.figure;
    return figure ? format_number(*figure) : std::string();
  }
  if (column.text != nullptr) return escaped_name(row.*column.text);
  return std::to_string(row.samples);
}

std::string figures_legend(figure_reference reference) {
  std::string legend, named;
  for (const figure_column& column : figure_columns) {
    if (column.legend.empty() && !column.legend_with_next) continue;
    named += (named.empty() ? "" : ", ") + heading_words(column.heading);
    // Headings gather in `named` until a column brings words: median_abs and p95_abs wait for
    // max_abs, giving "median |d|, p95 |d|, max |d|: " before its legend.
    if (column.legend_with_next) continue;
    legend += (legend.empty() ? "" : " ") + named + ": " + with_reference(column.legend, reference);
    named.clear();
  }
  return legend +
         " 3D rows: the same of D = \u221A(dHF\u00B2 + dAP\u00B2 + dLR\u00B2). All recordings "
         "together: each d against its own recording's reference, no step across a join.";
}

}  // namespace motion
