/*
 * Plays a desktop in memory, with applications' focused elements kept by process id and behaviour
 * switched by plain flags. Edits go through `FakeElement::write`, which moves the value, count,
 * caret and change counter together and then calls the element's watcher. Keys, edits and caret
 * moves are logged with the clock's time, so their order can be read back. A paste key may take
 * effect later: the delayed paste stays pending until a call such as a value read or a selection
 * settles it. A focus or field watcher is called once and must then be set again.
 */
#include "desktop/fake/FakeAccessBackend.h"

#include <thread>
#include <utility>

namespace qvn::desktop::fake {

// Compares ids, not addresses, so two objects made with the same id count as one element. An
// element of another class never matches.
bool FakeElement::sameAs(const AccessElement& other) const {
  const auto* fake = dynamic_cast<const FakeElement*>(&other);
  return fake != nullptr && fake->id == id;
}

// Text the person enters: it raises `outside` as well as `changes`. The backend's own edits call
// `write` directly, so `outsideChanges` stays still for them.
void FakeElement::type(const QString& text) {
  write(text);
  ++outside;
}

// Leaves the caret at the end of the text. A caller that wants it elsewhere sets `selected` after
// this returns, by which time a watcher has already been called.
void FakeElement::write(const QString& text) {
  const QString held = reported(text);
  attributes[Attribute::value] = held;
  count = held.size();
  selected = TextSpan{held.size(), held.size()};
  changed();
}

void FakeElement::changed() {
  // Counts even while `reportsChanges` is off; then `changeSerial` gives nothing and the watcher
  // stays silent.
  ++changes;
  if (reportsChanges && onChange) onChange();
}

// With `marksAfterEmoji`, puts U+FEFF after a surrogate pair that has none yet. "a", an emoji and
// "b" are 4 units and become 5, so offsets past the emoji move by one. Writing the result back
// adds no second mark.
QString FakeElement::reported(const QString& text) const {
  if (!marksAfterEmoji) return text;
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    out += text.at(i);
    const bool pairEnds = text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate();
    if (pairEnds && (i + 1 >= text.size() || text.at(i + 1) != QChar(0xFEFF))) {
      out += QChar(0xFEFF);
    }
  }
  return out;
}

// Replaces the process's earlier element without calling a watcher; `focusMoved` does that
// separately.
std::shared_ptr<FakeElement> FakeAccessBackend::focus(std::int32_t pid, int id) {
  auto element = std::make_shared<FakeElement>(id);
  focusedByPid[pid] = element;
  return element;
}

std::vector<std::string> FakeAccessBackend::log() const {
  std::vector<std::string> out;
  for (const Event& e : events) out.push_back(e.what);
  return out;
}

void FakeAccessBackend::record(std::string what) {
  events.push_back({clock_ ? clock_->now() : std::chrono::milliseconds(0), std::move(what)});
}

FakeElement* FakeAccessBackend::mine(const ElementRef& element) const {
  // Null for an empty reference or another class of element, which callers must check. The
  // reference gives const access, so the cast lets the edits write; `focus` makes the elements
  // non-const.
  return const_cast<FakeElement*>(dynamic_cast<const FakeElement*>(element.get()));
}

void FakeAccessBackend::requestTrust() {
  record("requestTrust");
}

void FakeAccessBackend::wake(std::int32_t pid) {
  record("wake " + std::to_string(pid));
}

void FakeAccessBackend::activate(std::int32_t pid) {
  record("activate " + std::to_string(pid));
  // The attempt is logged even when it fails; `activePid` then stays, and keys still act on the
  // earlier application's element.
  if (activationWorks) activePid = pid;
}

ElementRef FakeAccessBackend::focusedElement(std::int32_t pid) {
  // Counted before the hang check, so a lookup that hangs counts too. The hook runs before the
  // maps are read, so what it changes there already affects this answer.
  ++focusLookups;
  if (onFocusLookup) onFocusLookup();
  if (hangs.count(pid) != 0) {
    // As a call to an application that does not answer: nothing, after the call's time-out.
    std::this_thread::sleep_for(hangFor);
    return nullptr;
  }
  auto it = focusedByPid.find(pid);
  if (it == focusedByPid.end()) return nullptr;
  return it->second;
}

