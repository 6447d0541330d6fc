/*
 * Defines the palette as compile-time constants, each a pair of RGB values for light and dark use.
 * The colours are declared inside the struct and defined after it, with a small helper turning
 * 8-bit channels into fractions.
 */
#pragma once

namespace qvn {

// The product's colours, each in a light and a dark variant; components run from 0 to 1 and are
// 8-bit channel values divided by 255 exactly.
struct BrandColor {
  struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const Rgb&) const = default;
  };

  Rgb light{};
  Rgb dark{};

  // Exact comparison of doubles works for these values because equal channels go through the same
  // division.
  bool operator==(const BrandColor&) const = default;

  // Only declared here, since a constexpr member of the struct's own type cannot be defined while
  // the struct is still incomplete.
  static const BrandColor clay;
  static const BrandColor ink;
  static const BrandColor muted;
  static const BrandColor blue;
  static const BrandColor cyan;
  static const BrandColor violet;
  static const BrandColor success;
  static const BrandColor warning;
  static const BrandColor danger;
};

namespace brand_color_detail {
// Dividing by 255.0 keeps the fraction; with an integer 255 every channel below 255 would become
// 0. For example, 176 gives about 0.690. Channels are not range-checked, so callers pass 0 to 255.
constexpr BrandColor::Rgb rgb(int r, int g, int b) {
  return {r / 255.0, g / 255.0, b / 255.0};
}
}  // namespace brand_color_detail

// Inline lets every source file that includes this header share one definition.
inline constexpr BrandColor BrandColor::clay{brand_color_detail::rgb(176, 78, 44),
                                             brand_color_detail::rgb(230, 146, 111)};
// The light variant is near black and the dark one near white, so the names do not describe the
// colour's own brightness.
inline constexpr BrandColor BrandColor::ink{brand_color_detail::rgb(20, 20, 19),
                                            brand_color_detail::rgb(240, 238, 230)};
inline constexpr BrandColor BrandColor::muted{brand_color_detail::rgb(99, 96, 90),
                                              brand_color_detail::rgb(166, 162, 152)};
inline constexpr BrandColor BrandColor::blue{brand_color_detail::rgb(37, 99, 235),
                                             brand_color_detail::rgb(96, 165, 250)};
inline constexpr BrandColor BrandColor::cyan{brand_color_detail::rgb(14, 116, 144),
                                             brand_color_detail::rgb(34, 211, 238)};
inline constexpr BrandColor BrandColor::violet{brand_color_detail::rgb(124, 58, 237),
                                               brand_color_detail::rgb(167, 139, 250)};
inline constexpr BrandColor BrandColor::success{brand_color_detail::rgb(21, 128, 61),
                                                brand_color_detail::rgb(74, 222, 128)};
inline constexpr BrandColor BrandColor::warning{brand_color_detail::rgb(180, 83, 9),
                                                brand_color_detail::rgb(251, 191, 36)};
inline constexpr BrandColor BrandColor::danger{brand_color_detail::rgb(185, 28, 28),
                                               brand_color_detail::rgb(248, 113, 113)};

}  // namespace qvn
