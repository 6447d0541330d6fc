/*
 * Drives a real bar view against a fake platform and checks what a person would see and do:
 * sections, theme, composer, verdict row, starters, header, transcript, history, footer and error
 * banner. Each test opens the view on the fixture's bar, changes the session or clicks a widget,
 * and reads the result from the widgets, the model or the requests the platform received. Answers
 * stream in asynchronously, so tests wait for a condition and drain queued events before reading.
 * Widgets may be rebuilt by a change, so most tests fetch them again after it. Changes to the
 * application's palette or font must be undone.
 */
#include "app/bar/BarView.h"

#include "BarFixture.h"
#include "app/bar/BarViewComposer.h"
#include "app/bar/BarViewFooter.h"
#include "app/bar/BarViewHeader.h"
#include "app/bar/BarViewHistory.h"
#include "support/FocusWalk.h"
#include "app/bar/BarViewStarters.h"
#include "app/bar/BarViewTranscript.h"
#include "app/bar/BarViewVerdict.h"
#include "app/look/Chip.h"
#include "app/look/Colors.h"
#include "app/look/DecisionChips.h"
#include "app/look/ErrorBanner.h"
#include "app/look/GlassSurface.h"
#include "app/look/MarkdownText.h"
#include "app/look/ProseRuns.h"
#include "app/look/WidgetKit.h"
#include "support/CutOff.h"
#include "support/FakePlatform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace qvn::app {
namespace {

using nlohmann::json;
using qvn::test::FakeResponse;
using qvn::test::StreamStep;
using test::BarFixture;

// Writes one streamed piece of an answer as {"choices":[{"delta":{key: text}}]}. The key picks the
// channel: "content" feeds the answer's text and "reasoning_content" its reasoning.
std::string delta(const char* key, const std::string& text) {
  return json{{"choices", json::array({{{"delta", {{key, text}}}}})}}.dump();
}

// Wraps the router's report in an event that has no "choices", so it adds no text to the answer;
// its fields end up in the decision chips and the memory chips.
std::string decisionEvent(json meta) {
  return json{{"quorvane", std::move(meta)}}.dump();
}

// Adds the view to the bar, model, platform and clock of the fixture. The helpers read view_ and
// bar_ directly, so a test has to call open() before using them.
class BarViewTest : public BarFixture {
 protected:
  // The bar must be started first, since the view is built on it. Copies go to copied_ through the
  // option, so a test can read what was copied without asking the system clipboard. The width of
  // 676 is the panel's own. A test that opens more than once resets view_ at the end of each
  // round.
  void open(Settings settings, bool signedIn = true) {
    start(std::move(settings), signedIn);
    BarViewOptions options;
    options.putOnClipboard = [this](const QString& text) { copied_.push_back(text); };
    view_ = std::make_unique<BarView>(*bar_, options);
    view_->resize(676, 700);
    view_->show();
  }
  void open() { open(platformSettings()); }

  // A missing widget counts as hidden. isVisibleTo looks at the hidden flags between the widget
  // and the view, so the result does not depend on whether the window itself is on screen.
  bool shows(const QWidget* widget) const {
    return widget != nullptr && widget->isVisibleTo(view_.get());
  }

  // Answers every chat request with these steps; the header names the model when given.
  void answerWith(std::vector<StreamStep> steps, std::optional<std::string> target = {}) {
    // The response stays registered for the route, and the transcript test calls this again to
    // give its second question another answer. Without a target the header is left out, which
    // keeps the bar at "Routing…".
    FakeResponse response = FakeResponse::sse(std::move(steps));
    if (target) response.withHeader("X-QVN-Target", *target);
    platform_.on("POST", "/v1/chat/completions", response);
  }

  // Sends through the bar and not the session, so the context, the coaching and the sign-in check
  // take part as they do for a person.
  void ask(const std::string& text) {
    bar_->session().setDraft(text);
    bar_->send();
  }

  // The stream may end before the widgets have caught up, hence the draining after the wait. The
  // ASSERT returns from this helper alone, so after a timeout the calling test goes on with a
  // failure recorded.
  void waitForTheEnd() {
    ASSERT_TRUE(test::waitUntil([&] { return !bar_->session().streaming(); }));
    test::drainEvents();
  }

  BarViewTranscript& transcript() const { return *view_->transcript(); }

  // Null while the transcript is empty. Call it again after a change of messages instead of
  // keeping the pointer, unless the test is about the entry staying the same.
  BarViewEntry* lastEntry() const {
    const auto& entries = transcript().entries();
    return entries.empty() ? nullptr : entries.back();
  }

  static QStringList texts(const QList<QAbstractButton*>& buttons) {
    QStringList out;
    for (const QAbstractButton* button : buttons) out << button->text();
    return out;
  }

  // Texts the view asked to put on the clipboard, in order; tests compare the whole list, so a
  // second copy would be noticed too.
  std::vector<QString> copied_;
  // Belongs to the derived class, so it is destroyed before the members of the fixture, among them
  // the bar it was built on.
  std::unique_ptr<BarView> view_;
};

// Walks one bar through its states in sequence, each step building on the one before, and compares
// the widgets with the same five flags that the rules return. Signed out is needed for the later
// step, where a send must fail without the platform.
TEST_F(BarViewTest, SectionsFollowTheState) {
  open(platformSettings(), /*signedIn=*/false);
  // Reads the real visibility in the order history, verdict, error banner, starters, transcript,
  // so a mismatch prints next to the expected flags. An error banner that does not exist reads as
  // hidden.
  const auto visible = [&] {
    return BarViewRules::Sections{shows(view_->history()), shows(view_->verdict()),
                                  shows(view_->errorBanner()), shows(view_->starters()),
                                  shows(view_->transcript())};
  };
  // The rules allow the verdict for an empty bar, but the row has nothing to hold yet and is
  // hidden, which is why this flag is false here and true in the rules' own table.
  EXPECT_EQ(visible(), (BarViewRules::Sections{false, false, false, true, false}))
      << "an empty bar offers the starters; the verdict row takes no room";

  bar_->session().setDraft(" ");
  EXPECT_EQ(visible(), (BarViewRules::Sections{false, true, false, false, true}))
      << "a draft of one space is a draft";
  EXPECT_EQ(transcript().scrollArea()->height(), 24) << "an empty transcript is 24 points high";

  // The draft is emptied first, so the attached context is the single reason left for the answer
  // area to replace the starters.
  bar_->session().setDraft("");
  bar_->setContext(QStringLiteral("attached text"), QStringLiteral("Clipboard"));
  EXPECT_EQ(visible(), (BarViewRules::Sections{false, true, false, false, true}))
      << "a context alone shows the answer area";

  // Signed out, a send fails on the machine with an error to act on.
  ask("a question");
  ASSERT_TRUE(bar_->session().error().has_value());
  EXPECT_EQ(visible(), (BarViewRules::Sections{false, true, true, false, true}));

  bar_->setShowHistory(true);
  EXPECT_EQ(visible(), (BarViewRules::Sections{true, false, false, false, false}))
      << "the history list replaces verdict, banner, starters and answer";
  EXPECT_TRUE(shows(view_->composer()));
  EXPECT_TRUE(shows(view_->header()));
  EXPECT_TRUE(shows(view_->footer()));
  EXPECT_TRUE(view_->accessibleName().isEmpty()) << "the bar's window says its name, once";
}

// The screen's y grows upwards, so keeping the top left corner means that y falls as the height
// grows. The panel starts with its top at 542.5 + 140 = 682.5, and each fit has to give that top
// back until the panel is moved.
TEST_F(BarViewTest, PanelFollowsTheCardKeepingItsTopLeftCorner) {
  open();
  bar_->show();  // makes the panel: x 382, y 542.5, 676 × 140 on the fixture's screen
  ASSERT_NE(panel_, nullptr);
  test::drainEvents();
  // Works out the wanted height from what the view measures, rounded up and capped at 760, then
  // checks that top, left edge and width held. The sum y + height is the top edge.
  const auto expectFitted = [&](double top, double x) {
    const double wanted = std::min(std::ceil(view_->measuredHeight()), 760.0);
    EXPECT_DOUBLE_EQ(panel_->current.height, wanted);
    EXPECT_DOUBLE_EQ(panel_->current.y + panel_->current.height, top);
    EXPECT_DOUBLE_EQ(panel_->current.x, x);
    EXPECT_DOUBLE_EQ(panel_->current.width, 676);
    EXPECT_EQ(panel_->current.height, std::floor(panel_->current.height)) << "whole points";
  };
  expectFitted(682.5, 382);
  // Kept as the height with no messages, to prove that the long conversation made the panel
  // taller.
  const double empty = panel_->current.height;

  // A long conversation: the transcript scrolls at 420 points and the panel stops growing.
  std::vector<Message> messages;
  for (int i = 0; i < 30; ++i) {
    messages.push_back({"q" + std::to_string(i), "user", "Question " + std::to_string(i), {}});
    messages.push_back({"a" + std::to_string(i),
                        "assistant",
                        "A fairly long answer that fills a line or two of the transcript.",
                        {}});
  }
  bar_->session().setMessages(messages);
  // The area stops at 420 while its content is higher, so the rest is reached by scrolling instead
  // of by a larger panel.
  EXPECT_EQ(transcript().scrollArea()->height(), 420);
  EXPECT_GT(transcript().contentHeight(), 420);
  expectFitted(682.5, 382);
  EXPECT_GT(panel_->current.height, empty);

  // Dragged elsewhere by the person: the next resize keeps the new corner.
  panel_->current = ScreenRect{10, 20, 676, 500};
  // Emptying the conversation shrinks the panel from where it now stands: its top is 20 + 500 =
  // 520 and its left edge 10, so a remembered first position would fail here.
  bar_->session().setMessages({});
  expectFitted(520, 10);
  EXPECT_LT(panel_->current.height, 500);

  // Within half a point nothing is set again.
  const ScreenRect before = panel_->current;
  // The panel is made 0.4 higher than the view wants, which lies inside the half point of
  // tolerance. The refresh must leave it alone; without that tolerance small rounding differences
  // would resize the window again and again.
  panel_->current.height = before.height + 0.4;
  view_->refresh();
  EXPECT_DOUBLE_EQ(panel_->current.height, before.height + 0.4);
}

// Each case that ends in the system theme comes after an explicit one, so the test also proves
// that the earlier palette is taken off again and does not linger.
TEST_F(BarViewTest, ThemeFollowsTheSettings) {
  open();
  // The application's window colour, read as the reference that the view must come back to under
  // the system theme.
  const QColor systemWindow = QApplication::palette().color(QPalette::Window);
  struct Case {
    const char* theme;
    BarViewRules::Theme expected;
  };
  const Case cases[] = {{"dark", BarViewRules::Theme::dark},
                        {"Dark", BarViewRules::Theme::system},
                        {"light", BarViewRules::Theme::light},
                        {"system", BarViewRules::Theme::system}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    Settings settings = model_->settings();
    settings.theme = c.theme;
    // save() returns an error when it fails, so an empty result is the success. The view has to
    // follow the saved settings by itself, as nothing here refreshes it.
    ASSERT_FALSE(model_->save(settings).has_value());
    EXPECT_EQ(view_->theme(), c.expected);
    switch (c.expected) {
      case BarViewRules::Theme::dark:
        EXPECT_TRUE(Colors::isDark(view_->palette()));
        EXPECT_TRUE(Colors::isDark(view_->composer()->palette())) << "the sections follow";
        break;
      case BarViewRules::Theme::light:
        EXPECT_FALSE(Colors::isDark(view_->palette()));
        break;
      case BarViewRules::Theme::system:
        EXPECT_EQ(view_->palette().color(QPalette::Window), systemWindow);
        break;
    }
  }
}

// A window full of text, as the bar meets it over an editor or a terminal: rows of black words on
// white and white words on black.
QImage busyWindow(QSize size) {
  // The image needs an alpha format, because the card is later painted over it and may be partly
  // transparent.
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font = painter.font();
  font.setPixelSize(13);
  painter.setFont(font);
  const QString words = QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 ");
  constexpr int kRow = 15;
  // Rows alternate between black on white and white on black, so the card is tested over both
  // extremes at once. The words are repeated so that they run across the full row.
  for (int y = 0, row = 0; y < size.height(); y += kRow, ++row) {
    const QRect line(0, y, size.width(), kRow);
    const bool dark = row % 2 == 1;
    painter.fillRect(line, dark ? Qt::black : Qt::white);
    painter.setPen(dark ? Qt::white : Qt::black);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, words.repeated(10));
  }
  return image;
}

