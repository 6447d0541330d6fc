/*
 * Builds a picture of the application in front and its focused field from backend queries. The
 * window system says which process is in front, its names give a first kind, and the focused
 * element's role may then turn that kind into a terminal. Selection reading takes two calls: one
 * notes the element and the primary selection's owner, a later one reads the text against them.
 * Field reading is split too: the description comes without text, and the value is fetched
 * separately under a size limit.
 */
#include "desktop/FieldReader.h"

#include "desktop/AccessRoles.h"
#include "desktop/Bridge.h"

namespace qvn::desktop {

std::optional<std::int32_t> FieldReader::frontPid() {
  const std::optional<WindowApp> window = backend_.frontApp();
  if (!window || window->pid == backend_.ownPid()) return std::nullopt;
  return window->pid;
}

std::optional<FrontApp> FieldReader::frontApp() {
  std::optional<FrontApp> app = named(backend_.frontApp());
  if (!app) return std::nullopt;
  return withFocusedRole(*app);
}

std::optional<FrontApp> FieldReader::named(const std::optional<WindowApp>& window) {
  if (!window || window->pid == backend_.ownPid()) return std::nullopt;
  FrontApp app;
  app.name = window->name.isEmpty() ? QStringLiteral("the app") : window->name;
  app.appId = window->appId;
  app.pid = window->pid;
  app.kind = classifyApp(app.appId, app.name, window->windowClass);
  return app;
}

FrontApp FieldReader::withFocusedRole(FrontApp app) {
  // A terminal widget with the focus makes a shell of any application, whatever its names say.
  if (app.kind != AppKind::terminal && backend_.trusted()) {
    const ElementRef element = backend_.focusedElement(app.pid);
    // An element that reports no role compares unequal, so the kind from the names stands.
    if (element && backend_.attribute(element, Attribute::role) == QLatin1String(roles::terminal)) {
      app.kind = AppKind::terminal;
    }
  }
  return app;
}

// Taken before the read, so that selectedText can tell whether the primary selection changed hands
// in between. Without trust or in a terminal the source stays empty.
SelectionSource FieldReader::selectionSource(const FrontApp& app) {
  SelectionSource source;
  if (!backend_.trusted() || app.kind == AppKind::terminal) return source;
  source.element = backend_.focusedElement(app.pid);
  source.primaryOwner = backend_.primarySelectionOwner();
  return source;
}

std::optional<QString> FieldReader::selectedText(const FrontApp& app,
                                                 const SelectionSource& source) {
  if (!backend_.trusted() || app.kind == AppKind::terminal) return std::nullopt;
  std::optional<QString> selection;
  if (const ElementRef& element = source.element) {
    // Returning here, rather than leaving the selection empty, also keeps a password field from
    // reaching the primary selection fallback below.
    if (backend_.attribute(element, Attribute::subrole) == QLatin1String(roles::secureSubrole)) {
      return std::nullopt;
    }
    // A terminal widget inside any application is a shell too.
    if (backend_.attribute(element, Attribute::role) == QLatin1String(roles::terminal)) {
      return std::nullopt;
    }
    selection = backend_.attribute(element, Attribute::selectedText);
  }
  QString text = Bridge::trimmed(selection.value_or(QString()));
  // Some applications show no focused element or selection over accessibility at times (GTK while
  // our key grab lasts); what the person selected is still the desktop's primary selection, as
  // long as nobody took it since (this application's own field included).
  if (text.isEmpty() && backend_.primarySelectionOwner() == source.primaryOwner) {
    text = Bridge::trimmed(backend_.primarySelection().value_or(QString()));
  }
  if (text.isEmpty()) return std::nullopt;
  // Cut after trimming, so surrounding blanks do not use up the limit.
  return Bridge::firstCharacters(text, Bridge::contextLimit);
}

std::optional<FocusedField> FieldReader::focusedFieldWithoutText() {
  if (!backend_.trusted()) return std::nullopt;
  const std::optional<FrontApp> app = frontApp();
  if (!app) return std::nullopt;
  ElementRef element = backend_.focusedElement(app->pid);
  if (!element) {
    // Wake the application's accessibility once; the caller's next read sees the result.
    if (woken_.insert(app->pid).second) backend_.wake(app->pid);
    return std::nullopt;
  }
  FocusedField field;
  field.app = *app;
  field.element = element;
  field.role = backend_.attribute(element, Attribute::role).value_or(QString());
  field.subrole = backend_.attribute(element, Attribute::subrole).value_or(QString());
  // The first non-empty one wins: with an empty description and the title "Subject", the name is
  // "Subject" and the placeholder is not asked for.
  for (Attribute which : {Attribute::description, Attribute::title, Attribute::placeholder}) {
    const std::optional<QString> name = backend_.attribute(element, which);
    if (name && !name->isEmpty()) {
      field.name = *name;
      break;
    }
  }
  field.canSet = backend_.isValueSettable(element);
  field.hasRange = backend_.hasSelectedRange(element);
  // -1 means the length is unknown, which readText lets through its limit.
  field.chars = backend_.characterCount(element).value_or(-1);
  field.secure = field.subrole == QLatin1String(roles::secureSubrole);
  // One request for both: a tick costs a round trip less.
  const auto frame = backend_.frame(element).value_or(std::make_pair(QPointF(0, 0), QSizeF(0, 0)));
  field.frame = Bridge::flipFrame(frame.first, frame.second, backend_.firstScreenHeight());
  return field;
}

// The cheap repeat read: while process and element are the same, role, name, settability and the
// secure flag are carried over from `known`, and only what changes between reads is asked again.
// Any mismatch falls back to the full read.
std::optional<FocusedField> FieldReader::focusedFieldWithoutText(const FocusedField& known) {
  if (!backend_.trusted()) return std::nullopt;
  const std::optional<FrontApp> app = frontApp();
  if (!app) return std::nullopt;
  ElementRef element = backend_.focusedElement(app->pid);
  if (!element || app->pid != known.app.pid || !sameElement(element, known.element)) {
    return focusedFieldWithoutText();
  }
  FocusedField field = known;
  field.app = *app;
  field.element = element;
  // The old text may no longer match the field; the caller fetches it anew with readText.
  field.text.clear();
  field.chars = backend_.characterCount(element).value_or(-1);
  const auto frame = backend_.frame(element).value_or(std::make_pair(QPointF(0, 0), QSizeF(0, 0)));
  field.frame = Bridge::flipFrame(frame.first, frame.second, backend_.firstScreenHeight());
  return field;
}

// With a limit of 100, a count of 100 or -1 is read and 101 is refused. A refusal leaves `text`
// untouched, while a value the backend cannot give clears it; both return false.
bool FieldReader::readText(FocusedField& field, std::int64_t maxChars) {
  // A password field's value is never read.
  if (!field.element || field.secure || field.chars > maxChars) return false;
  const std::optional<QString> value = backend_.attribute(field.element, Attribute::value);
  field.text = Bridge::uniformLineBreaks(value.value_or(QString()));
  return value.has_value();
}

std::optional<std::uint64_t> FieldReader::changeSerial(const FocusedField& field) {
  if (!field.element) return std::nullopt;
  return backend_.changeSerial(field.element);
}

}  // namespace qvn::desktop
