#pragma once

#include "desktop/AccessBackend.h"
#include "desktop/atspi/AccessibilityStatus.h"
#include "desktop/atspi/AtspiElement.h"
#include "desktop/x11/X11Keyboard.h"
#include "desktop/x11/X11Windows.h"
#include "desktop/atspi/ActiveFrame.h"
#include "desktop/session/Session.h"
#include "desktop/wayland/WaylandKeySender.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEventListener AtspiEventListener;
typedef struct _AtspiEvent AtspiEvent;

namespace qvn::desktop {

class KWinWindowOrigin;

// The bridge's backend on this desktop: EWMH for the window in front, AT-SPI2 for elements, XTest
// for keys and QClipboard for the clipboard. Use it on the thread that made it, in a
// QGuiApplication: the main thread, or the accessibility thread (see AccessThread), where the
// clipboard calls and `firstScreenHeight` are still made on the main thread and the screens come
// from what `followScreens` keeps.
// In a Wayland session, where X sees only X windows, the window in front comes from the
// accessibility bus, no other window is raised, and no X key is sent to a window X cannot reach.
class LinuxAccessBackend : public AccessBackend {
 public:
  explicit LinuxAccessBackend(Session session = Session::current());
  ~LinuxAccessBackend() override;

  std::int32_t ownPid() const override;
  bool trusted() override;
  void requestTrust() override;
  void wake(std::int32_t pid) override;

  std::optional<WindowApp> frontApp() override;
  bool isRunning(std::int32_t pid) override;
  bool isActive(std::int32_t pid) override;
  void activate(std::int32_t pid) override;

  ElementRef focusedElement(std::int32_t pid) override;
  std::optional<QString> attribute(const ElementRef& element, Attribute which) override;
  bool isValueSettable(const ElementRef& element) override;
  bool hasSelectedRange(const ElementRef& element) override;
  std::optional<std::int64_t> characterCount(const ElementRef& element) override;
  bool setValue(const ElementRef& element, const QString& text) override;
  bool selectRange(const ElementRef& element, std::int64_t start, std::int64_t length) override;
  bool hasFocus(const ElementRef& element) override;
  std::optional<QPointF> position(const ElementRef& element) override;
  std::optional<QSizeF> size(const ElementRef& element) override;
  double firstScreenHeight() override;
  std::optional<std::pair<QPointF, QSizeF>> frame(const ElementRef& element) override;

  // A screen as accessibility sees it: Qt's geometry (whose top-left is the same in device
  // pixels) and its device pixel ratio.
  struct ScreenScale {
    QRect geometry;
    double ratio = 1;
  };
  // A rectangle in device pixels, as accessibility reports it, in points relative to the top-left
  // of the primary screen (the first of `screens`), through the screen that holds its top-left.
  static QRectF pointsOf(const QRectF& device, const std::vector<ScreenScale>& screens);
  // Keeps a copy of the screens, as they change, for a backend on another thread; called once on
  // the main thread before such a backend is made.
  static void followScreens();
  // The window in front as the X server names it (the same answer as `frontApp`), asked on the
  // calling thread over a connection of its own: the server answers at once, whatever the
  // applications are doing, so a thread that must not wait for the accessibility thread can ask
  // it. None in a Wayland session, where only the accessibility bus tells the window in front.
  static std::function<std::optional<WindowApp>()> frontWindowHere(
      Session session = Session::current());

  InPlaceEdit replaceText(const ElementRef& element, std::int64_t start, std::int64_t end,
                          const QString& text) override;
  bool insertText(const ElementRef& element, std::int64_t at, const QString& text) override;
  std::optional<TextSpan> selection(const ElementRef& element) override;
  bool setCaret(const ElementRef& element, std::int64_t offset) override;
  std::optional<std::uint64_t> changeSerial(const ElementRef& element) override;
  std::optional<QString> textRange(const ElementRef& element, std::int64_t start,
                                   std::int64_t end) override;
  std::optional<std::uint64_t> outsideChanges(const ElementRef& element) override;
  bool watchFocus(std::function<void()> changed) override;
  bool watchField(const ElementRef& element, std::uint64_t serial,
                  std::function<void()> changed) override;

