#include "desktop/FieldWriter.h"

#include "desktop/AccessRoles.h"
#include "desktop/TextChanges.h"

#include <algorithm>
#include <cstdlib>

namespace qvn::desktop {

namespace {

QString canonical(const QString& text) {
  return text.normalized(QString::NormalizationForm_C);
}

QString uniform(const QString& text) {
  QString out = text;
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QChar(u'\r'), QChar(u'\n'));
  return out;
}

// Moves [start, end) through a change of [was) into [now); true when the change touched it (a
// change at its very end or start leaves it whole).
bool through(const TextSpan& was, const TextSpan& now, std::int64_t& start, std::int64_t& end) {
  const std::int64_t delta = now.end - was.end;
  if (end <= was.start) return false;
  if (start >= was.end) {
    start += delta;
    end += delta;
    return false;
  }
  return true;
}

}  // namespace

// ---- the record of a write --------------------------------------------------------------------

void WriteRecord::follow(const QString& now) {
  if (text == now) return;
  std::vector<TextSpan> keep;
  for (const WrittenRange& range : ranges) keep.push_back({range.start, range.end});
  const auto [was, changed] = changedSpans(text, now, keep);
  for (WrittenRange& range : ranges) {
    if (through(was, changed, range.start, range.end)) range.edited = true;
  }
  text = now;
}

bool WriteRecord::undoable() const {
  return std::any_of(ranges.begin(), ranges.end(),
                     [](const WrittenRange& range) { return !range.edited; });
}

// ---- one write --------------------------------------------------------------------------------

struct FieldWriter::Run {
  WriteRequest request;
  // Where each edit stands in `expected`, and whether it is done with (landed or failed).
  std::vector<FieldEdit> edits;
  std::vector<bool> finished;
  std::vector<std::size_t> order;
  // What the field holds, as far as the writer knows: the last read, with its own edits since.
  std::optional<QString> expected;
  std::vector<std::size_t> landed;
  std::vector<WrittenRange> ranges;
  // An undo carries the ranges of the write it takes back; `of[i]` is the range of edit i.
  bool undo = false;
  std::vector<WrittenRange> carried;
  std::vector<std::size_t> of;
  std::vector<bool> taken;
  EditOutcome how = EditOutcome::written;
  WriteFailure failure = WriteFailure::none;
  // Why the write turned to the whole text. What stops the whole text is the reason the write
  // failed; this is said only when nothing else is known.
  std::optional<WriteFailure> wholeBecause;
  bool whole = false;
  bool stop = false;
  std::function<void(WriteReport)> done;

  void fail(WriteFailure why) {
    if (undo && why == WriteFailure::fieldChanged) why = WriteFailure::editedSince;
    if (failure == WriteFailure::none) failure = why;
  }
};

struct FieldWriter::Paste {
  QString text;
  ClipboardContent content;
  std::int32_t pid = 0;
  // The text stays on the clipboard when no key could be pressed, for a paste by hand.
  bool keepOnFailure = false;
  // The application is brought in front and given time before the key, even when it seems there.
  bool activateFirst = false;
  std::chrono::milliseconds activateWait{0};
  std::chrono::milliseconds restoreWait{0};
  // The key is pressed only while that element has the focus (checked before the keys were held,
  // where they are), and, with `selected`, while its selection still holds that text.
  ElementRef mustHaveFocus;
  std::optional<QString> selected;
  // Called right after the key, before the clipboard goes back; the paste goes on at `resume`,
  // told whether the paste showed in the field.
  std::function<void(std::function<void(bool shown)> resume)> afterKey;
};

FieldWriter::FieldWriter(AccessBackend& backend, Scheduler& scheduler)
    : backend_(backend), scheduler_(scheduler), self_(std::make_shared<FieldWriter*>(this)) {}

FieldWriter::~FieldWriter() {
  releaseKeys();
}

QString FieldWriter::writable(const QString& text) {
  QString out = text;
  out.remove(QChar(0xFEFF));
  return out;
}

void FieldWriter::wait(std::chrono::milliseconds delay, std::function<void()> then) {
  std::weak_ptr<FieldWriter*> weak = self_;
  scheduler_.after(delay, [weak, then = std::move(then)] {
    if (weak.lock()) then();
  });
}

void FieldWriter::holdKeys(std::function<void()> then) {
  KeyboardHold* hold = backend_.keyboardHold();
  if (!hold || holding_ || !hold->hold()) return then();
  holding_ = true;
  wait(hold->settle(), std::move(then));
}

void FieldWriter::releaseKeys() {
  if (!holding_) return;
  holding_ = false;
  if (KeyboardHold* hold = backend_.keyboardHold()) hold->release();
}

