#pragma once

#include <functional>
#include <string>

#include "export/line_ending.h"
#include "export/motion_table.h"

namespace motion {

// Creates the text file at `path` (emptying an existing one), then asks `sample_rate` for the rate
// and writes line 1, "Samples_per_second=<integer part>". If `sample_rate` throws, the file is
// left empty and the exception goes on.
void start_text_file(const std::string& path, const std::function<double()>& sample_rate);

// Adds the header line (labels, tab-separated) and one line per row to the end of the file.
// Missing values are empty fields.
void append_text_table(const std::string& path, const motion_table& table);

// Line 1's text without its line ending: the integer part of `rate`, every digit of it.
std::string sample_rate_line(double rate);

}  // namespace motion
