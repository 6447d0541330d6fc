/*
 * Converts between program paths and the Exec values of desktop entries, and reads an entry's
 * keys. Two layers of escaping are involved: the string escapes of the value, and the quoting of
 * an Exec argument inside it. execProgram writes both and programOf undoes them in reverse order.
 * keys returns values still escaped, as programOf expects them.
 */
#include "desktop/DesktopEntry.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace qvn::desktop::DesktopEntry {
namespace {

// Characters that make an Exec argument need quotes.
bool reserved(QChar c) {
  // The percent sign is absent because it is doubled, with or without quotes.
  static const QString set = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
  return set.contains(c);
}

// The string-level escapes of a desktop-entry value.
QString unescapeValue(const QString& value) {
  QString out;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    // A lone backslash at the very end has nothing to escape and is kept.
    if (c != QLatin1Char('\\') || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const QChar next = value[++i];
    if (next == QLatin1Char('s')) {
      out += QLatin1Char(' ');
    } else if (next == QLatin1Char('n')) {
      out += QLatin1Char('\n');
    } else if (next == QLatin1Char('t')) {
      out += QLatin1Char('\t');
    } else if (next == QLatin1Char('r')) {
      out += QLatin1Char('\r');
    } else {
      out += next;
    }
  }
  return out;
}

}  // namespace

std::optional<QString> execProgram(const QString& path) {
  if (!QDir::isAbsolutePath(path) || path.contains(QLatin1Char('\n')) ||
      path.contains(QLatin1Char('\r')) || path.contains(QChar(0))) {
    return std::nullopt;
  }
  bool needsQuotes = false;
  for (const QChar c : path) needsQuotes = needsQuotes || reserved(c);
  if (!needsQuotes) {
    QString plain = path;
    return plain.replace(QLatin1Char('%'), QStringLiteral("%%"));
  }
  QString quoted;
  for (const QChar c : path) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')) {
      // Two backslashes reach the file: the value layer reduces them to one, which then escapes
      // the character inside the quotes.
      quoted += QLatin1String("\\\\");
      quoted += c;
    } else if (c == QLatin1Char('\\')) {
      // Four in the file become two after the value layer and one after the quoting.
      quoted += QLatin1String("\\\\\\\\");
    } else if (c == QLatin1Char('%')) {
      quoted += QLatin1String("%%");
    } else {
      quoted += c;
    }
  }
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

std::optional<QString> programOf(const QString& execValue) {
  const QString value = unescapeValue(execValue).trimmed();
  if (value.isEmpty()) return std::nullopt;
  QString program;
  if (value.front() == QLatin1Char('"')) {
    qsizetype i = 1;
    for (; i < value.size() && value[i] != QLatin1Char('"'); ++i) {
      if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) ++i;
      program += value[i];
    }
    // The closing quote is missing.
    if (i >= value.size()) return std::nullopt;
  } else {
    program = value.section(QRegularExpression(QStringLiteral("[ \t]")), 0, 0);
  }
  // Only doubled percent signs are reduced; arguments after the program were already left behind.
  return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

std::map<QString, QString> keys(const QString& text) {
  std::map<QString, QString> out;
  bool inGroup = false;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (!inGroup || equals <= 0) continue;
    // Splits at the first "=", so a value may contain more of them. emplace keeps the first value
    // of a repeated key.
    out.emplace(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
  }
  return out;
}

}  // namespace qvn::desktop::DesktopEntry
