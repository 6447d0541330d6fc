#include "app/assistant/Assistant.h"

#include "app/assistant/BadgeController.h"
#include "app/core/AppModel.h"
#include "desktop/Bridge.h"
#include "desktop/WriteQueue.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <tuple>

// The watch loop: what the assistant asks of the desktop at every tick, and what it makes of the
// answers. The questions run where the accessibility backend lives; the answers are taken on the
// main thread, which never waits for them.
namespace qvn::app {

namespace {

using desktop::FocusedField;
using Seconds = std::chrono::duration<double>;

constexpr Seconds kHideWithoutField{4.0};
constexpr Seconds kHideAfterRefusal{1.5};
constexpr Seconds kOwnWriteWindow{3.5};
// How long an application in front whose focused element cannot be found is asked again before
// the loop waits for the desktop to report a change.
constexpr Seconds kNoFocusGrace{3.0};
// A field read that takes this long means a busy application: it is left alone for a while,
// twice as long after every further slow read, up to the longest back-off.
constexpr std::chrono::milliseconds kSlowAnswer{250};
constexpr Seconds kFirstBackOff{1.0};
constexpr Seconds kLongestBackOff{8.0};

}  // namespace

// ---- lifecycle --------------------------------------------------------------------------------

void Assistant::settingsChanged() {
  const bool enabled = model_.settings().assist.enabled;
  // A rule may have turned the application in front on.
  if (enabled && running_) wake();
  if (enabled && !running_) {
    running_ = true;
    scheduleTick(++timerGeneration_);
    setDiagnostic(model_.bridge().trusted()
                      ? QStringLiteral("watching")
                      : QStringLiteral("waiting for the Accessibility grant"));
  } else if (!enabled && running_) {
    running_ = false;
    parked_ = false;
    parkedOnField_ = false;
    parkedOn_.reset();
    tickTimer_.reset();
    lookTimer_.reset();
    // Answers still on their way belong to the loop that was on.
    reading_ = false;
    ++readGeneration_;
    ++timerGeneration_;
    // A check under way belongs to the assistant that was on.
    dropRunningCheck();
    hideBadge();
    setDiagnostic(QStringLiteral("off"));
  }
}

void Assistant::scheduleTick(std::uint64_t generation, std::chrono::milliseconds delay) {
  // The tick waiting so far is dropped with its timer.
  tickTimer_ = std::make_unique<QObject>();
  model_.clock().schedule(delay, tickTimer_.get(), [this, generation] {
    if (!running_ || generation != timerGeneration_) return;
    scheduleTick(generation);
    tick();
  });
}

void Assistant::park() {
  if (!running_ || parked_) return;
  QPointer<Assistant> self(this);
  if (!model_.bridge().watchFocus([self] {
        if (self) self->wake();
      })) {
    return;
  }
  parked_ = true;
  parkedOn_ = lastRead_;
  // The tick already waiting is dropped: nothing it could see changes before the desktop says so.
  ++timerGeneration_;
  tickTimer_.reset();
  lookWhileParked();
}

void Assistant::parkOnField() {
  if (!running_ || parked_ || !fieldWatch_) return;
  QPointer<Assistant> self(this);
  const auto [field, serial] = *std::exchange(fieldWatch_, std::nullopt);
  if (!model_.bridge().watchField(field, serial, [self] {
        if (self) self->wake();
      })) {
    return;
  }
  parked_ = true;
  parkedOnField_ = true;
  parkedOn_ = lastRead_;
  ++timerGeneration_;
  tickTimer_.reset();
  lookWhileParked();
}

void Assistant::lookWhileParked() {
  lookTimer_ = std::make_unique<QObject>();
  model_.clock().schedule(kParkedLook, lookTimer_.get(), [this] { lookParked(); });
}

void Assistant::lookParked() {
  if (!running_ || !parked_) return;
  const AssistSettings assist = model_.settings().assist;
  desktop::Bridge& bridge = model_.bridge();
  if (!parkedOn_ || !assist.enabled || !bridge.trusted()) {
    // Nothing to compare a look with: the loop runs again and looks.
    parked_ = false;
    parkedOnField_ = false;
    lookTimer_.reset();
    scheduleTick(++timerGeneration_, std::chrono::milliseconds(0));
    return;
  }
  lookWhileParked();
  WatchRequest request = watchRequest(assist);
  const std::uint64_t generation = timerGeneration_;
  bridge.offThread(this,
                   [this, request = std::move(request), parkedOn = parkedOn_,
                    generation](desktop::FieldReader& reader) -> std::function<void()> {
                     auto read = std::make_shared<WatchRead>(readField(reader, request));
                     // Nothing the watch would not have reported: the interface thread is not
                     // woken.
                     if (sameLook(*parkedOn, *read)) return nullptr;
                     return [this, read, generation] {
                       // Woken, switched off or looking again meanwhile: that loop looks itself.
                       if (!running_ || !parked_ || reading_ || generation != timerGeneration_) {
                         return;
                       }
                       if (parkedOnField_ && visible_) lastSeen_ = read->request.at;
                       parked_ = false;
                       parkedOnField_ = false;
                       lookTimer_.reset();
                       scheduleTick(++timerGeneration_);
                       lastRead_ = read;
                       ticked(watched(*read));
                     };
                   });
}

void Assistant::wake() {
  if (!parked_) return;
  // The field waited on was there until now.
  if (parkedOnField_ && visible_) lastSeen_ = now();
  parked_ = false;
  parkedOnField_ = false;
  lookTimer_.reset();
  // Another window or focus: an application without a focus found gets its while again.
  noFocusSince_.reset();
  if (running_) scheduleTick(++timerGeneration_, std::chrono::milliseconds(0));
}

bool Assistant::sameLook(const WatchRead& parkedOn, const WatchRead& look) {
  if (look.resting || look.reread || look.tookMs >= kSlowAnswer.count()) return false;
  if (parkedOn.front != look.front || parkedOn.resting != look.resting ||
      parkedOn.serial != look.serial || parkedOn.refusal != look.refusal ||
      parkedOn.found.has_value() != look.found.has_value()) {
    return false;
  }
  if (!look.found) return true;
  const FocusedField& a = *parkedOn.found;
  const FocusedField& b = *look.found;
  return a.app.pid == b.app.pid && desktop::sameElement(a.element, b.element) &&
         a.role == b.role && a.subrole == b.subrole && a.name == b.name && a.chars == b.chars &&
         a.canSet == b.canSet && a.hasRange == b.hasRange && a.secure == b.secure &&
         a.frame == b.frame;
}

// ---- the watch loop ---------------------------------------------------------------------------

bool Assistant::sameAsPublished(const FocusedField& field) const {
  return field_ && desktop::sameElement(field_->element, field.element);
}

Assistant::WatchRequest Assistant::watchRequest(const AssistSettings& assist) const {
  WatchRequest request;
  request.at = now();
  request.own = ownPid();
  request.assist = assist;
  for (const auto& [pid, slow] : slowApps_) {
    if (request.at < slow.until) request.resting.insert(pid);
  }
  request.known = field_;
  request.describeDue =
      request.at - lastDescribedAt_ + std::chrono::milliseconds(1) >= kFullReadInterval;
  request.lastDescription = lastElementDescription_;
  request.haveText = lastText_.has_value();
  request.lastSerial = lastSerial_;
  request.lastChars = lastChars_;
  return request;
}

void Assistant::tick() {
  // One read at a time: a tick while the last one is still out (a slow application) asks nothing.
  if (reading_) return;
  const AssistSettings assist = model_.settings().assist;
  desktop::Bridge& bridge = model_.bridge();
  if (assist.enabled && !bridge.trusted()) {
    setDiagnostic(QStringLiteral("waiting for the Accessibility grant"));
  }
  if (!assist.enabled || !bridge.trusted()) {
    ticked(Next::look);
    return;
  }
  WatchRequest request = watchRequest(assist);
  reading_ = true;
  const std::uint64_t generation = readGeneration_;
  bridge.offThread(this,
                   [this, request = std::move(request),
                    generation](desktop::FieldReader& reader) -> std::function<void()> {
                     auto read = std::make_shared<WatchRead>(readField(reader, request));
                     return [this, read, generation] {
                       // Switched off and on meanwhile: the loop that asked is gone.
                       if (generation != readGeneration_) return;
                       reading_ = false;
                       lastRead_ = read;
                       ticked(watched(*read));
                     };
                   });
}

void Assistant::ticked(Next next) {
  if (next == Next::waitForFocus) {
    park();
  } else if (next == Next::waitForField) {
    parkOnField();
  } else if (parked_) {
    // Asked directly while waiting: the loop runs again.
    parked_ = false;
    parkedOnField_ = false;
    lookTimer_.reset();
    scheduleTick(++timerGeneration_);
  }
  fieldWatch_.reset();
}

// Runs where the accessibility backend lives: every question of one tick, in order.
Assistant::WatchRead Assistant::readField(desktop::FieldReader& reader,
                                          const WatchRequest& request) {
  WatchRead read;
  read.request = request;
  // An application that answered slowly is left alone for a while, so it is not kept busy at
  // every tick.
  read.front = reader.frontPid();
  if (read.front && request.resting.count(*read.front) > 0) {
    read.resting = true;
    return read;
  }
  QElapsedTimer took;
  took.start();
  // While an element keeps the focus a tick costs the focus, the count and the frame: its role,
  // name and abilities stay. Only a field whose changes the desktop does not report is described
  // again every few seconds.
  read.described = !request.known || (!reader.changeSerial(*request.known) && request.describeDue);
  read.found = read.described ? reader.focusedFieldWithoutText()
                              : reader.focusedFieldWithoutText(*request.known);
  read.lookupMs = took.elapsed();
  read.tookMs = read.lookupMs;
  if (!read.found || read.found->app.pid == request.own) return read;
  // Rules that need no text refuse first; the text is fetched once, and only after the
  // application reported a change, the count moved, or the field is another one.
  read.refusal = refusalBeforeText(*read.found, request.assist, request.own);
  if (read.refusal) return read;
  const QString description = QString::number(read.found->app.pid) + QLatin1Char(':') +
                              read.found->role + QLatin1Char(':') + read.found->name;
  const bool sameElement = description == request.lastDescription && request.known &&
                           desktop::sameElement(request.known->element, read.found->element);
  // A field that reports its changes is read again only after it reported one (or its count
  // moved); one that reports none is read at every tick.
  read.serial = reader.changeSerial(*read.found);
  read.reread = !sameElement || !request.haveText || !read.serial ||
                read.serial != request.lastSerial || read.found->chars != request.lastChars;
  if (read.reread) {
    reader.readText(*read.found, kLongestText);
    read.tookMs = took.elapsed();
  }
  return read;
}

Assistant::Next Assistant::watched(WatchRead& read) {
  if (read.resting) return Next::look;
  // Views redraw on every change signal: a quiet tick must not send one.
  const auto snapshot = [this] {
    return std::make_tuple(field_, findings_.size(), insights_.size(), status_, visible_, expanded_,
                           canUndo_);
  };
  const auto before = snapshot();
  const Next next = watchedField(read);
  if (snapshot() != before) publish();
  return next;
}

Assistant::Next Assistant::watchedField(WatchRead& read) {
  const WatchRequest& request = read.request;
  const AssistSettings& assist = request.assist;
  const Instant at = request.at;
  const std::int32_t own = request.own;
  const std::optional<std::int32_t> front = read.front;
  std::optional<FocusedField>& found = read.found;
  if (read.described) lastDescribedAt_ = at;
  // A lookup that found nothing counts too: an application that hangs answers no focus at all,
  // only after the call's time-out.
  const auto noteHowLong = [&](qint64 tookMs) {
    const std::optional<std::int32_t> pid =
        found ? std::optional<std::int32_t>(found->app.pid) : front;
    if (!pid) return;
    if (tookMs < kSlowAnswer.count()) {
      slowApps_.erase(*pid);
      return;
    }
    auto& slow = slowApps_[*pid];
    slow.wait = std::clamp(slow.wait * 2, kFirstBackOff, kLongestBackOff);
    slow.until = at + slow.wait;
  };
  if (!found) noteHowLong(read.lookupMs);
  // An application moves its focus about while a write of ours holds the keys (a browser reports
  // its document focused as its window loses the keyboard for a moment): for as long as a write
  // runs, what it reports is no reason to close the card.
  const bool writingInFront = writer_->busy() && field_ && front && *front == field_->app.pid;
  if (writingInFront) lastSeen_ = at;
  if (!found || found->app.pid == own) {
    if (visible_ && at - lastSeen_ > kHideWithoutField) hideBadge();
    if (visible_) return Next::look;
    // Nothing in front but this application or the desktop: nothing to ask until that changes.
    if (!front) return Next::waitForFocus;
    // An application whose focus is not found is asked again for a while (one just started, or
    // just brought forward, reports its focus late); after that it has none to report (xterm, a
    // window without a text field), and only another window or focus changes that.
    if (!noFocusSince_ || noFocusSince_->first != *front)
      noFocusSince_ = std::make_pair(*front, at);
    return at - noFocusSince_->second + std::chrono::milliseconds(1) >= kNoFocusGrace
               ? Next::waitForFocus
               : Next::look;
  }
  noFocusSince_.reset();
  // Nothing more to do until something changes: a field that reports its changes is looked at
  // again only once it reports one, the others at every tick.
  const auto untilItChanges = [&] {
    if (!read.serial) return Next::look;
    fieldWatch_ = std::make_pair(*found, *read.serial);
    return Next::waitForField;
  };

  const QString description = QString::number(found->app.pid) + QLatin1Char(':') + found->role +
                              QLatin1Char(':') + found->name;
  const bool sameElement = description == lastElementDescription_ && sameAsPublished(*found);

  // What the field held when it was focused, even when too short to check: what differs from it
  // later is the person's typing.
  if (!desktop::sameElement(typedElement_, found->element)) {
    typedElement_ = found->element;
    typed_.reset();
  }
  CheckDecision decision;
  const std::optional<CheckDecision>& refusal = read.refusal;
  if (refusal) {
    decision = *refusal;
  } else {
    if (read.reread) {
      noteHowLong(read.tookMs);
      lastSerial_ = read.serial;
      lastChars_ = found->chars;
    } else if (lastText_ && sameElement) {
      found->text = *lastText_;
    } else {
      // The text this read counted on was let go meanwhile: the next tick reads it.
      return Next::look;
    }
    // The text rules walk the whole text; for the same field, text and settings their answer is
    // the one of the last tick.
    if (!read.reread && lastDecision_ && lastDecision_->first == assist &&
        lastDecision_->second.ok) {
      decision = lastDecision_->second;
    } else {
      decision = shouldCheck(found, assist, own);
      lastDecision_ = std::make_pair(assist, decision);
    }
  }
  setDiagnostic(decision.why);
  if (!decision.ok) {
    // A text refused (too short, too long) is still the person's to type in.
    if (!refusal) followTyping(found->text, true);
    if (visible_ && at - lastSeen_ > kHideAfterRefusal) hideBadge();
    // Refused for the application, the settings or the element itself, not for its text: only
    // another window, another focus or other settings change the answer.
    if (visible_) return Next::look;
    if (leadingRefusal(*found, assist, own)) return Next::waitForFocus;
    // Refused for its text (too short, too long): only a change of it can change the answer.
    return untilItChanges();
  }
  lastSeen_ = at;

  if (!sameElement) {
    lastElementDescription_ = description;
    lastText_.reset();
    lastCheckedFingerprint_.clear();
    findings_.clear();
    insights_.clear();
    expanded_ = false;
    canUndo_ = false;
    undoState_.reset();
    writeNote_.reset();
    status_ = Status::idle();
    typedChange_ = false;
    autopilotUsed_ = false;
    undoneFixes_.clear();
    standingInsights_.clear();
    ++checkGeneration_;
  }
  field_ = *found;
  followBadge(found->frame);
  // Back on a field that has something to show, after the badge was hidden.
  if (sameElement && !visible_ && (!findings_.empty() || !insights_.empty())) {
    showBadge(found->frame);
  }

  const QString& text = found->text;
  const bool ownWrite =
      writer_->busy() && writingElement_ && desktop::sameElement(writingElement_, found->element);
  if (!lastText_ || *lastText_ != text) {
    followWritten(*found, text);
    // The text a write of its own left, as the application reports it a moment later.
    const bool ownEcho = undoState_ && at - appliedAt_ < kOwnWriteWindow &&
                         desktop::sameElement(undoState_->record.field.element, found->element) &&
                         text == undoState_->record.text;
    if (ownWrite || ownEcho) {
      // The assistant's own write, as the application reports it.
      lastText_ = text;
      followTyping(text, false);
      return Next::look;
    }
    // The first read of a field just focused finds what was there, not what the person typed:
    // the autopilot leaves an old draft alone.
    // A write of the assistant's own, recorded when it finished, is not the person's.
    if (lastText_) followTyping(*lastText_, false);
    // Typed since the focus, also while the text was too short to check.
    const bool typed = lastText_.has_value() || (typed_.base() && *typed_.base() != text);
    followTyping(text, true);
    lastText_ = text;
    lastChangeAt_ = at;
    // Typing back to the text checked last must check it again.
    lastCheckedFingerprint_.clear();
    typedChange_ = typed;
    autopilotUsed_ = false;
    if (!findings_.empty() || !insights_.empty()) {
      findings_.clear();
      insights_.clear();
      status_ = Status::idle();
    }
    return Next::look;
  }

  if (hideAt_ && at >= *hideAt_) {
    hideAt_.reset();
    if (findings_.empty() && insights_.empty()) hideBadge();
  }
  // What the field holds while the assistant writes into it is half written: it is checked once
  // the write is over.
  if (ownWrite) return Next::look;
  const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
  const QString fingerprint = QString::number(qHash(text)) + QLatin1Char(':') +
                              flag(assist.spelling) + QLatin1Char(':') + flag(assist.grammar) +
                              QLatin1Char(':') + flag(assist.style) + QLatin1Char(':') +
                              QString::number(static_cast<qulonglong>(assist.ignore.size()));
  if (fingerprint == lastCheckedFingerprint_) {
    // Checked: a check still running, a write into any field, or a badge to hide later need the
    // ticks; otherwise the field is quiet.
    if (status_.kind == Status::Kind::checking || hideAt_ || writer_->busy()) return Next::look;
    return untilItChanges();
  }
  const Seconds pause{static_cast<double>(std::clamp<std::int64_t>(assist.pauseMs, 300, 10000)) /
                      1000.0};
  // A millisecond of slack: a pause of exactly n ticks must not wait for one more tick because
  // time sums in seconds round.
  if (at - lastChangeAt_ + std::chrono::milliseconds(1) >= pause) {
    lastCheckedFingerprint_ = fingerprint;
    check(*field_);
  }
  return Next::look;
}

}  // namespace qvn::app
