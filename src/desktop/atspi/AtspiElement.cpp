/*
 * Reads and edits one accessible object of another application through libatspi: its role, text,
 * selection, caret and place on the screen. Callers give offsets in UTF-16 units, as QString
 * counts, while an application may count code points. Text work therefore goes through measure(),
 * which fetches the whole text and settles the unit, and raw(), which turns a caller's offset into
 * the application's. The static finders choose the object that stands for the focus and pair it
 * with the unit its toolkit suggests. Failed reads and edits come back as empty values, false or
 * an outcome, never as an error.
 */
#include "desktop/atspi/AtspiElement.h"

#include "desktop/AccessRoles.h"

#include <atspi/atspi.h>

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace qvn::desktop {

namespace {

// Clears an error without looking at it: a failed read is an empty value here.
struct Error {
  GError* error = nullptr;
  ~Error() {
    if (error) g_error_free(error);
  }
  // A fresh slot for the next call.
  GError** out() {
    // GLib wants an empty slot on entry. Clearing it here also means that a later test of this
    // object speaks only of the last call that took the slot.
    if (error) {
      g_error_free(error);
      error = nullptr;
    }
    return &error;
  }
  explicit operator bool() const { return error != nullptr; }
};

QString takeString(gchar* text) {
  if (!text) return QString();
  QString out = QString::fromUtf8(text);
  g_free(text);
  return out;
}

bool hasState(AtspiAccessible* object, AtspiStateType state) {
  // An object whose states cannot be read counts as not having the state.
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  if (!states) return false;
  const bool has = atspi_state_set_contains(states, state);
  g_object_unref(states);
  return has;
}

// Bounds the walk for the focused object so one read of a huge document stays cheap.
constexpr int kMaxVisited = 5000;

// Where the focus an object reports is for the person: a plain container inside an editable text
// element (the view a scrolling text area draws its text in) reports the focus along with the
// text element, and for a moment alone while the focus arrives, yet the text element is what the
// person types in. Gives a reference of its own.
AtspiAccessible* focusHolder(AtspiAccessible* object) {
  Error error;
  const AtspiRole role = atspi_accessible_get_role(object, error.out());
  // A role that could not be read is not taken for a container, so the object then stands for
  // itself.
  const bool container = !error && (role == ATSPI_ROLE_FILLER || role == ATSPI_ROLE_PANEL ||
                                    role == ATSPI_ROLE_VIEWPORT || role == ATSPI_ROLE_SCROLL_PANE);
  if (container) {
    if (AtspiAccessible* parent = atspi_accessible_get_parent(object, error.out())) {
      // Only the direct parent is looked at: a viewport right inside an editable text gives that
      // text, while a viewport inside a plain panel gives itself. The interface comes with a
      // reference that is dropped at once, since only its presence matters; the parent's reference
      // passes to the caller.
      if (AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(parent)) {
        g_object_unref(editable);
        return parent;
      }
      g_object_unref(parent);
    }
  }
  return static_cast<AtspiAccessible*>(g_object_ref(object));
}

// Searches depth first and gives a new reference to the first focused object it meets, or null.
AtspiAccessible* findFocused(AtspiAccessible* object, int& visited) {
  // The count is shared by the whole search, across all windows when called from focusedIn(), so
  // object 5001 and those after it are not examined for focus or children.
  if (++visited > kMaxVisited) return nullptr;
  if (hasState(object, ATSPI_STATE_FOCUSED))
    return static_cast<AtspiAccessible*>(g_object_ref(object));
  Error error;
  const gint count = atspi_accessible_get_child_count(object, error.out());
  if (error) return nullptr;
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, error.out());
    if (!child) continue;
    AtspiAccessible* found = nullptr;
    // A child that is not showing is skipped with everything below it, so a focus left in a hidden
    // page is not found. It also saves a great many questions to the application.
    if (hasState(child, ATSPI_STATE_SHOWING)) found = findFocused(child, visited);
    // Released even when it is the object found, because the result carries a reference of its
    // own.
    g_object_unref(child);
    if (found) return found;
  }
  return nullptr;
}