std::optional<QString> FieldWriter::valueOf(const FocusedField& field) {
  const std::optional<QString> value = backend_.attribute(field.element, Attribute::value);
  if (!value) return std::nullopt;
  return uniform(*value);
}

bool FieldWriter::isTerminalField(const FocusedField& field) const {
  return field.app.kind == AppKind::terminal || field.role == QLatin1String(roles::terminal);
}

void FieldWriter::whenQuiet(const ElementRef& element, std::function<void(bool)> then, int tries) {
  const std::optional<std::uint64_t> from = backend_.outsideChanges(element);
  if (!from) return then(true);
  wait(quietWait, [this, element, then = std::move(then), tries, from] {
    if (backend_.outsideChanges(element) == from) return then(true);
    if (tries <= 1) return then(false);
    whenQuiet(element, then, tries - 1);
  });
}

void FieldWriter::whenClipboardRead(std::optional<std::uint64_t> before,
                                    std::function<void()> then, std::optional<std::uint64_t> last,
                                    int tries) {
  const std::optional<std::uint64_t> now = backend_.clipboardReads();
  if (!before || !now) return then();
  if (*now > *before && now == last) return then();
  if (tries <= 1) return then();
  wait(selectionPollWait, [this, before, then = std::move(then), now, tries] {
    whenClipboardRead(before, then, now, tries - 1);
  });
}

void FieldWriter::whenSelected(const ElementRef& element, const QString& selected,
                               std::function<void(bool)> then, int tries) {
  const std::optional<QString> now = backend_.attribute(element, Attribute::selectedText);
  if (now && canonical(uniform(*now)) == canonical(selected)) return then(true);
  if (tries <= 1) return then(false);
  wait(selectionPollWait, [this, element, selected, then = std::move(then), tries] {
    whenSelected(element, selected, then, tries - 1);
  });
}

void FieldWriter::whenShown(const FocusedField& field, std::int64_t at, const QString& text,
                            std::function<void(bool)> then, bool exact, int tries) {
  // While the keys are held the field is looked at only after a moment: an application that
  // pastes asks this process for the clipboard first, and is busy until it has it.
  if (holding_ && tries == selectionPollTries) {
    return wait(pasteShowWait, [this, field, at, text, then = std::move(then), exact, tries] {
      whenShown(field, at, text, then, exact, tries - 1);
    });
  }
  const std::optional<QString> now = valueOf(field);
  // A mark the field only adds to its reports (after an emoji) is not a difference.
  if (now && (exact ? writable(*now) == writable(text)
                    : writable(now->mid(at)).startsWith(writable(text)))) {
    return then(true);
  }
  // A field whose value cannot be read cannot tell: the key went, which is all that is known.
  if (!now && !exact && (!holding_ || tries <= 1)) return then(true);
  if (tries <= 1) return then(false);
  wait(selectionPollWait, [this, field, at, text, then = std::move(then), exact, tries] {
    whenShown(field, at, text, then, exact, tries - 1);
  });
}

void FieldWriter::putCaret(const FocusedField& field, const std::optional<TextSpan>& wanted,
                           const QString& expected, const std::optional<TextSpan>& pasted) {
  if (!wanted || wanted->start < 0 || wanted->end < wanted->start) return;
  const std::optional<TextSpan> before = backend_.selection(field.element);
  if (!pasted && caretOf(field, expected) == wanted) return;
  // Without the keys held, a key that came before this read changed the text, and then the caret
  // is the person's.
  if (!holding_ && valueOf(field) != expected) return;
  if (wanted->start == wanted->end) {
    backend_.setCaret(field.element, wanted->start);
  } else {
    backend_.selectRange(field.element, wanted->start, wanted->end - wanted->start);
  }
  CaretPut put{field.element, expected, *wanted, {before, backend_.selection(field.element)}};
  if (pasted) put.stale.push_back(pasted);
  // Reports of before a caret of ours put earlier in this text are stale too.
  if (caretPut_ && sameElement(caretPut_->element, field.element) && caretPut_->text == expected) {
    put.stale.insert(put.stale.end(), caretPut_->stale.begin(), caretPut_->stale.end());
  }
  caretPut_ = std::move(put);
}

std::optional<TextSpan> FieldWriter::caretOf(const FocusedField& field,
                                             const std::optional<QString>& text) {
  const std::optional<TextSpan> reported = backend_.selection(field.element);
  if (caretPut_ && sameElement(caretPut_->element, field.element) && text &&
      *text == caretPut_->text && reported != caretPut_->put &&
      std::find(caretPut_->stale.begin(), caretPut_->stale.end(), reported) !=
          caretPut_->stale.end()) {
    return caretPut_->put;
  }
  // The field holds other text or reports a caret of its own: the person moved on.
  if (!caretPut_ || !sameElement(caretPut_->element, field.element) || !text ||
      *text != caretPut_->text || reported == caretPut_->put) {
    caretPut_.reset();
  }
  return reported;
}

