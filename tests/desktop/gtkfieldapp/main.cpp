// A small GTK 3 application with a single-line entry above a multi-line text view, for desktop
// tests that need a GTK field (GTK counts accessibility offsets in code points and reports focus
// differently from Qt). Text and selection come from the arguments; the fields are printed when
// asked on standard input and when the application ends (SIGTERM, window closed, "quit").
//
//   qvn-gtk-field-app [--text T] [--select START,END] [--multiline] [--other-text T] [--password]
//                     [--inert-edits] [--utf16-offsets] [--late-selection]
//                     [--unreported-selection] [--stall]
//
// Four modes make the text view behave as some applications were seen to: --inert-edits takes
// every insert, delete and new value asked over accessibility, reports it done and changes nothing;
// --utf16-offsets counts the accessibility offsets of the text view in UTF-16 units, as a toolkit
// other than Qt may do; --late-selection reports a selection asked over accessibility made at once
// and makes it a moment later, as a browser that hands it on to another process does;
// --unreported-selection makes a selection or caret asked over accessibility at once and goes on
// reporting the one it had until the person moves the caret; a change of its text is reported
// with the caret it left only a moment later. So does a browser's text field while another program
// holds the keyboard. --stall
// holds the application's own main loop for 0.8 s every 2 s, as a busy browser was seen to: nothing
// it is asked over accessibility is answered meanwhile, and keys typed then wait in its queue.
//
// The "main" field is the entry, or the text view with --multiline: --text, --select (in code
// points) and the initial focus go to it; --other-text fills the other field. --password hides the
// entry's text. Lines it prints: "window:" and the X window id, then "ready" once the window is
// shown with the main field focused; "text:" followed by a JSON array of one string for the
// commands "text" (main field), "entry" and "area"; "selection:START,END" (code points, equal
// when nothing is selected) for "selection"; "focus:entry", "focus:area" or "focus:none".
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct App {
  GtkWidget* window = nullptr;
  GtkWidget* entry = nullptr;
  GtkWidget* view = nullptr;
  bool multiline = false;
  bool printedAtExit = false;
};

std::string jsonString(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void printLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string entryText(const App& app) {
  return gtk_entry_get_text(GTK_ENTRY(app.entry));
}

std::string areaText(const App& app) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(app.view));
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  std::string result = text;
  g_free(text);
  return result;
}

void printText(const std::string& text) {
  printLine("text:[" + jsonString(text.c_str()) + "]");
}

void printMain(const App& app) {
  printText(app.multiline ? areaText(app) : entryText(app));
}

void printSelection(const App& app) {
  int start = 0;
  int end = 0;
  if (app.multiline) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(app.view));
    GtkTextIter from;
    GtkTextIter to;
    gtk_text_buffer_get_selection_bounds(buffer, &from, &to);
    start = gtk_text_iter_get_offset(&from);
    end = gtk_text_iter_get_offset(&to);
  } else {
    gtk_editable_get_selection_bounds(GTK_EDITABLE(app.entry), &start, &end);
  }
  printLine("selection:" + std::to_string(start) + "," + std::to_string(end));
}

void printFocus(const App& app) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(app.window));
  printLine(focus == app.entry ? "focus:entry" : focus == app.view ? "focus:area" : "focus:none");
}

void finish(App& app) {
  if (!app.printedAtExit) printMain(app);
  app.printedAtExit = true;
  gtk_main_quit();
}

gboolean onInput(GIOChannel* channel, GIOCondition condition, gpointer data) {
  auto& app = *static_cast<App*>(data);
  if (condition & (G_IO_HUP | G_IO_ERR)) {
    if (!(condition & G_IO_IN)) return G_SOURCE_REMOVE;
  }
  gchar* line = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    g_free(line);
    return G_SOURCE_REMOVE;
  }
  if (!line) return G_SOURCE_CONTINUE;
  const std::string command = g_strstrip(line);
  g_free(line);
  if (command == "text") printMain(app);
  if (command == "entry") printText(entryText(app));
  if (command == "area") printText(areaText(app));
  if (command == "selection") printSelection(app);
  if (command == "focus") printFocus(app);
  if (command == "quit") finish(app);
  return G_SOURCE_CONTINUE;
}

