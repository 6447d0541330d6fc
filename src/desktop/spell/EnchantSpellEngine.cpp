/*
 * Checks words against one Enchant dictionary at a time and, in automatic mode, changes that
 * dictionary to suit the text. check() cuts the text into words with ICU, lets followText()
 * compare the installed dictionaries on the opening words, then asks spelledRight() about each
 * word. use() is where the dictionary is switched: it drops the cached verdicts and the remembered
 * opening, and hands the ignored words to the new dictionary. Broker owns the Enchant handles and
 * keeps opened dictionaries, so going back to one costs no second opening.
 */
#include "desktop/spell/EnchantSpellEngine.h"

#include <enchant.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <QByteArray>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace qvn::desktop {

// Owner of the Enchant handles. `broker` is null if Enchant fails to start, and the methods then
// answer as if nothing were installed. `current` is borrowed from `dicts`, whose entries stay
// until the destructor, so it must not be freed on its own.
struct EnchantSpellEngine::Broker {
  EnchantBroker* broker = nullptr;
  std::map<std::string, EnchantDict*> dicts;  // every dictionary asked for, kept open
  EnchantDict* current = nullptr;
  QString currentTag;

  Broker() : broker(enchant_broker_init()) {}
  ~Broker() {
    if (broker == nullptr) return;
    // Dictionaries go before the broker they came from; null entries stand for tags that could not
    // be opened.
    for (auto& [tag, dict] : dicts) {
      if (dict != nullptr) enchant_broker_free_dict(broker, dict);
    }
    enchant_broker_free(broker);
  }
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  bool exists(const QString& tag) const {
    return broker != nullptr && !tag.isEmpty() &&
           enchant_broker_dict_exists(broker, tag.toUtf8().constData()) != 0;
  }

  EnchantDict* dict(const QString& tag) {
    if (broker == nullptr || tag.isEmpty()) return nullptr;
    const std::string key = tag.toStdString();
    auto found = dicts.find(key);
    if (found != dicts.end()) return found->second;
    EnchantDict* opened = exists(tag) ? enchant_broker_request_dict(broker, key.c_str()) : nullptr;
    // A null result is stored as well, so a tag without a dictionary is looked up once in the
    // broker's life and not at every call.
    dicts.emplace(key, opened);
    return opened;
  }

  QStringList installed() const {
    QStringList tags;
    if (broker == nullptr) return tags;
    enchant_broker_list_dicts(
        broker,
        [](const char* tag, const char*, const char*, const char*, void* data) {
          // The lambda captures nothing, so that it converts to the C callback type; the list
          // comes in through the data pointer.
          static_cast<QStringList*>(data)->append(QString::fromUtf8(tag));
        },
        &tags);
    // Sorted so that the first entry, the last resort of chooseDictionary(), does not depend on
    // the order in which Enchant lists them.
    tags.sort();
    tags.removeDuplicates();
    return tags;
  }
};

namespace {

// "de_DE.UTF-8@euro" → "de_DE"; "C" and "POSIX" name no language.
QString localeTag(QString locale) {
  const auto cut = locale.indexOf(QRegularExpression(QStringLiteral("[.@]")));
  if (cut >= 0) locale.truncate(cut);
  if (locale == QLatin1String("C") || locale == QLatin1String("POSIX")) return {};
  return locale;
}

QString processLocale() {
  // In the order of precedence POSIX gives these variables; an empty one counts as unset.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return QString::fromUtf8(value);
  }
  return {};
}

// "en_GB" → "en"; "de-CH" → "de".
QString languageOf(const QString& tag) {
  for (qsizetype i = 0; i < tag.size(); ++i) {
    if (tag[i] == QLatin1Char('_') || tag[i] == QLatin1Char('-')) return tag.left(i);
  }
  return tag;
}

// Dictionaries spell the typographic apostrophe as the straight one.
QByteArray dictionaryForm(const QString& word) {
  QString plain = word;
  plain.replace(QChar(0x2019), QLatin1Char('\''));
  return plain.toUtf8();
}

}  // namespace

// installed_ is filled from broker_, so broker_ must be declared before it in the class. The list
// is taken once here, while installedLanguages() asks Enchant again.
EnchantSpellEngine::EnchantSpellEngine(const QString& systemLocale)
    : broker_(std::make_unique<Broker>()),
      systemLocale_(localeTag(systemLocale.isEmpty() ? processLocale() : systemLocale)),
      installed_(broker_->installed()) {
  chooseDictionary();
}

// Defined here because the unique_ptr needs the complete Broker to destroy it.
EnchantSpellEngine::~EnchantSpellEngine() = default;

