// qvn-wl-keys: presses key combinations in a KWin Wayland session through KWin's fake input, as
// a person's keyboard would, for the window in front or for the compositor's global shortcuts.
//
//   qvn-wl-keys COMBINATION...   e.g. ctrl+shift+space ctrl+v
//
// Each combination's modifiers go down in order, then its key is pressed and released, then the
// modifiers come up. Known names: ctrl, shift, alt, super, space, return, escape, home, end, left,
// right, a-z. Exits 1 when the
// compositor offers no fake input to this program or a name is unknown.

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

static void pause(struct wl_display* display) {
  wl_display_roundtrip(display);
  const struct timespec step = {0, 30 * 1000 * 1000};
  nanosleep(&step, NULL);
}

int main(int argc, char** argv) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "qvn-wl-keys: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, NULL);
  wl_display_roundtrip(display);
  if (!fakeInput) {
    fprintf(stderr, "qvn-wl-keys: the compositor offers no fake input to this program\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fakeInput, "qvn-wl-keys", "desktop tests");
  for (int i = 1; i < argc; ++i) {
    int codes[8];
    int count = 0;
    const char* part = argv[i];
    while (*part && count < 8) {
      const char* end = strchr(part, '+');
      const size_t length = end ? (size_t)(end - part) : strlen(part);
      const int code = codeOf(part, length);
      if (code < 0) {
        fprintf(stderr, "qvn-wl-keys: unknown key in %s\n", argv[i]);
        return 1;
      }
      codes[count++] = code;
      part = end ? end + 1 : part + length;
    }
    for (int k = 0; k < count; ++k) {
      org_kde_kwin_fake_input_keyboard_key(fakeInput, (uint32_t)codes[k], 1);
      pause(display);
    }
    for (int k = count - 1; k >= 0; --k) {
      org_kde_kwin_fake_input_keyboard_key(fakeInput, (uint32_t)codes[k], 0);
      pause(display);
    }
  }
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
