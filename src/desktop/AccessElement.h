#pragma once

#include <memory>

namespace qvn::desktop {

// One accessible object of another application, owned by the backend that made it.
class AccessElement {
 public:
  virtual ~AccessElement() = default;
  // The same object of the same application (two handles may point at one object).
  virtual bool sameAs(const AccessElement& other) const = 0;
};

using ElementRef = std::shared_ptr<const AccessElement>;

// Both empty, or both pointing at the same object.
bool sameElement(const ElementRef& a, const ElementRef& b);

}  // namespace qvn::desktop