// Takes the first candidate that opens. With "fr" asked for, automatic off and the system at
// "de_DE", the order is fr, de_DE, de, en_US, then the first installed dictionary. If none opens,
// the empty tag is chosen and there is no current dictionary.
void EnchantSpellEngine::chooseDictionary() {
  QStringList candidates;
  if (!automatic_ && !asked_.isEmpty()) candidates << asked_;
  if (!systemLocale_.isEmpty()) {
    candidates << systemLocale_;
    const auto underscore = systemLocale_.indexOf(QLatin1Char('_'));
    if (underscore > 0) candidates << systemLocale_.left(underscore);
  }
  candidates << QStringLiteral("en_US");
  if (!installed_.isEmpty()) candidates << installed_.first();

  QString chosen;
  for (const QString& tag : candidates) {
    if (broker_->dict(tag) != nullptr) {
      chosen = tag;
      break;
    }
  }
  // An unchanged choice stops here, since use() would throw away the cached verdicts for nothing.
  if (chosen == broker_->currentTag && (broker_->current != nullptr || chosen.isEmpty())) return;
  use(chosen);
}

void EnchantSpellEngine::setIgnoredWords(const QStringList& words) {
  const QSet<QString> next(words.begin(), words.end());
  // Only the differences go to the dictionary's session. Without a dictionary the words are just
  // stored, and use() adds them once there is one.
  if (broker_->current != nullptr) {
    for (const QString& word : ignored_) {
      if (next.contains(word)) continue;
      const QByteArray bytes = dictionaryForm(word);
      enchant_dict_remove_from_session(broker_->current, bytes.constData(), bytes.size());
    }
    for (const QString& word : next) {
      if (ignored_.contains(word)) continue;
      const QByteArray bytes = dictionaryForm(word);
      enchant_dict_add_to_session(broker_->current, bytes.constData(), bytes.size());
    }
  }
  // Cached verdicts may be about words that have just become accepted or stopped being so.
  if (next != ignored_) known_.clear();
  ignored_ = next;
}

void EnchantSpellEngine::setAutomaticLanguage(bool on) {
  // Asked again at every check: staying automatic keeps the language the text led to.
  if (on == automatic_ && broker_->current != nullptr) return;
  automatic_ = on;
  chooseDictionary();
}

void EnchantSpellEngine::setLanguage(const QString& language) {
  asked_ = language;
  chooseDictionary();
}

QString EnchantSpellEngine::language() const {
  return broker_->currentTag;
}

QStringList EnchantSpellEngine::installedLanguages() const {
  return broker_->installed();
}

QStringList EnchantSpellEngine::installedDictionaries() {
  return Broker().installed();
}

QStringList EnchantSpellEngine::openedLanguages() const {
  QStringList tags;
  for (const auto& [tag, dict] : broker_->dicts) {
    if (dict != nullptr) tags << QString::fromStdString(tag);
  }
  return tags;
}

QString EnchantSpellEngine::diagnostic() const {
  if (broker_->current == nullptr) return QStringLiteral("no spelling dictionary installed");
  return {};
}

// Needs a current dictionary, which check() makes sure of. Verdicts are kept under the word as
// written, so a typographic and a straight apostrophe make two entries with the same answer.
bool EnchantSpellEngine::spelledRight(const QString& word) {
  const auto found = known_.constFind(word);
  if (found != known_.constEnd()) return *found;
  const QByteArray bytes = dictionaryForm(word);
  // An error from the dictionary (negative) is not a spelling mistake.
  const bool right = enchant_dict_check(broker_->current, bytes.constData(), bytes.size()) <= 0;
  // Bounds the memory: the whole cache is dropped once it exceeds 100000 words and fills again
  // from later checks.
  if (known_.size() > 100000) known_.clear();
  known_.insert(word, right);
  return right;
}

std::vector<SpellResult> EnchantSpellEngine::check(const QString& text, bool spelling, bool) {
  std::vector<SpellResult> results;
  if (!spelling || broker_->current == nullptr || text.isEmpty()) return results;

  UErrorCode status = U_ZERO_ERROR;
  // The root locale makes the word boundaries independent of the dictionary in use.
  std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !words) return results;
  // A read-only alias of the text's own buffer, not a copy, so `text` must outlive it. Both count
  // in UTF-16 units, so ICU's boundaries serve directly as QString positions.
  const icu::UnicodeString unicode(false, reinterpret_cast<const UChar*>(text.utf16()),
                                   static_cast<int32_t>(text.size()));
  words->setText(unicode);

  std::vector<std::pair<int32_t, int32_t>> spans;
  int32_t start = words->first();
  for (int32_t end = words->next(); end != icu::BreakIterator::DONE;
       start = end, end = words->next()) {
    // Letters, alone or mixed with digits; numbers, spaces and punctuation are never words here.
    const int32_t kind = words->getRuleStatus();
    // The upper limit also leaves out kana and ideographs, which ICU ranks above letters. "Hi 42
    // you" gives the spans (0,2) and (6,9); the number and the spaces are passed over.
    if (kind < UBRK_WORD_LETTER || kind >= UBRK_WORD_LETTER_LIMIT) continue;
    spans.emplace_back(start, end);
  }
  // Before the words are judged, because it may switch the dictionary and empty the cache.
  if (automatic_) followText(text, spans);
  for (const auto& [from, to] : spans) {
    if (spelledRight(text.mid(from, to - from))) continue;
    results.push_back({SpellResult::Type::spelling, from, to - from, {}});
  }
  return results;
}