bool insertInto(AtspiEditableText* editable, gint at, const QString& text) {
  Error error;
  // The length handed over is that of the UTF-8 form, not of the QString: "é" counts 2.
  const QByteArray bytes = text.toUtf8();
  return atspi_editable_text_insert_text(editable, at, bytes.constData(), gint(bytes.size()),
                                         error.out()) &&
         !error;
}

}  // namespace

// Takes a reference of its own, so the makers below release theirs right after construction. The
// unit given is only the toolkit's habit; measure() lets the text overrule it where the two units
// differ.
AtspiElement::AtspiElement(AtspiAccessible* object, bool countsUtf16)
    : object_(static_cast<AtspiAccessible*>(g_object_ref(object))), countsUtf16_(countsUtf16) {}

namespace {

// The context on which elements let go of their objects. While it is null, the object is released
// on whichever thread destroys the element.
std::atomic<GMainContext*> home{nullptr};

// Has to run exactly once per element, which G_SOURCE_REMOVE ensures: a second run would drop a
// reference that is not ours.
gboolean unref(gpointer object) {
  g_object_unref(object);
  return G_SOURCE_REMOVE;
}

}  // namespace

void AtspiElement::setHome(GMainContext* context) {
  // Kept for good: an element made under an earlier home may still be let go later.
  if (context) g_main_context_ref(context);
  // Null is accepted and brings back release in place for elements destroyed from then on.
  home.store(context);
}

AtspiElement::~AtspiElement() {
  // The library is not thread-safe: the last reference may tear down its caches.
  if (GMainContext* context = home.load()) {
    // Runs at once when the current thread already owns the context. From another thread it is
    // queued there, so the object may outlive this destructor until that context's loop gets to
    // it.
    g_main_context_invoke(context, &unref, object_);
  } else {
    g_object_unref(object_);
  }
}

bool AtspiElement::sameAs(const AccessElement& other) const {
  const auto* atspi = dynamic_cast<const AtspiElement*>(&other);
  if (!atspi) return false;
  if (atspi->object_ == object_) return true;
  // Two different proxies can stand for one remote object, so the bus name and the path decide.
  // Both are needed, because a path is unique only within its own connection. If a part is
  // missing, the answer is false.
  const AtspiObject* a = ATSPI_OBJECT(object_);
  const AtspiObject* b = ATSPI_OBJECT(atspi->object_);
  return a->app && b->app && a->path && b->path && std::strcmp(a->path, b->path) == 0 &&
         a->app->bus_name && b->app->bus_name &&
         std::strcmp(a->app->bus_name, b->app->bus_name) == 0;
}

// Only the exact name, in upper or lower case, counts. Another toolkit, or a name that could not
// be read, is taken to count code points.
bool AtspiElement::toolkitCountsUtf16(AtspiAccessible* application) {
  Error error;
  const QString toolkit = takeString(atspi_accessible_get_toolkit_name(application, error.out()));
  return toolkit.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0;
}

std::shared_ptr<AtspiElement> AtspiElement::ifFocused(AtspiAccessible* object) {
  // The state is asked of the object given, before its holder is chosen: a container may report
  // the focus alone for a moment, and testing the text element then would miss it.
  if (!hasState(object, ATSPI_STATE_FOCUSED)) return nullptr;
  AtspiAccessible* holder = focusHolder(object);
  std::shared_ptr<AtspiElement> element = inItsApplication(holder);
  g_object_unref(holder);
  return element;
}

std::shared_ptr<AtspiElement> AtspiElement::ifShowing(AtspiAccessible* object) {
  // Both states come from one read, so they belong to the same moment. An object whose states
  // cannot be read is treated as gone. The focus is not asked about here.
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  if (!states) return nullptr;
  const bool gone = atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT) ||
                    !atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
  g_object_unref(states);
  if (gone) return nullptr;
  AtspiAccessible* holder = focusHolder(object);
  std::shared_ptr<AtspiElement> element = inItsApplication(holder);
  g_object_unref(holder);
  return element;
}