void FieldWriter::dropSelection(const FocusedField& field, const TextSpan& ours,
                                const std::optional<TextSpan>& caret) {
  const std::optional<TextSpan> now = caretOf(field, valueOf(field));
  const TextSpan back = caret.value_or(TextSpan{ours.end, ours.end});
  // Still the person's caret: the selection may yet come, and this comes after it. Anything else
  // than ours or theirs is the person's own doing.
  if (now != ours && now != back) return;
  if (back.start == back.end) {
    backend_.setCaret(field.element, back.start);
  } else {
    backend_.selectRange(field.element, back.start, back.end - back.start);
  }
}

// ---- paste ------------------------------------------------------------------------------------

void FieldWriter::paste(const QString& text, std::int32_t pid, std::function<void(bool)> done) {
  queue_.enqueue([this, text, pid, done = std::move(done)](std::function<void()> finished) {
    auto paste = std::make_shared<Paste>();
    paste->text = text;
    paste->content = ClipboardContent::plainText(text);
    paste->pid = pid;
    paste->keepOnFailure = true;
    paste->activateFirst = true;
    paste->activateWait = pasteActivateWait;
    paste->restoreWait = pasteRestoreWait;
    pasteSteps(paste, [done, finished](bool ok) {
      if (done) done(ok);
      finished();
    });
  });
}

void FieldWriter::pasteBack(const QString& text, const FrontApp& app,
                            std::function<void(bool)> done) {
  if (!backend_.keysReach(app.pid) && backend_.trusted()) {
    FocusedField field;
    field.app = app;
    field.element = backend_.focusedElement(app.pid);
    const std::optional<TextSpan> span =
        field.element ? backend_.selection(field.element) : std::nullopt;
    const std::optional<QString> original =
        span ? backend_.textRange(field.element, span->start, span->end) : std::nullopt;
    if (original) {
      replaceRange(field, span->start, span->end, *original, text, false,
                   [this, text, app, done](EditOutcome outcome) {
                     if (outcome != EditOutcome::failed) return done(true);
                     paste(text, app.pid, done);
                   });
      return;
    }
  }
  paste(text, app.pid, std::move(done));
}

void FieldWriter::pasteOverSelection(const QString& text, std::int32_t pid,
                                     std::function<void(bool)> done) {
  queue_.enqueue([this, text, pid, done = std::move(done)](std::function<void()> finished) {
    auto paste = std::make_shared<Paste>();
    paste->text = text;
    paste->content = ClipboardContent::secretText(text);
    paste->pid = pid;
    paste->activateWait = writeActivateWait;
    paste->restoreWait = writeRestoreWait;
    pasteSteps(paste, [done, finished](bool ok) {
      if (done) done(ok);
      finished();
    });
  });
}

void FieldWriter::pasteSteps(std::shared_ptr<Paste> paste, std::function<void(bool)> done) {
  const ClipboardContent previous = backend_.clipboardContent();
  backend_.setClipboardContent(paste->content);
  const auto giveUp = [this, paste, previous, done] {
    if (!paste->keepOnFailure) backend_.setClipboardContent(previous);
    done(false);
  };
  if (!backend_.trusted() || !backend_.isRunning(paste->pid)) return giveUp();
  auto press = [this, paste, previous, done, giveUp] {
    // The keyboard may have moved on during the wait: the paste would land elsewhere. A key typed
    // into the selection meanwhile replaced it: the paste would go over the person's key.
    if (const ElementRef& element = paste->mustHaveFocus) {
      if (!holding_ && !backend_.hasFocus(element)) return giveUp();
      if (paste->selected &&
          canonical(uniform(backend_.attribute(element, Attribute::selectedText)
                                .value_or(QString()))) != canonical(*paste->selected)) {
        return giveUp();
      }
    }
    // Another program may have taken the clipboard since: the person's own clipboard, or
    // nothing, would be pasted in place of the text.
    if (!backend_.ownsClipboard() || backend_.clipboardText() != paste->text) return giveUp();
    const std::optional<std::uint64_t> reads = backend_.clipboardReads();
    if (!backend_.keySender().press(keyV, flagCommand)) return giveUp();
    auto restore = [this, paste, previous, done](bool shown) {
      // Until the paste shows, the application may not have read the clipboard yet.
      wait(shown ? paste->restoreWait : std::max(paste->restoreWait, pasteLateRestoreWait),
           [this, paste, previous, done] {
             if (!paste->keepOnFailure || !previous.empty()) backend_.setClipboardContent(previous);
             done(true);
           });
    };
    // Nothing is asked of the application until it has read the clipboard.
    whenClipboardRead(reads, [paste, restore] {
      if (paste->afterKey) return paste->afterKey(restore);
      restore(true);
    });
  };
  if (!paste->activateFirst && backend_.isActive(paste->pid)) return press();
  backend_.activate(paste->pid);
  wait(paste->activateWait, std::move(press));
}

