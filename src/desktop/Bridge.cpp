#include "desktop/Bridge.h"

#include "desktop/AccessRoles.h"

#include <QTextBoundaryFinder>

namespace qvn::desktop {

Bridge::Bridge(AccessBackend& backend, Scheduler& scheduler)
    : backend_(backend), scheduler_(scheduler), self_(std::make_shared<Bridge*>(this)) {}

Bridge::~Bridge() = default;

bool Bridge::trusted() {
  return backend_.trusted();
}

void Bridge::requestTrust() {
  backend_.requestTrust();
}

// ---- text rules --------------------------------------------------------------------------------

QString Bridge::trimmed(const QString& text) {
  return text.trimmed();
}

qsizetype Bridge::characterCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

QString Bridge::firstCharacters(const QString& text, qsizetype count) {
  if (count <= 0) return QString();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype seen = 0;
  qsizetype end = 0;
  while (seen < count) {
    const qsizetype next = finder.toNextBoundary();
    if (next == -1) return text;
    end = next;
    ++seen;
  }
  return text.left(end);
}

QString Bridge::uniformLineBreaks(const QString& text) {
  QString out = text;
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QChar(u'\r'), QChar(u'\n'));
  return out;
}

ScreenRect Bridge::flipFrame(QPointF position, QSizeF size, double firstScreenHeight) {
  return ScreenRect{position.x(), firstScreenHeight - position.y() - size.height(), size.width(),
                    size.height()};
}

// ---- applications, selection, clipboard -------------------------------------------------------

std::optional<std::int32_t> Bridge::frontPid() {
  const std::optional<WindowApp> window = backend_.frontApp();
  if (!window || window->pid == backend_.ownPid()) return std::nullopt;
  return window->pid;
}

void Bridge::activate(std::int32_t pid) {
  if (pid <= 0 || pid == backend_.ownPid()) return;
  backend_.activate(pid);
}

std::optional<FrontApp> Bridge::frontApp() {
  const std::optional<WindowApp> window = backend_.frontApp();
  if (!window || window->pid == backend_.ownPid()) return std::nullopt;
  FrontApp app;
  app.name = window->name.isEmpty() ? QStringLiteral("the app") : window->name;
  app.appId = window->appId;
  app.pid = window->pid;
  app.kind = classifyApp(app.appId, app.name, window->windowClass);
  // A terminal widget with the focus makes a shell of any application, whatever its names say.
  if (app.kind != AppKind::terminal && backend_.trusted()) {
    const ElementRef element = backend_.focusedElement(app.pid);
    if (element && backend_.attribute(element, Attribute::role) == QLatin1String(roles::terminal)) {
      app.kind = AppKind::terminal;
    }
  }
  return app;
}

std::optional<QString> Bridge::selectedText(const FrontApp& app) {
  return selectedText(app, selectionSource(app));
}

SelectionSource Bridge::selectionSource(const FrontApp& app) {
  SelectionSource source;
  if (!backend_.trusted() || app.kind == AppKind::terminal) return source;
  source.element = backend_.focusedElement(app.pid);
  source.primaryOwner = backend_.primarySelectionOwner();
  return source;
}

std::optional<QString> Bridge::selectedText(const FrontApp& app, const SelectionSource& source) {
  if (!backend_.trusted() || app.kind == AppKind::terminal) return std::nullopt;
  std::optional<QString> selection;
  if (const ElementRef& element = source.element) {
    if (backend_.attribute(element, Attribute::subrole) == QLatin1String(roles::secureSubrole)) {
      return std::nullopt;
    }
    // A terminal widget inside any application is a shell too.
    if (backend_.attribute(element, Attribute::role) == QLatin1String(roles::terminal)) {
      return std::nullopt;
    }
    selection = backend_.attribute(element, Attribute::selectedText);
  }
  QString text = trimmed(selection.value_or(QString()));
  // Some applications show no focused element or selection over accessibility at times (GTK while
  // our key grab lasts); what the person selected is still the desktop's primary selection, as
  // long as nobody took it since (this application's own field included).
  if (text.isEmpty() && backend_.primarySelectionOwner() == source.primaryOwner) {
    text = trimmed(backend_.primarySelection().value_or(QString()));
  }
  if (text.isEmpty()) return std::nullopt;
  return firstCharacters(text, contextLimit);
}