// Asks the object's application for the unit it counts in; an object that can no longer name its
// application gives no element. The caller keeps its own reference.
std::shared_ptr<AtspiElement> AtspiElement::inItsApplication(AtspiAccessible* object) {
  Error error;
  AtspiAccessible* application = atspi_accessible_get_application(object, error.out());
  if (!application) return nullptr;
  const bool utf16 = toolkitCountsUtf16(application);
  g_object_unref(application);
  return std::make_shared<AtspiElement>(object, utf16);
}

// Looks through the windows of one application for the focused object, the active windows first.
// The unit is asked once here, from the application already at hand.
std::shared_ptr<AtspiElement> AtspiElement::focusedIn(AtspiAccessible* application) {
  const bool utf16 = toolkitCountsUtf16(application);
  int visited = 0;
  Error error;
  const gint count = atspi_accessible_get_child_count(application, error.out());
  // Active windows first: the focus the person sees is in the window in front.
  std::vector<AtspiAccessible*> windows;
  for (gint i = 0; i < count; ++i) {
    if (AtspiAccessible* w = atspi_accessible_get_child_at_index(application, i, error.out())) {
      windows.push_back(w);
    }
  }
  // Stable, so the application's own order is kept among the active windows and among the others.
  std::stable_partition(windows.begin(), windows.end(),
                        [](AtspiAccessible* w) { return hasState(w, ATSPI_STATE_ACTIVE); });
  AtspiAccessible* found = nullptr;
  for (AtspiAccessible* w : windows) {
    // The loop goes on after a hit, because the references to the remaining windows still have to
    // be released.
    if (!found) found = findFocused(w, visited);
    g_object_unref(w);
  }
  if (!found) return nullptr;
  AtspiAccessible* holder = focusHolder(found);
  g_object_unref(found);
  auto element = std::make_shared<AtspiElement>(holder, utf16);
  g_object_unref(holder);
  return element;
}

QString AtspiElement::role() const {
  Error error;
  const AtspiRole role = atspi_accessible_get_role(object_, error.out());
  // An empty word means the role could not be read; attribute() does not remember it and asks
  // again next time.
  if (error) return QString();
  switch (role) {
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_SPIN_BUTTON:
      return QString::fromLatin1(roles::textField);
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
      // Qt leaves out the single-line state, so multi-line is the one that tells them apart.
      return QString::fromLatin1(hasState(object_, ATSPI_STATE_MULTI_LINE) ? roles::textArea
                                                                           : roles::textField);
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_TEXT:
      return QString::fromLatin1(roles::webArea);
    case ATSPI_ROLE_COMBO_BOX:
      return QString::fromLatin1(roles::comboBox);
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_FORM:
      return QString::fromLatin1(roles::group);
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT:
      return QString::fromLatin1(roles::scrollArea);
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
      return QString::fromLatin1(roles::staticText);
    case ATSPI_ROLE_TABLE_CELL:
      return QString::fromLatin1(roles::cell);
    case ATSPI_ROLE_TERMINAL:
      return QString::fromLatin1(roles::terminal);
    case ATSPI_ROLE_UNKNOWN:
    case ATSPI_ROLE_INVALID:
      return QString::fromLatin1(roles::unknown);
    default: {
      // Other roles keep a word of their own, in the same style, so they are never text controls.
      QString name = takeString(atspi_role_get_name(role));
      QString word = QStringLiteral("AX");
      // Joins the words of the role's name with capitals: "check box" becomes "AXCheckBox".
      for (const QString& part : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        word += part.left(1).toUpper() + part.mid(1);
      }
      return word;
    }
  }
}

std::optional<QString> AtspiElement::wholeText() const {
  const std::optional<Measured> measured = measure();
  if (!measured) return std::nullopt;
  return measured->text;
}

// Tells the unit by comparing the reported count with the text's length in both. "a😀" has 3 UTF-16
// units and 2 code points, so a count of 3 gives true and 2 gives false. For "abc" both lengths
// are 3, which settles nothing, and a count that fits neither does not help either: then the guess
// decides.
bool AtspiElement::countsUtf16(const QString& text, std::int64_t reported, bool guess) {
  const std::int64_t points = text.toUcs4().size();
  if (reported == text.size() && reported != points) return true;
  if (reported == points && reported != text.size()) return false;
  return guess;
}

