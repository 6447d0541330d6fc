/*
 * Builds a desktop entry that starts a program with a URL, looks for a system-wide entry that
 * already does so, and writes the built one into a folder. The search and the write share one file
 * name, so both concern the same entry. The launch code first asks for the folder, then searches,
 * then installs; install itself does not search, so that order is the caller's duty.
 */
#include "app/start/SchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/start/ViewText.h"
#include "desktop/DesktopEntry.h"
#include "qvnkit/core/Brand.h"

namespace qvn::app::SchemeHandler {

QString fileName() {
  return viewText(Brand::bundleIdentifier) + QStringLiteral(".desktop");
}

std::optional<QString> applicationsFolder(const Environment& environment) {
  if (const auto data = nonEmptyVariable(environment, "XDG_DATA_HOME")) {
    return QDir(QString::fromStdString(*data)).filePath(QStringLiteral("applications"));
  }
  if (const auto home = nonEmptyVariable(environment, "HOME")) {
    return QDir(QString::fromStdString(*home))
        .filePath(QStringLiteral(".local/share/applications"));
  }
  return std::nullopt;
}

std::optional<QString> entry(const QString& executable) {
  const auto program = desktop::DesktopEntry::execProgram(executable);
  if (!program) return std::nullopt;
  // One arg call fills the three places in a single pass, so a "%3" inside the program's path is
  // not taken for a place. "%u" has no digit and stays for the desktop to replace with the URL.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=%1\n"
             "Exec=%2 %u\n"
             "Terminal=false\n"
             "NoDisplay=true\n"
             "MimeType=x-scheme-handler/%3;\n")
      .arg(viewText(Brand::name), *program, viewText(Brand::urlScheme));
}

bool installedBySystem(const Environment& environment, const QString& executable) {
  QString dirs;
  if (const auto value = nonEmptyVariable(environment, "XDG_DATA_DIRS")) {
    dirs = QString::fromStdString(*value);
  } else {
    dirs = QStringLiteral("/usr/local/share:/usr/share");
  }
  // Links are resolved on both sides, so an entry naming a link to this program still matches.
  const QString self = QFileInfo(executable).canonicalFilePath();
  for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    QFile file(QDir(dir).filePath(QStringLiteral("applications/") + fileName()));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const auto keys = desktop::DesktopEntry::keys(QString::fromUtf8(file.readAll()));
    const auto exec = keys.find(QStringLiteral("Exec"));
    const auto types = keys.find(QStringLiteral("MimeType"));
    // Splitting at ';' compares whole types, so a longer scheme that merely starts with ours does
    // not match.
    if (exec == keys.end() || types == keys.end() ||
        !types->second.split(QLatin1Char(';'))
             .contains(QStringLiteral("x-scheme-handler/") + viewText(Brand::urlScheme))) {
      continue;
    }
    auto program = desktop::DesktopEntry::programOf(exec->second);
    if (!program) continue;
    // A package's entry names its program on the path.
    if (!QDir::isAbsolutePath(*program)) *program = QStandardPaths::findExecutable(*program);
    if (!program->isEmpty() && QFileInfo(*program).canonicalFilePath() == self) return true;
  }
  return false;
}

bool install(const QString& folder, const QString& executable) {
  const auto content = entry(executable);
  if (!content) return false;
  const QByteArray bytes = content->toUtf8();
  const QString path = QDir(folder).filePath(fileName());
  QFile current(path);
  if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes) return true;
  current.close();
  if (!QDir().mkpath(folder)) return false;
  // QSaveFile writes to a temporary file and renames it on commit, so a failure leaves the old
  // entry whole. A failed write also makes commit return false, which is why write's result is not
  // checked here.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(bytes);
  return file.commit();
}

}  // namespace qvn::app::SchemeHandler
