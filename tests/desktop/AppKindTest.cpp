#include "desktop/AppKind.h"

#include <gtest/gtest.h>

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
      {"org.gnome.Evolution", "Evolution", AppKind::other},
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

TEST(AppKindTest, StringFormsRoundTrip) {
  for (AppKind kind :
       {AppKind::terminal, AppKind::browser, AppKind::office, AppKind::chat, AppKind::mail,
        AppKind::notes, AppKind::editor, AppKind::ai, AppKind::other}) {
    EXPECT_EQ(appKindFromString(toString(kind)), kind);
  }
  EXPECT_STREQ(toString(AppKind::ai), "ai");
  EXPECT_EQ(appKindFromString("Browser"), std::nullopt);
  EXPECT_EQ(appKindFromString(""), std::nullopt);
}

}  // namespace
}  // namespace qvn::desktop