// ---- writes of changes ------------------------------------------------------------------------

void FieldWriter::replaceRange(const FocusedField& field, std::int64_t start, std::int64_t end,
                               const QString& original, const QString& replacement,
                               bool allowPaste, std::function<void(EditOutcome)> done) {
  WriteRequest request;
  request.field = field;
  request.edits = {{start, end, original, replacement}};
  request.allowPaste = allowPaste;
  write(std::move(request), [done = std::move(done)](const WriteReport& report) {
    if (done) done(report.outcome);
  });
}

void FieldWriter::setText(const QString& text, const FocusedField& field, bool allowPaste,
                          std::function<void(EditOutcome)> done) {
  queue_.enqueue([this, text, field, allowPaste,
                  done = std::move(done)](std::function<void()> finished) {
    auto run = std::make_shared<Run>();
    run->request.field = field;
    run->request.allowPaste = allowPaste;
    run->request.allowWhole = true;
    run->done = [done, finished](const WriteReport& report) {
      if (done) done(report.outcome);
      finished();
    };
    // The whole value is one edit over whatever the field holds at the step.
    run->edits = {{0, -1, QString(), text}};
    run->finished = {false};
    run->order = {0};
    if (!backend_.trusted() || !field.element) {
      run->fail(WriteFailure::lostFocus);
      return finishRun(run);
    }
    wholeStep(run);
  });
}

void FieldWriter::write(WriteRequest request, std::function<void(WriteReport)> done) {
  queue_.enqueue([this, request = std::move(request),
                  done = std::move(done)](std::function<void()> finished) {
    auto run = std::make_shared<Run>();
    run->request = request;
    run->edits = request.edits;
    run->expected = request.text;
    run->done = [done, finished](const WriteReport& report) {
      if (done) done(report);
      finished();
    };
    runWrite(run);
  });
}

void FieldWriter::undo(const WriteRecord& record, bool allowPaste, bool allowWhole,
                       std::function<void(WriteReport)> done) {
  queue_.enqueue([this, record, allowPaste, allowWhole,
                  done = std::move(done)](std::function<void()> finished) {
    auto run = std::make_shared<Run>();
    run->undo = true;
    run->request.field = record.field;
    run->request.text = record.text;
    run->request.allowPaste = allowPaste;
    run->request.allowWhole = allowWhole;
    run->expected = record.text;
    run->carried = record.ranges;
    run->taken.assign(record.ranges.size(), false);
    for (std::size_t i = 0; i < record.ranges.size(); ++i) {
      const WrittenRange& range = record.ranges[i];
      if (range.edited) {
        run->fail(WriteFailure::editedSince);
        continue;
      }
      run->edits.push_back({range.start, range.end, range.written, range.original});
      run->of.push_back(i);
    }
    run->request.edits = run->edits;
    run->done = [done, finished](const WriteReport& report) {
      if (done) done(report);
      finished();
    };
    runWrite(run);
  });
}

void FieldWriter::runWrite(const RunPtr& run) {
  for (FieldEdit& edit : run->edits) edit.replacement = writable(edit.replacement);
  run->finished.assign(run->edits.size(), false);
  for (std::size_t i = 0; i < run->edits.size(); ++i) run->order.push_back(i);
  std::stable_sort(run->order.begin(), run->order.end(), [&](std::size_t a, std::size_t b) {
    return run->edits[a].start > run->edits[b].start;
  });
  const FocusedField& field = run->request.field;
  bool sound = backend_.trusted() && field.element;
  for (const FieldEdit& edit : run->edits) sound = sound && edit.start >= 0 && edit.end >= edit.start;
  if (!sound) {
    run->fail(WriteFailure::fieldChanged);
    run->stop = true;
  }
  nextStep(run);
}

void FieldWriter::nextStep(const RunPtr& run) {
  if (run->stop) return finishRun(run);
  for (std::size_t index : run->order) {
    if (!run->finished[index]) return step(run, index);
  }
  finishRun(run);
}

