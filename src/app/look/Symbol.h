#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

namespace qvn::app {

// Every symbol the application can show, by name. Code names a symbol only as a `Symbol`, and a
// `Symbol` is made only from a name of this list (checked while the code compiles), so the list
// holds every name there is to draw and each one can be given a picture. Header-only, so that the
// island's events can carry a symbol without the widget kit.
inline constexpr auto symbolNames = std::to_array<std::string_view>({
    "arrow.clockwise",
    "arrow.down.circle.fill",
    "arrow.right",
    "arrow.triangle.branch",
    "arrow.up",
    "arrow.uturn.backward",
    "brain",
    "chart.bar",
    "checkmark",
    "checkmark.circle.fill",
    "chevron.left.forwardslash.chevron.right",
    "clock.arrow.circlepath",
    "command",
    "cpu",
    "doc.on.clipboard",
    "doc.on.doc",
    "ellipsis.circle",
    "envelope",
    "exclamationmark.triangle",
    "exclamationmark.triangle.fill",
    "eye.slash",
    "eye.slash.fill",
    "gearshape",
    "hand.raised",
    "hand.thumbsdown",
    "hand.thumbsdown.fill",
    "hand.thumbsup",
    "hand.thumbsup.fill",
    "info.circle",
    "key.fill",
    "key.horizontal",
    "keyboard",
    "leaf",
    "lightbulb",
    "lock",
    "lock.fill",
    "lock.open",
    "person.crop.circle",
    "person.crop.circle.badge.checkmark",
    "pin",
    "pin.fill",
    "plus.bubble",
    "point.3.connected.trianglepath.dotted",
    "puzzlepiece.extension",
    "questionmark.bubble",
    "rectangle.3.group",
    "rectangle.grid.2x2",
    "slider.horizontal.3",
    "sparkles",
    "square.grid.2x2",
    "stop.fill",
    "text.alignleft",
    "text.badge.checkmark",
    "text.badge.xmark",
    "text.cursor",
    "textformat.abc",
    "wand.and.stars",
    "waveform",
    "waveform.path.ecg",
    "xmark",
    "xmark.circle.fill",
});

class Symbol {
 public:
  // A name of the list; a name the list lacks does not compile.
  consteval Symbol(const char* name) : index_(indexOf(name)) {}  // NOLINT: implicit on purpose

  // The symbol of a name read back at run time (from an item model's role); none when the list
  // lacks it.
  static constexpr std::optional<Symbol> named(std::string_view name) {
    for (std::size_t i = 0; i < symbolNames.size(); ++i) {
      if (symbolNames[i] == name) return Symbol(Index{}, i);
    }
    return std::nullopt;
  }

  // Every symbol of the list, in its order.
  static constexpr std::array<Symbol, symbolNames.size()> all() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<Symbol, symbolNames.size()>{Symbol(Index{}, I)...};
    }
    (std::make_index_sequence<symbolNames.size()>());
  }

  constexpr std::string_view name() const { return symbolNames[index_]; }
  QString text() const { return QString::fromLatin1(name().data(), qsizetype(name().size())); }

  bool operator==(const Symbol&) const = default;
  friend std::ostream& operator<<(std::ostream& out, Symbol symbol) { return out << symbol.name(); }

 private:
  struct Index {};
  constexpr Symbol(Index, std::size_t index) : index_(index) {}

  static consteval std::size_t indexOf(std::string_view name) {
    for (std::size_t i = 0; i < symbolNames.size(); ++i) {
      if (symbolNames[i] == name) return i;
    }
    throw "a symbol name that is not in the list";
  }

  std::size_t index_;
};

}  // namespace qvn::app
