#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <string>

class QProcess;

namespace motion::test {

// What a program run by a test did: its exit status (-1 when it crashed, was killed or never
// ran) and what it wrote to its two streams, as written.
struct program_run {
  int status = -1;
  std::string out;
  std::string err;
};

struct run_options {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Called before the start, to set up the program's streams; QProcess's pipes when empty.
  std::function<void(QProcess&)> setup;
  std::chrono::seconds limit{60};
};

// Runs `program` to its end. A program that does not end within the limit is killed and the
// test fails. Under load Wine now and then fails to create a process that starts at once on a
// second try; such a start is tried up to three times, each failure printed with Qt's reason.
program_run run_program(const QString& program, const QStringList& arguments,
                        const run_options& options = {});

}  // namespace motion::test
