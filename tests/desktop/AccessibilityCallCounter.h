#pragma once

// Counts the method calls this process sends to accessible applications and the registry: every
// question asked over the accessibility bus or over an application's own connection (which
// libatspi opens to each application, so a monitor of the bus does not see most questions).
// Include in exactly one source file of a program: it stands in for libdbus's two sending calls.

#include <dbus/dbus.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace qvn::test {
inline std::atomic<std::int64_t> accessibilityCalls{0};
// Of those, the reads of a text's characters.
inline std::atomic<std::int64_t> textReads{0};
}  // namespace qvn::test

namespace qvn::test::detail {
inline void countCall(DBusMessage* message) {
  if (message && dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
    ++accessibilityCalls;
    const char* member = dbus_message_get_member(message);
    if (member && std::strcmp(member, "GetText") == 0) ++textReads;
  }
}
}  // namespace qvn::test::detail

extern "C" dbus_bool_t dbus_connection_send_with_reply(DBusConnection* connection,
                                                       DBusMessage* message,
                                                       DBusPendingCall** pending, int timeout) {
  using Real = dbus_bool_t (*)(DBusConnection*, DBusMessage*, DBusPendingCall**, int);
  static const auto real =
      reinterpret_cast<Real>(dlsym(RTLD_NEXT, "dbus_connection_send_with_reply"));
  qvn::test::detail::countCall(message);
  return real(connection, message, pending, timeout);
}

extern "C" DBusMessage* dbus_connection_send_with_reply_and_block(DBusConnection* connection,
                                                                  DBusMessage* message, int timeout,
                                                                  DBusError* error) {
  using Real = DBusMessage* (*)(DBusConnection*, DBusMessage*, int, DBusError*);
  static const auto real =
      reinterpret_cast<Real>(dlsym(RTLD_NEXT, "dbus_connection_send_with_reply_and_block"));
  qvn::test::detail::countCall(message);
  return real(connection, message, timeout, error);
}