gboolean onTerminate(gpointer data) {
  finish(*static_cast<App*>(data));
  return G_SOURCE_REMOVE;
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  finish(*static_cast<App*>(data));
  return TRUE;
}

void selectRange(App& app, int start, int end) {
  if (app.multiline) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(app.view));
    GtkTextIter from;
    GtkTextIter to;
    gtk_text_buffer_get_iter_at_offset(buffer, &from, start);
    gtk_text_buffer_get_iter_at_offset(buffer, &to, end);
    // The insert mark goes to the end, as when a person drags from left to right.
    gtk_text_buffer_select_range(buffer, &to, &from);
  } else {
    gtk_editable_select_region(GTK_EDITABLE(app.entry), start, end);
  }
}

// ---- the text view's accessible object in the modes
// ----------------------------------------------

bool inertEdits = false;
bool utf16Offsets = false;
bool lateSelection = false;
bool unreportedSelection = false;
AtkTextIface* parentText = nullptr;
AtkEditableTextIface* parentEditable = nullptr;

// The whole text as the view reports it (UTF-8).
std::string wholeText(AtkText* text) {
  gchar* whole = parentText->get_text(text, 0, -1);
  std::string out = whole ? whole : "";
  g_free(whole);
  return out;
}

gint unitsOf(gunichar c) {
  return c > 0xFFFF ? 2 : 1;
}

// A code-point offset of the text in UTF-16 units, and back (an offset inside a pair rounds up).
gint toUnits(const std::string& text, gint points) {
  gint units = 0;
  const char* p = text.c_str();
  for (gint i = 0; i < points && *p; ++i, p = g_utf8_next_char(p))
    units += unitsOf(g_utf8_get_char(p));
  return units;
}

gint toPoints(const std::string& text, gint units) {
  if (units < 0) return units;
  gint points = 0;
  gint seen = 0;
  for (const char* p = text.c_str(); *p && seen < units; p = g_utf8_next_char(p)) {
    seen += unitsOf(g_utf8_get_char(p));
    ++points;
  }
  return points;
}

gchar* utf16GetText(AtkText* text, gint start, gint end) {
  const std::string whole = wholeText(text);
  return parentText->get_text(text, toPoints(whole, start), end < 0 ? -1 : toPoints(whole, end));
}

gint utf16CharacterCount(AtkText* text) {
  const std::string whole = wholeText(text);
  return toUnits(whole, gint(g_utf8_strlen(whole.c_str(), -1)));
}

gint utf16CaretOffset(AtkText* text) {
  return toUnits(wholeText(text), parentText->get_caret_offset(text));
}

gboolean utf16SetCaretOffset(AtkText* text, gint offset) {
  return parentText->set_caret_offset(text, toPoints(wholeText(text), offset));
}

gchar* utf16GetSelection(AtkText* text, gint n, gint* start, gint* end) {
  gchar* out = parentText->get_selection(text, n, start, end);
  const std::string whole = wholeText(text);
  *start = toUnits(whole, *start);
  *end = toUnits(whole, *end);
  return out;
}

gboolean utf16SetSelection(AtkText* text, gint n, gint start, gint end) {
  const std::string whole = wholeText(text);
  return parentText->set_selection(text, n, toPoints(whole, start), toPoints(whole, end));
}

gboolean utf16AddSelection(AtkText* text, gint start, gint end) {
  const std::string whole = wholeText(text);
  return parentText->add_selection(text, toPoints(whole, start), toPoints(whole, end));
}

// How the view selects in its own offsets, moving its one selection or adding it.
gboolean (*setSelectionNow)(AtkText*, gint, gint, gint) = nullptr;
gboolean (*addSelectionNow)(AtkText*, gint, gint) = nullptr;

struct LateSelection {
  AtkText* text;
  gint start;
  gint end;
};

gboolean selectLate(gpointer data) {
  auto* late = static_cast<LateSelection*>(data);
  if (!setSelectionNow(late->text, 0, late->start, late->end)) {
    addSelectionNow(late->text, late->start, late->end);
  }
  g_object_unref(late->text);
  delete late;
  return G_SOURCE_REMOVE;
}

gboolean lateSetSelection(AtkText* text, gint, gint start, gint end) {
  g_timeout_add(150, selectLate, new LateSelection{ATK_TEXT(g_object_ref(text)), start, end});
  return TRUE;
}

