/*
 * Decides when two snapshots show the same field and whether a field counts as a text control, by
 * role first and by writable text second.
 */
#include "desktop/FocusedField.h"

#include "desktop/AccessRoles.h"

namespace qvn::desktop {

bool sameElement(const ElementRef& a, const ElementRef& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->sameAs(*b);
}

bool FocusedField::isTextControl() const {
  for (const char* r : {roles::textArea, roles::textField, roles::webArea, roles::comboBox}) {
    if (role == QLatin1String(r)) return true;
  }
  // An ambiguous role such as a group or cell counts only when its text can be set and was read as
  // non-empty.
  if (!canSet || text.isEmpty()) return false;
  for (const char* r :
       {roles::group, roles::scrollArea, roles::unknown, roles::staticText, roles::cell}) {
    if (role == QLatin1String(r)) return true;
  }
  return false;
}

bool operator==(const FocusedField& a, const FocusedField& b) {
  return sameElement(a.element, b.element) && a.text == b.text && a.role == b.role &&
         a.frame == b.frame;
}

}  // namespace qvn::desktop