void FieldWriter::follow(const RunPtr& run, const QString& now) {
  if (!run->expected) {
    run->expected = now;
    return;
  }
  if (*run->expected == now) return;
  std::vector<TextSpan> keep;
  for (std::size_t i = 0; i < run->edits.size(); ++i) {
    if (!run->finished[i]) keep.push_back({run->edits[i].start, run->edits[i].end});
  }
  for (const WrittenRange& range : run->ranges) keep.push_back({range.start, range.end});
  for (const WrittenRange& range : run->carried) keep.push_back({range.start, range.end});
  const auto [was, changed] = changedSpans(*run->expected, now, keep);
  for (std::size_t i = 0; i < run->edits.size(); ++i) {
    FieldEdit& edit = run->edits[i];
    if (through(was, changed, edit.start, edit.end) && !run->finished[i]) {
      // The person changed the text this edit was made for: it is not written.
      run->finished[i] = true;
      run->fail(WriteFailure::fieldChanged);
    }
  }
  for (WrittenRange& range : run->ranges) {
    if (through(was, changed, range.start, range.end)) range.edited = true;
  }
  for (WrittenRange& range : run->carried) {
    if (through(was, changed, range.start, range.end)) range.edited = true;
  }
  run->expected = now;
}

void FieldWriter::failStep(const RunPtr& run, std::size_t index, WriteFailure why) {
  releaseKeys();
  // An edit the field refused may still go in with the whole value, the person's changes kept.
  if ((why == WriteFailure::ignoresEdits || why == WriteFailure::lostFocus) &&
      run->request.allowWhole) {
    run->wholeBecause = why;
    return wholeStep(run);
  }
  run->finished[index] = true;
  run->fail(why);
  nextStep(run);
}

void FieldWriter::landed(const RunPtr& run, std::size_t index, const QString& now,
                         const std::optional<TextSpan>& caret, EditOutcome how) {
  const FieldEdit edit = run->edits[index];
  const std::int64_t written = edit.replacement.size();
  const TextSpan was{edit.start, edit.end};
  const TextSpan became{edit.start, edit.start + written};
  for (std::size_t i = 0; i < run->edits.size(); ++i) {
    if (i != index) through(was, became, run->edits[i].start, run->edits[i].end);
  }
  for (WrittenRange& range : run->ranges) through(was, became, range.start, range.end);
  for (std::size_t i = 0; i < run->carried.size(); ++i) {
    WrittenRange& range = run->carried[i];
    if (run->undo && i == run->of[index]) continue;
    through(was, became, range.start, range.end);
  }
  run->edits[index].end = edit.start + written;
  run->finished[index] = true;
  run->landed.push_back(index);
  if (run->undo) {
    run->taken[run->of[index]] = true;
  } else {
    run->ranges.push_back({edit.start, edit.start + written, edit.replacement, edit.original});
  }
  if (how == EditOutcome::pasted) run->how = EditOutcome::pasted;
  const QString expected =
      run->expected->left(edit.start) + edit.replacement + run->expected->mid(edit.end);
  run->expected = expected;
  // Keys that reached the field after the edit (where the keys cannot be held) move what follows.
  follow(run, now);
  // With the keys held nothing but this edit changed the field (a field may report a little more
  // than it holds, such as a mark after an emoji).
  if (caret && (holding_ || now == expected)) {
    const std::int64_t end = edit.start + written;
    putCaret(run->request.field,
             TextSpan{movedBy(caret->start, edit.start, edit.end, written),
                      movedBy(caret->end, edit.start, edit.end, written)},
             expected,
             how == EditOutcome::pasted ? std::optional<TextSpan>(TextSpan{end, end})
                                        : std::nullopt);
  }
}

