#include "app/folder_within_reach.h"

#include <filesystem>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "files/file_path.h"

namespace motion {

bool answers_yes_within(std::function<bool()> check, std::chrono::milliseconds patience) {
  // The promise is shared with the thread, which may outlive this call.
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> result = answer->get_future();
  try {
    std::thread([answer, check = std::move(check)] {
      try {
        answer->set_value(check());
      } catch (...) {
        answer->set_value(false);
      }
    }).detach();
  } catch (const std::system_error&) {
    return false;  // no thread to ask with: do not risk the wait
  }
  return result.wait_for(patience) == std::future_status::ready && result.get();
}

bool is_folder_within(const std::string& folder, std::chrono::milliseconds patience) {
  return answers_yes_within(
      [path = to_fs_path(folder)] {
        std::error_code error;
        return std::filesystem::is_directory(path, error);
      },
      patience);
}

}  // namespace motion