// A button symbol's own colour: the most opaque pixel of its picture.
QColor symbolInk(const QAbstractButton& button) {
  // The icon is drawn at 24 points and turned into plain ARGB, where the alpha no longer scales
  // the colour, so a faint pixel still gives its true colour.
  const QImage image =
      button.icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
  QColor ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // The first pixel is taken as it is and then replaced by a more opaque one, so blended edge
      // pixels do not decide the colour. An icon without pixels gives an invalid colour; callers
      // skip null icons beforehand.
      if (!ink.isValid() || pixel.alpha() > ink.alpha()) ink = pixel;
    }
  }
  return ink;
}

// The card drawn without what it holds over that window, read inside its rounded edge: the
// lightest and the darkest pixel of the ground its text lies on.
std::pair<QColor, QColor> groundOver(GlassSurface& card, const QImage& behind) {
  // Paints on a copy, so the picture of the window behind stays unchanged for the caller.
  QImage image = behind.copy();
  {
    // The inner block ends the painter before the pixels are read. The empty render flags leave
    // out the children and the window background, so just what the card paints itself lies over
    // the picture.
    QPainter painter(&image);
    card.render(&painter, QPoint(), QRegion(), {});
  }
  // Skips a border as wide as the corner radius, where the rounded corners would let the window
  // behind show and spoil the two extremes.
  const int inset = static_cast<int>(std::ceil(card.cornerRadius()));
  // The search starts with the extremes swapped, black for the lightest and white for the darkest,
  // so real pixels replace them. Contrast against black grows with brightness and serves as the
  // measure of order.
  QColor lightest(Qt::black);
  QColor darkest(Qt::white);
  for (int y = inset; y < card.height() - inset; ++y) {
    for (int x = inset; x < card.width() - inset; ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (Colors::contrast(pixel, Qt::black) > Colors::contrast(lightest, Qt::black)) {
        lightest = pixel;
      }
      if (Colors::contrast(pixel, Qt::black) < Colors::contrast(darkest, Qt::black)) {
        darkest = pixel;
      }
    }
  }
  return {lightest, darkest};
}

// The contrast of every text the bar draws against what it is drawn on, in both themes, with the
// card as the compositor shows it without a blur: its own ground over a window full of black and
// white text.
TEST_F(BarViewTest, EveryTextReadsOnTheCardInLightAndDarkThemes) {
  // Gives the answer a complete decision, so that its chips are among the texts measured.
  Decision decision;
  decision.requestId = "req_1";
  decision.target = "lumen";
  decision.confidence = 0.9;
  decision.costUsd = 0.0031;
  decision.latencyMs = 1240;
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    // Each round opens a fresh bar, signed out so that the sign-in chip appears. The grant and the
    // editor have to be in place before show(), which reads both.
    Settings settings = platformSettings();
    settings.theme = theme;
    open(settings, /*signedIn=*/false);
    backend_.isTrusted = true;
    frontEditor();
    bar_->show();  // captures the editor in front and the grant
    // The context brings the header's chip, the answer holds prose, code, emphasis and two links,
    // and the draft adds a key-like string and an address, so the verdict row has findings and a
    // Redact button. Together they put most kinds of text on the card at once.
    bar_->setContext(QStringLiteral("reach me at ada@example.com"), QStringLiteral("Clipboard"));
    bar_->session().setMessages({{"q1", "user", "A question", {}},
                                 {"a1", "assistant",
                                  "An answer with `code`, *stress*, **strength** and a "
                                  "[link](https://example.com/docs) or <https://example.org>.",
                                  decision}});
    bar_->session().setDraft("Write to grace@example.org and sk-live-1234567890abcdef today");
    test::drainEvents();

    GlassSurface& card = *view_->card();
    // The ground is measured in the material variant; afterwards the card gets the variant that
    // glassVariant(true) names, and the colours of the widgets are read from there on.
    card.setVariant(GlassVariant::material);
    const auto [lightest, darkest] = groundOver(card, busyWindow(card.size()));
    card.setVariant(glassVariant(true));
    // A ratio of 1 means equal colours. Although black and white rows lie behind the card, the
    // lightest and darkest pixels must differ by less than one hundredth in contrast, or the words
    // behind would show through.
    EXPECT_LT(Colors::contrast(lightest, darkest), 1.01)
        << "the text of the window behind can be read through the card";
    const QColor overBlack = darkest;
    const QColor overWhite = lightest;
    // The lower of the two contrasts, with the text's own colour laid on each backdrop.
    const auto worst = [&](const QColor& text, const std::optional<QColor>& layer = {}) {
      double lowest = 21;
      for (const QColor& behind : {overBlack, overWhite}) {
        const QColor ground = layer ? Colors::composite(*layer, behind) : behind;
        lowest = std::min(lowest, Colors::contrast(Colors::composite(text, ground), ground));
      }
      return lowest;
    };

    // Counts the texts measured, and the table lists each with its ratio. The count is checked at
    // the end, because loops that find no widgets would otherwise pass without testing anything.
    int measured = 0;
    QStringList table;
    const auto expectReads = [&](const QString& what, double ratio) {
      ++measured;
      table << QStringLiteral("%1: %2").arg(what).arg(ratio, 0, 'f', 2);
      EXPECT_GE(ratio, 4.5) << what.toStdString();
    };
    for (const QLabel* label : view_->findChildren<QLabel*>()) {
      if (!label->isVisibleTo(view_.get()) || label->text().isEmpty()) continue;
      // The prose of an answer mixes colours inside one label, so the label's palette would not
      // tell the whole story; its runs are measured one at a time instead. Other labels are drawn
      // in the colour of their foreground role.
      if (qobject_cast<const MarkdownText*>(label->parentWidget()) != nullptr) {
        // An answer's prose: every run, its links and code spans as much as its plain words.
        for (const auto& [run, color] : test::proseRuns(*label)) {
          expectReads(QStringLiteral("answer run \"%1\"").arg(run.left(30)), worst(color));
        }
        continue;
      }
      expectReads(QStringLiteral("label \"%1\"").arg(label->text().left(30)),
                  worst(label->palette().color(label->foregroundRole())));
    }
    for (const Chip* chip : view_->findChildren<Chip*>()) {
      if (!chip->isVisibleTo(view_.get())) continue;
      // A chip's words lie on a tinted capsule and not on the card itself: the chip's colour at
      // the opacity of its tone, laid over each backdrop before the text.
      const QColor capsule =
          Colors::withOpacity(chip->color(), Chip::backgroundOpacity(chip->tone()));
      expectReads(QStringLiteral("chip \"%1\"").arg(chip->text()),
                  worst(chip->textColor(), capsule));
    }
    for (const QPushButton* button : view_->findChildren<QPushButton*>()) {
      if (!button->isVisibleTo(view_.get()) || button->text().isEmpty()) continue;
      const QPalette& own = button->palette();
      // Prominent and ordinary buttons paint a ground of their own, so their text is compared with
      // the button colour. A flat button has none and is read against the card, like a label.
      if (button->property("qvnButtonStyle").toString() == QStringLiteral("borderedProminent")) {
        expectReads(QStringLiteral("prominent button \"%1\"").arg(button->text()),
                    Colors::contrast(own.color(QPalette::ButtonText), own.color(QPalette::Button)));
      } else if (button->isFlat()) {
        expectReads(QStringLiteral("link \"%1\"").arg(button->text()),
                    worst(own.color(QPalette::ButtonText)));
      } else {
        expectReads(QStringLiteral("button \"%1\"").arg(button->text()),
                    Colors::contrast(own.color(QPalette::ButtonText), own.color(QPalette::Button)));
      }
    }
    expectReads(QStringLiteral("request placeholder"),
                worst(view_->composer()->field()->palette().color(QPalette::PlaceholderText)));
    EXPECT_GT(measured, 12) << table.join(QStringLiteral("\n")).toStdString();
    // Makes sure that the button for the editor in front was really there while the loops ran; had
    // it been missing, the count alone might not have shown it.
    ASSERT_NE(transcript().pasteButton(), nullptr)
        << table.join(QStringLiteral("\n")).toStdString();
    // Closes this view before the next round starts another bar with the other theme.
    view_.reset();
  }
}

// Follows the Prefer menu through a preset, a custom objective and a failed save. After each step
// the button's face, the marked item and the settings have to agree, whether the change came from
// the menu or from elsewhere.
TEST_F(BarViewTest, PreferMenuSavesPresetsShowsCustomAndSurvivesAFailedSave) {
  open();
  QToolButton* face = view_->header()->preferButton();
  // Asks the menu for its items anew at each use, so an index means the item now in that place: 0
  // Balanced, 1 Cheapest, 2 Best quality, 3 Fastest.
  const auto items = [&] { return face->menu()->actions(); };
  // Collects the items flagged as current. Comparing the whole list also catches two marks at
  // once, or an old mark that was not removed.
  const auto marked = [&] {
    QStringList out;
    for (QAction* item : items()) {
      if (item->property("qvnMarked").toBool()) out << item->text();
    }
    return out;
  };
  EXPECT_EQ(face->text(), QStringLiteral("Balanced"));
  EXPECT_EQ(face->accessibleName(), QStringLiteral("Prefer Balanced"));
  EXPECT_EQ(face->toolTip(), QStringLiteral("What the router should prefer"));
  QStringList labels;
  for (QAction* item : items()) labels << item->text();
  EXPECT_EQ(labels, (QStringList{"Balanced", "Cheapest", "Best quality", "Fastest"}));
  EXPECT_EQ(marked(), QStringList{"Balanced"});

  items()[1]->trigger();
  EXPECT_EQ(model_->settings().objective, Objective::cheapest);
  EXPECT_EQ(store_->personalSettings().objective, Objective::cheapest) << "saved";
  EXPECT_EQ(face->text(), QStringLiteral("Cheapest"));
  EXPECT_EQ(marked(), QStringList{"Cheapest"});

  Settings custom = model_->settings();
  // These weights match none of the four presets, so the face must read "Custom" with no item
  // marked. Choosing Balanced afterwards proves that the menu still works from that state.
  custom.objective = Objective{0.5, 0.25, 0.25};
  ASSERT_FALSE(model_->save(custom).has_value());
  EXPECT_EQ(face->text(), QStringLiteral("Custom"));
  EXPECT_TRUE(marked().isEmpty()) << "no item stands for a custom objective";
  items()[0]->trigger();
  EXPECT_EQ(face->text(), QStringLiteral("Balanced"));

  // A settings file that cannot be replaced: the save fails, nothing is shown, nothing changes.
  const std::filesystem::path file = folder_ / "support" / "settings.json";
  // The file has to go first, because a directory cannot be created where a file stands. The child
  // inside keeps the new directory from being empty, so writing a settings file over it fails.
  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "blocked");
  items()[3]->trigger();
  test::drainEvents();
  // Balanced was the last objective saved, so it must still be in the model, on the face and under
  // the mark after the failed choice of Fastest.
  EXPECT_EQ(model_->settings().objective, Objective::balanced);
  EXPECT_EQ(face->text(), QStringLiteral("Balanced"));
  EXPECT_EQ(marked(), QStringList{"Balanced"});
}

