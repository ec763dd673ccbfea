#pragma once

// What motion-export-cli makes of its arguments, for the tests of its command line: the request,
// and the one check that arguments are refused as a usage error with the words given.

#include <gtest/gtest.h>

#include <QStringList>
#include <string>

#include "app/command_line.h"

namespace motion::test {

// The request of `arguments`, as typed after the program's name.
inline command_line_request parse(QStringList arguments) {
  arguments.prepend("/some/folder/motion-export-cli");
  return parse_command_line(arguments);
}

// `arguments` are a usage error that says exactly `message`.
inline void expect_usage_error(const QStringList& arguments, const std::string& message) {
  const command_line_request request = parse(arguments);
  const std::string typed = arguments.join(' ').toStdString();
  EXPECT_EQ(request.what, command_line_request::action::usage_error) << typed;
  EXPECT_EQ(request.text, message) << typed;
}

}  // namespace motion::test
