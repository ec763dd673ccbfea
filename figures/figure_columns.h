#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "figures/motion_figures.h"

namespace motion {

// How a column's cells are written for people (figures_for_people): the names as the summary
// file writes them, samples as an integer, the others rounded by their own rule.
enum class figure_rounding { name, count, value, drift, percent };

// One column of the figures, named once for every place that shows it: the summary file and the
// pane (which heads its columns with the file's names, as its copy is the file's lines), the
// page's figures table and its legend.
struct figure_column {
  std::string_view name;     // in the summary file's header, and the key it is found by
  std::string_view heading;  // on the page ("\n" breaks it); empty: not on the page
  // What the page's legend says of it after its heading and a colon ("{reference}" stands for
  // the words of the reference chosen); empty: nothing. A column whose legend_with_next is set
  // is named with the next one, under that one's words.
  std::string_view legend = {};
  bool legend_with_next = false;
  figure_rounding rounding = figure_rounding::value;
  double page_share = 0;  // of the page table's width
  // Where the row holds it: one of its figures, or one of its names (samples: neither).
  std::optional<double> axis_figures::*figure = nullptr;
  std::string axis_figures::*text = nullptr;
};

// The summary file's columns in its order. A new figure is one more row here, with its member of
// axis_figures and the function in motion_figures.cpp that works it out.
inline constexpr figure_column figure_columns[] = {
    {.name = "recording",
     .heading = "",
     .rounding = figure_rounding::name,
     .text = &axis_figures::recording},
    {.name = "axis",
     .heading = "axis",
     .rounding = figure_rounding::name,
     .page_share = 2.2,
     .text = &axis_figures::axis},
    {.name = "samples",
     .heading = "samples",
     .legend = "values present.",
     .rounding = figure_rounding::count,
     .page_share = 1.15},
    {.name = "reference",
     .heading = "reference",
     .legend = "{reference}; d = value \u2212 reference.",
     .page_share = 1.2,
     .figure = &axis_figures::reference},
    {.name = "min", .heading = "min", .page_share = 0.95, .figure = &axis_figures::min},
    {.name = "max", .heading = "max", .page_share = 0.95, .figure = &axis_figures::max},
    {.name = "peak_to_peak",
     .heading = "peak to\npeak",
     .legend = "max \u2212 min.",
     .page_share = 0.95,
     .figure = &axis_figures::peak_to_peak},
    {.name = "mean", .heading = "mean", .page_share = 0.95, .figure = &axis_figures::mean},
    {.name = "sd",
     .heading = "sd",
     .legend = "population standard deviation of the values.",
     .page_share = 0.9,
     .figure = &axis_figures::sd},
    {.name = "rms",
     .heading = "rms",
     .legend = "root mean square of d.",
     .page_share = 0.9,
     .figure = &axis_figures::rms},
    {.name = "median_abs",
     .heading = "median\n|d|",
     .legend_with_next = true,
     .page_share = 0.95,
     .figure = &axis_figures::median_abs},
    {.name = "p95_abs",
     .heading = "p95\n|d|",
     .legend_with_next = true,
     .page_share = 0.95,
     .figure = &axis_figures::p95_abs},
    {.name = "max_abs",
     .heading = "max\n|d|",
     .legend = "median, 95th percentile (interpolated) and largest |d|.",
     .page_share = 0.95,
     .figure = &axis_figures::max_abs},
    {.name = "largest_step",
     .heading = "largest\nstep",
     .legend = "largest change between consecutive samples.",
     .page_share = 0.95,
     .figure = &axis_figures::largest_step},
    {.name = "drift_per_min",
     .heading = "drift\nper min",
     .legend = "least-squares slope of the values against time, per minute.",
     .rounding = figure_rounding::drift,
     .page_share = 1.25,
     .figure = &axis_figures::drift_per_min},
    {.name = "outside_percent",
     .heading = "outside\n%",
     .legend = "share of values with |d| above the tolerance.",
     .rounding = figure_rounding::percent,
     .page_share = 0.95,
     .figure = &axis_figures::outside_percent},
};

// The column named `name`; none for a name that is no column's.
const figure_column* figure_column_named(std::string_view name);

// The text of a row's cell in `column` as the summary file has it: the names with their control
// characters escaped as messages show them (a tab as \t, so that it stays one cell), samples as
// an integer, figures in the text file's number form (the shortest text that reads back as the
// same double), "" where the figure does not exist.
std::string figure_in_file(const axis_figures& row, const figure_column& column);

// What the page's headings mean, in the words of the figures' definitions: each column's legend
// after its heading, then what the 3D rows and all recordings together are.
std::string figures_legend(figure_reference reference);

namespace detail {

constexpr std::size_t summary_header_size() {
  std::size_t size = 0;
  for (const figure_column& column : figure_columns) size += column.name.size() + 1;
  return size - 1;
}

constexpr std::array<char, summary_header_size()> summary_header_text() {
  std::array<char, summary_header_size()> text{};
  std::size_t at = 0;
  for (const figure_column& column : figure_columns) {
    if (at > 0) text[at++] = '\t';
    for (const char c : column.name) text[at++] = c;
  }
  return text;
}

inline constexpr auto summary_header_chars = summary_header_text();

}  // namespace detail

// The summary file's first line, without its line end: the columns' names, tab-separated.
inline constexpr std::string_view summary_header(detail::summary_header_chars.data(),
                                                 detail::summary_header_chars.size());

}  // namespace motion
