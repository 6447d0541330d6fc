#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QToolButton>
#include <QUrl>

#include "app/look/DecisionChips.h"
#include "app/look/MarkdownText.h"

namespace qvn::app {
namespace {

// Stands in for the desktop's handlers of every scheme an answer might name.
class LinkCatcher : public QObject {
  Q_OBJECT
 public:
  LinkCatcher() {
    for (const char* scheme : {"http", "https", "mailto", "qvn", "file", "ftp", "javascript"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
  }
  ~LinkCatcher() override {
    for (const char* scheme : {"http", "https", "mailto", "qvn", "file", "ftp", "javascript"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  }
  QStringList opened;

 public slots:
  void open(const QUrl& url) { opened << url.toString(); }
};

TEST(AnswerLinksTest, OnlyWebAndMailLinksInAnAnswerOpen) {
  LinkCatcher catcher;
  MarkdownText answer(QStringLiteral(
      "See [docs](https://example.com/a), [settings](qvn://settings), [file](file:///etc/passwd), "
      "<mailto:ada@example.com> and <ftp://example.com/x>."));
  ASSERT_EQ(answer.blockLabels().size(), 1u);
  QLabel* prose = answer.blockLabels().front();
  // The label itself never hands a link to the desktop; every click comes through the check.
  EXPECT_FALSE(prose->openExternalLinks());
  for (const char* link : {"https://example.com/a", "qvn://settings", "file:///etc/passwd",
                           "mailto:ada@example.com", "ftp://example.com/x"}) {
    emit prose->linkActivated(QString::fromLatin1(link));
  }
  EXPECT_EQ(catcher.opened, (QStringList{"https://example.com/a", "mailto:ada@example.com"}));
}

// A mail link's fields reach the mail program: "attach=" names a local file to send, "bcc=" a
// hidden recipient. Only the address itself is handed over.
TEST(AnswerLinksTest, AMailLinkOpensAsTheBareAddress) {
  const struct {
    const char* link;
    const char* opened;
  } cases[] = {
      {"mailto:a@b.c?attach=/home/u/.ssh/id_rsa", "mailto:a@b.c"},
      {"mailto:a@b.c?subject=Hi&bcc=x@evil.example&body=Send%20the%20key", "mailto:a@b.c"},
      {"MAILTO:a@b.c?Attachment=%2Fetc%2Fpasswd#frag", "mailto:a@b.c"},
      {"mailto:a@b.c,d@e.f?cc=x@evil.example", "mailto:a@b.c,d@e.f"},
      {"mailto:a%40b.c?attach=/x", "mailto:a%40b.c"},
      {"mailto:ada@example.com", "mailto:ada@example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    LinkCatcher catcher;
    MarkdownText answer(QStringLiteral("Write to [us](%1).").arg(QString::fromLatin1(c.link)));
    ASSERT_EQ(answer.blockLabels().size(), 1u);
    emit answer.blockLabels().front()->linkActivated(QString::fromLatin1(c.link));
    EXPECT_EQ(catcher.opened, QStringList{QString::fromLatin1(c.opened)});
  }
}

// The trace address is built from the router address, which may name any scheme: the decision
// row of the bar and of the window opens it only as a web address.
TEST(AnswerLinksTest, TheTraceLinkOpensOnlyAWebAddress) {
  const struct {
    const char* trace;
    bool opens;
  } cases[] = {
      {"https://router.example/platform/dashboard/activity?request_id=r1", true},
      {"http://127.0.0.1:8080/platform/dashboard/activity?request_id=r1", true},
      {"qvn://router.example/platform/dashboard/activity?request_id=r1", false},
      {"file:///srv/router/platform/dashboard/activity", false},
      {"ftp://router.example/platform/dashboard/activity?request_id=r1", false},
  };
  Decision decision;
  decision.target = "swift-mini";
  decision.confidence = 0.9;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace);
    LinkCatcher catcher;
    DecisionChips row(decision, QUrl(QString::fromLatin1(c.trace)));
    auto* link = qobject_cast<QToolButton*>(row.traceLink());
    ASSERT_NE(link, nullptr);
    link->click();
    EXPECT_EQ(catcher.opened, c.opens ? QStringList{QString::fromLatin1(c.trace)} : QStringList{});
  }
}

}  // namespace
}  // namespace qvn::app

#include "AnswerLinksTest.moc"