// Fetches count and text together, so that offsets are converted against the text as it is now.
// Nothing is cached: each edit, selection or caret move measures afresh, because the person or the
// application may have changed the text since.
std::optional<AtspiElement::Measured> AtspiElement::measure() const {
  AtspiText* text = atspi_accessible_get_text_iface(object_);
  if (!text) return std::nullopt;
  Error error;
  const gint count = atspi_text_get_character_count(text, error.out());
  std::optional<Measured> out;
  if (!error && count >= 0) {
    // An application that answers late may leave the count at nothing, without an error, while
    // its field holds text: an empty field is asked for its text up to the end (-1) too, which
    // an application that has not answered fails with an error. A text whose count was not
    // answered is unknown, never an empty one.
    gchar* whole = atspi_text_get_text(text, 0, count == 0 ? -1 : count, error.out());
    // A count of 0 with text behind it contradicts itself, so the count is taken as not answered
    // and the result is none.
    if (!error && whole && count == 0 && whole[0] != '\0') {
      g_free(whole);
      whole = nullptr;
    }
    if (!error && whole) {
      Measured measured;
      measured.text = takeString(whole);
      measured.utf16 = countsUtf16(measured.text, count, countsUtf16_);
      measured.reported = count;
      // False when the count matches the text in neither unit, such as a count of 5 with "abc";
      // raw() then stops converting.
      measured.fits = count == measured.text.size() || count == measured.text.toUcs4().size();
      out = std::move(measured);
    } else if (whole) {
      g_free(whole);
    }
  }
  g_object_unref(text);
  return out;
}

// Turns a caller's UTF-16 offset into the field's own. In "a😀b" with a field that counts code
// points, 3 becomes 2, while 2 lies inside the emoji and 5 beyond the end, and both give none. The
// end of the text, 4, is allowed and becomes 3.
std::optional<std::int64_t> AtspiElement::raw(const Measured& measured, std::int64_t utf16) {
  // Without a text to measure by, offsets are taken as the field counts.
  if (!measured.fits) {
    if (utf16 < 0 || utf16 > measured.reported) return std::nullopt;
    return utf16;
  }
  if (utf16 < 0 || utf16 > measured.text.size()) return std::nullopt;
  if (measured.utf16) return utf16;
  return codePointOffset(measured.text, utf16);
}

std::optional<QString> AtspiElement::textRange(std::int64_t start, std::int64_t end) const {
  const std::optional<Measured> measured = measure();
  // The range is cut from the fetched text instead of being asked of the application, so both
  // offsets stay in UTF-16 units. An end beyond the text gives none and is not shortened to fit.
  if (!measured || start < 0 || end < start || end > measured->text.size()) return std::nullopt;
  return measured->text.mid(start, end - start);
}

std::optional<QString> AtspiElement::attribute(Attribute which) const {
  Error error;
  switch (which) {
    case Attribute::role: {
      // Kept after the first successful read, so later questions cost no round trip. A field that
      // turns from single-line to multi-line afterwards keeps its first word.
      if (!role_) {
        QString role = this->role();
        if (role.isEmpty()) return std::nullopt;
        role_ = std::move(role);
      }
      return role_;
    }
    case Attribute::subrole: {
      // Asks for the library's role again, because role() gives a password field the same word as
      // a plain entry.
      const AtspiRole role = atspi_accessible_get_role(object_, error.out());
      if (!error && role == ATSPI_ROLE_PASSWORD_TEXT)
        return QString::fromLatin1(roles::secureSubrole);
      return std::nullopt;
    }
    case Attribute::description: {
      gchar* text = atspi_accessible_get_description(object_, error.out());
      if (!text) return std::nullopt;
      return takeString(text);
    }
    case Attribute::title: {
      gchar* text = atspi_accessible_get_name(object_, error.out());
      // No answer gives none, while a name that is present but empty gives an empty string.
      if (!text) return std::nullopt;
      return takeString(text);
    }
    case Attribute::placeholder: {
      GHashTable* attributes = atspi_accessible_get_attributes(object_, error.out());
      if (!attributes) return std::nullopt;
      std::optional<QString> out;
      if (auto* value =
              static_cast<const char*>(g_hash_table_lookup(attributes, "placeholder-text"))) {
        // The value belongs to the table, so it is copied before the table is released.
        out = QString::fromUtf8(value);
      }
      g_hash_table_unref(attributes);
      return out;
    }
    case Attribute::value: {
      AtspiText* text = atspi_accessible_get_text_iface(object_);
      if (!text) return std::nullopt;
      g_object_unref(text);
      return wholeText();
    }
    case Attribute::selectedText: {
      AtspiText* text = atspi_accessible_get_text_iface(object_);
      if (!text) return std::nullopt;
      std::optional<QString> out;
      if (atspi_text_get_n_selections(text, error.out()) > 0) {
        AtspiRange* range = atspi_text_get_selection(text, 0, error.out());
        if (range) {
          // These offsets come from the application and go straight back to it, so they need no
          // conversion. Only the first selection is read, and an empty one gives none.
          if (range->end_offset > range->start_offset) {
            gchar* chunk =
                atspi_text_get_text(text, range->start_offset, range->end_offset, error.out());
            if (chunk) out = takeString(chunk);
          }
          g_free(range);
        }
      }
      g_object_unref(text);
      return out;
    }
  }
  return std::nullopt;
}

