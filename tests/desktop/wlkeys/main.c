// qvn-wl-keys: presses key combinations in a Wayland session as a person's keyboard would, for
// the window in front or for the compositor's global shortcuts: through KWin's fake input, or
// where the compositor offers none, through mutter's remote desktop service on the session bus
// (GNOME).
//
//   qvn-wl-keys COMBINATION...   e.g. ctrl+shift+space ctrl+v
//   qvn-wl-keys --hold           keeps a keyboard of mutter's remote desktop on the seat until
//                                ended: a headless mutter has none, and without one no window has
//                                the keyboard focus between presses
//
// Each combination's modifiers go down in order, then its key is pressed and released, then the
// modifiers come up. Known names: ctrl, shift, alt, super, space, return, escape, home, end, left,
// right, a-z. Exits 1 when the
// compositor offers neither to this program or a name is unknown.

#include <gio/gio.h>
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "fake-input-client.h"

static struct org_kde_kwin_fake_input* fakeInput = NULL;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    fakeInput = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
  }
}

static void globalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registryListener = {global, globalRemove};

static int codeOf(const char* name, size_t length) {
  static const struct {
    const char* name;
    int code;
  } named[] = {{"ctrl", KEY_LEFTCTRL},   {"shift", KEY_LEFTSHIFT}, {"alt", KEY_LEFTALT},
               {"super", KEY_LEFTMETA},  {"space", KEY_SPACE},     {"return", KEY_ENTER},
               {"escape", KEY_ESC},      {"home", KEY_HOME},       {"end", KEY_END},
               {"left", KEY_LEFT},       {"right", KEY_RIGHT}};
  for (size_t i = 0; i < sizeof named / sizeof named[0]; ++i) {
    if (strlen(named[i].name) == length && strncmp(named[i].name, name, length) == 0) {
      return named[i].code;
    }
  }
  // Letters in the order of a QWERTY keyboard's evdev codes.
  static const int letters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                  KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                  KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
  if (length == 1 && name[0] >= 'a' && name[0] <= 'z') return letters[name[0] - 'a'];
  return -1;
}

static void settle(struct wl_display* display) {
  wl_display_roundtrip(display);
  const struct timespec step = {0, 30 * 1000 * 1000};
  nanosleep(&step, NULL);
}

// The key sender in use: KWin's fake input over `display`, or mutter's remote desktop session at
// `session` over `bus`.
static struct wl_display* display = NULL;
static GDBusConnection* bus = NULL;
static const char* session = NULL;

static int mutterCall(const char* path, const char* interface, const char* method,
                      GVariant* arguments, const GVariantType* reply, GVariant** out) {
  GError* error = NULL;
  GVariant* answer =
      g_dbus_connection_call_sync(bus, "org.gnome.Mutter.RemoteDesktop", path, interface, method,
                                  arguments, reply, G_DBUS_CALL_FLAGS_NONE, 5000, NULL, &error);
  if (!answer) {
    fprintf(stderr, "qvn-wl-keys: %s: %s\n", method, error->message);
    g_error_free(error);
    return 0;
  }
  if (out) {
    *out = answer;
  } else {
    g_variant_unref(answer);
  }
  return 1;
}

static int key(int code, int down) {
  if (fakeInput) {
    org_kde_kwin_fake_input_keyboard_key(fakeInput, (uint32_t)code, down ? 1 : 0);
    settle(display);
    return 1;
  }
  const int sent = mutterCall(session, "org.gnome.Mutter.RemoteDesktop.Session",
                              "NotifyKeyboardKeycode", g_variant_new("(ub)", (guint32)code, down),
                              NULL, NULL);
  const struct timespec step = {0, 30 * 1000 * 1000};
  nanosleep(&step, NULL);
  return sent;
}