std::optional<QString> Bridge::clipboardText() {
  const std::optional<QString> raw = backend_.clipboardText();
  if (!raw) return std::nullopt;
  const QString text = trimmed(*raw);
  if (text.isEmpty() || characterCount(text) > contextLimit) return std::nullopt;
  return text;
}

void Bridge::key(int keyCode, std::uint64_t flags) {
  backend_.postKey(keyCode, flags);
}

// ---- waits between the steps of a write ---------------------------------------------------------

void Bridge::wait(std::chrono::milliseconds delay, std::function<void()> then) {
  std::weak_ptr<Bridge*> weak = self_;
  scheduler_.after(delay, [weak, then = std::move(then)] {
    if (weak.lock()) then();
  });
}

// ---- paste ------------------------------------------------------------------------------------

void Bridge::paste(const QString& text, const FrontApp& app, std::function<void(bool)> done) {
  enqueue([this, text, pid = app.pid, done = std::move(done)](std::function<void()> finished) {
    pasteSteps(text, pid, [done, finished](bool ok) {
      if (done) done(ok);
      finished();
    });
  });
}

void Bridge::pasteSteps(const QString& text, std::int32_t pid, std::function<void(bool)> done) {
  ClipboardContent previous = backend_.clipboardContent();
  backend_.setClipboardContent(ClipboardContent::plainText(text));
  // Without the grant or the application the text stays on the clipboard for a paste by hand.
  if (!backend_.trusted() || !backend_.isRunning(pid)) return done(false);
  backend_.activate(pid);
  wait(pasteActivateWait, [this, previous = std::move(previous), done] {
    if (!backend_.postKey(keyV, flagCommand)) return done(false);
    wait(pasteRestoreWait, [this, previous, done] {
      if (!previous.empty()) backend_.setClipboardContent(previous);
      done(true);
    });
  });
}

// ---- focused field ----------------------------------------------------------------------------

std::optional<FocusedField> Bridge::focusedField(std::int64_t maxChars) {
  std::optional<FocusedField> field = focusedFieldWithoutText();
  if (field) readText(*field, maxChars);
  return field;
}

std::optional<FocusedField> Bridge::focusedFieldWithoutText() {
  if (!backend_.trusted()) return std::nullopt;
  const std::optional<FrontApp> app = frontApp();
  if (!app) return std::nullopt;
  ElementRef element = backend_.focusedElement(app->pid);
  if (!element) {
    // Wake the application's accessibility once; the caller's next read sees the result.
    if (woken_.insert(app->pid).second) backend_.wake(app->pid);
    return std::nullopt;
  }
  FocusedField field;
  field.app = *app;
  field.element = element;
  field.role = backend_.attribute(element, Attribute::role).value_or(QString());
  field.subrole = backend_.attribute(element, Attribute::subrole).value_or(QString());
  for (Attribute which : {Attribute::description, Attribute::title, Attribute::placeholder}) {
    const std::optional<QString> name = backend_.attribute(element, which);
    if (name && !name->isEmpty()) {
      field.name = *name;
      break;
    }
  }
  field.canSet = backend_.isValueSettable(element);
  field.hasRange = backend_.hasSelectedRange(element);
  field.chars = backend_.characterCount(element).value_or(-1);
  field.secure = field.subrole == QLatin1String(roles::secureSubrole);
  // One request for both: a tick costs a round trip less.
  const auto frame = backend_.frame(element).value_or(std::make_pair(QPointF(0, 0), QSizeF(0, 0)));
  field.frame = flipFrame(frame.first, frame.second, backend_.firstScreenHeight());
  return field;
}