gboolean lateAddSelection(AtkText* text, gint start, gint end) {
  return lateSetSelection(text, 0, start, end);
}

// What the view reported when a selection or caret asked over accessibility went unreported: it
// reports that until its text changes or the person moves the caret.
struct Unreported {
  bool on = false;
  gint caret = 0;
  gint start = 0;
  gint end = 0;
};
Unreported unreported;
// A selection or caret asked over accessibility is being made: the moves it makes are not the
// person's.
bool asked = false;
gint (*caretNow)(AtkText*) = nullptr;
gint (*selectionsNow)(AtkText*) = nullptr;
gchar* (*getSelectionNow)(AtkText*, gint, gint*, gint*) = nullptr;
gboolean (*setCaretNow)(AtkText*, gint) = nullptr;
gboolean (*setSelectionAsked)(AtkText*, gint, gint, gint) = nullptr;
gboolean (*addSelectionAsked)(AtkText*, gint, gint) = nullptr;

void keepReport(AtkText* text) {
  if (unreported.on) return;
  unreported.caret = caretNow(text);
  unreported.start = unreported.end = unreported.caret;
  if (selectionsNow(text) > 0) g_free(getSelectionNow(text, 0, &unreported.start, &unreported.end));
  unreported.on = true;
}

gint unreportedCaretOffset(AtkText* text) {
  return unreported.on ? unreported.caret : caretNow(text);
}

gint unreportedSelections(AtkText* text) {
  if (!unreported.on) return selectionsNow(text);
  return unreported.start != unreported.end ? 1 : 0;
}

gchar* unreportedGetSelection(AtkText* text, gint n, gint* start, gint* end) {
  if (!unreported.on) return getSelectionNow(text, n, start, end);
  *start = *end = 0;
  if (n != 0 || unreported.start == unreported.end) return nullptr;
  *start = unreported.start;
  *end = unreported.end;
  return atk_text_get_text(text, *start, *end);
}

// Makes what is asked over accessibility while the view goes on reporting what it had.
template <typename Make>
gboolean askUnreported(AtkText* text, Make make) {
  keepReport(text);
  asked = true;
  const gboolean ok = make();
  asked = false;
  return ok;
}

gboolean unreportedSetCaretOffset(AtkText* text, gint offset) {
  return askUnreported(text, [&] { return setCaretNow(text, offset); });
}

gboolean unreportedSetSelection(AtkText* text, gint n, gint start, gint end) {
  return askUnreported(text, [&] { return setSelectionAsked(text, n, start, end); });
}

gboolean unreportedAddSelection(AtkText* text, gint start, gint end) {
  return askUnreported(text, [&] { return addSelectionAsked(text, start, end); });
}

// The text changed while the view reports an old caret: a moment later it reports the caret the
// change left (as a browser's text field reports the caret of a paste late), and still not one
// asked over accessibility since.
Unreported afterChange;
guint afterChangeTimer = 0;

gboolean reportAfterChange(gpointer) {
  afterChangeTimer = 0;
  if (unreported.on) unreported = afterChange;
  return G_SOURCE_REMOVE;
}

void reportAgain(GtkTextBuffer* buffer, gpointer) {
  if (!unreported.on) return;
  GtkTextIter from;
  GtkTextIter to;
  gtk_text_buffer_get_selection_bounds(buffer, &from, &to);
  GtkTextIter caret;
  gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
  afterChange = Unreported{true, gtk_text_iter_get_offset(&caret), gtk_text_iter_get_offset(&from),
                           gtk_text_iter_get_offset(&to)};
  if (afterChangeTimer) g_source_remove(afterChangeTimer);
  afterChangeTimer = g_timeout_add(300, reportAfterChange, nullptr);
}

void reportAgainAfterMove(GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark* mark, gpointer) {
  if (asked) return;
  if (mark == gtk_text_buffer_get_insert(buffer) || mark == gtk_text_buffer_get_selection_bound(buffer))
    unreported.on = false;
}