// Covers both directions between field and draft, the growth of the field, and the state of the
// Send button. The bar is signed out, so a send shows itself at once as an authentication error
// and no answer has to be served.
TEST_F(BarViewTest, ComposerSendsOnReturnAndBreaksTheLineOnShiftReturn) {
  open(platformSettings(), /*signedIn=*/false);
  ComposerEdit* field = view_->composer()->field();
  EXPECT_EQ(field->accessibleName(), QStringLiteral("Your request"));
  EXPECT_EQ(field->placeholderText(), QStringLiteral("Ask the router\u2026"));
  frontEditor();
  bar_->show();
  EXPECT_EQ(field->placeholderText(),
            QStringLiteral("Ask about Visual Studio Code, or anything\u2026"));

  // Delivers a key press straight to the field, whatever has the focus. Letters are sent with an
  // unknown key and their text, so it is the text that gets inserted.
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(field, &down);
  };
  for (const QChar c : QStringLiteral("first")) press(Qt::Key_unknown, Qt::NoModifier, c);
  EXPECT_EQ(bar_->session().draft(), "first") << "the field writes the draft";
  press(Qt::Key_Return, Qt::ShiftModifier);
  for (const QChar c : QStringLiteral("second")) press(Qt::Key_unknown, Qt::NoModifier, c);
  EXPECT_EQ(bar_->session().draft(), "first\nsecond");
  EXPECT_FALSE(bar_->session().error().has_value()) << "Shift+Return does not send";
  EXPECT_EQ(field->shownLines(), 2);

  // The plain Return must not add a line break but send. The error code tells a real attempt to
  // send from any other failure.
  press(Qt::Key_Return, Qt::NoModifier);
  ASSERT_TRUE(bar_->session().error().has_value()) << "Return sends (refused: signed out)";
  EXPECT_EQ(bar_->session().error()->code, PlatformError::Code::authentication);
  // A refused send leaves the coaching off as well; it does not take an answer to end it.
  EXPECT_FALSE(bar_->coached());

  // The draft drives the field back, and the field grows to eight lines, then scrolls.
  bar_->session().setDraft("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
  EXPECT_EQ(field->toPlainText(), QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12"));
  // Twelve lines are written but eight are shown, and the height is kept so that the next step can
  // prove the field shrinks again with a shorter draft.
  EXPECT_EQ(field->shownLines(), 8);
  const int eightLines = field->height();
  bar_->session().setDraft("one");
  EXPECT_EQ(field->shownLines(), 1);
  EXPECT_LT(field->height(), eightLines);

  // Send is offered for anything but spaces and tabs; line breaks count.
  QToolButton* send = view_->composer()->sendButton();
  const std::pair<std::string, bool> drafts[] = {
      {"", false}, {" \t ", false}, {"\n", true}, {"x", true}};
  for (const auto& [draft, enabled] : drafts) {
    bar_->session().setDraft(draft);
    EXPECT_EQ(send->isEnabled(), enabled) << draft;
  }
  // Ctrl+Return is a second way to send beside the plain Return handled by the field, and Stop has
  // its own shortcut.
  EXPECT_EQ(send->shortcut(), QKeySequence(QStringLiteral("Ctrl+Return")));
  EXPECT_EQ(send->accessibleName(), QStringLiteral("Send"));
  EXPECT_EQ(WidgetKit::symbolOf(send), QStringLiteral("arrow.up"));
  EXPECT_EQ(view_->composer()->stopButton()->shortcut(), QKeySequence(QStringLiteral("Ctrl+.")));
}

// Shift is the one modifier that turns Return into a line break, and it wins when Alt is held too.
// The Enter key of the number pad arrives with a modifier of its own, so a check for "no
// modifiers" would wrongly keep it from sending.
TEST_F(BarViewTest, ReturnWithAnyModifierButShiftSends) {
  open(platformSettings(), /*signedIn=*/false);
  ComposerEdit* field = view_->composer()->field();
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool sends;
  };
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, true},
      {Qt::Key_Enter, Qt::KeypadModifier, true},
      {Qt::Key_Return, Qt::AltModifier, true},
      {Qt::Key_Return, Qt::MetaModifier, true},
      {Qt::Key_Return, Qt::ControlModifier, true},
      {Qt::Key_Return, Qt::ShiftModifier, false},
      {Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier, false},
  };
  for (const Case& c : cases) {
    bar_->session().reset();  // clears the previous case's error
    bar_->session().setDraft("a request");
    QKeyEvent down(QEvent::KeyPress, c.key, c.modifiers);
    QCoreApplication::sendEvent(field, &down);
    // Signed out, a send is refused with the sign-in error: that error marks the send.
    EXPECT_EQ(bar_->session().error().has_value(), c.sends)
        << static_cast<int>(c.key) << " " << c.modifiers.toInt();
  }
}

// Gives the focus to another widget before each presentation, so finding it in the field proves
// that show() moved it. The second round matters because the panel is already up by then, and the
// focus must still be set.
TEST_F(BarViewTest, FocusGoesToTheFieldAtEveryPresentation) {
  open();
  QWidget* other = new QPushButton(QStringLiteral("elsewhere"), view_.get());
  other->show();
  // Keyboard focus belongs to the active window, so the view is made active first; otherwise
  // hasFocus() could stay false for either widget.
  view_->activateWindow();
  QApplication::setActiveWindow(view_.get());
  for (int round = 0; round < 2; ++round) {
    other->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return other->hasFocus(); }, 2000));
    bar_->show();
    EXPECT_TRUE(test::waitUntil([&] { return view_->composer()->field()->hasFocus(); }, 2000))
        << "presentation " << round;
  }
}

// Uses one view to go from findings in the draft, through Redact, to findings in the context
// alone, and last to a context with nothing typed.
TEST_F(BarViewTest, VerdictRowChecksDraftAndContextAndRedactsTheDraft) {
  open(platformSettings(), /*signedIn=*/false);
  BarViewVerdict* verdict = view_->verdict();
  bar_->session().setDraft("Write to ada@example.com and grace@example.org about it");
  ASSERT_TRUE(shows(verdict));
  ASSERT_TRUE(verdict->shown().findings.has_value());
  EXPECT_EQ(verdict->shown().findings->tone, Chip::Tone::warn);
  EXPECT_TRUE(verdict->shown().signIn.has_value()) << "signed out";
  QPushButton* redact = verdict->redactButton();
  ASSERT_NE(redact, nullptr);
  EXPECT_EQ(redact->text(), QStringLiteral("Redact"));
  EXPECT_EQ(redact->accessibleName(), QStringLiteral("Redact the personal data"));
  EXPECT_EQ(redact->toolTip(),
            QStringLiteral("Replace each finding with a placeholder before sending"));
  QStringList chips;
  for (const Chip* chip : verdict->findChildren<Chip*>()) chips << chip->text();
  // The three chips are the token estimate, the findings and the sign-in hint. Redact is a button
  // beside them and is not counted.
  EXPECT_EQ(chips.size(), 3) << chips.join(QStringLiteral(" | ")).toStdString();

  // Redacting rewrites the draft, and the verdict is worked out again from the new text. With no
  // finding left the button is removed, so the pointer taken above must not be used after this
  // step.
  redact->click();
  test::drainEvents();
  EXPECT_EQ(bar_->session().draft().find("@example"), std::string::npos);
  EXPECT_FALSE(verdict->shown().findings.has_value());
  EXPECT_EQ(verdict->redactButton(), nullptr);

  // Findings in the attached context stay: only the draft is rewritten.
  bar_->setContext(QStringLiteral("call me at ada@example.com"), QStringLiteral("Clipboard"));
  // The draft is clean of findings by now, so this one comes from the context, and the button is
  // back with it. It must be fetched again.
  EXPECT_TRUE(verdict->shown().findings.has_value());
  verdict->redactButton()->click();
  EXPECT_TRUE(verdict->shown().findings.has_value());

  // Only a context, nothing typed: the estimate counts the context.
  bar_->session().setDraft("");
  EXPECT_TRUE(verdict->shown().tokens.has_value());
}

// Separates two ways a draft changes. A change made by the bar is checked before setDraft returns,
// while typing marks the verdict as pending and checks after a pause, so the findings lag behind
// the draft for a moment.
TEST_F(BarViewTest, TypingChecksTheDraftOncePausedAndLongDraftsAwayFromTheInterfaceThread) {
  open(platformSettings(), /*signedIn=*/false);
  BarViewVerdict* verdict = view_->verdict();
  ComposerEdit* field = view_->composer()->field();
  // Types one character per event, as a keyboard would, so that each character could restart the
  // wait.
  const auto type = [&](const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &press);
    }
  };
  // The first round uses a short draft; the second starts 100 characters above the limit from
  // which typed text is checked in the background. Both must end with the same findings.
  for (const std::size_t before : {std::size_t{0}, BarViewVerdict::backgroundFrom + 100}) {
    SCOPED_TRACE(before);
    bar_->session().setDraft(std::string(before, 'x') + "Mail ");
    EXPECT_FALSE(verdict->pending()) << "the bar's own changes are checked at once";
    EXPECT_FALSE(verdict->shown().findings.has_value());
    field->setFocus();
    // Moves the cursor to the end, so that the typed address follows "Mail " and is not inserted
    // elsewhere in the prefilled text.
    field->moveCursor(QTextCursor::End);
    type(QStringLiteral("ada@example.com"));
    // The draft already holds the full address while the verdict still shows none. A send in this
    // moment would therefore take the new text and not the one last checked.
    EXPECT_EQ(bar_->session().draft(), std::string(before, 'x') + "Mail ada@example.com");
    EXPECT_TRUE(verdict->pending()) << "typing waits for a pause";
    EXPECT_FALSE(verdict->shown().findings.has_value());
    ASSERT_TRUE(test::waitUntil([&] { return !verdict->pending(); }));
    EXPECT_TRUE(verdict->shown().findings.has_value());
    EXPECT_TRUE(shows(verdict));
  }
}

// The bar in its dark look on a light desktop (and in its light look on a dark one): every
// button's symbol is drawn in the bar's own text colour, so it reads on the bar's ground.
TEST_F(BarViewTest, ButtonSymbolsReadOnTheBarsOwnGround) {
  // The application's palette outlives this test, so the original is kept and put back at the end.
  const QPalette desktop = QApplication::palette();
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark bar on a light desktop" : "light bar on a dark desktop");
    QPalette other = desktop;
    // Sets the active and the inactive group alike, because the colours used depend on whether the
    // window is active during the test.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
      other.setColor(group, QPalette::Text,
                     dark ? QColor(0x10, 0x10, 0x10) : QColor(0xf0, 0xf0, 0xf0));
      other.setColor(group, QPalette::ButtonText,
                     dark ? QColor(0x10, 0x10, 0x10) : QColor(0xf0, 0xf0, 0xf0));
      other.setColor(group, QPalette::Window,
                     dark ? QColor(0xfa, 0xfa, 0xfa) : QColor(0x22, 0x22, 0x22));
    }
    // The desktop's colours are in place before the view is created, so a symbol drawn too early
    // or from the wrong palette would carry them.
    QApplication::setPalette(other);
    Settings settings = platformSettings();
    settings.theme = dark ? "dark" : "light";
    open(settings);
    test::drainEvents();
    int checked = 0;
    for (const QAbstractButton* button : view_->findChildren<QAbstractButton*>()) {
      // Looks at buttons that carry one of the named symbols; a button with text alone has no ink
      // to read.
      if (button->icon().isNull() || button->property("qvnSymbol").toString().isEmpty()) continue;
      // A prominent button is its own ground; the others stand on the bar's.
      const bool filled =
          button->property("qvnButtonStyle").toString() == QStringLiteral("borderedProminent");
      const QColor ground = filled ? button->palette().color(QPalette::Button)
                                   : view_->palette().color(QPalette::Window);
      const QColor ink = symbolInk(*button);
      ++checked;
      // Lightness runs from 0 to 255 and has to differ by at least 100. Ink of the desktop's 0x10
      // has lightness 16; on a ground as dark as 0x22, which has 34, the difference would be 18
      // and the check would fail.
      const auto lightness = [](QColor c) { return c.toHsl().lightness(); };
      EXPECT_GE(std::abs(lightness(ink) - lightness(ground)), 100)
          << button->property("qvnSymbol").toString().toStdString() << " in "
          << ink.name().toStdString() << " on " << ground.name().toStdString();
    }
    // At least one symbol must have been measured, or a renamed property would turn the loop into
    // a test of nothing.
    EXPECT_GT(checked, 0);
    view_.reset();
  }
  QApplication::setPalette(desktop);
}

