/*
 * Turns starting at login on or off by writing, masking or deleting a desktop entry, and reads the
 * answer back from the same files. The constructor works out the folders once from the
 * environment. enabled() takes the person's entry if it can be read, otherwise the first system
 * one, and lets starts() judge its text. setEnabled() asks starts() about the system entry to
 * choose between masking and deleting, and each of its failures leaves through fail().
 */
#include "desktop/XdgLoginItem.h"

#include "desktop/DesktopEntry.h"
#include "qvnkit/core/Brand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace qvn::desktop {
namespace {

// No value means the file could not be opened; an empty file gives an empty text, which still
// counts as an entry and hides the system's.
std::optional<QString> readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(file.readAll());
}

QString variable(const Environment& environment, const char* name) {
  const auto value = nonEmptyVariable(environment, name);
  return value ? QString::fromStdString(*value) : QString();
}

}  // namespace

XdgLoginItem::XdgLoginItem(const Environment& environment, QString program, Log log)
    : program_(std::move(program)), log_(std::move(log)) {
  const QString configHome = variable(environment, "XDG_CONFIG_HOME");
  const QString home = variable(environment, "HOME");
  // A relative XDG_CONFIG_HOME is passed over like an unset one: with "conf" and HOME "/home/me"
  // the folder is "/home/me/.config/autostart".
  if (QDir::isAbsolutePath(configHome)) {
    personal_ = QDir(configHome).filePath(QStringLiteral("autostart"));
  } else if (QDir::isAbsolutePath(home)) {
    personal_ = QDir(home).filePath(QStringLiteral(".config/autostart"));
  }
  QString dirs = variable(environment, "XDG_CONFIG_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
  for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (QDir::isAbsolutePath(dir))
      systemFolders_ << QDir(dir).filePath(QStringLiteral("autostart"));
  }
  if (!log_) {
    log_ = [](const QString& line) {
      std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    };
  }
}

QString XdgLoginItem::fileName() {
  return QString::fromUtf8(Brand::bundleIdentifier.data(),
                           static_cast<qsizetype>(Brand::bundleIdentifier.size())) +
         QStringLiteral(".desktop");
}

std::optional<QString> XdgLoginItem::entry(const QString& program) {
  const auto exec = DesktopEntry::execProgram(program);
  if (!exec) return std::nullopt;
  // One arg call fills both places, so a "%1" inside the program path is not taken for a place to
  // fill.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=%1\n"
             "Exec=%2\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(QString::fromUtf8(Brand::name.data(), static_cast<qsizetype>(Brand::name.size())),
           *exec);
}

bool XdgLoginItem::starts(const std::optional<QString>& text) const {
  if (!text) return false;
  const auto keys = DesktopEntry::keys(*text);
  // A missing key reads as empty, so an entry without Hidden or X-GNOME-Autostart-enabled counts
  // as switched on.
  const auto value = [&](const char* key) {
    const auto it = keys.find(QString::fromLatin1(key));
    return it == keys.end() ? QString() : it->second;
  };
  if (value("Hidden").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return false;
  if (value("X-GNOME-Autostart-enabled").compare(QLatin1String("false"), Qt::CaseInsensitive) ==
      0) {
    return false;
  }
  const auto program = DesktopEntry::programOf(value("Exec"));
  if (!program) return false;
  const QFileInfo info(*program);
  if (!info.isAbsolute() || !info.isFile() || !info.isExecutable()) return false;
  // The canonical path is empty when program_ does not exist, and then no entry counts as ours.
  const QString ours = QFileInfo(program_).canonicalFilePath();
  return !ours.isEmpty() && info.canonicalFilePath() == ours;
}

std::optional<QString> XdgLoginItem::systemEntry() const {
  // Folders are tried in the order given, and the first entry that opens is the answer even if it
  // starts another program.
  for (const QString& folder : systemFolders_) {
    if (auto text = readText(QDir(folder).filePath(fileName()))) return text;
  }
  return std::nullopt;
}

bool XdgLoginItem::enabled() const {
  if (personal_) {
    if (auto own = readText(QDir(*personal_).filePath(fileName()))) return starts(own);
  }
  return starts(systemEntry());
}

bool XdgLoginItem::fail(const QString& reason) {
  // The reason goes out as plain text: never a format.
  log_(QStringLiteral("login item: ") + reason);
  return false;
}

bool XdgLoginItem::setEnabled(bool on) {
  if (!personal_)
    return fail(QStringLiteral("there is no home folder to keep the autostart entry in"));
  const QString path = QDir(*personal_).filePath(fileName());
  std::optional<QString> text;
  if (on) {
    // Always written anew, so an entry left by a copy that moved starts this one.
    text = entry(program_);
    if (!text)
      return fail(QStringLiteral("the program path cannot be written into an entry: ") + program_);
  } else if (starts(systemEntry())) {
    // The system's entry would still start it: the person's own entry masks it.
    text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Quorvane\nHidden=true\n");
  } else {
    QFile file(path);
    // A missing file is success too, since no system entry starts the program at this point.
    if (!file.exists() || file.remove()) return true;
    return fail(QStringLiteral("could not remove ") + path + QStringLiteral(": ") +
                file.errorString());
  }
  if (!QDir().mkpath(*personal_))
    return fail(QStringLiteral("could not make the folder ") + *personal_);
  // QSaveFile writes beside the target and replaces it on commit, so a failure leaves the old
  // entry whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return fail(QStringLiteral("could not write ") + path + QStringLiteral(": ") +
                file.errorString());
  }
  file.write(text->toUtf8());
  // commit() also fails when the write before it did, so this one check covers both.
  if (!file.commit()) {
    return fail(QStringLiteral("could not write ") + path + QStringLiteral(": ") +
                file.errorString());
  }
  return true;
}

}  // namespace qvn::desktop