  KeySender& keySender() override;
  bool keysReach(std::int32_t pid) override;
  KeyboardHold* keyboardHold() override;

  std::optional<QString> primarySelection() override;
  std::optional<std::uint64_t> primarySelectionOwner() override;
  std::optional<QString> clipboardText() override;
  ClipboardContent clipboardContent() override;
  void setClipboardContent(const ClipboardContent& content) override;
  bool ownsClipboard() override;
  std::optional<std::uint64_t> clipboardReads() override;

  // Reads or sets whether assistive technologies are enabled on the session's accessibility bus.
  static std::optional<bool> accessibilityEnabled();
  static bool setAccessibilityEnabled(bool enabled);

 private:
  void noteClipboardOwner();
  static void onFocusChanged(AtspiEvent* event, void* self);
  static void onTextChanged(AtspiEvent* event, void* self);
  static void onBoundsChanged(AtspiEvent* event, void* self);
  void remember(std::int32_t pid, AtspiAccessible* object);
  // The window in front or a focus changed: the watcher, if any, hears of it once.
  void focusMoved();
  // Sets the listener `focusMoved` calls, once the window in front and the focus report changes.
  bool listenForFocus(std::function<void()> changed);
  // The change serials of an element's text and of its application's layout (by bus name).
  std::uint64_t textSerial(const QString& id) const;
  std::uint64_t boundsSerial(const QString& bus) const;
  // Where the window in front sits on the screen, asked of the X server (not the application).
  std::optional<QPoint> frontWindowPosition();
  // Where a native Wayland window's positions start, for an element of process `pid`: the origin
  // of its window while the compositor reports that window in front; none when the session gives
  // no origin (stock GNOME) or has not reported it yet.
  std::optional<QPoint> nativeWindowOrigin(std::int32_t pid);
  // Where a field of a native window is said to sit when its window's place is unknown: a frame
  // of its size just past the primary screen's bottom-right corner, in points, so that what is
  // placed beside it (the badge) lands in that fixed corner.
  static std::pair<QPointF, QSizeF> cornerFrame(const std::vector<ScreenScale>& screens,
                                                QSizeF size);
  // What an element said last, dropped when the element (or its application) reports a change.
  void forgetAnswers();

  // Our own edits, as the application will report them, so that the changes the person makes
  // can be told from ours: each insert or delete asked of an element, matched off by the event
  // that reports it; and the last moment the bridge edited or moved the caret of each element,
  // whose caret reports (and a whole new value's changes) count as ours for a short while.
  void expectOwn(const QString& id, const std::vector<AtspiElement::RawEdit>& edits);
  void touchedByUs(const QString& id);
  bool ownChange(const QString& id, const char* type, std::int64_t at, std::int64_t length);
  struct OwnEdit {
    AtspiElement::RawEdit edit;
    std::chrono::steady_clock::time_point at;
  };
  std::map<QString, std::vector<OwnEdit>> ownEdits_;
  std::map<QString, std::chrono::steady_clock::time_point> touchedAt_;
  std::map<QString, std::uint64_t> outsideSerials_;
  std::uint64_t keysDown_ = 0;
  static constexpr std::chrono::milliseconds kOwnEchoes{250};

