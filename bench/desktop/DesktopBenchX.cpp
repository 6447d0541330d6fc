/*
 * Drives and watches an X session over one xcb connection: it fakes key and pointer input through
 * XTEST, looks up windows, and waits for them to be mapped, unmapped or docked. Events read while
 * a key is held go into early_ with their arrival times; pump() hands those out first, then reads
 * new ones, and the wait functions are handlers run by it. press() discards older events, so a
 * caller subscribes with watchMaps(), then presses, then waits. The times returned by press() and
 * the waits share one clock and can be subtracted.
 */
#include "DesktopBenchX.h"

#include <poll.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace qvn::bench {

namespace {

// Keysyms, not keycodes: code() translates them for the keyboard map of the running server.
constexpr std::uint32_t kShift = 0xffe1;
constexpr std::uint32_t kSpace = 0x20;

// Owns a reply or error that xcb allocated with malloc, and frees it at the end of the scope. A
// copy would free the same pointer twice, so it is only built in place.
template <typename T>
struct Freed {
  T* p;
  ~Freed() { std::free(p); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

}  // namespace

XSession::XSession() {
  connection_ = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even on failure, and that too must be disconnected. The null
  // pointer then tells the destructor there is nothing left to close.
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    return;
  }
  // Takes the root of the first screen; all root lookups and grabs work on that one.
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  symbols_ = xcb_key_symbols_alloc(connection_);
}

XSession::~XSession() {
  // Events that no pump() took are still owned by early_. The symbols go before the connection
  // they were allocated on.
  for (auto& [event, at] : early_) std::free(event);
  if (symbols_ != nullptr) xcb_key_symbols_free(symbols_);
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

xcb_keycode_t XSession::code(std::uint32_t keysym) {
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
  // A keysym may sit on several keys, and the first is used; 0 means the keyboard has none. The
  // shift level is not returned, which is why type() holds Shift itself.
  const xcb_keycode_t found = codes != nullptr ? codes[0] : 0;
  std::free(codes);
  return found;
}

// XCB_CURRENT_TIME is 0, meaning no delay. The request is only queued here, so callers must flush.
void XSession::fake(std::uint8_t type, std::uint8_t detail) {
  xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

BenchClock::time_point XSession::press(std::initializer_list<std::uint32_t> modifiers,
                                       std::uint32_t key) {
  for (const std::uint32_t modifier : modifiers) fake(XCB_KEY_PRESS, code(modifier));
  xcb_flush(connection_);
  // Let the modifiers arrive on their own, as a person's fingers would.
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  // Whatever waits to be read happened before the press and is no answer to it (a window made
  // ahead of time would otherwise count as made by the press).
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
  // Events kept by an earlier press are just as stale as those in xcb's queue.
  for (auto& [event, at] : early_) std::free(event);
  early_.clear();
  // Taken before the request is queued, so a delay measured from here includes its way to the
  // server.
  const auto at = BenchClock::now();
  fake(XCB_KEY_PRESS, code(key));
  xcb_flush(connection_);
  // What the press sets off (a window mapped) may arrive while the key is held: read then, not
  // after the release.
  hold(std::chrono::milliseconds(15));
  // The key goes up before the modifiers, so the combination stays whole while it is held.
  fake(XCB_KEY_RELEASE, code(key));
  for (const std::uint32_t modifier : modifiers) fake(XCB_KEY_RELEASE, code(modifier));
  xcb_flush(connection_);
  return at;
}

void XSession::type(const std::string& text, std::chrono::milliseconds gap) {
  for (const char c : text) {
    // 'H' is sent as the key of 'h' with Shift held. Printable ASCII characters have keysyms equal
    // to their codes, so other characters pass through unchanged.
    const bool upper = c >= 'A' && c <= 'Z';
    const std::uint32_t keysym = upper ? static_cast<std::uint32_t>(c - 'A' + 'a')
                                       : static_cast<std::uint32_t>(static_cast<unsigned char>(c));
    if (upper) fake(XCB_KEY_PRESS, code(kShift));
    fake(XCB_KEY_PRESS, code(keysym == ' ' ? kSpace : keysym));
    fake(XCB_KEY_RELEASE, code(keysym == ' ' ? kSpace : keysym));
    if (upper) fake(XCB_KEY_RELEASE, code(kShift));
    xcb_flush(connection_);
    std::this_thread::sleep_for(gap);
  }
}

void XSession::movePointer(int x, int y) {
  // Detail 0 makes the position absolute, measured from the corner of root_.
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
  xcb_flush(connection_);
}

xcb_atom_t XSession::atom(const char* name) {
  // The 0 asks the server to create a missing atom, so XCB_ATOM_NONE comes back only when the
  // request fails. Each call waits for a round trip.
  Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
      connection_,
      xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr)};
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<std::int32_t> XSession::pidOf(std::uint32_t window) {
  Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
      nullptr)};
  // One 32-bit unit was asked for, so a set property has 4 bytes. A window without the property
  // has length 0, and a destroyed one gives no reply.
  if (!reply || xcb_get_property_value_length(reply.p) < 4) return std::nullopt;
  std::uint32_t pid = 0;
  std::memcpy(&pid, xcb_get_property_value(reply.p), 4);
  return static_cast<std::int32_t>(pid);
}