void textInit(gpointer table, gpointer) {
  auto* iface = static_cast<AtkTextIface*>(table);
  parentText = static_cast<AtkTextIface*>(g_type_interface_peek_parent(iface));
  if (utf16Offsets) {
    iface->get_text = utf16GetText;
    iface->get_character_count = utf16CharacterCount;
    iface->get_caret_offset = utf16CaretOffset;
    iface->set_caret_offset = utf16SetCaretOffset;
    iface->get_selection = utf16GetSelection;
    iface->set_selection = utf16SetSelection;
    iface->add_selection = utf16AddSelection;
  }
  setSelectionNow = iface->set_selection;
  addSelectionNow = iface->add_selection;
  if (lateSelection) {
    iface->set_selection = lateSetSelection;
    iface->add_selection = lateAddSelection;
  }
  if (unreportedSelection) {
    caretNow = iface->get_caret_offset;
    selectionsNow = iface->get_n_selections;
    getSelectionNow = iface->get_selection;
    setCaretNow = iface->set_caret_offset;
    setSelectionAsked = iface->set_selection;
    addSelectionAsked = iface->add_selection;
    iface->get_caret_offset = unreportedCaretOffset;
    iface->get_n_selections = unreportedSelections;
    iface->get_selection = unreportedGetSelection;
    iface->set_caret_offset = unreportedSetCaretOffset;
    iface->set_selection = unreportedSetSelection;
    iface->add_selection = unreportedAddSelection;
  }
}

void editInsert(AtkEditableText* text, const gchar* string, gint length, gint* position) {
  if (inertEdits) return;
  if (!utf16Offsets) return parentEditable->insert_text(text, string, length, position);
  const std::string whole = wholeText(ATK_TEXT(text));
  gint at = toPoints(whole, *position);
  parentEditable->insert_text(text, string, length, &at);
  *position = toUnits(wholeText(ATK_TEXT(text)), at);
}

void editDelete(AtkEditableText* text, gint start, gint end) {
  if (inertEdits) return;
  if (!utf16Offsets) return parentEditable->delete_text(text, start, end);
  const std::string whole = wholeText(ATK_TEXT(text));
  parentEditable->delete_text(text, toPoints(whole, start), toPoints(whole, end));
}

void editSetContents(AtkEditableText* text, const gchar* string) {
  if (!inertEdits) parentEditable->set_text_contents(text, string);
}

void editableInit(gpointer table, gpointer) {
  auto* iface = static_cast<AtkEditableTextIface*>(table);
  parentEditable = static_cast<AtkEditableTextIface*>(g_type_interface_peek_parent(iface));
  iface->insert_text = editInsert;
  iface->delete_text = editDelete;
  iface->set_text_contents = editSetContents;
}

