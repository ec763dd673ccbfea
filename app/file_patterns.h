#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace motion {

// Windows' shells (cmd.exe, PowerShell) hand `*.dcm` to a program as it was typed: a Windows
// command-line program expands such a pattern itself. Names are compared as Windows compares file
// names, without regard to case, and listed in the order Explorer shows them.

// Whether the file name `name` matches `pattern` (both UTF-8): `*` stands for any run of
// characters (none included), `?` for exactly one; everything else for itself, whatever its case.
// As on Windows, a pattern ending in `.*` also takes a name without an extension (`*.*` is every
// file).
bool matches_file_pattern(std::string_view name, std::string_view pattern);

// Whether the name `a` comes before `b` (both UTF-8) in Explorer's order: without regard to case,
// and a run of digits compared with another by the number it spells (`run 2` before `run 10`).
// Names that this leaves equal (`Run 1` and `run 01`) are ordered by their exact text, so that
// the order never depends on the order the folder lists them in.
bool natural_less(std::string_view a, std::string_view b);

// Each argument that names no existing file or folder and has `*` or `?` in its last part (the
// folder part stays as it is: `\\?\C:\…` is no pattern) becomes the files in its folder whose names
// match that part, in natural_less order, each spelled as the folder was given followed by the
// name (`C:\Daten\run*.dcm` gives `C:\Daten\run 1.dcm`, `*.dcm` gives `run 1.dcm`). Folders do not
// match. Any other argument stays as it is, in its place. Throws export_error naming a pattern
// that matches no file.
std::vector<std::string> expand_file_patterns(const std::vector<std::string>& arguments);

// The files the command line names: on Windows after expand_file_patterns; elsewhere the shell
// has expanded the patterns already, and the arguments are taken as they are.
std::vector<std::string> command_line_files(const std::vector<std::string>& arguments);

}  // namespace motion
