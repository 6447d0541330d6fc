#pragma once

namespace qvn::desktop::roles {

// The role vocabulary the bridge's rules are written in. The Linux backend maps AT-SPI roles onto
// these words so that the rules read the same on every desktop.
inline constexpr const char* textField = "AXTextField";
inline constexpr const char* textArea = "AXTextArea";
inline constexpr const char* webArea = "AXWebArea";
inline constexpr const char* comboBox = "AXComboBox";
inline constexpr const char* group = "AXGroup";
inline constexpr const char* scrollArea = "AXScrollArea";
inline constexpr const char* unknown = "AXUnknown";
inline constexpr const char* staticText = "AXStaticText";
inline constexpr const char* cell = "AXCell";
// A terminal's text area: AT-SPI names this role, the original vocabulary has no word for it.
inline constexpr const char* terminal = "AXTerminal";
inline constexpr const char* secureSubrole = "AXSecureTextField";

}  // namespace qvn::desktop::roles