bool AtspiElement::valueSettable() const {
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object_);
  if (!editable) return false;
  g_object_unref(editable);
  // Offering the interface is not enough: the object also has to say that it is editable at
  // present.
  return hasState(object_, ATSPI_STATE_EDITABLE);
}

bool AtspiElement::hasRange() const {
  AtspiText* text = atspi_accessible_get_text_iface(object_);
  if (!text) return false;
  Error error;
  // The offset itself is dropped; what counts is whether the application answers the question
  // without an error.
  atspi_text_get_caret_offset(text, error.out());
  g_object_unref(text);
  return !error;
}

std::optional<std::int64_t> AtspiElement::characterCount() const {
  AtspiText* text = atspi_accessible_get_text_iface(object_);
  if (!text) return std::nullopt;
  Error error;
  const gint count = atspi_text_get_character_count(text, error.out());
  g_object_unref(text);
  if (error || count < 0) return std::nullopt;
  // A toolkit that counts UTF-16 units already gives the number asked for, so the text is not
  // fetched.
  if (countsUtf16_) return count;
  // Code points are never more than UTF-16 units, so a count above the largest text anyone reads
  // is over it in either measure and the text need not be fetched.
  constexpr gint kExactUpTo = 20000;
  // Up to 20000 the result is exact: "a😀", reported as 2, is fetched and gives 3. Above that it is
  // the reported count, which may be less than the UTF-16 length, so it serves to compare with a
  // limit and not as an offset.
  if (count > kExactUpTo) return count;
  const std::optional<QString> whole = wholeText();
  if (!whole) return std::nullopt;
  return whole->size();
}

bool AtspiElement::setValue(const QString& text) const {
  // Replaces the whole content in one call, so no offsets and no measuring are involved.
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object_);
  if (!editable) return false;
  Error error;
  const gboolean ok =
      atspi_editable_text_set_text_contents(editable, text.toUtf8().constData(), error.out());
  g_object_unref(editable);
  return ok && !error;
}

std::optional<std::int64_t> AtspiElement::codePointOffset(const QString& text, std::int64_t utf16) {
  if (utf16 < 0 || utf16 > text.size()) return std::nullopt;
  // An offset between the two halves of a surrogate pair has no counterpart in code points.
  // Rounding it would move an edit by a character, so it is refused.
  if (utf16 > 0 && utf16 < text.size() && text.at(utf16 - 1).isHighSurrogate() &&
      text.at(utf16).isLowSurrogate()) {
    return std::nullopt;
  }
  std::int64_t points = 0;
  for (std::int64_t i = 0; i < utf16; ++i) {
    // The second half of a pair adds nothing, while an unpaired half counts as a point. For "a😀b"
    // and offset 3, the "a" and the first half count and the second half does not, which gives 2.
    if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) ++points;
  }
  return points;
}