std::optional<QString> FakeAccessBackend::attribute(const ElementRef& element, Attribute which) {
  settlePaste(true);
  FakeElement* e = mine(element);
  if (!e) return std::nullopt;
  if (which == Attribute::value) {
    ++valueReads;
    if (valueReadTakes.count() > 0) std::this_thread::sleep_for(valueReadTakes);
  }
  auto it = e->attributes.find(which);
  if (it == e->attributes.end()) {
    // Without a scripted selected text, the selection is read from the value, as a real element.
    const auto value = e->attributes.find(Attribute::value);
    if (which != Attribute::selectedText || !e->selected || value == e->attributes.end()) {
      return std::nullopt;
    }
    const TextSpan span = *e->selected;
    // An empty selection, or one past the end, gives nothing. In "hello" the span 1 to 3 gives
    // "el".
    if (span.end <= span.start || span.end > value->second.size()) return std::nullopt;
    return value->second.mid(span.start, span.end - span.start);
  }
  return it->second;
}

bool FakeAccessBackend::isValueSettable(const ElementRef& element) {
  FakeElement* e = mine(element);
  return e && e->settable;
}

bool FakeAccessBackend::hasSelectedRange(const ElementRef& element) {
  FakeElement* e = mine(element);
  return e && e->hasRange;
}

std::optional<std::int64_t> FakeAccessBackend::characterCount(const ElementRef& element) {
  FakeElement* e = mine(element);
  return e ? e->count : std::nullopt;
}

bool FakeAccessBackend::setValue(const ElementRef& element, const QString& text) {
  FakeElement* e = mine(element);
  if (!e || !e->settable || !e->setValueWorks) return false;
  record("setValue " + std::to_string(e->id) + " " + text.toStdString());
  // The edit is logged and reported as done while the text stays as it was, like an application
  // that accepts a value and ignores it.
  if (!e->editsLand) return true;
  e->write(text);
  return true;
}

bool FakeAccessBackend::selectRange(const ElementRef& element, std::int64_t start,
                                    std::int64_t length) {
  settlePaste(true);
  FakeElement* e = mine(element);
  if (!e || !e->hasRange) return false;
  record("select " + std::to_string(e->id) + " " + std::to_string(start) + " " +
         std::to_string(length));
  e->selected = TextSpan{start, start + length};
  return true;
}

bool FakeAccessBackend::hasFocus(const ElementRef& element) {
  settlePaste(true);
  FakeElement* e = mine(element);
  return e && e->focused;
}

std::optional<QPointF> FakeAccessBackend::position(const ElementRef& element) {
  FakeElement* e = mine(element);
  return e ? e->position : std::nullopt;
}

std::optional<QSizeF> FakeAccessBackend::size(const ElementRef& element) {
  FakeElement* e = mine(element);
  return e ? e->size : std::nullopt;
}

bool FakeAccessBackend::Hold::hold() {
  owner->record("hold");
  owner->held = true;
  return true;
}

void FakeAccessBackend::Hold::release() {
  owner->record("release");
  owner->held = false;
}

// The flags are only logged: key codes 0 and 9 act whatever they are. When `keysWork` is off,
// nothing is logged or changed.
bool FakeAccessBackend::postKey(int keyCode, std::uint64_t flags) {
  if (!keysWork) return false;
  record("key " + std::to_string(keyCode) + " " + std::to_string(flags));
  if (selectAllByKey && keyCode == 0) {
    const auto it = focusedByPid.find(activePid);
    if (it != focusedByPid.end()) {
      it->second->selected = TextSpan{0, it->second->attributes[Attribute::value].size()};
    }
  }
  if (pasteEdits && keyCode == 9) {
    if (pasteReadAfter) {
      // At 100 ms with a delay of 50 the paste is due at 150. The clipboard is read when the paste
      // settles, not now, so content set in between is what gets pasted. Without a clock the time
      // stays 0 and a positive delay never falls due.
      pasteDue_ = (clock_ ? clock_->now() : std::chrono::milliseconds(0)) + *pasteReadAfter;
    } else {
      pasteNow();
    }
  }
  return true;
}

