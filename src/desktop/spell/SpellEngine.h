#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace qvn::desktop {

// What a spell-checking engine reports for one text, in UTF-16 units of that text. Grammar
// results carry details whose ranges are relative to the result's own location; a detail may lack
// parts, and the adapter above decides what to do with such a detail.
struct GrammarDetail {
  struct Range {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const Range&) const = default;
  };
  std::optional<Range> range;
  std::optional<QStringList> corrections;
  std::optional<QString> description;
  bool operator==(const GrammarDetail&) const = default;
};

struct SpellResult {
  enum class Type { spelling, grammar, other };
  Type type = Type::spelling;
  std::int64_t location = 0;
  std::int64_t length = 0;
  std::vector<GrammarDetail> details;  // grammar results only
  bool operator==(const SpellResult&) const = default;
};

// One spell-checking document. An instance is not thread-safe: it belongs to the thread that
// runs the checks, and every call comes from there.
class SpellEngine {
 public:
  virtual ~SpellEngine() = default;

  // Words accepted for this document only; replaces the earlier list. The person's own dictionary
  // is never touched.
  virtual void setIgnoredWords(const QStringList& words) = 0;
  virtual void setAutomaticLanguage(bool on) = 0;
  virtual bool automaticLanguage() const = 0;
  virtual void setLanguage(const QString& language) = 0;
  // The language the engine checks in now; empty when it has no dictionary at all.
  virtual QString language() const = 0;

  // Checks the whole text. `spelling` and `grammar` choose the kinds of results.
  virtual std::vector<SpellResult> check(const QString& text, bool spelling, bool grammar) = 0;
  // Candidate corrections for one word, best first; `language` absent means automatic.
  virtual QStringList guesses(const QString& word, const std::optional<QString>& language) = 0;

  // A short line for the diagnostic output when the engine cannot work ("no spelling
  // dictionary installed"); empty when all is well.
  virtual QString diagnostic() const = 0;
};

}  // namespace qvn::desktop
