/*
 * Follows which top-level window is in front by listening to libatspi's activate and deactivate
 * events. An activation stores the described window and marks the answer settled; a deactivation
 * of that same window clears both, so the next question walks the applications' windows for one in
 * the active state. Events and questions share this state without a lock, so both have to run on
 * the same thread.
 */
#include "desktop/atspi/ActiveFrame.h"

#include "desktop/atspi/AtspiElement.h"

#include <QHash>

#include <atspi/atspi.h>

#include <utility>

namespace qvn::desktop {

namespace {

constexpr const char* kEvents[] = {"window:activate", "window:deactivate"};

QString take(gchar* text) {
  QString out = text ? QString::fromUtf8(text) : QString();
  g_free(text);
  return out;
}

bool isActive(AtspiAccessible* frame) {
  AtspiStateSet* states = atspi_accessible_get_state_set(frame);
  if (!states) return false;
  const bool active = atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
  g_object_unref(states);
  return active;
}

}  // namespace

ActiveFrame::ActiveFrame(std::int32_t ownPid) : ownPid_(ownPid) {
  listener_ = atspi_event_listener_new(&ActiveFrame::onWindowEvent, this, nullptr);
  for (const char* kind : kEvents) {
    GError* error = nullptr;
    if (!atspi_event_listener_register(listener_, kind, &error)) {
      g_clear_error(&error);
      // Both kinds or neither: with activations alone, a window that was left would remain the
      // answer. A null listener_ then makes each question a walk.
      for (const char* registered : kEvents) {
        atspi_event_listener_deregister(listener_, registered, &error);
        g_clear_error(&error);
      }
      g_object_unref(listener_);
      listener_ = nullptr;
      return;
    }
  }
}

// The listener holds a raw pointer to this object, so it has to be deregistered before the object
// goes.
ActiveFrame::~ActiveFrame() {
  if (!listener_) return;
  for (const char* kind : kEvents) {
    GError* error = nullptr;
    atspi_event_listener_deregister(listener_, kind, &error);
    g_clear_error(&error);
  }
  g_object_unref(listener_);
}

void ActiveFrame::onWindowEvent(AtspiEvent* event, void* data) {
  auto* self = static_cast<ActiveFrame*>(data);
  const std::string_view kind = event->type ? event->type : "";
  if (event->source) {
    // Matches the beginning only, so a type that carries more detail after the name is still
    // recognised.
    if (kind.rfind("window:activate", 0) == 0) {
      // A frame that cannot be described, such as one of our own, leaves the previous answer as it
      // was.
      if (std::optional<Window> window = self->describe(event->source)) {
        self->known_ = window;
        self->settled_ = true;
      }
    } else if (kind.rfind("window:deactivate", 0) == 0 && self->known_ &&
               self->known_->id == qHash(AtspiElement::identityOf(event->source))) {
      // Which window comes next arrives as its own event, if it has accessibility at all.
      self->known_.reset();
      self->settled_ = false;
    }
  }
  // Taken out of the member before it runs, so it fires once and may itself call onChange() for
  // the next event.
  if (std::function<void()> changed = std::exchange(self->changed_, nullptr)) changed();
  // The callback owns the event it is given and has to free it as a boxed value.
  g_boxed_free(atspi_event_get_type(), event);
}

std::optional<ActiveFrame::Window> ActiveFrame::describe(AtspiAccessible* frame) {
  GError* error = nullptr;
  const auto pid = static_cast<std::int32_t>(atspi_accessible_get_process_id(frame, &error));
  g_clear_error(&error);
  // A failed read of the process id ends here too.
  if (pid <= 0 || pid == ownPid_) return std::nullopt;
  Window window;
  window.pid = pid;
  window.id = qHash(AtspiElement::identityOf(frame));
  if (window.id == 0) window.id = 1;
  if (AtspiAccessible* app = atspi_accessible_get_application(frame, &error)) {
    window.appName = take(atspi_accessible_get_name(app, &error));
    g_clear_error(&error);
    window.toolkit = take(atspi_accessible_get_toolkit_name(app, &error));
    g_object_unref(app);
  }
  g_clear_error(&error);
  return window;
}

std::optional<ActiveFrame::Window> ActiveFrame::walk() {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return std::nullopt;
  std::optional<Window> found;
  GError* error = nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop, &error);
  g_clear_error(&error);
  for (gint i = 0; i < apps && !found; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
    g_clear_error(&error);
    if (!app) continue;
    const auto pid = static_cast<std::int32_t>(atspi_accessible_get_process_id(app, &error));
    g_clear_error(&error);
    // Our own objects are never asked: a Qt process asking itself over the bus stalls.
    if (pid > 0 && pid != ownPid_) {
      const gint frames = atspi_accessible_get_child_count(app, &error);
      g_clear_error(&error);
      for (gint j = 0; j < frames && !found; ++j) {
        AtspiAccessible* frame = atspi_accessible_get_child_at_index(app, j, &error);
        g_clear_error(&error);
        if (!frame) continue;
        // describe() may still give nothing, and then the search goes on with the next frame.
        if (isActive(frame)) found = describe(frame);
        g_object_unref(frame);
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return found;
}

std::optional<ActiveFrame::Window> ActiveFrame::active() {
  // A settled answer may be none: after an empty walk with events heard, it stays none until a
  // window reports its activation.
  if (settled_) return known_;
  known_ = walk();
  // A walk that found nothing is repeated at the next question only while no events are heard.
  settled_ = listener_ != nullptr;
  return known_;
}

bool ActiveFrame::onChange(std::function<void()> changed) {
  changed_ = nullptr;
  if (!listener_) return false;
  changed_ = std::move(changed);
  return true;
}

}  // namespace qvn::desktop
