#pragma once

#include <string>

namespace motion {

// The name of the account the tool runs under (the login name), as UTF-8; empty where the
// system gives none.
std::string account_name();

}  // namespace motion
