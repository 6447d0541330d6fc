#pragma once

#include "desktop/AccessBackend.h"
#include "desktop/AccessElement.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _GMainContext GMainContext;

namespace qvn::desktop {

// One AT-SPI object, spoken of in the bridge's role vocabulary and in UTF-16 offsets.
class AtspiElement : public AccessElement {
 public:
  // Takes a reference of its own on the object.
  AtspiElement(AtspiAccessible* object, bool countsUtf16);
  ~AtspiElement() override;
  AtspiElement(const AtspiElement&) = delete;
  AtspiElement& operator=(const AtspiElement&) = delete;

  bool sameAs(const AccessElement& other) const override;
  // The main context of the thread that serves the accessibility library: an element let go on
  // another thread (a field the interface kept) gives its object back there.
  static void setHome(GMainContext* context);
  AtspiAccessible* object() const { return object_; }

  std::optional<QString> attribute(Attribute which) const;
  bool valueSettable() const;
  bool hasRange() const;
  std::optional<std::int64_t> characterCount() const;
  bool setValue(const QString& text) const;
  bool selectRange(std::int64_t start, std::int64_t length) const;
  bool focused() const;
  // One insert or delete as the application counts it, so the change it reports can be told for
  // ours.
  struct RawEdit {
    bool insert = false;
    std::int64_t at = 0;
    std::int64_t length = 0;
  };
  // Edits in place through the editable-text interface, and the caret and selection around such
  // edits; offsets in UTF-16 units, converted for fields that count code points. `edits` receives
  // what was asked of the application.
  InPlaceEdit replaceText(std::int64_t start, std::int64_t end, const QString& text,
                          std::vector<RawEdit>* edits = nullptr) const;
  bool insertText(std::int64_t at, const QString& text,
                  std::vector<RawEdit>* edits = nullptr) const;
  // The text of [start, end), in UTF-16 units.
  std::optional<QString> textRange(std::int64_t start, std::int64_t end) const;
  std::optional<TextSpan> selection() const;
  bool setCaret(std::int64_t offset) const;
  // The count as the toolkit reports it, unconverted: cheap, and enough to notice a change.
  std::optional<std::int64_t> rawCharacterCount() const;
  bool countsUtf16() const { return countsUtf16_; }
  // The object's place on the accessibility bus: the same for every handle on one object.
  QString identity() const { return identityOf(object_); }
  static QString identityOf(AtspiAccessible* object);
  std::optional<std::pair<QPointF, QSizeF>> extents() const;

  // Each of these gives the element that holds the focus for the person: a plain container inside
  // an editable text element (a scrolling text area's view) stands for the text element.
  // The object itself when it still has the focus.
  static std::shared_ptr<AtspiElement> ifFocused(AtspiAccessible* object);
  // The object itself while it is still on screen, whether or not it reports the focus now.
  static std::shared_ptr<AtspiElement> ifShowing(AtspiAccessible* object);
  // The focused object among the showing descendants of an application, if any.
  static std::shared_ptr<AtspiElement> focusedIn(AtspiAccessible* application);
  // Whether the application's toolkit counts text offsets in UTF-16 units (Qt) rather than in
  // code points (GTK and the AT-SPI default): only a first guess, for counts; a write measures the
  // field itself.
  static bool toolkitCountsUtf16(AtspiAccessible* application);
  // How a field counts, told by the length it reports against the text it returns (both agree
  // when the text has no character beyond the first plane); the toolkit's guess when neither fits.
  static bool countsUtf16(const QString& text, std::int64_t reported, bool guess);

  // Offsets between UTF-16 units and code points of a text. A UTF-16 offset inside a surrogate
  // pair gives none.
  static std::optional<std::int64_t> codePointOffset(const QString& text, std::int64_t utf16);
  static std::int64_t utf16Offset(const QString& text, std::int64_t codePoints);

 private:
  // The object, counting offsets the way its application's toolkit does.
  static std::shared_ptr<AtspiElement> inItsApplication(AtspiAccessible* object);
  QString role() const;
  // None when the application did not answer.
  std::optional<QString> wholeText() const;
  // The whole text and how this field counts, measured now.
  struct Measured {
    QString text;
    bool utf16 = true;
    // The count the field reported, and whether it fits its text in either measure (a password
    // field, say, reports its length and returns no text).
    std::int64_t reported = 0;
    bool fits = true;
  };
  std::optional<Measured> measure() const;
  // A UTF-16 offset of the measured text as the field counts it.
  static std::optional<std::int64_t> raw(const Measured& measured, std::int64_t utf16);

  AtspiAccessible* object_;
  bool countsUtf16_;
  // An object's role stays what it was made with; the focus cache hands out the same element tick
  // after tick, so it is asked for once.
  mutable std::optional<QString> role_;
};

}  // namespace qvn::desktop