// The bar's Appearance set against the desktop's theme: the history's rows and Clear, the
// transcript's words and the answer's trace symbol all take the bar's own palette, never the
// desktop's, so they read on the bar's ground.
TEST_F(BarViewTest, EveryPartOfTheBarTakesTheBarsPaletteAgainstTheDesktops) {
  // Application-wide state again: the palette is saved here and restored after both rounds.
  const QPalette desktop = QApplication::palette();
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark bar on a light desktop" : "light bar on a dark desktop");
    QPalette other = desktop;
    const QColor desktopText = dark ? QColor(0x10, 0x10, 0x10) : QColor(0xf0, 0xf0, 0xf0);
    const QColor desktopGround = dark ? QColor(0xfa, 0xfa, 0xfa) : QColor(0x22, 0x22, 0x22);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
      // Text, window and button roles are all set against the bar's theme, so whichever role a
      // part takes from the desktop by mistake gives a colour close to the bar's ground.
      for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        other.setColor(group, role, desktopText);
      }
      for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        other.setColor(group, role, desktopGround);
      }
    }
    QApplication::setPalette(other);
    Settings settings = platformSettings();
    settings.theme = dark ? "dark" : "light";
    open(settings);
    Decision decision;
    decision.requestId = "req_1";
    decision.target = "lumen";
    // Three kept threads give the history rows, ages and a Clear button to measure. Their answers
    // carry a decision, as stored answers do.
    for (int i = 0; i < 3; ++i) {
      LocalThread thread;
      thread.id = "t" + std::to_string(i);
      thread.title = "Thread " + std::to_string(i);
      thread.messages = {{"q", "user", "asked", {}}, {"a", "assistant", "answered", decision}};
      thread.updatedAt = clock_.now() - std::chrono::duration<double>(65 + i);
      model_->remember(thread);
    }
    test::drainEvents();
    const QColor ground = view_->palette().color(QPalette::Window);
    // Lays the ink on the bar's window colour before measuring, since it may be translucent. The
    // widget's class goes into the message, because many parts have no text that would identify
    // them.
    const auto expectReads = [&](const QWidget* widget, const QColor& ink, const QString& what) {
      const double ratio = Colors::contrast(Colors::composite(ink, ground), ground);
      EXPECT_GE(ratio, 3.0) << what.toStdString() << " in " << ink.name().toStdString() << " on "
                            << ground.name().toStdString() << " ("
                            << widget->metaObject()->className() << ")";
    };
    // What a widget shows in the bar: its words and its symbol.
    const auto expectEveryPartReads = [&](const char* state) {
      SCOPED_TRACE(state);
      int checked = 0;
      for (const QLabel* label : view_->findChildren<QLabel*>()) {
        if (!shows(label) || label->text().isEmpty()) continue;
        // Chips and links carry colours of their own, tested with the card.
        if (qobject_cast<const Chip*>(label->parentWidget()) != nullptr ||
            qobject_cast<const MarkdownText*>(label->parentWidget()) != nullptr) {
          continue;
        }
        ++checked;
        expectReads(label, label->palette().color(label->foregroundRole()),
                    QStringLiteral("label \"%1\"").arg(label->text().left(30)));
      }
      for (const QAbstractButton* button : view_->findChildren<QAbstractButton*>()) {
        if (!shows(button)) continue;
        if (button->property("qvnButtonStyle").toString() == QStringLiteral("borderedProminent")) {
          continue;  // its own ground
        }
        // Only a flat button's text lies directly on the bar, so a button that paints its own
        // ground is left to the card's contrast test.
        const auto* push = qobject_cast<const QPushButton*>(button);
        if (push != nullptr && push->isFlat() && !push->text().isEmpty()) {
          ++checked;
          expectReads(button, button->palette().color(QPalette::ButtonText),
                      QStringLiteral("button \"%1\"").arg(button->text()));
        }
        if (!button->icon().isNull()) {
          // The alpha is dropped so that the symbol is judged by its colour. A thin line may have
          // no fully opaque pixel at this size, which would lower the ratio for no fault of the
          // palette.
          QColor ink = symbolInk(*button);
          ink.setAlpha(255);
          ++checked;
          expectReads(button, ink,
                      QStringLiteral("symbol of \"%1\"").arg(button->accessibleName()));
        }
      }
      EXPECT_GT(checked, 0);
    };

    // A click opens the list and the same button closes it below. Rows are created for the state,
    // so events are drained before they are counted.
    view_->header()->historyButton()->click();
    ASSERT_TRUE(bar_->showHistory());
    test::drainEvents();
    ASSERT_EQ(view_->history()->rows().size(), 3u);
    expectEveryPartReads("the history open");

    view_->header()->historyButton()->click();
    bar_->session().setMessages(
        {{"q1", "user", "A question", {}}, {"a1", "assistant", "An answer.", decision}});
    bar_->session().setDraft("Write to grace@example.org and sk-live-1234567890abcdef today");
    test::drainEvents();
    // Makes sure the trace link is there before measuring, as its symbol is one of the parts this
    // test is about.
    ASSERT_FALSE(view_->findChildren<DecisionChips*>().isEmpty());
    ASSERT_NE(view_->findChildren<DecisionChips*>().front()->traceLink(), nullptr);
    expectEveryPartReads("an answer with its trace, and a draft to redact");
    view_.reset();
  }
  QApplication::setPalette(desktop);
}

// A desktop theme with larger fonts (a dark desktop theme's, say) makes the starters wider than
// the bar: they go on below, every one whole inside the bar, and the bar's texts stay whole.
TEST_F(BarViewTest, StartersWrapInsideTheBarWithLargerFonts) {
  const QFont original = QApplication::font();
  QFont larger = original;
  // A font set in pixels reports a point size that is not positive; 10 points then stand in, so
  // that the enlarged size is valid in either case.
  larger.setPointSizeF((original.pointSizeF() > 0 ? original.pointSizeF() : 10.0) * 1.5);
  QApplication::setFont(larger);
  open();
  test::drainEvents();
  BarViewStarters* starters = view_->starters();
  ASSERT_TRUE(shows(starters));
  for (const QPushButton* button : starters->buttons()) {
    EXPECT_TRUE(button->isVisibleTo(view_.get())) << button->text().toStdString();
    // A button narrower than its size hint would have its label squeezed, so the row has to wrap
    // instead of shrinking the buttons.
    EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
  }
  EXPECT_EQ(test::cutOffTexts(*view_), std::vector<std::string>{});
  // The font belongs to the whole application and would change the sizes in later tests if it
  // stayed.
  QApplication::setFont(original);
}

// Takes the starters through their three outcomes: fill the draft, attach the clipboard for
// review, or send at once. The coaching line is watched along the way, because only a send may end
// it.
TEST_F(BarViewTest, StartersOfferTheClipboardAndHoldFlaggedText) {
  // The answer is registered before the view opens. Just one request is expected in the end, which
  // also proves that the first two starters sent nothing.
  answerWith({StreamStep::event(delta("content", "Done.")), StreamStep::chunk("data: [DONE]\n\n")});
  open();
  BarViewStarters* starters = view_->starters();
  ASSERT_TRUE(shows(starters));
  EXPECT_TRUE(shows(starters->coaching())) << "coaching until the first send";
  std::vector<bool> enabled;
  for (const QPushButton* button : starters->buttons()) enabled.push_back(button->isEnabled());
  // The three starters that read the clipboard are disabled while it is empty; the other two need
  // nothing from it.
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true, true})) << "empty clipboard";

  // A starter without the clipboard only fills the draft.
  starters->buttons()[3]->click();
  EXPECT_EQ(bar_->session().draft(), "Draft a short, polite e-mail that ");
  EXPECT_TRUE(bar_->session().messages().empty());
  EXPECT_FALSE(shows(starters)) << "the draft is no longer empty";

  // Text with personal data is attached for review instead of being sent.
  bar_->session().setDraft("");
  clipboardHolds(QStringLiteral("Reach Ada at ada@example.com tomorrow"));
  // The clipboard is not part of the bar's state, so its change does not reach the view by itself
  // here; the refresh makes it look again.
  view_->refresh();
  ASSERT_TRUE(starters->buttons()[0]->isEnabled());
  starters->buttons()[0]->click();
  EXPECT_TRUE(bar_->session().messages().empty()) << "nothing sent";
  EXPECT_EQ(bar_->session().draft(), "Summarise this in three bullet points:");
  EXPECT_EQ(bar_->context(), QStringLiteral("Reach Ada at ada@example.com tomorrow"));
  EXPECT_EQ(bar_->contextSource(), QStringLiteral("Clipboard"));
  EXPECT_TRUE(view_->verdict()->shown().findings.has_value()) << "the verdict shows first";
  // Holding text for review is no send, so the coaching stays.
  EXPECT_TRUE(bar_->coached());

  // Plain clipboard text is sent at once with the prompt.
  bar_->setContext(std::nullopt, std::nullopt);
  bar_->session().setDraft("");
  clipboardHolds(QStringLiteral("Notes from Tuesday: ship on Friday."));
  view_->refresh();
  starters->buttons()[2]->click();
  // The question and the answer still to come make two messages, and both exist as soon as the
  // click returns.
  ASSERT_EQ(bar_->session().messages().size(), 2u);
  // rfind with position 0 can match at the very start alone, so this is a test for the prefix:
  // prompt, blank line, a rule of three dashes, then the clipboard's text.
  EXPECT_EQ(bar_->session().messages()[0].content.rfind("Explain this plainly:\n\n---\nNotes", 0),
            0u);
  EXPECT_EQ(bar_->context(), std::nullopt) << "the context went with the request";
  waitForTheEnd();
  const auto chats = platform_.requestsTo("POST", "/v1/chat/completions");
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_NE(chats[0].body.find("Notes from Tuesday"), std::string::npos);
  EXPECT_FALSE(bar_->coached());
  bar_->newChat();
  // A new chat keeps the draft, so it is emptied separately; the starters need both the messages
  // and the draft gone.
  bar_->session().setDraft("");
  EXPECT_TRUE(shows(starters));
  EXPECT_FALSE(shows(starters->coaching())) << "coaching never comes back";
}

// Checks the context chip for several applications, then its two ways out: dropping it, and
// sending it with a quick prompt.
TEST_F(BarViewTest, ContextChipQuickPromptsAndDrop) {
  answerWith(
      {StreamStep::event(delta("content", "Fixed.")), StreamStep::chunk("data: [DONE]\n\n")});
  open();
  BarViewHeader* header = view_->header();
  EXPECT_EQ(header->contextChip(), nullptr);
  EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("overApp")), nullptr) << "nothing known";

  // Starts from the header's current chip on each call, since a new context or application may
  // come with a new chip.
  const auto chipButtons = [&] {
    QStringList labels;
    for (QPushButton* button : header->contextChip()->findChildren<QPushButton*>()) {
      labels << button->text();
    }
    return labels;
  };
  struct Case {
    const char* name;
    std::optional<desktop::AppKind> kind;
    QString source;
    QStringList buttons;
    QString icon;
  };
  const Case cases[] = {
      {"mail selection",
       desktop::AppKind::mail,
       QStringLiteral("Selection from Thunderbird"),
       {"Reply", "Summarise", "Fix writing"},
       QStringLiteral("text.cursor")},
      {"terminal",
       desktop::AppKind::terminal,
       QStringLiteral("Clipboard"),
       {"Explain", "Fix", "Tests"},
       QStringLiteral("doc.on.clipboard")},
      {"no application",
       std::nullopt,
       QStringLiteral("Clipboard"),
       {},
       QStringLiteral("doc.on.clipboard")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The application's name stays the same in the cases that have one while its kind changes, so
    // the prompts can only follow the kind. Without an application there are no prompts.
    if (c.kind) {
      desktop::FrontApp front;
      front.name = QStringLiteral("Thunderbird");
      front.pid = editorPid;
      front.kind = *c.kind;
      bar_->setFrontApp(front);
    } else {
      bar_->setFrontApp(std::nullopt);
    }
    // 1234 characters are more than the 400 that the tooltip keeps, so one context tests the count
    // in the label and the cut in the help.
    bar_->setContext(QString(1234, QLatin1Char('w')), c.source);
    ASSERT_NE(header->contextChip(), nullptr);
    EXPECT_EQ(chipButtons(), c.buttons);
    EXPECT_EQ(header->contextChip()->findChild<QLabel*>(QStringLiteral("contextText"))->text(),
              BarViewRules::contextChipText(c.source, QString(1234, QLatin1Char('w'))));
    EXPECT_EQ(header->contextChip()->toolTip(), QString(400, QLatin1Char('w')));
    // The symbol's label has no name to look it up by, so any label in the chip with the right
    // symbol is accepted.
    bool iconFound = false;
    for (const QLabel* label : header->contextChip()->findChildren<QLabel*>()) {
      iconFound = iconFound || label->property("qvnSymbol").toString() == c.icon;
    }
    EXPECT_TRUE(iconFound);
  }

  // Drop: the chip goes, the application's line comes back, the draft stays.
  desktop::FrontApp chat;
  chat.name = QStringLiteral("Slack");
  chat.pid = editorPid;
  chat.kind = desktop::AppKind::chat;
  bar_->setFrontApp(chat);
  bar_->session().setDraft("typed");
  QToolButton* drop = nullptr;
  // The button shows a symbol and no text, so it is found by its accessible name.
  for (QToolButton* button : header->contextChip()->findChildren<QToolButton*>()) {
    if (button->accessibleName() == QStringLiteral("Drop the context")) drop = button;
  }
  ASSERT_NE(drop, nullptr);
  drop->click();
  EXPECT_EQ(bar_->context(), std::nullopt);
  EXPECT_EQ(header->contextChip(), nullptr);
  ASSERT_NE(header->findChild<QLabel*>(QStringLiteral("overApp")), nullptr);
  EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("overApp"))->text(),
            QStringLiteral("Over Slack"));
  EXPECT_EQ(bar_->session().draft(), "typed");

  // A quick prompt replaces the draft and sends it with the context.
  bar_->setContext(QStringLiteral("the whole thread"), QStringLiteral("Selection from Slack"));
  // Just one label matches, and its click sends the request. The typed draft is replaced by the
  // prompt, and the context follows after the separator line.
  for (QPushButton* button : header->contextChip()->findChildren<QPushButton*>()) {
    if (button->text() == QStringLiteral("Summarise")) button->click();
  }
  ASSERT_EQ(bar_->session().messages().size(), 2u);
  EXPECT_EQ(bar_->session().messages()[0].content,
            "Summarise this thread:\n\n---\nthe whole thread");
  EXPECT_EQ(bar_->session().draft(), "");
  EXPECT_EQ(bar_->context(), std::nullopt);
  // The chip is gone from the header once the queued updates have run; the context itself was
  // cleared as soon as the request went out.
  test::drainEvents();
  EXPECT_EQ(header->contextChip(), nullptr);
  waitForTheEnd();
  const auto chats = platform_.requestsTo("POST", "/v1/chat/completions");
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_NE(chats[0].body.find("the whole thread"), std::string::npos);
}