bool AtspiElement::selectRange(std::int64_t start, std::int64_t length) const {
  AtspiText* text = atspi_accessible_get_text_iface(object_);
  if (!text) return false;
  const std::optional<Measured> measured = measure();
  std::optional<std::int64_t> from = measured ? raw(*measured, start) : std::nullopt;
  // The end is converted as an offset, since a length differs between the units: the emoji in
  // "a😀b" is start 1, length 2 for the caller, but runs from 1 to 2 in code points.
  std::optional<std::int64_t> to = measured ? raw(*measured, start + length) : std::nullopt;
  bool ok = false;
  // The library takes offsets as gint, so a larger one is refused before the cast could change it.
  if (from && to && *to <= G_MAXINT) {
    Error error;
    // Qt moves its one selection; GTK refuses to move a selection it does not have but adds one.
    ok = atspi_text_set_selection(text, 0, gint(*from), gint(*to), error.out()) && !error;
    if (!ok) ok = atspi_text_add_selection(text, gint(*from), gint(*to), error.out()) && !error;
  }
  g_object_unref(text);
  return ok;
}

// The way back from codePointOffset(): in "a😀b", 2 code points are 3 units. A count beyond the
// text stops at its end, and a negative one gives 0.
std::int64_t AtspiElement::utf16Offset(const QString& text, std::int64_t codePoints) {
  std::int64_t units = 0;
  std::int64_t points = 0;
  while (units < text.size() && points < codePoints) {
    units += (text.at(units).isHighSurrogate() && units + 1 < text.size() &&
              text.at(units + 1).isLowSurrogate())
                 ? 2
                 : 1;
    ++points;
  }
  return units;
}

// Names an object by its bus name and path, the same pair sameAs() compares, so that it can be
// recognised without holding a reference. Empty when either is missing.
QString AtspiElement::identityOf(AtspiAccessible* object) {
  const AtspiObject* o = ATSPI_OBJECT(object);
  if (!o || !o->app || !o->app->bus_name || !o->path) return QString();
  return QString::fromUtf8(o->app->bus_name) + QLatin1Char(':') + QString::fromUtf8(o->path);
}

// The count in the application's own unit, neither converted nor checked against the text, unlike
// characterCount().
std::optional<std::int64_t> AtspiElement::rawCharacterCount() const {
  AtspiText* text = atspi_accessible_get_text_iface(object_);
  if (!text) return std::nullopt;
  Error error;
  const gint count = atspi_text_get_character_count(text, error.out());
  g_object_unref(text);
  if (error || count < 0) return std::nullopt;
  return count;
}

// Deletes the range and then inserts the new text at its start, as two separate calls to the
// application. Offsets outside the text or inside a surrogate pair are refused before anything is
// changed.
InPlaceEdit AtspiElement::replaceText(std::int64_t start, std::int64_t end, const QString& text,
                                      std::vector<RawEdit>* edits) const {
  if (start < 0 || end < start) return InPlaceEdit::refused;
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object_);
  if (!editable) return InPlaceEdit::refused;
  // Measured once, before the delete: both ends and the length of the new text are then in the
  // same unit. The start stays valid for the insert, because the delete only takes away what
  // follows it.
  const std::optional<Measured> measured = measure();
  const std::optional<std::int64_t> from = measured ? raw(*measured, start) : std::nullopt;
  const std::optional<std::int64_t> to = measured ? raw(*measured, end) : std::nullopt;
  InPlaceEdit outcome = InPlaceEdit::refused;
  if (from && to && *to <= G_MAXINT) {
    Error error;
    // Noted before the calls go out, so an edit that then fails or times out is on the list as
    // well. Replacing the emoji in "a😀b" with "xyz" in a field that counts code points notes a
    // removal at 1 of length 1, then an insertion at 1 of length 3.
    if (edits && *from != *to) edits->push_back({false, *from, *to - *from});
    if (edits && !text.isEmpty()) {
      edits->push_back(
          {true, *from, measured->utf16 ? text.size() : std::int64_t(text.toUcs4().size())});
    }
    // An empty range asks for no delete and counts as removed, which makes this a plain insert.
    const bool removed =
        *from == *to ||
        (atspi_editable_text_delete_text(editable, gint(*from), gint(*to), error.out()) && !error);
    if (removed) {
      outcome = InPlaceEdit::replaced;
      // An insert that failed or timed out after the delete: the caller looks at the text.
      if (!text.isEmpty() && !insertInto(editable, gint(*from), text)) {
        // With an empty range nothing was deleted before, so the failure is a refusal. Otherwise
        // the old text is already gone, and the caller has to be told so.
        outcome = *from == *to ? InPlaceEdit::refused : InPlaceEdit::removed;
      }
    }
  }
  g_object_unref(editable);
  return outcome;
}