void FieldWriter::step(const RunPtr& run, std::size_t index) {
  const FocusedField field = run->request.field;
  whenQuiet(field.element, [this, run, index, field](bool quiet) {
    if (!quiet) {
      run->fail(WriteFailure::keptTyping);
      run->stop = true;
      return finishRun(run);
    }
    // Checked before the keys are held: some toolkits report no focus while they are.
    const bool focused = backend_.hasFocus(field.element);
    holdKeys([this, run, index, field, focused] {
      const std::optional<QString> before = valueOf(field);
      if (!before) return failStep(run, index, WriteFailure::lostFocus);
      follow(run, *before);
      if (run->finished[index]) return failStep(run, index, WriteFailure::fieldChanged);
      const FieldEdit edit = run->edits[index];
      // Exactly the text this step touches, read now.
      const std::optional<QString> range = backend_.textRange(field.element, edit.start, edit.end);
      if (edit.end > before->size() || !range ||
          canonical(uniform(*range)) != canonical(edit.original)) {
        return failStep(run, index, WriteFailure::fieldChanged);
      }
      const std::optional<TextSpan> caret = caretOf(field, *before);
      const QString expected =
          before->left(edit.start) + edit.replacement + before->mid(edit.end);
      switch (backend_.replaceText(field.element, edit.start, edit.end, edit.replacement)) {
        case InPlaceEdit::replaced: {
          const std::optional<QString> held = valueOf(field);
          if (held && writable(*held) == writable(expected)) {
            landed(run, index, *held, caret, EditOutcome::written);
            releaseKeys();
            return nextStep(run);
          }
          // A key that was on its way landed after the fix: the fix is in all the same.
          if (held && held->left(edit.start) == before->left(edit.start) &&
              held->mid(edit.start, edit.replacement.size()) == edit.replacement &&
              held->mid(edit.start + edit.replacement.size()).startsWith(before->mid(edit.end))) {
            landed(run, index, *held, std::nullopt, EditOutcome::written);
            releaseKeys();
            return nextStep(run);
          }
          if (!held || *held != *before) {
            const EditOutcome outcome = afterHalfReplacement(field, *before, edit.start, edit.end,
                                                             edit.replacement);
            if (outcome != EditOutcome::failed) {
              landed(run, index, valueOf(field).value_or(QString()), {}, outcome);
              releaseKeys();
              return nextStep(run);
            }
            caretAfterHalf(field, *before, edit, caret);
            return failStep(run, index, WriteFailure::fieldChanged);
          }
          // Reported done and nothing changed, as some applications do: a paste may still
          // write it.
          break;
        }
        case InPlaceEdit::removed: {
          // Never a paste after an insert whose outcome is unknown: a late insert would double it.
          const EditOutcome outcome =
              afterHalfReplacement(field, *before, edit.start, edit.end, edit.replacement);
          if (outcome != EditOutcome::failed) {
            landed(run, index, valueOf(field).value_or(QString()), {}, outcome);
            releaseKeys();
            return nextStep(run);
          }
          // The old text is back where it was; the whole value may still take the edit.
          caretAfterHalf(field, *before, edit, caret);
          return failStep(run, index, WriteFailure::ignoresEdits);
        }
        case InPlaceEdit::refused:
          break;
      }
      // A paste goes wherever the keyboard is: only into this field, never into a shell, and
      // never with a secret, which the selection would offer to every application.
      if (!run->request.allowPaste || run->request.secret || isTerminalField(field)) {
        return failStep(run, index, WriteFailure::ignoresEdits);
      }
      if (!focused) return failStep(run, index, WriteFailure::lostFocus);
      pasteStep(run, index, caret, expected);
    });
  });
}

void FieldWriter::pasteStep(const RunPtr& run, std::size_t index,
                            const std::optional<TextSpan>& caret, const QString& expected) {
  const FocusedField field = run->request.field;
  const FieldEdit edit = run->edits[index];
  const TextSpan ours{edit.start, edit.end};
  const std::optional<TextSpan> reported = backend_.selection(field.element);
  if (!backend_.selectRange(field.element, edit.start, edit.end - edit.start)) {
    return failStep(run, index, WriteFailure::ignoresEdits);
  }
  whenSelected(field.element, edit.original, [this, run, index, field, edit, ours, caret, expected,
                                              reported](bool selected) {
    // Some fields make the selection asked but report nothing of it, neither the selection nor a
    // caret moved (a browser's text field while another program holds the keyboard). While the
    // keys are held nothing but this paste can change the field, so the paste goes on, and the
    // field read back tells whether it went over the range: only exactly the text expected counts.
    const bool unreported =
        !selected && holding_ && backend_.selection(field.element) == reported;
    if (!selected && !unreported) {
      dropSelection(field, ours, caret);
      return failStep(run, index, WriteFailure::ignoresEdits);
    }
    auto paste = std::make_shared<Paste>();
    paste->text = edit.replacement;
    // The text is the field's, a secret included (undoing a redaction puts one back): a
    // clipboard manager must not keep it.
    paste->content = ClipboardContent::secretText(edit.replacement);
    paste->pid = field.app.pid;
    paste->activateWait = writeActivateWait;
    paste->restoreWait = writeRestoreWait;
    paste->mustHaveFocus = field.element;
    if (!unreported) paste->selected = edit.original;
    auto shown = std::make_shared<bool>(false);
    // Pasted where no selection was after all: the field holds more than the writer knows of, and
    // nothing more is written into it.
    auto astray = std::make_shared<bool>(false);
    const QString before = *run->expected;
    paste->afterKey = [this, run, index, field, edit, ours, caret, shown, unreported, expected,
                       before, astray](std::function<void(bool)> resume) {
      whenShown(
          field, unreported ? 0 : edit.start, unreported ? expected : edit.replacement,
          [this, run, index, field, ours, caret, shown, unreported, before, astray,
           resume](bool in) {
            *shown = in;
            if (in) {
              landed(run, index, valueOf(field).value_or(QString()), caret, EditOutcome::pasted);
            } else {
              if (unreported) {
                const std::optional<QString> now = valueOf(field);
                *astray = !now || writable(*now) != writable(before);
              }
              dropSelection(field, ours, caret);
            }
            releaseKeys();
            resume(in);
          },
          unreported);
    };
    pasteSteps(paste, [this, run, index, field, ours, caret, shown, astray](bool pressed) {
      if (*shown) return nextStep(run);
      if (!pressed) dropSelection(field, ours, caret);
      if (*astray) {
        run->finished[index] = true;
        run->fail(WriteFailure::fieldChanged);
        run->stop = true;
        return nextStep(run);
      }
      failStep(run, index, WriteFailure::ignoresEdits);
    });
  });
}

