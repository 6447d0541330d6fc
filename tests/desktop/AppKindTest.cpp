#include "desktop/AppKind.h"

#include <gtest/gtest.h>

#include <string>

namespace qvn::desktop {
namespace {

struct KindCase {
  const char* appId;  // nullptr: no identifier
  const char* name;
  AppKind kind;
};

TEST(AppKindTest, ClassifiesByIdentifierThenName) {
  const KindCase cases[] = {
      {"com.apple.Terminal", "Terminal", AppKind::terminal},
      {"com.googlecode.iterm2", "iTerm", AppKind::terminal},
      {"com.googlecode.iterm2.beta", "iTerm", AppKind::other},  // terminal ids compare whole
      {"io.alacritty", "Alacritty", AppKind::terminal},
      {"net.kovidgoyal.kitty", "kitty", AppKind::terminal},
      {"com.github.wez.wezterm", "WezTerm", AppKind::terminal},
      {"com.mitchellh.ghostty", "Ghostty", AppKind::terminal},
      {"dev.warp.Warp-Stable", "Warp", AppKind::terminal},
      // This desktop's terminals, by desktop-file id or window class.
      {"org.gnome.Terminal", "Terminal", AppKind::terminal},
      {"org.kde.konsole", "Konsole", AppKind::terminal},
      {"XTerm", "xterm", AppKind::terminal},
      {"xfce4-terminal", "Terminal", AppKind::terminal},
      {"kitty", "kitty", AppKind::terminal},
      {"Alacritty", "Alacritty", AppKind::terminal},
      {nullptr, "ChatGPT", AppKind::ai},
      {nullptr, "ChatGPT Desktop", AppKind::other},
      {nullptr, "Visual Studio Code", AppKind::editor},
      {nullptr, "", AppKind::other},
      {"com.microsoft.edgemac", "Edge", AppKind::browser},
      {"com.microsoft.copilot.chrome", "Copilot", AppKind::ai},
      {"com.microsoft.teams2", "Teams", AppKind::chat},
      {"com.microsoft.Outlook", "Outlook", AppKind::mail},
      {"com.microsoft.VSCode", "Code", AppKind::editor},
      {"com.apple.mail", "Mail", AppKind::mail},
      {"com.apple.Notes", "Notes", AppKind::notes},
      {"com.apple.Safari", "Safari", AppKind::browser},
      {"com.apple.archiveutility", "Archive Utility", AppKind::browser},
      {"com.example.slackmail", "Thing", AppKind::chat},
      {"org.mozilla.firefox", "Firefox", AppKind::browser},
      {"firefox-esr", "Firefox ESR", AppKind::browser},
      {"com.slack.Slack", "Slack", AppKind::chat},
      {"org.gnome.Evolution", "Evolution", AppKind::mail},
      {"code", "Code", AppKind::editor},
      {"com.example.word", "Code Helper", AppKind::editor},  // the name test comes last
      {"com.apple.Safari", "Code", AppKind::browser},
      {"com.microsoft.Word", "Word", AppKind::office},
      {"md.obsidian", "Obsidian", AppKind::notes},
      {"com.anthropic.claudefordesktop", "Claude", AppKind::ai},
  };
  for (const KindCase& c : cases) {
    std::optional<QString> id;
    if (c.appId) id = QString::fromUtf8(c.appId);
    EXPECT_EQ(classifyApp(id, QString::fromUtf8(c.name)), c.kind)
        << (c.appId ? c.appId : "(none)") << " / " << c.name;
  }
}

TEST(AppKindTest, ClassifiesThisDesktopsApplicationsByDesktopIdOrWindowClass) {
  struct Case {
    const char* appId;        // nullptr: no desktop-file id was found
    const char* windowClass;  // the WM_CLASS class name
    AppKind kind;
  };
  const Case cases[] = {
      // Debian prefixes its own desktop files; the id counts with or without it.
      {"debian-xterm", "XTerm", AppKind::terminal},
      {"debian-xterm", "", AppKind::terminal},
      {"debian-uxterm", "", AppKind::terminal},
      {nullptr, "XTerm", AppKind::terminal},
      {nullptr, "UXTerm", AppKind::terminal},
      // A window class alone is enough when the desktop-file id says nothing.
      {"some-launcher", "XTerm", AppKind::terminal},
      {"debian-something-else", "", AppKind::other},
      {"libreoffice-writer", "libreoffice-writer", AppKind::office},
      {"libreoffice-calc", "", AppKind::office},
      {nullptr, "Soffice", AppKind::office},
      {"onlyoffice-desktopeditors", "DesktopEditors", AppKind::office},
      {"org.kde.calligrawords", "", AppKind::office},
      {"thunderbird", "thunderbird", AppKind::mail},
      {"org.gnome.Evolution", "Evolution", AppKind::mail},
      {"org.gnome.Geary", "Geary", AppKind::mail},
      {"org.kde.kmail2", "kmail", AppKind::mail},
      {"firefox-esr", "firefox-esr", AppKind::browser},
      {"chromium", "Chromium", AppKind::browser},
      {"google-chrome", "Google-chrome", AppKind::browser},
      {"brave-browser", "Brave-browser", AppKind::browser},
      {"org.gnome.Epiphany", "Epiphany", AppKind::browser},
      {"org.kde.kate", "kate", AppKind::editor},
      {"code", "Code", AppKind::editor},
      {"dev.zed.Zed", "Zed", AppKind::editor},
      {"@joplinapp-desktop", "Joplin", AppKind::notes},
      {"md.obsidian.Obsidian", "obsidian", AppKind::notes},
      {"org.zim_wiki.Zim", "Zim", AppKind::notes},
      {"org.gnome.Notes", "Bijiben", AppKind::notes},
      {"element-desktop", "Element", AppKind::chat},
      {"signal-desktop", "Signal", AppKind::chat},
      {"org.telegram.desktop", "TelegramDesktop", AppKind::chat},
      {"slack", "Slack", AppKind::chat},
      {"discord", "discord", AppKind::chat},
      {"org.example.Unknown", "Unknown", AppKind::other},
  };
  for (const Case& c : cases) {
    std::optional<QString> id;
    if (c.appId) id = QString::fromUtf8(c.appId);
    EXPECT_EQ(classifyApp(id, QString(), QString::fromUtf8(c.windowClass)), c.kind)
        << (c.appId ? c.appId : "(none)") << " / " << c.windowClass;
  }
}

// Code editors are programming environments, which the writing assistant leaves alone by default;
// plain text editors are where people write prose, so they are not among them. Each is known by
// its desktop-file id alone and by its window class alone.
TEST(AppKindTest, CodeEditorsAreProgrammingEnvironmentsAndPlainTextEditorsAreNot) {
  const struct {
    const char* desktopId;
    const char* windowClass;
    AppKind kind;
  } cases[] = {
      {"code", "Code", AppKind::editor},
      {"code-oss", "Code - OSS", AppKind::editor},
      {"codium", "VSCodium", AppKind::editor},
      {"jetbrains-idea-ce", "jetbrains-idea-ce", AppKind::editor},
      {"jetbrains-pycharm", "jetbrains-pycharm", AppKind::editor},
      {"jetbrains-clion", "jetbrains-clion", AppKind::editor},
      {"org.qt-project.qtcreator", "QtCreator", AppKind::editor},
      {"org.gnome.Builder", "Gnome-builder", AppKind::editor},
      {"geany", "Geany", AppKind::editor},
      {"org.kde.kate", "kate", AppKind::editor},
      {"org.gnome.TextEditor", "gnome-text-editor", AppKind::other},
      {"org.gnome.gedit", "Gedit", AppKind::other},
      {"org.xfce.mousepad", "Mousepad", AppKind::other},
      {"featherpad", "FeatherPad", AppKind::other},
      {"pluma", "Pluma", AppKind::other},
      {"org.x.editor", "Xed", AppKind::other},
      {"org.kde.kwrite", "kwrite", AppKind::other},
      {"leafpad", "Leafpad", AppKind::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.desktopId) + " / " + c.windowClass);
    EXPECT_EQ(classifyApp(QString::fromUtf8(c.desktopId), QString()), c.kind);
    // The class is what a window without a desktop file offers, and a window class reaches the
    // classifier as the identifier too.
    EXPECT_EQ(classifyApp(std::nullopt, QString(), QString::fromUtf8(c.windowClass)), c.kind);
    EXPECT_EQ(classifyApp(QString::fromUtf8(c.windowClass), QString()), c.kind);
  }
}

TEST(AppKindTest, TheWrittenFormsPeersRead) {
  // The activity upload sends each kind as its "site", and the writing assistant's saved settings
  // key their per-kind switches by the same words, so these words are read outside this process.
  const struct {
    AppKind kind;
    const char* written;
  } cases[] = {
      {AppKind::terminal, "terminal"}, {AppKind::browser, "browser"}, {AppKind::office, "office"},
      {AppKind::chat, "chat"},         {AppKind::mail, "mail"},       {AppKind::notes, "notes"},
      {AppKind::editor, "editor"},     {AppKind::ai, "ai"},           {AppKind::other, "other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_STREQ(toString(c.kind), c.written);
    EXPECT_EQ(appKindFromString(c.written), c.kind);
  }
  // Read back exactly as written: no other case, no empty word.
  EXPECT_EQ(appKindFromString("Browser"), std::nullopt);
  EXPECT_EQ(appKindFromString(""), std::nullopt);
}

}  // namespace
}  // namespace qvn::desktop
