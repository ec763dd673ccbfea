#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QFileDialog;

namespace motion {

// Shows the file-open dialog and returns the chosen paths (UTF-8) in the order the dialog returns
// them; empty when the user cancels or chooses nothing.
std::vector<std::string> choose_waveform_files();

// The folder the dialog opens in: `built_in` (UTF-8) when the system confirms it is a folder
// within `patience`, otherwise a folder on this computer, the user's documents or, failing
// those, home.
QString dialog_start_folder(const std::string& built_in, std::chrono::milliseconds patience);

// The dialog as choose_waveform_files shows it, opening in `start_folder` whatever Qt remembers
// of earlier dialogs.
std::unique_ptr<QFileDialog> make_waveform_dialog(const QString& start_folder);

}  // namespace motion