void FieldWriter::wholeStep(const RunPtr& run) {
  const FocusedField field = run->request.field;
  whenQuiet(field.element, [this, run, field](bool quiet) {
    if (!quiet) {
      run->fail(WriteFailure::keptTyping);
      return finishRun(run);
    }
    const bool focused = backend_.hasFocus(field.element);
    holdKeys([this, run, field, focused] {
      const bool setText = run->edits.size() == 1 && run->edits[0].end < 0;
      // A value that cannot be read is only overwritten whole, never changed by parts.
      const std::optional<QString> before =
          setText ? std::optional<QString>(valueOf(field).value_or(QString())) : valueOf(field);
      if (!before) {
        releaseKeys();
        run->fail(WriteFailure::lostFocus);
        return finishRun(run);
      }
      if (setText) {
        run->expected = *before;
        run->edits[0].end = before->size();
        run->edits[0].original = *before;
      }
      // The person's changes since move the edits or take out the ones they touched; the rest go
      // in with the text as it stands now, compared just now.
      follow(run, *before);
      std::vector<std::size_t> rest;
      for (std::size_t index : run->order) {
        if (!run->finished[index]) rest.push_back(index);
      }
      if (rest.empty()) {
        releaseKeys();
        return finishRun(run);
      }
      QString text = *before;
      const std::optional<TextSpan> caret = caretOf(field, *before);
      std::optional<TextSpan> wanted = caret;
      for (std::size_t index : rest) {  // from the end backwards
        const FieldEdit& edit = run->edits[index];
        text = text.left(edit.start) + edit.replacement + text.mid(edit.end);
        if (wanted) {
          const std::int64_t written = edit.replacement.size();
          wanted = TextSpan{movedBy(wanted->start, edit.start, edit.end, written),
                            movedBy(wanted->end, edit.start, edit.end, written)};
        }
      }
      text = writable(text);
      auto allIn = [this, run, rest, field](EditOutcome how) {
        const QString now = valueOf(field).value_or(QString());
        for (std::size_t index : rest) landed(run, index, now, std::nullopt, how);
        run->whole = true;
        run->expected = now;
      };
      if (field.canSet && backend_.setValue(field.element, text)) {
        const std::optional<QString> held = valueOf(field);
        if (held && writable(*held) == writable(uniform(text))) {
          allIn(EditOutcome::written);
          // The caret of a field the person left is not theirs to keep.
          if (focused) putCaret(field, setText ? std::nullopt : wanted, text);
          releaseKeys();
          return finishRun(run);
        }
        // Reported set, yet the field holds something else: only when it holds what it held
        // before did the write do nothing, and a paste may try; anything else is not ours.
        if (!held || writable(*held) != writable(*before)) {
          releaseKeys();
          run->fail(WriteFailure::fieldChanged);
          return finishRun(run);
        }
      }
      // Select-all and paste into a shell would run whatever the text holds; a secret selected
      // would be offered to every application.
      if (!run->request.allowPaste || run->request.secret || isTerminalField(field) ||
          !backend_.isRunning(field.app.pid)) {
        releaseKeys();
        run->fail(WriteFailure::ignoresEdits);
        return finishRun(run);
      }
      if (!holding_ || !focused) {
        // The keys are not held (or the field is not in front): the paste waits for the
        // application and a quiet field first.
        releaseKeys();
        backend_.activate(field.app.pid);
        return wait(writeActivateWait, [this, run, field, text, setText, wanted, caret] {
          // Ctrl+A into whatever has the focus now would wipe another field.
          if (!backend_.hasFocus(field.element)) {
            run->fail(WriteFailure::lostFocus);
            return finishRun(run);
          }
          whenQuiet(field.element, [this, run, field, text, setText, wanted, caret](bool quiet) {
            if (!quiet || !backend_.hasFocus(field.element)) {
              run->fail(quiet ? WriteFailure::lostFocus : WriteFailure::keptTyping);
              return finishRun(run);
            }
            // The text compared again, just before it is selected and pasted over.
            const std::optional<QString> now = valueOf(field);
            if (!setText && (!now || now != run->expected)) {
              run->fail(WriteFailure::fieldChanged);
              return finishRun(run);
            }
            wholePaste(run, text, setText ? std::nullopt : wanted, caret);
          });
        });
      }
      wholePaste(run, text, setText ? std::nullopt : wanted, caret);
    });
  });
}

