#pragma once

#include <optional>
#include <string>

namespace motion {

// How a file will be written: opened and written where it is (an existing file only has to let
// itself be opened for writing), or made under another name in its folder and renamed over the
// path once complete (the folder has to take a new file, whatever is there already).
enum class write_way { in_place, by_rename };

// Why no file can be written at a path.
struct destination_fault {
  enum class kind {
    is_folder,       // the path names a folder
    no_folder,       // the folder it would go into does not exist (`place`)
    not_a_folder,    // a file stands where one of its folders should be (`place`)
    folder_refuses,  // its folder (`place`) takes no new file, for `reason`
    file_refuses,    // the file is there and cannot be opened for writing, for `reason`
  };
  kind what = kind::is_folder;
  std::string place;   // UTF-8
  std::string reason;  // the system's own words
};

// Whether a file can be written at `path` (UTF-8) the way `way` says, found out before anything
// is written and without changing what is there: a file is made in its folder under a name of its
// own and removed again at once, and an existing file is opened for writing and closed without a
// byte written. The system decides, not permission bits: an account that may write anywhere
// (root, say) still cannot write into a folder that takes no file. Faults that show only while
// writing (a full disk, a name the file system refuses) are not found here.
std::optional<destination_fault> destination_fault_of(const std::string& path, write_way way);

// Whether files can be written into the folder `folder` (UTF-8), which is made, with the folders
// above it that are missing, when the first file goes in: found out as destination_fault_of
// finds it, by a file made and removed at once in the folder, or where it is not there yet in
// the nearest folder above it that is. A file standing where it or a folder above it should be
// is `not_a_folder`, a folder that takes no new file `folder_refuses`.
std::optional<destination_fault> folder_destination_fault_of(const std::string& folder);

// The fault in words, to follow a message's path and what cannot be written there:
// `there is no folder "out"`, `no file can be created in the folder "/data" (Permission denied)`.
std::string describe(const destination_fault& fault);

}  // namespace motion
