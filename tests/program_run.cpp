/*
 * Starts a program, waits for it and returns its exit code with both output streams. Only a failed
 * start is tried again; a last failed start or a timeout records a test failure and returns the
 * default result, whose status is -1. ADD_FAILURE does not stop the calling test, so callers go on
 * with that result.
 */
#include "tests/program_run.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <iostream>

namespace motion::test {

program_run run_program(const QString& program, const QStringList& arguments,
                        const run_options& options) {
  constexpr int tries = 3;
  const int limit_ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(options.limit).count());
  for (int attempt = 1; attempt <= tries; ++attempt) {
    // A new QProcess for each attempt, so no error state carries over.
    QProcess process;
    process.setProcessEnvironment(options.environment);
    if (options.setup) options.setup(process);
    process.start(program, arguments);
    if (!process.waitForStarted(limit_ms)) {
      const auto reason = process.errorString().toStdString();
      if (process.error() == QProcess::FailedToStart && attempt < tries) {
        std::cerr << program.toStdString() << " did not start (" << reason << "); trying again\n";
        continue;
      }
      ADD_FAILURE() << program.toStdString() << " did not start: " << reason;
      return {};
    }
    // false also when the program ended before the wait began; only a running one timed out.
    if (!process.waitForFinished(limit_ms) && process.state() != QProcess::NotRunning) {
      process.kill();
      // Lets the killed process be reaped before its QProcess goes out of scope.
      process.waitForFinished(5'000);
      ADD_FAILURE() << program.toStdString() << " did not finish within " << options.limit.count()
                    << " s";
      return {};
    }
    program_run result;
    // A crash keeps status at -1, but the output is still returned.
    if (process.exitStatus() == QProcess::NormalExit) result.status = process.exitCode();
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
  }
  return {};
}

}  // namespace motion::test
