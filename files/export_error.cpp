// Any failure in the user's words (see export_error.h).

#include "files/export_error.h"

#include <new>
#include <utility>

namespace motion {

std::string words_of(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::bad_alloc&) {
    // Its what() is the runtime's own ("std::bad_alloc"), which says nothing to a person.
    return "out of memory";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an unknown failure";
  }
}

}  // namespace motion
