#pragma once

#include <string>
#include <string_view>

namespace motion {

// The extension of the last component of `path` ("/" and "\" both separate components): its last
// dot and what follows, where something other than a dot stands before that dot in the
// component. "run.1.dcm" has ".dcm", "a." has "."; "name", ".hidden" and "..x" have none (""). The
// one rule for every name the tool reads or makes.
std::string_view extension_of(std::string_view path);

// `path` with its extension (as extension_of finds it) replaced by `extension`, or with
// `extension` appended where it has none.
std::string with_extension(std::string_view path, std::string_view extension);

// Whether `path` has the extension `extension` (".png"), in any letter case.
bool has_extension(std::string_view path, std::string_view extension);

}  // namespace motion