// Tests the chip's text at both ends: a label that fits must be shown whole, and one that cannot
// fit must be shortened without pushing the header's buttons out.
TEST_F(BarViewTest, ContextChipTakesTheWidthItsTextNeedsAndElidesBeyondTheRoom) {
  open();
  // No application in front: no quick prompts share the chip.
  const QString selection = QStringLiteral("eighteen chars ok.");
  bar_->setContext(selection, QStringLiteral("Selection from Mousepad"));
  test::drainEvents();
  auto* text = view_->header()->contextChip()->findChild<WidgetKit::ElidedLabel*>(
      QStringLiteral("contextText"));
  ASSERT_NE(text, nullptr);
  // The selection is 18 characters long including its spaces and the full stop, which is the count
  // in the expected text.
  const QString full = QStringLiteral("Selection from Mousepad \u00B7 18 characters");
  EXPECT_EQ(text->text(), full);
  EXPECT_EQ(text->shownText(), full) << "there is room for all of it";
  // The width is compared with the measured length of the text, so a label that is whole in name
  // but narrower than its words would fail.
  EXPECT_GE(text->width(), QFontMetricsF(text->font()).horizontalAdvance(full));

  // A source too long for the row, or the quick prompts of an application, leave less room: the
  // text ends in an ellipsis, and the buttons stay in the row.
  bar_->setContext(selection, QStringLiteral("Selection from ") + QString(200, QLatin1Char('M')));
  test::drainEvents();
  // Looks the label up again, because the new context may have replaced the chip. text() still
  // holds the full wording while shownText() is what fits.
  text = view_->header()->contextChip()->findChild<WidgetKit::ElidedLabel*>(
      QStringLiteral("contextText"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->shownText().endsWith(QStringLiteral("\u2026")));
  EXPECT_LT(text->shownText().size(), text->text().size());
  const QRect chip = view_->header()->contextChip()->geometry();
  EXPECT_LE(chip.right(), view_->header()->width());
  for (const QWidget* button : view_->header()->findChildren<QToolButton*>()) {
    if (button->isVisibleTo(view_->header())) {
      EXPECT_LE(button->geometry().right(), view_->header()->width());
    }
  }
}

// Follows an answer through its stages: no model known, model named, reasoning, text, decision.
// The first question is stopped before any text arrives and has to leave no trace, so the second
// starts an empty transcript.
TEST_F(BarViewTest, TranscriptShowsProgressReasoningAnswerAndDecision) {
  // First the router is still choosing: no model named, nothing written.
  answerWith({StreamStep::silence()});
  open();
  ask("Which model?");
  ASSERT_TRUE(bar_->session().streaming());
  ASSERT_NE(lastEntry(), nullptr);
  ASSERT_NE(lastEntry()->progressLine(), nullptr);
  EXPECT_EQ(lastEntry()->progressLine()->findChild<QLabel*>(QStringLiteral("progressText"))->text(),
            QStringLiteral("Routing\u2026"));
  EXPECT_FALSE(shows(transcript().actionsRow())) << "no actions while streaming";
  EXPECT_TRUE(shows(view_->composer()->stopButton()));
  EXPECT_FALSE(shows(view_->composer()->sendButton()));
  // Esc stops the stream. No text had come, so the question and its empty answer are both taken
  // away.
  bar_->escape();
  waitForTheEnd();
  EXPECT_TRUE(bar_->session().messages().empty()) << "a stop without text removes the turn";

  // Then the model is named, thinks, writes and reports its decision.
  answerWith({StreamStep::gate("named"),
              StreamStep::event(delta("reasoning_content", "Weighing the options.")),
              StreamStep::pause(std::chrono::milliseconds(50)),
              StreamStep::event(delta("content", "**Lumen** answers.")),
              StreamStep::event(decisionEvent(
                  {{"request_id", "req_1"},
                   {"target", "lumen"},
                   {"confidence", 0.91},
                   {"cost_usd", 0.0031},
                   {"latency_ms", 1240},
                   {"conversation",
                    {{"id", "conv_9"},
                     {"topic_shift", true},
                     {"remembered", json::array({{{"kind", "fact"}, {"content", "a"}},
                                                 {{"kind", "fact"}, {"content", "b"}},
                                                 {{"kind", "fact"}, {"content", "c"}}})}}}})),
              StreamStep::chunk("data: [DONE]\n\n")},
             "lumen");
  ask("Which model now?");
  // Waits for both the entry and the target, because the progress line exists before the header
  // has arrived and would still say "Routing…".
  ASSERT_TRUE(test::waitUntil([&] {
    return lastEntry() != nullptr && lastEntry()->progressLine() != nullptr &&
           bar_->session().target().has_value();
  }));
  EXPECT_EQ(lastEntry()->progressLine()->findChild<QLabel*>(QStringLiteral("progressText"))->text(),
            QStringLiteral("Waiting for lumen\u2026"));
  EXPECT_TRUE(shows(view_->verdict())) << "the target chip keeps the row while streaming";
  ASSERT_TRUE(view_->verdict()->shown().target.has_value());
  EXPECT_EQ(view_->verdict()->shown().target->text, QStringLiteral("Answering with lumen"));
  platform_.openGate("named");
  waitForTheEnd();

  BarViewEntry* answer = lastEntry();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->progressLine(), nullptr);
  ASSERT_NE(answer->reasoningToggle(), nullptr) << "the latest answer carries its reasoning";
  EXPECT_EQ(answer->reasoningToggle()->text(), QStringLiteral("Reasoning"));
  EXPECT_FALSE(answer->reasoningToggle()->isChecked()) << "closed at first";
  EXPECT_FALSE(shows(answer->reasoningText()));
  answer->reasoningToggle()->click();
  EXPECT_TRUE(shows(answer->reasoningText()));
  // The text is read only after the toggle was clicked; until then the reasoning exists but is
  // hidden.
  EXPECT_EQ(static_cast<QLabel*>(answer->reasoningText())->text(),
            QStringLiteral("Weighing the options."));
  auto* markdown = qobject_cast<MarkdownText*>(answer->body());
  ASSERT_NE(markdown, nullptr);
  EXPECT_EQ(markdown->text(), QStringLiteral("**Lumen** answers."));
  ASSERT_NE(answer->decisionRow(), nullptr);
  auto* chips = answer->decisionRow()->findChild<DecisionChips*>();
  ASSERT_NE(chips, nullptr);
  EXPECT_EQ(chips->chips().front()->text(), QStringLiteral("lumen"));
  EXPECT_NE(chips->traceLink(), nullptr) << "the settings give a trace address";
  test::drainEvents();
  // The row also holds other items, and a layout short of room would shrink the chips below the
  // size their text needs.
  for (const Chip* chip : chips->chips()) {
    EXPECT_GE(chip->width(), chip->sizeHint().width())
        << "squeezed: " << chip->text().toStdString();
  }

  // The request itself is muted and cut to four lines; the user's entry has no decision row.
  BarViewEntry* question = transcript().entries()[0];
  EXPECT_FALSE(question->isAnswer());
  EXPECT_EQ(question->decisionRow(), nullptr);

  // The actions row and the memory chips of the latest turn.
  ASSERT_TRUE(shows(transcript().actionsRow()));
  QStringList chipTexts;
  for (const Chip* chip : transcript().actionsRow()->findChildren<Chip*>())
    chipTexts << chip->text();
  // The chips report the latest turn's memory: three remembered facts in one chip, then the change
  // of subject. The target chip leaves the verdict row as the stream ends.
  EXPECT_EQ(chipTexts, (QStringList{"Remembered 3", "New subject"}));
  EXPECT_TRUE(shows(view_->composer()->sendButton()));
  EXPECT_FALSE(view_->verdict()->shown().target.has_value());
}

// Compares widget pointers from before and during the stream with those at its end. Equal pointers
// mean that the widgets were updated and not rebuilt, which keeps selections and positions and
// spares redrawing long answers.
TEST_F(BarViewTest, StreamedChunksLeaveEarlierEntriesAndSettledTextAsTheyAre) {
  using std::chrono::milliseconds;
  // The pauses split the answer, so the first paragraph is complete and shown while the second is
  // still to come. The blank line after it is what settles it as a block of its own.
  answerWith({StreamStep::event(delta("content", "First paragraph.\n\n")),
              StreamStep::pause(milliseconds(100)), StreamStep::event(delta("content", "Second")),
              StreamStep::pause(milliseconds(100)),
              StreamStep::event(delta("content", " paragraph, longer.")),
              StreamStep::chunk("data: [DONE]\n\n")},
             "lumen");
  open();
  bar_->session().setMessages(
      {{"q0", "user", "Earlier question", {}}, {"a0", "assistant", "Earlier **answer**.", {}}});
  // A copy and not a reference, because the transcript's own list grows during the stream and this
  // one has to keep the earlier pointers.
  const std::vector<BarViewEntry*> earlier = transcript().entries();
  ASSERT_EQ(earlier.size(), 2u);
  QWidget* earlierBody = earlier[1]->body();
  ask("Now a longer one");

  const auto shownText = [&]() -> MarkdownText* {
    return lastEntry() != nullptr ? qobject_cast<MarkdownText*>(lastEntry()->body()) : nullptr;
  };
  // At first the entry shows its progress line, and the cast gives null until the text has taken
  // its place.
  ASSERT_TRUE(test::waitUntil([&] { return shownText() != nullptr; }));
  BarViewEntry* question = transcript().entries()[2];
  BarViewEntry* answer = lastEntry();
  MarkdownText* body = shownText();
  ASSERT_FALSE(body->blockWidgets().empty());
  QWidget* firstParagraph = body->blockWidgets().front();
  waitForTheEnd();

  const auto& entries = transcript().entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], earlier[0]);
  EXPECT_EQ(entries[1], earlier[1]);
  EXPECT_EQ(entries[1]->body(), earlierBody) << "an earlier answer is not drawn again";
  EXPECT_EQ(entries[2], question);
  EXPECT_EQ(entries[3], answer);
  EXPECT_EQ(answer->body(), body) << "the answer grows in the same widget";
  // The second paragraph came in two pieces but makes one block, so two blocks in all.
  ASSERT_EQ(body->blockWidgets().size(), 2u);
  EXPECT_EQ(body->blockWidgets().front(), firstParagraph) << "a settled paragraph stays";
  EXPECT_EQ(body->text(), QStringLiteral("First paragraph.\n\nSecond paragraph, longer."));
}