std::optional<FocusedField> Bridge::focusedFieldWithoutText(const FocusedField& known) {
  if (!backend_.trusted()) return std::nullopt;
  const std::optional<FrontApp> app = frontApp();
  if (!app) return std::nullopt;
  ElementRef element = backend_.focusedElement(app->pid);
  if (!element || app->pid != known.app.pid || !sameElement(element, known.element)) {
    return focusedFieldWithoutText();
  }
  FocusedField field = known;
  field.app = *app;
  field.element = element;
  field.text.clear();
  field.chars = backend_.characterCount(element).value_or(-1);
  const auto frame = backend_.frame(element).value_or(std::make_pair(QPointF(0, 0), QSizeF(0, 0)));
  field.frame = flipFrame(frame.first, frame.second, backend_.firstScreenHeight());
  return field;
}

bool Bridge::readText(FocusedField& field, std::int64_t maxChars) {
  // A password field's value is never read.
  if (!field.element || field.secure || field.chars > maxChars) return false;
  const std::optional<QString> value = backend_.attribute(field.element, Attribute::value);
  field.text = uniformLineBreaks(value.value_or(QString()));
  return value.has_value();
}

std::optional<std::uint64_t> Bridge::changeSerial(const FocusedField& field) {
  if (!field.element) return std::nullopt;
  return backend_.changeSerial(field.element);
}

bool Bridge::watchFocus(std::function<void()> changed) {
  return backend_.watchFocus(std::move(changed));
}

std::optional<TextSpan> Bridge::selection(const FocusedField& field) {
  if (!field.element) return std::nullopt;
  return backend_.selection(field.element);
}

bool Bridge::restoreSelection(const FocusedField& field, const TextSpan& span) {
  if (!field.element || span.start < 0 || span.end < span.start) return false;
  if (span.start == span.end) return backend_.setCaret(field.element, span.start);
  return backend_.selectRange(field.element, span.start, span.end - span.start);
}

bool Bridge::selectRange(const FocusedField& field, std::int64_t start, std::int64_t length) {
  if (!backend_.trusted() || !field.element || start < 0 || length < 0) return false;
  return backend_.selectRange(field.element, start, length);
}

bool Bridge::isTerminalField(const FocusedField& field) {
  return field.app.kind == AppKind::terminal || field.role == QLatin1String(roles::terminal);
}

void Bridge::setText(const QString& text, const FocusedField& field, bool allowPaste,
                     std::function<void(EditOutcome)> done) {
  enqueue([this, text, field, allowPaste, done = std::move(done)](std::function<void()> finished) {
    setTextSteps(text, field, allowPaste, [done, finished](EditOutcome outcome) {
      if (done) done(outcome);
      finished();
    });
  });
}

void Bridge::setTextSteps(const QString& text, const FocusedField& field, bool allowPaste,
                          std::function<void(EditOutcome)> done) {
  if (!backend_.trusted()) return done(EditOutcome::failed);
  whenQuiet(field.element, [this, text, field, allowPaste, done](bool quiet) {
    if (!quiet) return done(EditOutcome::failed);
    const std::optional<QString> before = valueOf(field);
    if (field.canSet && backend_.setValue(field.element, text)) {
      const std::optional<QString> held = valueOf(field);
      if (held && *held == uniformLineBreaks(text)) return done(EditOutcome::written);
      // Reported set, yet the field holds something else: only when it holds what it held before
      // did the write do nothing, and a paste may try; anything else is not ours to write over.
      if (!held || !before || *held != *before) return done(EditOutcome::failed);
    }
    // Select-all and paste into a shell would run whatever the text holds.
    if (!allowPaste || isTerminalField(field)) return done(EditOutcome::failed);
    const std::int32_t pid = field.app.pid;
    if (!backend_.isRunning(pid)) return done(EditOutcome::failed);
    backend_.activate(pid);
    wait(writeActivateWait, [this, text, field, pid, done] {
      // Ctrl+A into whatever has the focus now would wipe another field.
      if (!backend_.hasFocus(field.element)) return done(EditOutcome::failed);
      // Keys typed since would be selected and pasted over: the paste starts only in a quiet field.
      whenQuiet(field.element, [this, text, field, pid, done](bool quiet) {
        if (!quiet || !backend_.hasFocus(field.element)) return done(EditOutcome::failed);
        key(keyA, flagCommand);
        wait(selectAllWait, [this, text, field, pid, done] {
          overSelectionSteps(
              text, pid,
              [this, text, field, done](bool ok) {
                const std::optional<QString> held = valueOf(field);
                const bool landed = ok && (!held || *held == uniformLineBreaks(text));
                done(landed ? EditOutcome::pasted : EditOutcome::failed);
              },
              field.element);
        });
      });
    });
  });
}