// Opens a remote desktop session of mutter's and starts it; false when there is none.
static int openMutterSession(void) {
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (!bus) return 0;
  GVariant* created = NULL;
  if (!mutterCall("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                  "CreateSession", NULL, G_VARIANT_TYPE("(o)"), &created)) {
    return 0;
  }
  g_variant_get(created, "(o)", &session);
  g_variant_unref(created);
  return mutterCall(session, "org.gnome.Mutter.RemoteDesktop.Session", "Start", NULL, NULL, NULL);
}

// Presses each combination in turn; 0 when all went, 1 when a name is unknown or a key failed.
static int pressAll(int count, const char* const* combinations) {
  int status = 0;
  for (int i = 0; i < count && status == 0; ++i) {
    int codes[8];
    int held = 0;
    const char* part = combinations[i];
    while (*part && held < 8) {
      const char* end = strchr(part, '+');
      const size_t length = end ? (size_t)(end - part) : strlen(part);
      const int code = codeOf(part, length);
      if (code < 0) {
        fprintf(stderr, "qvn-wl-keys: unknown key in %s\n", combinations[i]);
        return 1;
      }
      codes[held++] = code;
      part = end ? end + 1 : part + length;
    }
    for (int k = 0; k < held; ++k) {
      if (!key(codes[k], 1)) status = 1;
    }
    for (int k = held - 1; k >= 0; --k) {
      if (!key(codes[k], 0)) status = 1;
    }
  }
  return status;
}

// The holder's service: presses asked of it go through its one remote desktop session. A session
// of mutter's that stops takes the keyboard focus from the window in front, so presses must not
// each open and stop their own.
static const char* kHolderName = "local.quorvane.TestKeys";
static const char* kHolderPath = "/local/quorvane/TestKeys";
static const char* kHolderXml =
    "<node><interface name='local.quorvane.TestKeys'><method name='Press'>"
    "<arg type='as' name='combinations' direction='in'/><arg type='b' direction='out'/>"
    "</method></interface></node>";

static void onHolderCall(GDBusConnection* connection, const char* sender, const char* path,
                         const char* interface, const char* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)method, (void)data;
  const char** combinations = NULL;
  g_variant_get(parameters, "(^a&s)", &combinations);
  const int status = pressAll((int)g_strv_length((char**)combinations), combinations);
  g_free(combinations);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", status == 0));
}

static int holdKeyboard(void) {
  static const GDBusInterfaceVTable table = {onHolderCall, NULL, NULL, {0}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kHolderXml, NULL);
  if (!node || !g_dbus_connection_register_object(bus, kHolderPath, node->interfaces[0], &table,
                                                  NULL, NULL, NULL)) {
    return 1;
  }
  g_bus_own_name_on_connection(bus, kHolderName, G_BUS_NAME_OWNER_FLAGS_NONE, NULL, NULL, NULL,
                               NULL);
  // The session's keyboard stays on the seat until this program is ended.
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  g_main_loop_run(loop);
  return 0;
}

// Hands the presses to a running holder; -1 when none runs.
static int pressThroughHolder(int count, char** combinations) {
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (!connection) return -1;
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (int i = 0; i < count; ++i) g_variant_builder_add(&list, "s", combinations[i]);
  GError* error = NULL;
  GVariant* answer = g_dbus_connection_call_sync(
      connection, kHolderName, kHolderPath, kHolderName, "Press", g_variant_new("(as)", &list),
      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 20000, NULL, &error);
  g_object_unref(connection);
  if (!answer) {
    g_error_free(error);
    return -1;
  }
  gboolean pressed = FALSE;
  g_variant_get(answer, "(b)", &pressed);
  g_variant_unref(answer);
  return pressed ? 0 : 1;
}

int main(int argc, char** argv) {
  display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "qvn-wl-keys: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, NULL);
  wl_display_roundtrip(display);
  const int hold = argc == 2 && strcmp(argv[1], "--hold") == 0;
  if (fakeInput && !hold) {
    org_kde_kwin_fake_input_authenticate(fakeInput, "qvn-wl-keys", "desktop tests");
  } else {
    if (!hold) {
      const int handed = pressThroughHolder(argc - 1, argv + 1);
      if (handed >= 0) return handed;
    }
    if (!openMutterSession()) {
      fprintf(stderr, "qvn-wl-keys: the compositor offers no fake input to this program\n");
      return 1;
    }
    if (hold) return holdKeyboard();
  }
  const int status = pressAll(argc - 1, (const char* const*)(argv + 1));
  if (session) {
    mutterCall(session, "org.gnome.Mutter.RemoteDesktop.Session", "Stop", NULL, NULL, NULL);
    g_object_unref(bus);
  }
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return status;
}