std::optional<std::uint32_t> XSession::rootWindowProperty(const char* name) {
  Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, root_, atom(name), XCB_ATOM_WINDOW, 0, 1),
      nullptr)};
  // A property of another type than WINDOW also comes back with no value and ends here.
  if (!reply || xcb_get_property_value_length(reply.p) != 4) return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.p));
}

void XSession::removeRootProperty(const char* name) {
  xcb_delete_property(connection_, root_, atom(name));
  // A deletion has no reply to wait for, so the flush is what sends it.
  xcb_flush(connection_);
}

std::string XSession::nameOf(std::uint32_t window) {
  // The UTF-8 name is preferred; the older WM_NAME is asked only when that one is missing or
  // empty.
  for (const auto& [property, type] :
       {std::pair{atom("_NET_WM_NAME"), atom("UTF8_STRING")},
        std::pair<xcb_atom_t, xcb_atom_t>{XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
    // The length counts 32-bit units: 256 of them cut a name at 1024 bytes.
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, 256), nullptr)};
    if (reply && xcb_get_property_value_length(reply.p) > 0) {
      return std::string(static_cast<const char*>(xcb_get_property_value(reply.p)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply.p)));
    }
  }
  return {};
}

bool XSession::viewable(std::uint32_t window) {
  Freed<xcb_get_window_attributes_reply_t> reply{xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window), nullptr)};
  // Viewable means that the window and all its ancestors are mapped; it may still be covered by
  // others.
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::uint32_t XSession::parentOf(std::uint32_t window) {
  Freed<xcb_query_tree_reply_t> reply{
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr)};
  // XCB_NONE stands both for the root, which has no parent, and for a window that is gone.
  return reply ? reply->parent : XCB_NONE;
}

std::optional<std::uint32_t> XSession::findWindow(std::int32_t pid, const std::string& name) {
  // Depth-first through the tree: the window manager puts clients into frames of its own.
  std::vector<xcb_window_t> stack{root_};
  while (!stack.empty()) {
    const xcb_window_t window = stack.back();
    stack.pop_back();
    // Each check costs at least one round trip, and a foreign pid skips the later ones. A window
    // without a pid never matches, as an empty optional equals no number.
    if (window != root_ && pidOf(window) == pid && nameOf(window) == name && viewable(window)) {
      return window;
    }
    Freed<xcb_query_tree_reply_t> reply{
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr)};
    // A window can be destroyed between being listed and being asked; its branch is then skipped.
    if (!reply) continue;
    const xcb_window_t* children = xcb_query_tree_children(reply.p);
    for (int i = 0; i < xcb_query_tree_children_length(reply.p); ++i) stack.push_back(children[i]);
  }
  return std::nullopt;
}

void XSession::watchMaps(std::uint32_t window) {
  // Window 0 stands for the root, where changes to its direct children are reported; for another
  // window its own changes are. The mask replaces what this connection had selected on that window
  // before.
  const std::uint32_t mask =
      window == 0 ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, window == 0 ? root_ : window, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection_);
}

void XSession::hold(std::chrono::milliseconds span) {
  const auto end = BenchClock::now() + span;
  while (true) {
    // Drained before polling, because xcb may already hold events in its own queue that the
    // descriptor no longer signals.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      // Stamped on reading, so a later pump() reports when the event came and not when it was
      // handled.
      early_.emplace_back(event, BenchClock::now());
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(end - BenchClock::now());
    if (left.count() <= 0) return;
    // At least 1 ms: a remainder of 400 microseconds would divide to 0 and make the loop spin.
    pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
    ::poll(&descriptor, 1, static_cast<int>(std::max<long long>(1, left.count() / 1000)));
  }
}

