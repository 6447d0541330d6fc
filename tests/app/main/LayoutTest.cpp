#include "MainFixture.h"

#include <QHeaderView>
#include <QImage>
#include <QTableView>

#include "app/look/WidgetKit.h"
#include "app/main/OverviewView.h"
#include "app/main/WorkspaceFooter.h"
#include "support/CutOff.h"

namespace qvn::app {
namespace {

using test::MainFixture;

class MainLayoutTest : public MainFixture {
 protected:
  // The page on screen with its data, its layouts settled.
  void open(const MainSection& section) {
    window_->setSection(section);
    settleBackground();
    WidgetKit::settleLayouts();
    test::drainEvents();
  }
};

TEST_F(MainLayoutTest, NothingIsCutOffOnAnyPageWithThisDesktopsFonts) {
  start();
  showAndLoad();
  struct Page {
    const char* name;
    MainSection section;
  };
  const Page pages[] = {
      {"overview", MainSection::overview()},
      {"models", MainSection::models()},
      {"usage", MainSection::usage()},
      {"a conversation", MainSection::conversation("conv_release_notes")},
      {"a new conversation", MainSection::conversation()},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    open(page.section);
    if (qEnvironmentVariableIsSet("QVN_LAYOUT_SHOTS")) {
      window_->grab().save(QString::fromUtf8(qgetenv("QVN_LAYOUT_SHOTS")) + QLatin1Char('/') +
                           QString::fromLatin1(page.name) + QStringLiteral(".png"));
    }
    EXPECT_EQ(test::cutOffTexts(*window_), std::vector<std::string>{});
  }
  // A narrow window: the conversation's long title gives way with an ellipsis.
  window_->resize(720, 600);
  open(MainSection::conversation("conv_release_notes"));
  EXPECT_EQ(test::cutOffTexts(*window_), std::vector<std::string>{});
}

// The smallest window the desktop can make: the names get the room first, the other columns give
// up their extra width, and what still does not fit scrolls sideways rather than being cut.
TEST_F(MainLayoutTest, TheSmallestWindowCutsNoNameAndKeepsNoEmptyColumn) {
  start();
  showAndLoad();
  window_->resize(MainRules::minimumWidth, 579);
  for (const auto& [name, section] :
       {std::pair{"overview", MainSection::overview()}, std::pair{"models", MainSection::models()},
        std::pair{"usage", MainSection::usage()}}) {
    SCOPED_TRACE(name);
    open(section);
    ASSERT_EQ(window_->width(), MainRules::minimumWidth);
    EXPECT_EQ(test::cutOffTexts(*window_), std::vector<std::string>{});
  }
  // One thumb under "Feedback" takes the column's own width (70) or its heading's, not the width
  // of the symbol's name written out.
  open(MainSection::overview());
  QTableView* log = window_->overviewView()->recentTable();
  EXPECT_LE(log->columnWidth(ActivityTableModel::feedback),
            std::max(70, log->horizontalHeader()->sectionSizeHint(ActivityTableModel::feedback)));
}

TEST_F(MainLayoutTest, SignedOutTheOverviewAndTheFooterShowTheirWholeTexts) {
  start();
  showAndLoad();
  model_->signOut();
  settleBackground();
  open(MainSection::overview());
  if (qEnvironmentVariableIsSet("QVN_LAYOUT_SHOTS")) {
    window_->grab().save(QString::fromUtf8(qgetenv("QVN_LAYOUT_SHOTS")) +
                         QStringLiteral("/signed-out.png"));
  }
  auto* footer = window_->findChild<WorkspaceFooter*>();
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(test::cutOffTexts(*footer), std::vector<std::string>{});
  EXPECT_EQ(test::cutOffTexts(*window_), std::vector<std::string>{});
}

}  // namespace
}  // namespace qvn::app
