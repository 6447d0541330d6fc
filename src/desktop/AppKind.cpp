/*
 * Sorts another application into one kind by looking up its identifier, window class and name in
 * lower-case word tables. classifyApp lowers its inputs once, then goes from exact matches to
 * loose ones: whole terminal ids, whole desktop ids, a prefix, then mostly fragments of the
 * identifier, ending in `other`. The first match returns, so moving a step changes the answer for
 * applications that fit several. The conversions to and from strings share one name table, which
 * keeps both directions in step.
 */
#include "desktop/AppKind.h"

#include <QStringList>

#include <array>
#include <initializer_list>

namespace qvn::desktop {

namespace {

// Read in both directions, so a new kind needs a row here and a larger array size. A kind without
// a row would be written as "other" and could not be read back as itself.
constexpr std::array<std::pair<AppKind, const char*>, 9> kNames{{
    {AppKind::terminal, "terminal"},
    {AppKind::browser, "browser"},
    {AppKind::office, "office"},
    {AppKind::chat, "chat"},
    {AppKind::mail, "mail"},
    {AppKind::notes, "notes"},
    {AppKind::editor, "editor"},
    {AppKind::ai, "ai"},
    {AppKind::other, "other"},
}};

// Terminal emulators by identifier, compared whole with the lower-cased identifier. The first seven
// are the other desktop's; the rest are this desktop's desktop-file ids and window classes, so no
// selection is read from a shell and nothing is select-all-pasted into one.
constexpr std::array kTerminals{
    "com.apple.terminal", "com.googlecode.iterm2", "dev.warp.warp-stable", "com.github.wez.wezterm",
    "net.kovidgoyal.kitty", "io.alacritty", "com.mitchellh.ghostty",
    // Linux
    "org.gnome.terminal", "gnome-terminal", "gnome-terminal-server", "org.gnome.console", "kgx",
    "org.gnome.ptyxis", "ptyxis", "org.kde.konsole", "konsole", "org.kde.yakuake", "yakuake",
    "xterm", "uxterm", "x-terminal-emulator", "debian-x-terminal-emulator",
    "org.wezfurlong.wezterm", "wezterm", "kitty", "alacritty", "ghostty", "xfce4-terminal",
    "org.xfce.terminal", "terminator", "tilix", "com.gexperts.tilix", "lxterminal", "mate-terminal",
    "qterminal", "foot", "footclient", "urxvt", "rxvt", "rxvt-unicode", "st", "st-256color",
    "sakura", "guake", "terminology", "io.elementary.terminal", "tilda", "cool-retro-term",
    "deepin-terminal"};

// This desktop's applications by desktop-file id and window class (lower case, compared whole),
// for the kinds whose rows below only know the other desktop's identifiers.
struct LinuxApps {
  AppKind kind;
  // Must be lower case, since the lookup compares exactly with an already lowered identifier.
  std::initializer_list<const char*> ids;
};
const LinuxApps kLinuxApps[] = {
    {AppKind::office,
     {"libreoffice-startcenter",
      "libreoffice-writer",
      "libreoffice-calc",
      "libreoffice-impress",
      "libreoffice-draw",
      "libreoffice-math",
      "libreoffice-base",
      "libreoffice",
      "soffice",
      "org.libreoffice.libreoffice",
      "onlyoffice-desktopeditors",
      "org.onlyoffice.desktopeditors",
      "desktopeditors",
      "org.kde.calligrawords",
      "org.kde.calligrasheets",
      "org.kde.calligrastage",
      "calligrawords",
      "calligrasheets",
      "calligrastage",
      "calligragemini"}},
    {AppKind::mail,
     {"thunderbird", "org.mozilla.thunderbird", "mozilla-thunderbird", "org.gnome.evolution",
      "evolution", "org.gnome.geary", "geary", "org.kde.kmail2", "org.kde.kmail", "kmail",
      "kmail2"}},
    {AppKind::browser,
     {"firefox", "firefox-esr", "org.mozilla.firefox", "chromium", "chromium-browser",
      "org.chromium.chromium", "google-chrome", "google-chrome-stable", "com.google.chrome",
      "brave-browser", "com.brave.browser", "org.gnome.epiphany", "epiphany", "epiphany-browser"}},
    // Programming environments, where prose is only comments and commit messages.
    {AppKind::editor,
     {"code",
      "code-oss",
      "code - oss",
      "code-insiders",
      "code-url-handler",
      "com.visualstudio.code",
      "com.visualstudio.code.oss",
      "visual-studio-code",
      "codium",
      "vscodium",
      "com.vscodium.codium",
      "org.qt-project.qtcreator",
      "qtcreator",
      "org.gnome.builder",
      "gnome-builder",
      "org.geany.geany",
      "geany",
      "org.kde.kate",
      "kate",
      "org.kde.kdevelop",
      "kdevelop",
      "dev.zed.zed",
      "zed",
      "sublime_text",
      "sublime-text",
      "com.sublimetext.three"}},
    // Plain text editors are where people write prose: everything else, not code editors.
    {AppKind::other,
     {"org.gnome.texteditor", "gnome-text-editor", "org.gnome.gedit", "gedit", "org.xfce.mousepad",
      "mousepad", "featherpad", "org.featherpad.featherpad", "pluma", "org.mate.pluma", "xed",
      "org.x.editor", "org.kde.kwrite", "kwrite", "leafpad", "l3afpad"}},
    {AppKind::notes,
     {"joplin", "@joplinapp-desktop", "net.cozic.joplin_desktop", "obsidian", "md.obsidian",
      "md.obsidian.obsidian", "zim", "org.zim_wiki.zim", "org.gnome.notes", "bijiben"}},
    {AppKind::chat,
     {"element", "element-desktop", "im.riot.riot", "riot", "signal", "signal-desktop",
      "org.signal.signal", "telegram-desktop", "telegramdesktop", "org.telegram.desktop", "slack",
      "com.slack.slack", "discord", "com.discordapp.discord"}},
};

// Returns the kind of the first row holding the whole identifier. A hit in the `other` row is an
// answer too, different from nullopt: it stops classifyApp before its looser fragment tests.
std::optional<AppKind> linuxKind(const QString& lowerId) {
  for (const LinuxApps& row : kLinuxApps) {
    for (const char* id : row.ids) {
      if (lowerId == QLatin1String(id)) return row.kind;
    }
  }
  return std::nullopt;
}

// The forms an identifier is known by: as given, and without Debian's "debian-" prefix.
QStringList forms(const QString& lowerId) {
  // An empty identifier has no forms, so a missing id or window class adds nothing to the lookups.
  if (lowerId.isEmpty()) return {};
  QStringList out{lowerId};
  // Seven is the length of "debian-": "debian-xterm" gives both "debian-xterm" and "xterm". The
  // full form stays first and is tried first.
  if (lowerId.startsWith(QLatin1String("debian-"))) out << lowerId.mid(7);
  return out;
}

// Case-sensitive substring test, so the text must already be lowered. An empty text matches none
// of the fragments used here.
bool containsAny(const QString& text, std::initializer_list<const char*> fragments) {
  for (const char* fragment : fragments) {
    if (text.contains(QLatin1String(fragment))) return true;
  }
  return false;
}

bool equalsAny(const QString& text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (text == QLatin1String(word)) return true;
  }
  return false;
}

}  // namespace

