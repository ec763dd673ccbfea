#pragma once

#include <filesystem>
#include <string>

namespace motion {

// Paths travel through the tool as UTF-8 text, exactly as the dialog returned them; this turns
// one into a path the platform's file functions accept (wide characters on Windows).
std::filesystem::path to_fs_path(const std::string& utf8_path);

// A path the tool made by joining names with '/' (a fetched recording's, say), with the
// platform's own separator throughout, as a Windows user reads and types paths; elsewhere as it
// is.
std::string native_separators(std::string utf8_path);

}  // namespace motion
