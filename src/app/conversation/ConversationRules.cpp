#include "app/conversation/ConversationRules.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qvn::app::ConversationRules {

bool canSend(const QString& draft) {
  return std::any_of(draft.begin(), draft.end(),
                     [](QChar c) { return c != QLatin1Char(' ') && c != QLatin1Char('\t'); });
}

QString progressText(const std::optional<std::string>& target) {
  if (!target) return QStringLiteral("Routing\u2026");
  return QStringLiteral("Waiting for ") + QString::fromStdString(*target) +
         QStringLiteral("\u2026");
}

Symbol thumbSymbol(bool up, std::optional<bool> rated) {
  const bool filled = rated && *rated == up;
  if (up) return filled ? Symbol("hand.thumbsup.fill") : Symbol("hand.thumbsup");
  return filled ? Symbol("hand.thumbsdown.fill") : Symbol("hand.thumbsdown");
}

QString relativeAge(Instant then, Instant now) {
  const double elapsed = (now - then).count();
  // A stamp from the future (a clock set back) reads as now rather than as a negative age.
  const double seconds = std::isfinite(elapsed) ? std::clamp(elapsed, 0.0, 3.0e9) : 0.0;
  const auto whole = static_cast<long long>(seconds);
  struct Unit {
    long long size;
    const char* name;
  };
  static constexpr Unit units[] = {{86400, "day"}, {3600, "hr"}, {60, "min"}, {1, "sec"}};
  const auto part = [](long long count, const Unit& unit) {
    QString name = QString::fromLatin1(unit.name);
    if (unit.size == 86400 && count != 1) name += QLatin1Char('s');
    return QString::number(count) + QLatin1Char(' ') + name;
  };
  // The largest unit that is not zero, and the next one below it when that is not zero either.
  QStringList parts;
  for (std::size_t i = 0; i < std::size(units); ++i) {
    const long long count = whole / units[i].size;
    if (count == 0) continue;
    parts << part(count, units[i]);
    if (i + 1 < std::size(units)) {
      const long long next = (whole % units[i].size) / units[i + 1].size;
      if (next > 0) parts << part(next, units[i + 1]);
    }
    break;
  }
  if (parts.isEmpty()) return QStringLiteral("0 sec");
  return parts.join(QStringLiteral(", "));
}

std::chrono::milliseconds untilAgeChanges(Instant then, Instant now) {
  const double elapsed = (now - then).count();
  const double cap = std::chrono::duration<double>(longestAgeWait).count();
  // A stamp that cannot be read, or so old the phrase is pinned, never reads differently.
  if (!std::isfinite(elapsed) || elapsed >= 3.0e9) return longestAgeWait;
  double wait = 0;
  if (elapsed < 0) {
    // "0 sec" until the stamp is a second old.
    wait = 1.0 - elapsed;
  } else {
    // The phrase's smallest unit: seconds under an hour, minutes under a day, then hours.
    const double unit = elapsed < 3600 ? 1 : elapsed < 86400 ? 60 : 3600;
    wait = (std::floor(elapsed / unit) + 1) * unit - elapsed;
  }
  if (!(wait < cap)) return longestAgeWait;
  // Rounded up, so the phrase has changed when the wait is over.
  return std::max(std::chrono::milliseconds(1),
                  std::chrono::milliseconds(static_cast<long long>(std::ceil(wait * 1000.0))));
}

}  // namespace qvn::app::ConversationRules