bool AtspiElement::insertText(std::int64_t at, const QString& text,
                              std::vector<RawEdit>* edits) const {
  if (at < 0) return false;
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object_);
  if (!editable) return false;
  const std::optional<Measured> measured = measure();
  const std::optional<std::int64_t> offset = measured ? raw(*measured, at) : std::nullopt;
  // The position and length are in the field's own unit and are noted before the insert is tried,
  // as in replaceText().
  if (edits && offset) {
    edits->push_back(
        {true, *offset, measured->utf16 ? text.size() : std::int64_t(text.toUcs4().size())});
  }
  const bool ok = offset && *offset <= G_MAXINT && insertInto(editable, gint(*offset), text);
  g_object_unref(editable);
  return ok;
}

// Gives the first selection, or the caret as a span of length 0, in the caller's UTF-16 units.
std::optional<TextSpan> AtspiElement::selection() const {
  AtspiText* text = atspi_accessible_get_text_iface(object_);
  if (!text) return std::nullopt;
  Error error;
  std::optional<TextSpan> span;
  if (atspi_text_get_n_selections(text, error.out()) > 0) {
    if (AtspiRange* range = atspi_text_get_selection(text, 0, error.out())) {
      // An empty selection is passed over, and the caret is asked for below instead.
      if (range->end_offset > range->start_offset) {
        span = TextSpan{range->start_offset, range->end_offset};
      }
      g_free(range);
    }
  }
  if (!span) {
    const gint caret = atspi_text_get_caret_offset(text, error.out());
    if (!error && caret >= 0) span = TextSpan{caret, caret};
  }
  g_object_unref(text);
  if (span) {
    // Measured even for a field thought to count UTF-16 units, because the text may show
    // otherwise. Without a text the unit is uncertain, so no span is given.
    const std::optional<Measured> measured = measure();
    if (!measured) return std::nullopt;
    if (!measured->utf16) {
      // In "a😀b" a reported span of 1 to 2 becomes 1 to 3, which covers both halves of the emoji.
      span = TextSpan{utf16Offset(measured->text, span->start),
                      utf16Offset(measured->text, span->end)};
    }
  }
  return span;
}

bool AtspiElement::setCaret(std::int64_t offset) const {
  AtspiText* text = atspi_accessible_get_text_iface(object_);
  if (!text) return false;
  const std::optional<Measured> measured = measure();
  // An offset outside a measured text, or inside a surrogate pair of a field that counts code
  // points, gives none here, and the caret is left where it is.
  const std::optional<std::int64_t> at = measured ? raw(*measured, offset) : std::nullopt;
  bool ok = false;
  if (at && *at <= G_MAXINT) {
    Error error;
    ok = atspi_text_set_caret_offset(text, gint(*at), error.out()) && !error;
  }
  g_object_unref(text);
  return ok;
}

bool AtspiElement::focused() const {
  return hasState(object_, ATSPI_STATE_FOCUSED);
}

std::optional<std::pair<QPointF, QSizeF>> AtspiElement::extents() const {
  AtspiComponent* component = atspi_accessible_get_component_iface(object_);
  if (!component) return std::nullopt;
  Error error;
  // Position and size are passed on as the application reports them for the screen, with no
  // scaling applied here.
  AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, error.out());
  g_object_unref(component);
  if (!rect) return std::nullopt;
  std::pair<QPointF, QSizeF> out{QPointF(rect->x, rect->y), QSizeF(rect->width, rect->height)};
  g_free(rect);
  return out;
}

}  // namespace qvn::desktop