// Parts added to an entry that is already on screen have to be shown explicitly to become visible.
// The gates stop the stream after each new part, so its visibility is checked while the answer is
// unfinished.
TEST_F(BarViewTest, PartsAnAnswerGainsWhileItStreamsShow) {
  answerWith({StreamStep::gate("text"), StreamStep::event(delta("content", "The first words")),
              StreamStep::gate("reasoning"),
              StreamStep::event(delta("reasoning_content", "Thinking it over.")),
              StreamStep::gate("last"), StreamStep::event(delta("content", " and the last.")),
              StreamStep::chunk("data: [DONE]\n\n")},
             "lumen");
  open();
  ask("Stream something");
  ASSERT_TRUE(test::waitUntil(
      [&] { return lastEntry() != nullptr && lastEntry()->progressLine() != nullptr; }));
  platform_.openGate("text");

  // Fetches the body on each call, since its type changes from the progress line to the text.
  const auto text = [&]() -> MarkdownText* {
    return qobject_cast<MarkdownText*>(lastEntry()->body());
  };
  ASSERT_TRUE(test::waitUntil([&] { return text() != nullptr; }));
  EXPECT_TRUE(shows(text())) << "the text that takes the progress line's place shows";
  ASSERT_FALSE(text()->blockWidgets().empty());
  EXPECT_TRUE(shows(text()->blockWidgets().front()));

  // The height with the text alone, taken before the gate opens. The later comparison asks for
  // more than this plus the toggle's own height, so the spacing has to be counted as well.
  const double withText = transcript().contentHeight();

  platform_.openGate("reasoning");
  ASSERT_TRUE(test::waitUntil([&] { return lastEntry()->reasoningToggle() != nullptr; }));
  EXPECT_TRUE(shows(lastEntry()->reasoningToggle())) << "reasoning that comes after the text";
  EXPECT_FALSE(shows(lastEntry()->reasoningText())) << "closed at first";
  // Measured in the same pass that made it: the transcript is taller by the toggle at least.
  EXPECT_GT(transcript().contentHeight(),
            withText + lastEntry()->reasoningToggle()->sizeHint().height());

  platform_.openGate("last");
  waitForTheEnd();
  ASSERT_NE(text(), nullptr);
  EXPECT_EQ(text()->text(), QStringLiteral("The first words and the last."));
  EXPECT_TRUE(shows(text()));
}

// Counts how often the shadow's picture is built. One build must last through repaints, caret
// blinks and a change of height, because building it again for each blink would cost far more than
// drawing it.
TEST_F(BarViewTest, CardShadowIsAPictureMadeOnceAndNotForACaretBlinkNorAGrowingCard) {
  open();
  GlassSurface* card = view_->card();
  // The count is taken in the material variant, after a repaint has forced the first drawing.
  card->setVariant(GlassVariant::material);
  test::drainEvents();
  view_->repaint();
  EXPECT_EQ(card->graphicsEffect(), nullptr) << "no effect renders the card's children again";
  const int made = card->shadowBuilds();
  EXPECT_EQ(made, 1);

  ComposerEdit* field = view_->composer()->field();
  field->setFocus();
  // Repaints the caret's rectangle six times at once instead of waiting for the blink timer.
  for (int blink = 0; blink < 6; ++blink) field->viewport()->repaint(field->cursorRect());
  view_->repaint();
  EXPECT_EQ(card->shadowBuilds(), made) << "a blink or a repaint keeps the picture";

  // A taller card keeps it too: the picture's middle stretches.
  const int height = card->height();
  bar_->session().setDraft("one\ntwo\nthree");
  test::drainEvents();
  view_->repaint();
  // Checks that the card really changed its height; otherwise an unchanged count would prove
  // nothing.
  ASSERT_NE(card->height(), height);
  EXPECT_EQ(card->shadowBuilds(), made);
}

// Replacing or clearing a long answer must free its widgets, or each conversation would leave its
// hundreds of blocks behind for the life of the bar.
TEST_F(BarViewTest, AnswerWidgetsGoWhenTheBarIsResetOrTheConversationReplaced) {
  open();
  std::string longAnswer;
  for (int i = 0; i < 200; ++i)
    longAnswer += "A paragraph of the answer, *number* " + std::to_string(i) + ".\n\n";
  const std::vector<Message> conversation{{"q1", "user", "Long?", {}},
                                          {"a1", "assistant", longAnswer, {}}};
  for (const bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "replaced");
    bar_->session().setMessages(conversation);
    // A QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without touching freed memory.
    QPointer<QWidget> body = lastEntry()->body();
    ASSERT_FALSE(body.isNull());
    ASSERT_GT(qobject_cast<MarkdownText*>(body.data())->blockWidgets().size(), 100u);
    if (reset) {
      bar_->newChat();
    } else {
      bar_->session().setMessages({{"q2", "user", "Other", {}}, {"a2", "assistant", "Short.", {}}});
    }
    test::drainEvents();
    // Widgets released with deleteLater() wait for a deferred-delete event, which ordinary
    // draining may leave in the queue; sending those events makes the result certain.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(body.isNull()) << "the old answer's widgets are deleted";
  }
}

// Twelve lines of reasoning are high enough to change the layout clearly when they open, and the
// short answer keeps the area below its limit, so that the change is not hidden by the cap.
TEST_F(BarViewTest, OpeningOrClosingTheReasoningRefitsTranscriptAndPanel) {
  std::string reasoning;
  for (int i = 0; i < 12; ++i) reasoning += "Step " + std::to_string(i) + " of the weighing.\n";
  answerWith(
      {StreamStep::event(delta("reasoning_content", reasoning)),
       StreamStep::event(delta("content", "Short answer.")), StreamStep::chunk("data: [DONE]\n\n")},
      "lumen");
  open();
  bar_->show();
  ASSERT_NE(panel_, nullptr);
  ask("Why?");
  waitForTheEnd();
  BarViewEntry* answer = lastEntry();
  ASSERT_NE(answer, nullptr);
  ASSERT_NE(answer->reasoningToggle(), nullptr);

  // The disclosure changes no model state, yet the area and the panel follow its height.
  const int closed = transcript().scrollArea()->height();
  // Opens in the first round and closes in the second. Closing has to give back the exact height
  // from before, so nothing may be left over from the opened state.
  for (const bool open : {true, false}) {
    answer->reasoningToggle()->click();
    test::drainEvents();
    if (open) {
      EXPECT_GT(transcript().scrollArea()->height(), closed);
    } else {
      EXPECT_EQ(transcript().scrollArea()->height(), closed);
    }
    EXPECT_DOUBLE_EQ(panel_->current.height, std::min(std::ceil(view_->measuredHeight()), 760.0))
        << (open ? "opened" : "closed");
  }
}

// Messages set directly carry no reasoning, so even the latest answer has no toggle. The actions
// row still appears, as it depends on the answer's text.
TEST_F(BarViewTest, ReasoningShowsOnlyOnTheLatestAnswerAndLongRequestsAreCut) {
  open();
  const std::string longRequest(3000, 'r');
  bar_->session().setMessages({{"q1", "user", longRequest, {}},
                               {"a1", "assistant", "first", {}},
                               {"q2", "user", "again", {}},
                               {"a2", "assistant", "second", {}}});
  // A request is a plain label, unlike an answer, which is Markdown. Its 3000 characters have no
  // space to break at and must still be cut with an ellipsis.
  auto* label = qobject_cast<QLabel*>(transcript().entries()[0]->body());
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->text().endsWith(QStringLiteral("\u2026")));
  EXPECT_LT(label->text().size(), 3000);
  EXPECT_EQ(transcript().entries()[3]->reasoningToggle(), nullptr) << "no reasoning text";
  EXPECT_TRUE(shows(transcript().actionsRow()));
  EXPECT_EQ(transcript().pasteButton(), nullptr) << "no application in front";
}

// Sixty paragraphs overflow the 420-point area, so the view has to scroll along while they arrive.
// It then has to stay where the reader puts it.
TEST_F(BarViewTest, TranscriptFollowsTheNewestText) {
  std::vector<StreamStep> steps;
  for (int i = 0; i < 60; ++i) {
    steps.push_back(StreamStep::event(delta("content", "Line " + std::to_string(i) + "\n\n")));
  }
  steps.push_back(StreamStep::chunk("data: [DONE]\n\n"));
  answerWith(steps, "lumen");
  open();
  ask("Write a lot");
  waitForTheEnd();
  QScrollBar* scroll = transcript().scrollArea()->verticalScrollBar();
  EXPECT_EQ(transcript().scrollArea()->height(), 420);
  EXPECT_GT(scroll->maximum(), 0);
  // The view followed the text as it came; the decision row that arrived after the last text
  // does not move it.
  const int textBottom = lastEntry()->y() + lastEntry()->body()->geometry().bottom() + 1;
  EXPECT_GT(scroll->value(), 0);
  EXPECT_LE(textBottom, scroll->value() + scroll->pageStep()) << "the newest text is in view";
  // With the check above, this places the end of the text in the last 40 points of the view, so
  // following must neither lag behind nor run far past it.
  EXPECT_GT(textBottom, scroll->value() + scroll->pageStep() - 40);

  // Reading back up stays put while nothing new is written.
  scroll->setValue(0);
  // Pinning changes the bar without adding text. An update of that kind must not pull a reader
  // back to the end.
  bar_->setPinned(true);
  view_->refresh();
  EXPECT_EQ(scroll->value(), 0);
}

// The chips arrive after the last word and make the entry higher. The view must follow this growth
// too, or the newest row would lie just below the visible part.
TEST_F(BarViewTest, FollowingTheNewestAnswerIncludesItsDecisionChips) {
  std::vector<StreamStep> steps;
  for (int i = 0; i < 60; ++i) {
    steps.push_back(StreamStep::event(delta("content", "Line " + std::to_string(i) + "\n\n")));
  }
  // The decision comes a moment after the last text, as the router sends it.
  steps.push_back(StreamStep::pause(std::chrono::milliseconds(150)));
  steps.push_back(StreamStep::event(
      decisionEvent({{"request_id", "req_7"}, {"target", "lumen"}, {"confidence", 0.9}})));
  steps.push_back(StreamStep::chunk("data: [DONE]\n\n"));
  answerWith(steps, "lumen");
  open();
  ask("Write a lot");
  waitForTheEnd();
  BarViewEntry* answer = lastEntry();
  ASSERT_NE(answer, nullptr);
  ASSERT_NE(answer->decisionRow(), nullptr);
  QScrollBar* scroll = transcript().scrollArea()->verticalScrollBar();
  ASSERT_GT(scroll->maximum(), 0);
  // Like the end of the text, the row's bottom is turned into the transcript's coordinates by
  // adding the entry's position.
  const int chipsBottom = answer->y() + answer->decisionRow()->geometry().bottom() + 1;
  EXPECT_LE(chipsBottom, scroll->value() + scroll->pageStep()) << "the chips are in view";
  EXPECT_TRUE(shows(transcript().actionsRow())) << "the actions sit under the area";
}