// Every text view made from now on answers accessibility through the modes.
void useModes() {
  const GType type =
      g_type_register_static_simple(GTK_TYPE_TEXT_VIEW_ACCESSIBLE, "QvnModeTextViewAccessible",
                                    sizeof(GtkTextViewAccessibleClass), nullptr,
                                    sizeof(GtkTextViewAccessible), nullptr, GTypeFlags(0));
  const GInterfaceInfo text{textInit, nullptr, nullptr};
  const GInterfaceInfo editable{editableInit, nullptr, nullptr};
  g_type_add_interface_static(type, ATK_TYPE_TEXT, &text);
  g_type_add_interface_static(type, ATK_TYPE_EDITABLE_TEXT, &editable);
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(g_type_class_ref(GTK_TYPE_TEXT_VIEW)),
                                       type);
}

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname("qvn-gtk-field-app");

  gchar* text = nullptr;
  gchar* otherText = nullptr;
  gchar* select = nullptr;
  gboolean multiline = FALSE;
  gboolean password = FALSE;
  gboolean inert = FALSE;
  gboolean utf16 = FALSE;
  gboolean late = FALSE;
  gboolean unreportedMode = FALSE;
  gboolean stall = FALSE;
  GOptionEntry options[] = {
      {"text", 0, 0, G_OPTION_ARG_STRING, &text, "Initial text of the main field", "T"},
      {"other-text", 0, 0, G_OPTION_ARG_STRING, &otherText, "Initial text of the other field", "T"},
      {"select", 0, 0, G_OPTION_ARG_STRING, &select, "Selection in code points", "START,END"},
      {"multiline", 0, 0, G_OPTION_ARG_NONE, &multiline, "The text view is the main field",
       nullptr},
      {"password", 0, 0, G_OPTION_ARG_NONE, &password, "The entry hides its text", nullptr},
      {"inert-edits", 0, 0, G_OPTION_ARG_NONE, &inert,
       "The text view reports edits over accessibility done and changes nothing", nullptr},
      {"utf16-offsets", 0, 0, G_OPTION_ARG_NONE, &utf16,
       "The text view counts accessibility offsets in UTF-16 units", nullptr},
      {"late-selection", 0, 0, G_OPTION_ARG_NONE, &late,
       "The text view selects a moment after it reported a selection made", nullptr},
      {"unreported-selection", 0, 0, G_OPTION_ARG_NONE, &unreportedMode,
       "The text view reports no selection or caret asked over accessibility until its text "
       "changes or the person moves the caret",
       nullptr},
      {"stall", 0, 0, G_OPTION_ARG_NONE, &stall,
       "The main loop stops for 0.8 s every 2 s, as a busy application's does", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  GError* error = nullptr;
  if (!gtk_init_with_args(&argc, &argv, "", options, nullptr, &error)) {
    std::fprintf(stderr, "qvn-gtk-field-app: %s\n", error ? error->message : "cannot start GTK");
    return 2;
  }

  inertEdits = inert;
  utf16Offsets = utf16;
  lateSelection = late;
  unreportedSelection = unreportedMode;
  if (inert || utf16 || late || unreportedMode) useModes();

  App app;
  app.multiline = multiline;
  app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(app.window), "GTK Field");
  gtk_window_set_default_size(GTK_WINDOW(app.window), 420, 240);
  gtk_window_move(GTK_WINDOW(app.window), 100, 100);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 8);
  gtk_container_add(GTK_CONTAINER(app.window), box);

  app.entry = gtk_entry_new();
  atk_object_set_name(gtk_widget_get_accessible(app.entry), "Message");
  if (password) gtk_entry_set_visibility(GTK_ENTRY(app.entry), FALSE);
  gtk_box_pack_start(GTK_BOX(box), app.entry, FALSE, FALSE, 0);

  app.view = gtk_text_view_new();
  atk_object_set_name(gtk_widget_get_accessible(app.view), "Notes");
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(scroller), app.view);
  gtk_box_pack_start(GTK_BOX(box), scroller, TRUE, TRUE, 0);

  const char* mainText = text ? text : "";
  const char* other = otherText ? otherText : "";
  gtk_entry_set_text(GTK_ENTRY(app.entry), multiline ? other : mainText);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(app.view)),
                           multiline ? mainText : other, -1);

  if (unreportedMode) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(app.view));
    g_signal_connect(buffer, "changed", G_CALLBACK(reportAgain), nullptr);
    g_signal_connect(buffer, "mark-set", G_CALLBACK(reportAgainAfterMove), nullptr);
  }
  g_signal_connect(app.window, "delete-event", G_CALLBACK(onDelete), &app);
  gtk_widget_show_all(app.window);

  // An entry selects all its text when it takes the focus: focus first, then select.
  gtk_widget_grab_focus(multiline ? app.view : app.entry);
  if (select) {
    int start = 0;
    int end = 0;
    if (std::sscanf(select, "%d,%d", &start, &end) == 2) selectRange(app, start, end);
  } else if (!multiline) {
    gtk_editable_select_region(GTK_EDITABLE(app.entry), -1, -1);
  }
  gtk_window_present(GTK_WINDOW(app.window));

  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, &app);
  g_unix_signal_add(SIGTERM, onTerminate, &app);
  if (stall) {
    g_timeout_add(
        2000,
        [](gpointer) -> gboolean {
          g_usleep(800 * 1000);
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  }

  GdkWindow* gdkWindow = gtk_widget_get_window(app.window);
  if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) {
    printLine("window:" + std::to_string(gdk_x11_window_get_xid(gdkWindow)));
  }
  g_idle_add(
      [](gpointer) -> gboolean {
        printLine("ready");
        return G_SOURCE_REMOVE;
      },
      nullptr);

  gtk_main();
  if (!app.printedAtExit) printMain(app);
  g_io_channel_unref(input);
  g_free(text);
  g_free(otherText);
  g_free(select);
  return 0;
}
