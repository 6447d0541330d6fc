#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qvn::test {

// Runs a program to its end and returns what it printed; none, with the reason added to the
// test's failures, when it could not start or failed. It sets no time limit of its own: CPack
// builds the whole tree first, which a busy machine stretches far, and the test's limit in ctest
// (scaled for slow builds) is the one bound.
inline std::optional<QByteArray> runProgram(const QString& program, const QStringList& arguments,
                                            const QString& folder = {}) {
  QProcess process;
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  process.start(program, arguments);
  if (!process.waitForStarted() || !process.waitForFinished(-1)) {
    ADD_FAILURE() << program.toStdString()
                  << " did not run: " << process.errorString().toStdString();
    process.kill();
    return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                  << " failed:\n"
                  << process.readAllStandardOutput().toStdString()
                  << process.readAllStandardError().toStdString();
    return std::nullopt;
  }
  return process.readAllStandardOutput();
}

// Makes one of the build's packages with CPack into `output` and returns its path.
inline std::optional<std::filesystem::path> makePackage(const char* generator,
                                                        const std::filesystem::path& output,
                                                        const std::string& fileName) {
  const auto made = runProgram(QStringLiteral(QVN_CPACK),
                               {QStringLiteral("-G"), QString::fromLatin1(generator),
                                QStringLiteral("-B"), QString::fromStdString(output.string())},
                               QStringLiteral(QVN_BUILD_DIR));
  if (!made) return std::nullopt;
  const std::filesystem::path file = output / fileName;
  if (!std::filesystem::is_regular_file(file)) {
    ADD_FAILURE() << "CPack made no " << file;
    return std::nullopt;
  }
  return file;
}

}  // namespace qvn::test
