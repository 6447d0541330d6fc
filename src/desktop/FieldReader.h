#pragma once

#include "desktop/AccessBackend.h"
#include "desktop/FocusedField.h"
#include "desktop/FrontApp.h"
#include "desktop/SelectionSource.h"

#include <cstdint>
#include <optional>
#include <set>

namespace qvn::desktop {

// Reads the application in front and its focused field through a backend, on the thread the
// backend is used on. The bridge keeps one for its callers on the main thread; work it runs on the
// accessibility thread gets one of its own there.
class FieldReader {
 public:
  explicit FieldReader(AccessBackend& backend) : backend_(backend) {}

  bool trusted() { return backend_.trusted(); }
  // None when nothing is in front or this process is.
  std::optional<FrontApp> frontApp();
  // The application of `window` as its names tell it, asking the application nothing; none when
  // there is no window or it is this process's.
  std::optional<FrontApp> named(const std::optional<WindowApp>& window);
  // `app`, made a terminal when the element it has focused is one (whatever its names say).
  FrontApp withFocusedRole(FrontApp app);
  // See Bridge.
  SelectionSource selectionSource(const FrontApp& app);
  std::optional<QString> selectedText(const FrontApp& app, const SelectionSource& source);
  // The process of the window in front (never ourselves), from the window system alone.
  std::optional<std::int32_t> frontPid();
  // See Bridge.
  std::optional<FocusedField> focusedFieldWithoutText();
  std::optional<FocusedField> focusedFieldWithoutText(const FocusedField& known);
  bool readText(FocusedField& field, std::int64_t maxChars);
  std::optional<std::uint64_t> changeSerial(const FocusedField& field);

  AccessBackend& backend() { return backend_; }

 private:
  AccessBackend& backend_;
  // Applications whose accessibility support was already asked to start, once per process id.
  std::set<std::int32_t> woken_;
};

}  // namespace qvn::desktop