void Bridge::replaceRange(const FocusedField& field, std::int64_t start, std::int64_t end,
                          const QString& original, const QString& replacement, bool allowPaste,
                          std::function<void(EditOutcome)> done) {
  enqueue([this, field, start, end, original, replacement, allowPaste,
           done = std::move(done)](std::function<void()> finished) {
    replaceRangeSteps(field, start, end, original, replacement, allowPaste,
                      [done, finished](EditOutcome outcome) {
                        if (done) done(outcome);
                        finished();
                      });
  });
}

std::optional<QString> Bridge::valueOf(const FocusedField& field) {
  const std::optional<QString> value = backend_.attribute(field.element, Attribute::value);
  if (!value) return std::nullopt;
  return uniformLineBreaks(*value);
}

void Bridge::whenQuiet(const ElementRef& element, std::function<void(bool)> then, int tries) {
  const std::optional<std::uint64_t> from = backend_.outsideChanges(element);
  if (!from) return then(true);
  wait(quietWait, [this, element, then = std::move(then), tries, from] {
    if (backend_.outsideChanges(element) == from) return then(true);
    if (tries <= 1) return then(false);
    whenQuiet(element, then, tries - 1);
  });
}

namespace {

QString canonical(const QString& text) {
  return text.normalized(QString::NormalizationForm_C);
}

// Where an offset of the text before a replacement of [start, end) by `written` units lies after
// it: inside the replaced range, at its end.
std::int64_t movedBy(std::int64_t offset, std::int64_t start, std::int64_t end,
                     std::int64_t written) {
  if (offset <= start) return offset;
  if (offset >= end) return offset + written - (end - start);
  return start + written;
}

}  // namespace

void Bridge::keepCaret(const FocusedField& field, const std::optional<TextSpan>& caret,
                       std::int64_t start, std::int64_t end, std::int64_t written,
                       const QString& expected) {
  if (!caret) return;
  const TextSpan wanted{movedBy(caret->start, start, end, written),
                        movedBy(caret->end, start, end, written)};
  const std::optional<TextSpan> now = backend_.selection(field.element);
  if (now == wanted) return;
  // Read after the caret: a key that came before this read changed the text, and then the caret
  // is the person's.
  if (valueOf(field) != expected) return;
  restoreSelection(field, wanted);
}