void FieldWriter::wholePaste(const RunPtr& run, const QString& text,
                             const std::optional<TextSpan>& caret,
                             const std::optional<TextSpan>& back) {
  const FocusedField field = run->request.field;
  // The selection of all the text is ours, and never outlives the step: whatever stopped the
  // paste, the person's next key must not replace the whole text.
  const auto unselect = [this, field, back] {
    const std::optional<QString> now = valueOf(field);
    if (!now) return;
    dropSelection(field, TextSpan{0, now->size()}, back);
  };
  backend_.keySender().press(keyA, flagCommand);
  wait(selectAllWait, [this, run, field, text, caret, unselect] {
    auto paste = std::make_shared<Paste>();
    paste->text = text;
    paste->content = ClipboardContent::secretText(text);
    paste->pid = field.app.pid;
    paste->activateWait = writeActivateWait;
    paste->restoreWait = writeRestoreWait;
    paste->mustHaveFocus = field.element;
    auto shown = std::make_shared<bool>(false);
    paste->afterKey = [this, field, text, caret, shown,
                       unselect](std::function<void(bool)> resume) {
      whenShown(field, 0, uniform(text), [this, field, text, caret, shown, unselect,
                                          resume](bool in) {
        *shown = in;
        if (in) {
          putCaret(field, caret, uniform(text),
                   TextSpan{uniform(text).size(), uniform(text).size()});
        } else {
          unselect();
        }
        releaseKeys();
        resume(in);
      });
    };
    pasteSteps(paste, [this, run, field, text, shown, unselect](bool pressed) {
      const std::optional<QString> held = valueOf(field);
      const bool in =
          *shown || (pressed && (!held || writable(*held) == writable(uniform(text))));
      if (!in) {
        unselect();
        run->fail(WriteFailure::ignoresEdits);
        return finishRun(run);
      }
      std::vector<std::size_t> rest;
      for (std::size_t index : run->order) {
        if (!run->finished[index]) rest.push_back(index);
      }
      const QString now = held.value_or(uniform(text));
      for (std::size_t index : rest) landed(run, index, now, std::nullopt, EditOutcome::pasted);
      run->whole = true;
      run->expected = now;
      finishRun(run);
    });
  });
}

void FieldWriter::finishRun(const RunPtr& run) {
  releaseKeys();
  if (run->wholeBecause) run->fail(*run->wholeBecause);
  WriteReport report;
  report.whole = run->whole;
  report.failure = run->failure;
  report.record.field = run->request.field;
  report.record.text = run->expected.value_or(QString());
  if (run->undo) {
    for (std::size_t index : run->landed) report.landed.push_back(run->of[index]);
    for (std::size_t i = 0; i < run->carried.size(); ++i) {
      if (!run->taken[i]) report.record.ranges.push_back(run->carried[i]);
    }
    const bool all = report.record.ranges.empty();
    report.outcome = all ? run->how : EditOutcome::failed;
    if (all) report.failure = WriteFailure::none;
  } else {
    report.landed = run->landed;
    report.record.ranges = run->ranges;
    std::sort(report.record.ranges.begin(), report.record.ranges.end(),
              [](const WrittenRange& a, const WrittenRange& b) { return a.start < b.start; });
    report.outcome = run->landed.empty() ? EditOutcome::failed : run->how;
    if (run->landed.size() == run->edits.size()) report.failure = WriteFailure::none;
    if (report.outcome == EditOutcome::failed && report.failure == WriteFailure::none) {
      report.failure = WriteFailure::fieldChanged;
    }
  }
  run->done(report);
}

void FieldWriter::caretAfterHalf(const FocusedField& field, const QString& before,
                                 const FieldEdit& edit, const std::optional<TextSpan>& caret) {
  if (!caret) return;
  const std::optional<QString> now = valueOf(field);
  if (!now) return;
  // The delete and the insert that put the word back each moved the caret to the edit: the
  // person's next key goes where they left it, never into the word's place.
  if (*now == before) return putCaret(field, caret, before);
  const QString without = before.left(edit.start) + before.mid(edit.end);
  if (*now == without) {
    putCaret(field,
             TextSpan{movedBy(caret->start, edit.start, edit.end, 0),
                      movedBy(caret->end, edit.start, edit.end, 0)},
             without);
  }
}

EditOutcome FieldWriter::afterHalfReplacement(const FocusedField& field, const QString& was,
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

}  // namespace qvn::desktop
