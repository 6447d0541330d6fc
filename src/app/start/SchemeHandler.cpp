#include "app/start/SchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "app/start/ViewText.h"
#include "qvnkit/core/Brand.h"

namespace qvn::app::SchemeHandler {

namespace {

// The program as one quoted argument of an Exec line: inside the quotes ", `, $ and \ take a
// backslash, and every backslash is then doubled again because the value is an escaped string;
// a per cent sign is doubled so that it is not read as a field code.
QString quotedProgram(const QString& path) {
  QString quoted;
  for (const QChar c : path) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')) {
      quoted += QLatin1String("\\\\");
      quoted += c;
    } else if (c == QLatin1Char('\\')) {
      quoted += QLatin1String("\\\\\\\\");
    } else if (c == QLatin1Char('%')) {
      quoted += QLatin1String("%%");
    } else {
      quoted += c;
    }
  }
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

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
  if (!QDir::isAbsolutePath(executable) || executable.contains(QLatin1Char('\n')) ||
      executable.contains(QLatin1Char('\r'))) {
    return std::nullopt;
  }
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=%1\n"
             "Exec=%2 %u\n"
             "Terminal=false\n"
             "NoDisplay=true\n"
             "MimeType=x-scheme-handler/%3;\n")
      .arg(viewText(Brand::name), quotedProgram(executable), viewText(Brand::urlScheme));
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
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(bytes);
  return file.commit();
}

}  // namespace qvn::app::SchemeHandler