// Puts the clipboard's plain text over the selection of the active application's element: "abcd"
// with 1 to 3 selected and "XY" gives "aXYd", caret at 3. Without an element, a selection in range
// or plain text, nothing happens.
void FakeAccessBackend::pasteNow() {
  const auto it = focusedByPid.find(activePid);
  const auto text = clipboardText();
  if (it != focusedByPid.end() && it->second->selected && text) {
    FakeElement& e = *it->second;
    const QString value = e.attributes[Attribute::value];
    const TextSpan span = *e.selected;
    if (span.start >= 0 && span.end <= value.size() && span.start <= span.end) {
      e.write(value.left(span.start) + *text + value.mid(span.end));
      e.selected = TextSpan{span.start + text->size(), span.start + text->size()};
    }
  }
}

// Settles a delayed paste. Due at 150, a call at 150 or later pastes and counts one clipboard
// read. A call at 120 with `asked` drops the paste for good and logs "empty paste"; without
// `asked` it stays pending.
void FakeAccessBackend::settlePaste(bool asked) {
  if (!pasteDue_) return;
  const std::chrono::milliseconds now = clock_ ? clock_->now() : std::chrono::milliseconds(0);
  if (now >= *pasteDue_) {
    // Cleared before pasting, because the write can call a watcher, and a read made from there
    // would settle the same paste again.
    pasteDue_.reset();
    ++clipboardReadCount;
    pasteNow();
  } else if (asked) {
    pasteDue_.reset();
    record("empty paste");
  }
}

std::optional<std::uint64_t> FakeAccessBackend::clipboardReads() {
  if (!pasteReadAfter) return std::nullopt;
  // Passes false so that polling the count does not drop a paste that is not due yet.
  settlePaste(false);
  return clipboardReadCount;
}

// `refused` means the text is untouched. Replacing 2 to 4 of "abcdef" with "X" gives "abXef",
// caret at 3; with `Insert::fails` only the deletion happens, leaving "abef", caret at 2, and the
// answer is `removed`. The `onEdit` hook runs first, even for an edit then refused.
InPlaceEdit FakeAccessBackend::replaceText(const ElementRef& element, std::int64_t start,
                                           std::int64_t end, const QString& text) {
  if (onEdit) onEdit();
  FakeElement* e = mine(element);
  if (!e || !e->replaceWorks || e->refuseAt.count(start)) return InPlaceEdit::refused;
  const QString value = e->attributes[Attribute::value];
  if (start < 0 || end < start || end > value.size()) return InPlaceEdit::refused;
  if (e->replaceInsert == FakeElement::Insert::fails) {
    record("delete " + std::to_string(e->id) + " " + std::to_string(start) + " " +
           std::to_string(end));
    e->write(value.left(start) + value.mid(end));
    e->selected = TextSpan{start, start};
    // Runs once the old text is gone and before the caller learns of it, so the hook can change
    // the element between the two steps.
    if (e->betweenSteps) e->betweenSteps();
    return InPlaceEdit::removed;
  }
  record("replace " + std::to_string(e->id) + " " + std::to_string(start) + " " +
         std::to_string(end) + " " + text.toStdString());
  if (!e->editsLand) return InPlaceEdit::replaced;
  e->write(value.left(start) + text + value.mid(end));
  e->selected = TextSpan{start + text.size(), start + text.size()};
  return e->replaceInsert == FakeElement::Insert::works ? InPlaceEdit::replaced
                                                        : InPlaceEdit::removed;
}