// A rating belongs to a request id and not to a place in the transcript. The three answers cover
// an id rated twice, a second id rated on its own, and an answer without an id.
TEST_F(BarViewTest, FeedbackIsFinalOncePerRequestId) {
  platform_.on("POST", "/api/v1/feedback", FakeResponse::json({{"ok", true}}));
  open();
  Decision first;
  first.requestId = "req_1";
  first.target = "lumen";
  first.confidence = 0.8;
  Decision second = first;
  second.requestId = "req_2";
  Decision unkeyed = first;
  // Without an id there is nothing the platform could attach a rating to, so both thumbs are
  // disabled.
  unkeyed.requestId = "";
  bar_->session().setMessages({{"q1", "user", "one", {}},
                               {"a1", "assistant", "answer one", first},
                               {"q2", "user", "two", {}},
                               {"a2", "assistant", "answer two", second},
                               {"q3", "user", "three", {}},
                               {"a3", "assistant", "answer three", unkeyed}});
  // Reads the entry by index at each use, so the thumbs are the ones now shown. Answers stand at
  // 1, 3 and 5, after their questions.
  const auto entry = [&](std::size_t i) { return transcript().entries()[i]; };
  const auto symbols = [&](std::size_t i) {
    return QStringList{WidgetKit::symbolOf(entry(i)->thumbUp()),
                       WidgetKit::symbolOf(entry(i)->thumbDown())};
  };
  EXPECT_EQ(symbols(1), (QStringList{"hand.thumbsup", "hand.thumbsdown"}));
  EXPECT_EQ(entry(1)->thumbUp()->toolTip(), QStringLiteral("Good answer"));
  EXPECT_EQ(entry(1)->thumbDown()->accessibleName(), QStringLiteral("Poor answer"));
  EXPECT_FALSE(entry(5)->thumbUp()->isEnabled()) << "no request id, nothing to rate";
  EXPECT_FALSE(entry(5)->thumbDown()->isEnabled());

  entry(1)->thumbUp()->click();
  test::drainEvents();
  // The opposite thumb stays enabled but has no effect any more: the first rating remains filled
  // and no second request follows.
  entry(1)->thumbDown()->click();
  test::drainEvents();
  EXPECT_EQ(symbols(1), (QStringList{"hand.thumbsup.fill", "hand.thumbsdown"})) << "first is final";
  EXPECT_TRUE(entry(1)->thumbDown()->isEnabled());
  EXPECT_EQ(symbols(3), (QStringList{"hand.thumbsup", "hand.thumbsdown"}));
  entry(3)->thumbDown()->click();
  test::drainEvents();
  EXPECT_EQ(symbols(3), (QStringList{"hand.thumbsup", "hand.thumbsdown.fill"}));
  // The map holds true for a good answer and false for a poor one; the answer without an id does
  // not appear.
  EXPECT_EQ(bar_->session().feedbackGiven(),
            (std::map<std::string, bool>{{"req_1", true}, {"req_2", false}}));
  ASSERT_TRUE(platform_.waitForRequests(1, std::chrono::seconds(5)));
  ASSERT_TRUE(test::waitUntil(
      [&] { return platform_.requestsTo("POST", "/api/v1/feedback").size() == 2; }));
  // Drains once more before counting again, so that a late third request would be seen.
  test::drainEvents();
  EXPECT_EQ(platform_.requestsTo("POST", "/api/v1/feedback").size(), 2u) << "one per request id";
}

// A thumb pressed with Space keeps the focus: the rating changes its picture in place.
TEST_F(BarViewTest, RatingByKeyboardKeepsTheFocusOnTheThumb) {
  platform_.on("POST", "/api/v1/feedback", FakeResponse::json({{"ok", true}}));
  open();
  Decision decision;
  decision.requestId = "req_1";
  decision.target = "lumen";
  decision.confidence = 0.8;
  bar_->session().setMessages({{"q1", "user", "one", {}}, {"a1", "assistant", "answer", decision}});
  test::drainEvents();
  qvn::test::activate(view_.get());
  // The thumb is focused as Tab would do it, in an active window, and pressed with a real key
  // event, so the whole keyboard path is used.
  QToolButton* thumb = lastEntry()->thumbUp();
  ASSERT_NE(thumb, nullptr);
  thumb->setFocus(Qt::TabFocusReason);
  QTest::keyClick(thumb, Qt::Key_Space);
  test::drainEvents();
  // Looks the thumb up again after the rating. A rebuilt button would show the right picture but
  // would have lost the focus, and the person would be thrown out of the row.
  EXPECT_EQ(WidgetKit::symbolOf(lastEntry()->thumbUp()), "hand.thumbsup.fill") << "rated";
  EXPECT_TRUE(lastEntry()->thumbUp()->hasFocus())
      << qvn::test::describe(QApplication::focusWidget()).toStdString();
  ASSERT_TRUE(test::waitUntil(
      [&] { return platform_.requestsTo("POST", "/api/v1/feedback").size() == 1; }));
}

// Tab from the request reaches the answer's Copy (and Paste) buttons, which show their focus; a
// click on them leaves the focus in the request.
TEST_F(BarViewTest, TheAnswersActionsAreTabStops) {
  open();
  bar_->session().setMessages({{"q1", "user", "one", {}}, {"a1", "assistant", "the answer", {}}});
  // The editor has to be in front before show(), or there would be no Paste button among the
  // stops.
  frontEditor();
  bar_->show();
  test::drainEvents();
  qvn::test::activate(view_.get());
  view_->composer()->field()->setFocus(Qt::OtherFocusReason);
  const std::vector<QWidget*> stops = qvn::test::tabStops(view_.get());
  for (QPushButton* button : {transcript().copyButton(), transcript().pasteButton()}) {
    ASSERT_NE(button, nullptr);
    SCOPED_TRACE(button->text().toStdString());
    EXPECT_NE(std::find(stops.begin(), stops.end(), button), stops.end()) << "Tab reaches it";
    EXPECT_TRUE(qvn::test::focusShows(button));
  }
  // Puts the focus back in the request first. The mouse click must then copy without moving it, so
  // the person can go on typing.
  view_->composer()->field()->setFocus(Qt::OtherFocusReason);
  QTest::mouseClick(transcript().copyButton(), Qt::LeftButton);
  test::drainEvents();
  EXPECT_EQ(copied_, std::vector<QString>{QStringLiteral("the answer")});
  EXPECT_TRUE(view_->composer()->field()->hasFocus());
}