void Bridge::replaceRangeSteps(const FocusedField& field, std::int64_t start, std::int64_t end,
                               const QString& original, const QString& replacement, bool allowPaste,
                               std::function<void(EditOutcome)> done) {
  if (!backend_.trusted() || !field.element || start < 0 || end < start) {
    return done(EditOutcome::failed);
  }
  whenQuiet(field.element,
            [this, field, start, end, original, replacement, allowPaste, done](bool quiet) {
              if (!quiet) return done(EditOutcome::failed);
              // From the read of the range to the read back nothing waits, so no key of the
              // person's comes between them but one already on its way. The text may have moved on
              // since it was checked: write only over what the fix was made for.
              const std::optional<QString> range = backend_.textRange(field.element, start, end);
              if (!range || canonical(uniformLineBreaks(*range)) != canonical(original)) {
                return done(EditOutcome::failed);
              }
              const std::optional<QString> before = valueOf(field);
              if (!before || end > before->size()) return done(EditOutcome::failed);
              const std::optional<TextSpan> caret = backend_.selection(field.element);
              const QString expected = before->left(start) + replacement + before->mid(end);
              switch (backend_.replaceText(field.element, start, end, replacement)) {
                case InPlaceEdit::replaced: {
                  const std::optional<QString> held = valueOf(field);
                  if (held && *held == expected) {
                    keepCaret(field, caret, start, end, replacement.size(), expected);
                    return done(EditOutcome::written);
                  }
                  // A key that was on its way landed after the fix: the fix is in all the same.
                  if (held && held->left(start) == before->left(start) &&
                      held->mid(start, replacement.size()) == replacement &&
                      held->mid(start + replacement.size()).startsWith(before->mid(end))) {
                    return done(EditOutcome::written);
                  }
                  // Something else came between: the word goes back wherever the field lacks it.
                  if (!held || *held != *before) {
                    return done(afterHalfReplacement(field, *before, start, end, replacement));
                  }
                  // Reported done and nothing changed, as some applications do: a paste may still
                  // write it.
                  break;
                }
                case InPlaceEdit::removed:
                  // Never a paste after an insert whose outcome is unknown: a late insert would
                  // double it.
                  return done(afterHalfReplacement(field, *before, start, end, replacement));
                case InPlaceEdit::refused:
                  break;
              }
              // A paste goes wherever the keyboard is: only into this field, and never into a
              // shell.
              if (!allowPaste || isTerminalField(field) || !backend_.hasFocus(field.element)) {
                return done(EditOutcome::failed);
              }
              pasteReplacement(field, start, end, original, replacement, caret, done);
            });
}

void Bridge::pasteReplacement(const FocusedField& field, std::int64_t start, std::int64_t end,
                              const QString& original, const QString& replacement,
                              const std::optional<TextSpan>& caret,
                              std::function<void(EditOutcome)> done) {
  const std::optional<QString> before = valueOf(field);
  if (!before || !backend_.selectRange(field.element, start, end - start)) {
    return done(EditOutcome::failed);
  }
  const QString expected = before->left(start) + replacement + before->mid(end);
  whenSelected(field.element, original,
               [this, field, start, end, original, replacement, caret, expected, done](bool shown) {
                 if (!shown) {
                   dropSelection(field, {start, end}, caret);
                   return done(EditOutcome::failed);
                 }
                 overSelectionSteps(
                     replacement, field.app.pid,
                     [this, field, start, end, replacement, caret, expected, done](bool ok) {
                       const std::optional<QString> held = valueOf(field);
                       if (!ok || !held || held->mid(start, replacement.size()) != replacement) {
                         dropSelection(field, {start, end}, caret);
                         return done(EditOutcome::failed);
                       }
                       // The caret goes back where the person had it, unless they typed meanwhile.
                       if (*held == expected) {
                         keepCaret(field, caret, start, end, replacement.size(), expected);
                       }
                       done(EditOutcome::pasted);
                     },
                     field.element, original);
               });
}

void Bridge::whenSelected(const ElementRef& element, const QString& selected,
                          std::function<void(bool)> then, int tries) {
  const std::optional<QString> now = backend_.attribute(element, Attribute::selectedText);
  if (now && canonical(uniformLineBreaks(*now)) == canonical(selected)) return then(true);
  if (tries <= 1) return then(false);
  wait(selectionPollWait, [this, element, selected, then = std::move(then), tries] {
    whenSelected(element, selected, then, tries - 1);
  });
}

void Bridge::dropSelection(const FocusedField& field, const TextSpan& ours,
                           const std::optional<TextSpan>& caret) {
  const std::optional<TextSpan> now = backend_.selection(field.element);
  const TextSpan back = caret.value_or(TextSpan{ours.end, ours.end});
  // Still the person's caret: the selection may yet come, and this comes after it. Anything else
  // than ours or theirs is the person's own doing.
  if (now == ours || now == back) restoreSelection(field, back);
}

