#pragma once

#include "desktop/AccessBackend.h"
#include "desktop/X11Windows.h"

#include <map>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEventListener AtspiEventListener;
typedef struct _AtspiEvent AtspiEvent;

namespace qvn::desktop {

// The bridge's backend on this desktop: EWMH for the window in front, AT-SPI2 for elements, XTest
// for keys and QClipboard for the clipboard. Use it on the main thread of a QGuiApplication.
class LinuxAccessBackend : public AccessBackend {
 public:
  LinuxAccessBackend();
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

  bool postKey(int keyCode, std::uint64_t flags) override;

  std::optional<QString> clipboardText() override;
  ClipboardContent clipboardContent() override;
  void setClipboardContent(const ClipboardContent& content) override;

  // Reads or sets whether assistive technologies are enabled on the session's accessibility bus.
  static std::optional<bool> accessibilityEnabled();
  static bool setAccessibilityEnabled(bool enabled);

 private:
  static void onFocusChanged(AtspiEvent* event, void* self);

  X11Windows windows_;
  bool atspiReady_ = false;
  // The object that last took the focus in each application, from the bus's focus events, so a
  // read costs a few calls instead of a walk through the application's whole tree.
  AtspiEventListener* focusListener_ = nullptr;
  std::map<std::int32_t, AtspiAccessible*> lastFocused_;
};

}  // namespace qvn::desktop
