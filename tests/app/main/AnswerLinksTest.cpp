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