EditOutcome Bridge::afterHalfReplacement(const FocusedField& field, const QString& was,
                                         std::int64_t start, std::int64_t end,
                                         const QString& replacement) {
  if (end > was.size()) return EditOutcome::failed;
  const std::optional<QString> read = valueOf(field);
  if (!read) return EditOutcome::failed;
  const QString& held = *read;
  if (held == was.left(start) + replacement + was.mid(end)) return EditOutcome::written;
  const QString word = was.mid(start, end - start);
  // The place of the word is where the text before it ends and the text after it begins; the
  // person may have typed elsewhere, so it is found by that text, the nearest to where it was.
  constexpr qsizetype context = 24;
  const QString left = was.left(start).right(context);
  const QString right = was.mid(end).left(context);
  std::optional<qsizetype> place;
  for (qsizetype at = left.size(); at <= held.size(); ++at) {
    if (held.mid(at - left.size(), left.size()) != left) continue;
    const QString rest = held.mid(at);
    const bool fits = rest.startsWith(right) || rest.startsWith(word + right) ||
                      rest.startsWith(replacement + right);
    if (fits && (!place || std::abs(at - start) < std::abs(*place - start))) place = at;
  }
  if (!place) return EditOutcome::failed;
  const QString rest = held.mid(*place);
  if (!replacement.isEmpty() && rest.startsWith(replacement + right)) return EditOutcome::written;
  if (!word.isEmpty() && rest.startsWith(word + right)) return EditOutcome::failed;
  // The word is gone and its replacement is not there: the word goes back. Either way this write
  // failed; the caller reads the field before it writes anything else into it.
  backend_.insertText(field.element, *place, word);
  return EditOutcome::failed;
}

void Bridge::pasteOverSelection(const QString& text, const FrontApp& app,
                                std::function<void(bool)> done) {
  enqueue([this, text, pid = app.pid, done = std::move(done)](std::function<void()> finished) {
    overSelectionSteps(text, pid, [done, finished](bool ok) {
      if (done) done(ok);
      finished();
    });
  });
}

void Bridge::overSelectionSteps(const QString& text, std::int32_t pid,
                                std::function<void(bool)> done, ElementRef mustHaveFocus,
                                std::optional<QString> selected) {
  ClipboardContent previous = backend_.clipboardContent();
  // The text is the field's, a secret included (undoing a redaction puts one back): a clipboard
  // manager must not keep it.
  backend_.setClipboardContent(ClipboardContent::secretText(text));
  if (!backend_.isRunning(pid)) return done(false);
  // What was on the clipboard goes back, an empty clipboard included: the text written is the
  // field's (after undoing a redaction, the secret), never left for the next paste.
  auto pressAndRestore = [this, previous = std::move(previous), done, mustHaveFocus, selected] {
    // The keyboard may have moved on during the wait: the paste would land elsewhere. A key typed
    // into the selection meanwhile replaced it: the paste would go over the person's key.
    const bool stillSelected =
        !selected || !mustHaveFocus ||
        canonical(uniformLineBreaks(
            backend_.attribute(mustHaveFocus, Attribute::selectedText).value_or(QString()))) ==
            canonical(*selected);
    if (mustHaveFocus && (!backend_.hasFocus(mustHaveFocus) || !stillSelected)) {
      backend_.setClipboardContent(previous);
      return done(false);
    }
    key(keyV, flagCommand);
    wait(writeRestoreWait, [this, previous, done] {
      backend_.setClipboardContent(previous);
      done(true);
    });
  };
  if (backend_.isActive(pid)) return pressAndRestore();
  backend_.activate(pid);
  wait(writeActivateWait, std::move(pressAndRestore));
}

}  // namespace qvn::desktop
