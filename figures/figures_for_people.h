#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/file_rows.h"
#include "figures/figure_columns.h"
#include "figures/motion_figures.h"

namespace motion {

// Numbers for people: the figures as the summary pane and a printed page show them, rounded to
// what the recordings resolve. The summary file and "Copy figures" keep full precision for
// programs; this is the one rounding rule for everything a person reads.
//
// Rounding is to nearest on the double's exact decimal value, an exact half away from zero, and a
// value that rounds to zero is written without a sign ("0.00", never "-0.00").

// The decimal places the recordings resolve: the most that any Channel Sensitivity of the chosen
// files' motion channels needs to be written exactly (0.01 gives two, 0.025 three; 1 or 2.5 give
// one), at least one and at most six. For the usual steps (1, 0.1, 0.01, ...) these are the
// finest step's places; a 0.025 step beside a 0.01 step keeps its third place. Read from the
// doubles: the shortest text that reads back as a double a Decimal String of at most 16
// characters gave is that string's own digits, so the places are exact (trailing zeros such as
// "0.010" do not count, and an exponent form such as "2.5E-2" counts as its value). Sensitivities
// of zero, or that are not finite, add nothing.
int value_decimals(const std::vector<double>& channel_sensitivities);
// The same over the channel_sensitivities of all the chosen files, each in the unit its figures are
// in (a step of 0.01 cm is 0.1 mm: one place).
int value_decimals(const std::vector<file_rows>& files);

// `value` with `decimals` places (taken as 0 to 30): "12.35", "-0.10", "0.0".
std::string value_for_people(double value, int decimals);

// A percentage with one decimal place: "3.2".
std::string percent_for_people(double percent);

// A drift per minute with one place more than the values: decimals + 1.
std::string drift_for_people(double drift_per_min, int decimals);

// The text of one cell of `row` in `column`, for people, by the column's figure_rounding: the
// names as the summary file writes them (control characters escaped), samples as an integer,
// outside_percent as a percent, drift_per_min as a drift, the other figures as values with
// `decimals` places; "" where the figure does not exist.
std::string figure_for_people(const axis_figures& row, const figure_column& column, int decimals);
// The same by the column's name in the summary file's header; "" for a name that is no column's.
std::string figure_for_people(const axis_figures& row, std::string_view column, int decimals);

}  // namespace motion