bool XSession::pump(const std::function<bool(xcb_generic_event_t*)>& handle,
                    std::chrono::milliseconds limit) {
  const auto end = BenchClock::now() + limit;
  // The handler returning true ends the pump, and the events behind it stay queued for the next
  // call. Each event is freed right after its handler, which must not keep the pointer.
  while (!early_.empty()) {
    auto [event, at] = early_.front();
    early_.pop_front();
    arrived_ = at;
    const bool done = handle(event);
    std::free(event);
    if (done) return true;
  }
  while (true) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      arrived_ = BenchClock::now();
      const bool done = handle(event);
      std::free(event);
      if (done) return true;
    }
    // The limit is checked only once the queue is empty, so even a limit of 0 handles what is
    // already waiting.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - BenchClock::now());
    if (left.count() <= 0) return false;
    // Waits in pieces of at most 50 ms: with 120 ms left it polls for up to 50 and then looks
    // again.
    pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
    ::poll(&descriptor, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
  }
}

std::optional<BenchClock::time_point> XSession::waitForMap(
    const std::function<bool(std::uint32_t)>& accept, std::chrono::milliseconds limit) {
  std::optional<BenchClock::time_point> at;
  // The window itself, or (for a window manager's frame, reported on the root) one of its
  // children.
  const auto mapped = [&](std::uint32_t window) {
    if (accept(window)) return true;
    Freed<xcb_query_tree_reply_t> reply{
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr)};
    if (!reply) return false;
    const xcb_window_t* children = xcb_query_tree_children(reply.p);
    for (int i = 0; i < xcb_query_tree_children_length(reply.p); ++i) {
      // A frame can be mapped before its client, so a child must also be viewable; the window
      // named by the event needs no such check.
      if (accept(children[i]) && viewable(children[i])) return true;
    }
    return false;
  };
  pump(
      [&](xcb_generic_event_t* event) {
        // The arrival time, so the round trips made below to identify the window are not counted.
        const auto now = arrived_;
        // The top bit marks events sent by another client; masking it leaves the plain type.
        const auto type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
          // A new window: its own map is reported to it, wherever the window manager puts it.
          const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
          const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
          xcb_change_window_attributes(connection_, created->window, XCB_CW_EVENT_MASK, &mask);
          xcb_flush(connection_);
          // It may have been mapped before this asked to hear of it.
          if (viewable(created->window) && accept(created->window)) {
            // The creation arrived before the map did, so its time would be too early; the moment
            // the window was seen viewable is used.
            at = BenchClock::now();
            return true;
          }
          return false;
        }
        if (type != XCB_MAP_NOTIFY) return false;
        if (!mapped(reinterpret_cast<xcb_map_notify_event_t*>(event)->window)) return false;
        at = now;
        return true;
      },
      limit);
  return at;
}

bool XSession::waitForUnmap(std::uint32_t window, std::chrono::milliseconds limit) {
  // A window already hidden would send no further event. Otherwise its events must have been
  // selected earlier, by watchMaps() or by waitForMap() for a new window, and an unmap during this
  // check stays queued for the pump.
  if (!viewable(window)) return true;
  return pump(
      [&](xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_UNMAP_NOTIFY) return false;
        return reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window;
      },
      limit);
}

std::optional<BenchClock::time_point> XSession::waitForDocking(std::int32_t pid,
                                                               std::chrono::milliseconds limit) {
  std::optional<BenchClock::time_point> at;
  pump(
      [&](xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_REPARENT_NOTIFY) return false;
        const auto now = arrived_;
        // With root, frame, client, the new parent's parent is the root and the event is passed
        // over. With root, panel, tray, icon it is the panel, so the icon counts as docked.
        const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
        // The window manager puts windows into frames that are children of the root; a tray
        // puts its icons deeper, into a window of its own.
        if (reparent->parent == root_ || parentOf(reparent->parent) == root_) return false;
        // Other programs' icons are passed over, as is one that sets no _NET_WM_PID.
        if (pidOf(reparent->window) != pid) return false;
        at = now;
        return true;
      },
      limit);
  return at;
}

bool XSession::grabbedByOther(std::uint16_t modifiers, std::uint32_t key) {
  const xcb_keycode_t keycode = code(key);
  // Tries the grab itself: the server refuses it when another client holds the same key with the
  // same modifiers. The checked call waits for the answer and gives null on success.
  Freed<xcb_generic_error_t> error{xcb_request_check(
      connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode,
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC))};
  const bool taken = error && error->error_code == 10;  // BadAccess
  // A grab that succeeded is given back at once, or this connection would keep the key from the
  // programs under test.
  if (!error) xcb_ungrab_key(connection_, keycode, root_, modifiers);
  xcb_flush(connection_);
  return taken;
}

}  // namespace qvn::bench