const char* toString(AppKind kind) {
  for (const auto& [k, name] : kNames) {
    if (k == kind) return name;
  }
  return "other";
}

// Exact and case-sensitive: "mail" is read, while "Mail" or an empty text gives nullopt, leaving
// the fallback to the caller.
std::optional<AppKind> appKindFromString(std::string_view text) {
  for (const auto& [k, name] : kNames) {
    if (text == name) return k;
  }
  return std::nullopt;
}

bool isTerminalId(const QString& lowerId) {
  for (const char* id : kTerminals) {
    if (lowerId == QLatin1String(id)) return true;
  }
  return false;
}

// Only the exact lookups and the "jetbrains-" prefix see the window class; the fragment tests
// further down use the identifier and name alone. With nothing known at all, every test falls
// through to `other`.
AppKind classifyApp(const std::optional<QString>& appId, const QString& name,
                    const QString& windowClass) {
  const QString b = appId.value_or(QString()).toLower();
  const QString n = name.toLower();
  // The identifier's forms come before those of the window class, so within one lookup the
  // identifier decides when the two disagree.
  const QStringList ids = forms(b) + forms(windowClass.toLower());
  // Every form is tried as a terminal before any other kind is considered. An identifier "code"
  // with window class "xterm" is therefore a terminal, which keeps the terminal rules in force.
  for (const QString& id : ids) {
    if (isTerminalId(id)) return AppKind::terminal;
  }
  // The outer loop runs over the forms and not the table, so identifier "firefox" with window
  // class "code" is a browser although either would match. "gedit" ends here as `other`, even if
  // its name contains "code".
  for (const QString& id : ids) {
    if (auto kind = linuxKind(id)) return *kind;
  }
  // JetBrains' IDEs name their windows and launchers "jetbrains-" and the product.
  for (const QString& id : ids) {
    if (id.startsWith(QLatin1String("jetbrains-"))) return AppKind::editor;
  }
  if (containsAny(b, {"com.openai.chat", "anthropic.claude", "ai.perplexity", "microsoft.copilot",
                      "google.gemini"})) {
    return AppKind::ai;
  }
  // The name is compared whole and before the browser fragments: an identifier containing "chrome"
  // with the name "Claude" becomes ai. "Claude Code" is not equal to any of these words and can
  // still reach the "code" test at the end.
  if (equalsAny(n, {"chatgpt", "claude", "perplexity", "copilot", "gemini"})) return AppKind::ai;
  // From here on the order of the rows settles identifiers that contain fragments of several
  // kinds. One with both "mail" and "notes" in it is mail, because that row is asked first.
  if (containsAny(b, {"chrome", "safari", "firefox", "microsoft.edgemac", "arc", "brave"})) {
    return AppKind::browser;
  }
  if (containsAny(b, {"microsoft.word", "microsoft.excel", "microsoft.powerpoint", "iwork.pages",
                      "iwork.numbers", "iwork.keynote"})) {
    return AppKind::office;
  }
  if (containsAny(b, {"slack", "microsoft.teams", "discord", "telegram", "whatsapp", "messages"})) {
    return AppKind::chat;
  }
  if (containsAny(b, {"mail", "outlook", "spark"})) return AppKind::mail;
  if (containsAny(b, {"notes", "bear", "obsidian", "notion"})) return AppKind::notes;
  if (containsAny(b, {"vscode", "xcode", "jetbrains", "sublime", "textmate", "cursor"})) {
    return AppKind::editor;
  }
  // Last because it is the loosest test: it looks anywhere in the display name, and catches
  // "Visual Studio Code" when its identifier matched nothing above.
  if (n.contains(QLatin1String("code"))) return AppKind::editor;
  return AppKind::other;
}

}  // namespace qvn::desktop