  X11Windows windows_;
  // The window that held the clipboard right after this process last set it.
  unsigned long clipboardOwner_ = 0;
  // The reads other programs made of what this process put on the clipboard.
  std::shared_ptr<std::atomic<std::uint64_t>> clipboardReads_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  X11Keyboard keyboard_;
  bool wayland_ = false;
  // The window in front from the accessibility bus, in a Wayland session only.
  std::unique_ptr<ActiveFrame> frames_;
  // Where the window in front sits, from KWin, in a KDE Wayland session only.
  std::unique_ptr<KWinWindowOrigin> origin_;
  std::optional<WindowApp> frontFromFrames();
  // Whether the window in front is an X window (always so in an X11 session): only then can an
  // X key or an X keyboard hold reach it.
  bool frontIsX11();
  // Keys in a Wayland session: X keys only to X windows.
  std::unique_ptr<WaylandKeySender> waylandKeys_;
  // Text and caret changes as the applications report them, counted per object, so a watcher
  // reads a text again only after it changed. Off when the listener could not be registered.
  AtspiEventListener* textListener_ = nullptr;
  std::map<QString, std::uint64_t> textSerials_;
  // The UTF-16 count of a code-point toolkit's text needs the text itself: kept per object until
  // the raw count or the object's change serial moves.
  struct Utf16Count {
    std::int64_t raw = -1;
    std::uint64_t serial = 0;
    std::optional<std::int64_t> units;
  };
  std::map<QString, Utf16Count> utf16Counts_;
  bool atspiReady_ = false;
  AccessibilityStatus status_;
  // The object that last took the focus in each application, from the bus's focus events, so a
  // read costs a few calls instead of a walk through the application's whole tree. It is kept
  // when the object reports losing the focus (`lost`): GTK takes the focus state away while our
  // key grab lasts, which is exactly when the hotkey asks.
  struct LastFocus {
    AtspiAccessible* object = nullptr;
    bool lost = false;
  };
  AtspiEventListener* focusListener_ = nullptr;
  std::map<std::int32_t, LastFocus> lastFocused_;
  // Applications (with the window in front then) where a walk found no focused object: not walked
  // again until the next focus event or another window comes in front.
  std::set<std::pair<std::int32_t, unsigned long>> failedLookups_;
  unsigned long frontWindow_ = 0;

  // A watcher asks for the focused element, its count and its frame several times a second; while
  // the bus reports nothing about them the last answers stand, so an idle watcher costs the
  // watched application nothing. Each answer is asked again after `kAnswerLife` all the same, in
  // case an event was lost.
  static constexpr std::chrono::seconds kAnswerLife{3};
  using Moment = std::chrono::steady_clock::time_point;
  bool focusEventsOn_ = false;
  std::function<void()> focusWatcher_;
  std::uint64_t focusEvents_ = 0;
  // The focus events counted when the last lookup began. libatspi serves events while it waits
  // for an answer, so one counted since may have come during the lookup, which did not see it.
  std::uint64_t focusEventsAsked_ = 0;
  struct FocusAnswer {
    std::int32_t pid = 0;
    unsigned long window = 0;
    std::uint64_t focusEvents = 0;
    ElementRef element;
    Moment at;
  };
  std::optional<FocusAnswer> focusAnswer_;
  struct CountAnswer {
    std::uint64_t serial = 0;
    std::optional<std::int64_t> units;
    Moment at;
  };
  std::map<QString, CountAnswer> countAnswers_;
  // A toolkit that counts code points gives its UTF-16 count only through the whole text; that
  // text is handed to the read of the value that follows in the same tick rather than fetched
  // again. Taken once, and only while the element reported no change since.
  struct TextAnswer {
    QString id;
    std::uint64_t serial = 0;
    QString text;
    Moment at;
  };
  std::optional<TextAnswer> textAnswer_;
  static constexpr std::chrono::milliseconds kTextAnswerLife{500};
  // Size and place changes per application (its bus name): a field moves with its neighbours.
  AtspiEventListener* boundsListener_ = nullptr;
  std::map<QString, std::uint64_t> boundsSerials_;
  struct FrameAnswer {
    std::uint64_t textSerial = 0;
    std::uint64_t boundsSerial = 0;
    std::optional<QPoint> window;
    std::optional<std::pair<QPointF, QSizeF>> frame;
    Moment at;
  };
  std::map<QString, FrameAnswer> frameAnswers_;
  // The field a watcher waits on: its text and caret events and its application's layout events
  // call the watcher too.
  struct WatchedField {
    QString id;
    QString bus;
  };
  std::optional<WatchedField> watchedField_;
};

}  // namespace qvn::desktop