bool FakeAccessBackend::insertText(const ElementRef& element, std::int64_t at,
                                   const QString& text) {
  FakeElement* e = mine(element);
  if (!e || !e->insertWorks) return false;
  const QString value = e->attributes[Attribute::value];
  // An offset equal to the length is allowed and appends.
  if (at < 0 || at > value.size()) return false;
  record("insert " + std::to_string(e->id) + " " + std::to_string(at) + " " + text.toStdString());
  e->write(value.left(at) + text + value.mid(at));
  e->selected = TextSpan{at + text.size(), at + text.size()};
  return true;
}

std::optional<TextSpan> FakeAccessBackend::selection(const ElementRef& element) {
  settlePaste(true);
  FakeElement* e = mine(element);
  return e ? e->selected : std::nullopt;
}

bool FakeAccessBackend::setCaret(const ElementRef& element, std::int64_t offset) {
  settlePaste(true);
  FakeElement* e = mine(element);
  if (!e || !e->hasRange) return false;
  record("caret " + std::to_string(e->id) + " " + std::to_string(offset));
  e->selected = TextSpan{offset, offset};
  return true;
}

std::optional<std::uint64_t> FakeAccessBackend::changeSerial(const ElementRef& element) {
  FakeElement* e = mine(element);
  if (!e || !e->reportsChanges) return std::nullopt;
  return e->changes;
}

std::optional<std::uint64_t> FakeAccessBackend::outsideChanges(const ElementRef& element) {
  FakeElement* e = mine(element);
  if (!e || !e->reportsOutside) return std::nullopt;
  return e->outside;
}

bool FakeAccessBackend::watchFocus(std::function<void()> changed) {
  // The old field's hook calls whichever watcher is current, so it must go first, or a change in
  // that field would call the new one.
  if (auto watched = watched_.lock()) watched->onChange = nullptr;
  focusWatcher = reportsFocus ? std::move(changed) : nullptr;
  if (reportsFocus) ++focusWatches;
  return reportsFocus;
}

bool FakeAccessBackend::watchField(const ElementRef& element, std::uint64_t serial,
                                   std::function<void()> changed) {
  if (auto watched = watched_.lock()) watched->onChange = nullptr;
  focusWatcher = nullptr;
  const auto e =
      std::const_pointer_cast<FakeElement>(std::dynamic_pointer_cast<const FakeElement>(element));
  // A serial that no longer matches means the text changed after the caller read it: read at 4,
  // now 5, the watch is refused, so the caller does not wait for a change already past. The
  // earlier watcher is gone by then even on refusal.
  if (!reportsFocus || !reportsFieldChanges || !e || !e->reportsChanges || e->changes != serial) {
    return false;
  }
  ++fieldWatches;
  focusWatcher = std::move(changed);
  watched_ = e;
  e->onChange = [this] { focusMoved(); };
  return true;
}

void FakeAccessBackend::focusMoved() {
  if (auto watched = watched_.lock()) watched->onChange = nullptr;
  watched_.reset();
  // The watcher is taken out before it is called, so it can set a new watch from inside the call
  // without losing it.
  if (std::function<void()> watcher = std::exchange(focusWatcher, nullptr)) watcher();
}

std::optional<QString> FakeAccessBackend::clipboardText() {
  for (const auto& [format, bytes] : clipboard.formats) {
    // The format name must match exactly, and the first match is used.
    if (format == QLatin1String("text/plain")) return QString::fromUtf8(bytes);
  }
  return std::nullopt;
}

// Logs the formats in their order, as in "clipboard text/plain=hi"; empty content logs "clipboard"
// alone.
void FakeAccessBackend::setClipboardContent(const ClipboardContent& content) {
  std::string what = "clipboard";
  for (const auto& [format, bytes] : content.formats) {
    what += " " + format.toStdString() + "=" + bytes.toStdString();
  }
  record(what);
  clipboard = content;
}

}  // namespace qvn::desktop::fake