// The button for the application in front depends on its kind and on the grant, while Copy is
// there in each case. One view is used for the four cases, so the button must also disappear
// again.
TEST_F(BarViewTest, ActionsRowCopiesAndNamesThePasteTarget) {
  open();
  bar_->session().setMessages({{"q1", "user", "one", {}}, {"a1", "assistant", "the answer", {}}});
  struct Case {
    const char* name;
    std::optional<desktop::AppKind> kind;
    bool trusted;
    std::optional<QString> label;
  };
  const Case cases[] = {
      {"editor with the grant", desktop::AppKind::editor, true,
       QStringLiteral("Paste into Visual Studio Code")},
      {"editor without the grant", desktop::AppKind::editor, false,
       QStringLiteral("Copy for Visual Studio Code")},
      {"terminal", desktop::AppKind::terminal, true, std::nullopt},
      {"nothing in front", std::nullopt, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake desktop is changed first and show() reads it afterwards. Clearing the front
    // application keeps the one from the last case from carrying over.
    backend_.isTrusted = c.trusted;
    backend_.front.reset();
    if (c.kind == desktop::AppKind::editor) frontEditor();
    if (c.kind == desktop::AppKind::terminal) frontTerminal();
    bar_->show();  // captures the application and asks for the grant again
    QPushButton* paste = transcript().pasteButton();
    // Expected and actual presence are compared first; the texts are read only when there is a
    // button.
    ASSERT_EQ(paste != nullptr, c.label.has_value());
    if (paste != nullptr) {
      EXPECT_EQ(paste->text(), *c.label);
      EXPECT_EQ(paste->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Return")));
      EXPECT_EQ(paste->toolTip(),
                c.trusted
                    ? QStringLiteral("Put the answer where the cursor was")
                    : QStringLiteral("Allow Accessibility in Settings to paste straight back"));
    }
    ASSERT_NE(transcript().copyButton(), nullptr);
    EXPECT_EQ(transcript().copyButton()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+C")));
  }
  transcript().copyButton()->click();
  EXPECT_EQ(copied_, std::vector<QString>{QStringLiteral("the answer")});

  // An answer without text shows no actions.
  bar_->session().setMessages({{"q1", "user", "one", {}}, {"a1", "assistant", "", {}}});
  EXPECT_FALSE(shows(transcript().actionsRow()));
}

// The list's ages wake the bar when the first of them would read differently (an age of hours
// reads in minutes), and nothing waits while the list is closed.
TEST_F(BarViewTest, HistoryAgesWaitForTheirTextToChange) {
  open();
  LocalThread thread;
  thread.id = "t";
  thread.title = "Thread";
  thread.messages = {{"q", "user", "asked", {}}};
  // The age is 2 hours, 5 minutes and 30 seconds. Its text changes with the next full minute, 30
  // seconds away, which is the interval of 30000 milliseconds expected below; a timer ticking each
  // second would wake the bar for nothing.
  thread.updatedAt = clock_.now() - std::chrono::duration<double>(2 * 3600 + 5 * 60 + 30);
  model_->remember(thread);
  view_->header()->historyButton()->click();
  ASSERT_TRUE(shows(view_->history()));
  const QTimer* ticker = view_->history()->findChild<QTimer*>();
  ASSERT_NE(ticker, nullptr);
  EXPECT_TRUE(ticker->isActive());
  EXPECT_EQ(ticker->interval(), 30000);
  // Closing the list has to stop the timer, since no age is on screen any more.
  bar_->setShowHistory(false);
  test::drainEvents();
  EXPECT_FALSE(ticker->isActive());
}

// Lists fifty threads, opens an older one and then clears the list. Opening replaces the
// conversation and its ratings but must keep the draft and the attached context.
TEST_F(BarViewTest, HistoryOpensAThreadAndClears) {
  open();
  Decision decision;
  decision.requestId = "req_old";
  decision.target = "lumen";
  for (int i = 0; i < 50; ++i) {
    LocalThread thread;
    thread.id = "t" + std::to_string(i);
    // Thread 0 gets a title of 300 characters to test the cut, and thread 1 a conversation id, to
    // be found again after it is opened.
    thread.title = i == 0 ? std::string(300, 'T') : "Thread " + std::to_string(i);
    thread.conversationId = i == 1 ? std::optional<std::string>("conv_1") : std::nullopt;
    thread.messages = {{"q", "user", "asked " + std::to_string(i), {}},
                       {"a", "assistant", "answered", decision}};
    // The clock is the fixture's, so ages are exact. The list puts the thread remembered last on
    // top: row 0 is thread 49, aged 65 + 49 = 114 seconds, which reads "1 min, 54 sec".
    thread.updatedAt = clock_.now() - std::chrono::duration<double>(65 + i);
    model_->remember(thread);
  }
  bar_->session().setDraft("keep me");
  bar_->setContext(QStringLiteral("kept context"), QStringLiteral("Clipboard"));
  // Rates the id that the stored answers carry, so the test can show that opening a thread drops
  // earlier ratings.
  bar_->session().feedback(decision, true);
  view_->header()->historyButton()->click();
  ASSERT_TRUE(bar_->showHistory());
  BarViewHistory* history = view_->history();
  ASSERT_TRUE(shows(history));
  ASSERT_EQ(history->rows().size(), 50u) << "every kept thread is listed";
  EXPECT_EQ(history->scrollArea()->height(), 260) << "the list scrolls beyond 260 points";
  EXPECT_TRUE(shows(history->clearButton()));
  EXPECT_FALSE(shows(history->emptyText()));
  // The last row is thread 0, the first one remembered, with the long title.
  const QLabel* longTitle = history->rows().back()->findChild<QLabel*>(QStringLiteral("title"));
  EXPECT_TRUE(longTitle->text().endsWith(QStringLiteral("\u2026"))) << "one line, cut";
  const QStringList ages = [&] {
    QStringList out;
    for (const QLabel* label : history->rows()[0]->findChildren<QLabel*>()) out << label->text();
    return out;
  }();
  EXPECT_TRUE(ages.contains(QStringLiteral("1 min, 54 sec")))
      << ages.join(QLatin1Char('|')).toStdString();

  // The newest first: row 48 is thread 1, with its workspace conversation.
  history->rows()[48]->click();
  test::drainEvents();
  EXPECT_FALSE(bar_->showHistory());
  ASSERT_EQ(bar_->session().messages().size(), 2u);
  EXPECT_EQ(bar_->session().messages()[0].content, "asked 1");
  EXPECT_EQ(bar_->session().conversationId(), std::optional<std::string>("conv_1"));
  EXPECT_EQ(bar_->session().draft(), "keep me");
  EXPECT_EQ(bar_->context(), QStringLiteral("kept context"));
  EXPECT_TRUE(bar_->session().feedbackGiven().empty()) << "earlier ratings are gone";
  EXPECT_EQ(WidgetKit::symbolOf(lastEntry()->thumbUp()), QStringLiteral("hand.thumbsup"))
      << "stored answers can be rated again";

  // Esc closes the list as the History button does; Clear empties it and the file.
  bar_->setShowHistory(true);
  bar_->escape();
  EXPECT_FALSE(bar_->showHistory());
  bar_->setShowHistory(true);
  history->clearButton()->click();
  test::drainEvents();
  EXPECT_TRUE(model_->history().empty());
  // Saving may still be under way after the click, so it is finished before the store is read; the
  // model alone would not prove that the file was emptied.
  model_->finishSaving();
  EXPECT_TRUE(store_->history().empty());
  EXPECT_TRUE(shows(history->emptyText()));
  EXPECT_FALSE(shows(history->clearButton()));
  EXPECT_EQ(history->emptyText()->text(),
            QStringLiteral("Nothing yet. Conversations you hold here stay on this computer; the "
                           "workspace keeps its own list in the main window."));
  EXPECT_EQ(bar_->session().messages().size(), 2u) << "the bar's conversation stays";
}

// Opening a thread while an answer is streaming stops that answer. Its late end must not write
// into the messages that were just loaded, nor replace the thread's conversation id.
TEST_F(BarViewTest, ThreadOpenedWhileAnAnswerStreamsStaysAsLoaded) {
  // Some text and then silence: the answer has begun but never ends by itself, so the stream is
  // surely open when the thread is picked.
  answerWith({StreamStep::event(delta("content", "Partial text")), StreamStep::silence()});
  open();
  LocalThread thread;
  thread.id = "kept";
  thread.title = "Kept thread";
  thread.conversationId = "conv_kept";
  thread.messages = {{"k1", "user", "old question", {}},
                     {"k2", "assistant", "old answer", {}},
                     {"k3", "user", "second question", {}},
                     {"k4", "assistant", "second answer", {}}};
  thread.updatedAt = clock_.now();
  model_->remember(thread);

  ask("a question that is still being answered");
  ASSERT_TRUE(test::waitUntil([&] {
    const auto answer = bar_->session().lastAnswer();
    return answer && answer->content == "Partial text";
  }));
  bar_->setShowHistory(true);
  ASSERT_EQ(view_->history()->rows().size(), 1u);
  view_->history()->rows()[0]->click();
  test::drainEvents();
  // Waits until the stopped request has wound down completely and then drains, because its last
  // callbacks are what could still disturb the loaded thread.
  ASSERT_TRUE(test::waitUntil([&] { return !bar_->session().running(); }));
  test::drainEvents();
  EXPECT_FALSE(bar_->session().streaming());
  EXPECT_EQ(bar_->session().messages(), thread.messages) << "the stopped answer leaves it alone";
  EXPECT_EQ(bar_->session().conversationId(), std::optional<std::string>("conv_kept"));
  EXPECT_EQ(transcript().entries().size(), 4u);
}

// Goes through the header's four buttons, then the effects of pin, close and new chat, and ends
// with the footer's texts before and after signing out.
TEST_F(BarViewTest, HeaderButtonsAndFooter) {
  open();
  BarViewHeader* header = view_->header();
  // The bar is shown once with nothing in front and again with the editor, so the line naming the
  // application has to appear on a later presentation too.
  bar_->show();
  frontEditor();
  bar_->show();
  test::drainEvents();
  struct Button {
    QToolButton* button;
    const char* symbol;
    const char* help;
    const char* accessible;
    const char* shortcut;
  };
  const Button buttons[] = {
      {header->historyButton(), "clock.arrow.circlepath", "History (Ctrl+H)", "History", "Ctrl+H"},
      {header->pinButton(), "pin", "Keep open", "Keep the bar open", ""},
      {header->newChatButton(), "plus.bubble", "New chat (Ctrl+N)", "New chat", "Ctrl+N"},
      {header->closeButton(), "xmark", "Close (Esc)", "Close the bar", ""},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.accessible);
    EXPECT_EQ(WidgetKit::symbolOf(b.button), QString::fromUtf8(b.symbol));
    EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.help));
    EXPECT_EQ(b.button->accessibleName(), QString::fromUtf8(b.accessible));
    EXPECT_EQ(b.button->shortcut(), QKeySequence(QString::fromUtf8(b.shortcut)));
  }
  ASSERT_NE(header->findChild<QLabel*>(QStringLiteral("overApp")), nullptr);

  // Pinning changes symbol, help and accessible name together, so that a screen reader hears the
  // next action and not the old one.
  header->pinButton()->click();
  EXPECT_TRUE(bar_->pinned());
  EXPECT_EQ(WidgetKit::symbolOf(header->pinButton()), QStringLiteral("pin.fill"));
  EXPECT_EQ(header->pinButton()->toolTip(), QStringLiteral("Unpin"));
  EXPECT_EQ(header->pinButton()->accessibleName(), QStringLiteral("Unpin the bar"));

  bar_->session().setMessages({{"q", "user", "kept", {}}});
  bar_->session().setDraft("draft");
  bar_->setShowHistory(true);
  // Closing hides the panel and the history list but keeps the messages and the draft; a new chat
  // then clears the messages and still leaves the draft.
  header->closeButton()->click();
  EXPECT_FALSE(panel_->shown);
  EXPECT_FALSE(bar_->showHistory());
  EXPECT_EQ(bar_->session().messages().size(), 1u) << "close keeps the conversation";
  EXPECT_EQ(bar_->session().draft(), "draft");

  header->newChatButton()->click();
  EXPECT_TRUE(bar_->session().messages().empty());
  EXPECT_EQ(bar_->session().draft(), "draft");

  BarViewFooter* footer = view_->footer();
  EXPECT_EQ(footer->dotColor(), Colors::brandSuccess(footer->palette())) << "signed in";
  // The fixture's workspace on its loopback router.
  EXPECT_EQ(footer->routerLabel()->text(), QStringLiteral("Acme \u00B7 on-premises"));
  Settings settings = model_->settings();
  settings.shortcut = "no-such-preset";
  // The footer must pick up the saved shortcut by itself; an unknown id is shown as the default
  // preset.
  ASSERT_FALSE(model_->save(settings).has_value());
  EXPECT_EQ(footer->hintsLabel()->text(),
            QStringLiteral("Return to send \u00B7 Esc to step back \u00B7 Ctrl+Shift+Space"));
  // After signing out, the footer's parts are fetched from the view again, and both the dot and
  // the router's name must have changed.
  model_->signOut();
  EXPECT_NE(view_->footer()->dotColor(), Colors::brandSuccess(view_->footer()->palette()));
  EXPECT_EQ(view_->footer()->routerLabel()->text(), QStringLiteral("Router on this machine"));
}

// Tests the two recoveries that the banner offers: after a server error the question is put back
// into the field, and without a sign-in the settings are opened.
TEST_F(BarViewTest, ErrorBannerRecoversByCode) {
  platform_.on("POST", "/v1/chat/completions",
               FakeResponse::json({{"error", {{"message", "Busy, try later"}}}}, 503));
  open();
  bar_->show();
  // Two questions fail one after the other, so the recovery has to choose the latest and not the
  // first.
  ask("first question");
  waitForTheEnd();
  ask("second question");
  waitForTheEnd();
  ASSERT_TRUE(bar_->session().error().has_value());
  ErrorBanner* banner = view_->errorBanner();
  ASSERT_TRUE(shows(banner));
  ASSERT_NE(banner->recoveryButton(), nullptr);
  EXPECT_EQ(banner->recoveryButton()->text(), QStringLiteral("Try again"));
  // The click only restores the draft. The error stays, because nothing was sent that could have
  // cleared it.
  banner->recoveryButton()->click();
  EXPECT_EQ(bar_->session().draft(), "second question") << "the latest question comes back";
  EXPECT_TRUE(bar_->session().error().has_value()) << "nothing is sent";

  // Signed out: the banner opens the settings and the bar steps aside.
  model_->signOut();
  // A new chat removes the old error, so the next banner can only come from the refused send.
  bar_->newChat();
  int settingsCommands = 0;
  QObject receiver;
  // The bar does not open the settings itself but posts a command. The observer counts those named
  // "settings" and ignores others, and just one click may produce just one of them.
  notifications_.observe(qvnCommand, &receiver, [&](const QVariant& object) {
    if (commandOf(object) == QStringLiteral("settings")) ++settingsCommands;
  });
  ask("third");
  banner = view_->errorBanner();
  ASSERT_NE(banner, nullptr);
  ASSERT_NE(banner->recoveryButton(), nullptr);
  EXPECT_EQ(banner->recoveryButton()->text(), QStringLiteral("Open Settings"));
  banner->recoveryButton()->click();
  test::drainEvents();
  EXPECT_EQ(settingsCommands, 1);
  EXPECT_FALSE(panel_->shown);
}

// Uses the bar without the mouse: arrow keys from the request into the history, Return to open a
// thread, and Tab through the header.
TEST_F(BarViewTest, TheHistoryIsPickedByKeyboardAndEveryHeaderControlTakesTheFocus) {
  open();
  for (int i = 0; i < 3; ++i) {
    LocalThread thread;
    thread.id = "t" + std::to_string(i);
    thread.title = "Thread " + std::to_string(i);
    thread.messages = {{"q", "user", "asked " + std::to_string(i), {}}};
    thread.updatedAt = clock_.now() - std::chrono::duration<double>(65 + i);
    model_->remember(thread);
  }
  // Key events go to the focused widget of the active window, so the window is activated and the
  // field focused before the list opens.
  qvn::test::activate(view_.get());
  view_->composer()->field()->setFocus(Qt::OtherFocusReason);
  view_->header()->historyButton()->click();
  ASSERT_TRUE(bar_->showHistory());
  test::drainEvents();
  BarViewHistory* history = view_->history();
  ASSERT_EQ(history->rows().size(), 3u);
  // Down from the field reaches the newest thread, Down again the next one; each shows its focus.
  qvn::test::typeKey(view_.get(), Qt::Key_Down);
  EXPECT_TRUE(history->rows()[0]->hasFocus());
  qvn::test::typeKey(view_.get(), Qt::Key_Down);
  ASSERT_TRUE(history->rows()[1]->hasFocus());
  EXPECT_TRUE(qvn::test::focusShows(history->rows()[1]));
  // Return on the focused row opens that thread and closes the list. The second row is compared
  // with the second entry of the model's history, which has the same order.
  qvn::test::typeKey(view_.get(), Qt::Key_Return);
  EXPECT_FALSE(bar_->showHistory());
  ASSERT_FALSE(bar_->session().messages().empty());
  EXPECT_EQ(bar_->session().messages().front().content, model_->history()[1]->messages.front().content);

  // Tab from the field meets the header's controls and the starters, and each shows its focus.
  view_->composer()->field()->setFocus(Qt::OtherFocusReason);
  // The stops are collected after the history has closed, with the conversation loaded, so they
  // are those of the ordinary bar.
  const std::vector<QWidget*> stops = qvn::test::tabStops(view_.get());
  BarViewHeader* header = view_->header();
  for (QWidget* control : {static_cast<QWidget*>(header->historyButton())}) {
    EXPECT_NE(std::find(stops.begin(), stops.end(), control), stops.end());
  }
  int inHeader = 0;
  // Each stop has to show its focus, and a scroll area must not be one of them: it would take a
  // press of Tab with nothing visible to act on. At least five stops have to lie in the header.
  for (QWidget* stop : stops) {
    SCOPED_TRACE(qvn::test::describe(stop).toStdString());
    EXPECT_TRUE(qvn::test::focusShows(stop));
    EXPECT_FALSE(stop->inherits("QScrollArea")) << "no blank stop";
    if (header->isAncestorOf(stop)) ++inHeader;
  }
  EXPECT_GE(inHeader, 5) << "Prefer, history, pin, new chat and close";
}

}  // namespace
}  // namespace qvn::app