void EnchantSpellEngine::followText(const QString& text,
                                    const std::vector<std::pair<int32_t, int32_t>>& spans) {
  // With fewer than two dictionaries there is nothing to switch to.
  if (installed_.size() < 2 || spans.empty() || broker_->current == nullptr) return;
  // The opening words tell the language; a long text costs no more than a short one.
  constexpr std::size_t kSample = 100;
  const std::size_t sample = std::min(spans.size(), kSample);
  // The same opening as last time (the person typed further down): the same language.
  const QString opening = text.left(spans[sample - 1].second);
  if (opening == lastOpening_) return;
  lastOpening_ = opening;
  const auto acceptedBy = [&](EnchantDict* dict) {
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < sample; ++i) {
      const QByteArray bytes =
          dictionaryForm(text.mid(spans[i].first, spans[i].second - spans[i].first));
      if (enchant_dict_check(dict, bytes.constData(), bytes.size()) <= 0) ++accepted;
    }
    return accepted;
  };
  // The dictionary in use keeps a tie, so one that knows every opening word stays.
  QString best = broker_->currentTag;
  std::size_t bestAccepted = acceptedBy(broker_->current);
  // No other dictionary can beat a full score, so none is opened.
  if (bestAccepted == sample) return;
  // Opening a dictionary costs a hundred milliseconds and megabytes that stay: when the one in
  // use knows nine opening words in ten, the text is in its language, and only the regional
  // variants of that language ("colour" against "color") are worth asking.
  const bool fits = bestAccepted * 10 >= sample * 9;
  const QString language = languageOf(broker_->currentTag);
  for (const QString& tag : installed_) {
    if (tag == broker_->currentTag) continue;
    // With en_US in use and 90 of 100 words known, 900 >= 900 fits: en_GB is asked and de_DE
    // skipped. With 89 known, 890 falls short and de_DE is asked too.
    if (fits && languageOf(tag) != language) continue;
    EnchantDict* dict = broker_->dict(tag);
    if (dict == nullptr) continue;
    const std::size_t accepted = acceptedBy(dict);
    // Strictly more is needed, so among equals the dictionary in use stays, or else the one found
    // first.
    if (accepted > bestAccepted) {
      best = tag;
      bestAccepted = accepted;
    }
  }
  if (best != broker_->currentTag) use(best);
}

void EnchantSpellEngine::use(const QString& tag) {
  // Forgotten so that the next automatic check measures the opening against the new dictionary
  // even if the text has not changed.
  lastOpening_.clear();
  broker_->currentTag = tag;
  broker_->current = broker_->dict(tag);
  known_.clear();
  // The accepted words belong to the document, whatever its language.
  if (broker_->current != nullptr) {
    // Session words belong to one dictionary handle, so the new one has to be told of them.
    for (const QString& word : ignored_) {
      const QByteArray bytes = dictionaryForm(word);
      enchant_dict_add_to_session(broker_->current, bytes.constData(), bytes.size());
    }
  }
}

// Asks the dictionary of `language` for this call only, leaving the current one in place; if that
// language is absent, empty or cannot be opened, the current dictionary answers.
QStringList EnchantSpellEngine::guesses(const QString& word,
                                        const std::optional<QString>& language) {
  EnchantDict* dict = broker_->current;
  if (language.has_value() && !language->isEmpty() && *language != broker_->currentTag) {
    if (EnchantDict* other = broker_->dict(*language)) dict = other;
  }
  QStringList out;
  if (dict == nullptr) return out;
  const QByteArray bytes = dictionaryForm(word);
  size_t count = 0;
  char** list = enchant_dict_suggest(dict, bytes.constData(), bytes.size(), &count);
  // Null when the dictionary has no suggestions, so there is nothing to free.
  if (list == nullptr) return out;
  for (size_t i = 0; i < count; ++i) out << QString::fromUtf8(list[i]);
  // The list belongs to the dictionary that made it and must go back to that one; the strings were
  // copied above.
  enchant_dict_free_string_list(dict, list);
  return out;
}

}  // namespace qvn::desktop
