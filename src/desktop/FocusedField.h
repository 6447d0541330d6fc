#pragma once

#include "desktop/AccessElement.h"
#include "desktop/FrontApp.h"

#include <QString>

#include <cstdint>

namespace qvn::desktop {

// A rectangle on screen in points, origin at the bottom-left of the first screen, y upwards.
struct ScreenRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool operator==(const ScreenRect&) const = default;
};

// A snapshot of the focused text control of another application. It holds the element; nothing in
// it is refreshed.
struct FocusedField {
  FrontApp app;
  ElementRef element;
  QString role;             // empty when it cannot be read
  QString subrole;          // empty when it cannot be read
  QString name;             // first non-empty of description, title, placeholder
  QString text;             // line breaks made uniform; empty when not read (too long, or secure)
  std::int64_t chars = -1;  // character count in UTF-16 units; -1 when not reported
  bool canSet = false;
  bool hasRange = false;
  bool secure = false;
  ScreenRect frame;

  // Whether the writing assistant should look at this field at all.
  bool isTextControl() const;

  // Same element, text, role and frame: a placeholder or flag that changes alone does not make
  // another field.
  friend bool operator==(const FocusedField& a, const FocusedField& b);
};

}  // namespace qvn::desktop
