#include "app/settings/SettingsLook.h"

#include "app/look/Colors.h"
#include "app/look/Symbols.h"
#include "app/look/Typography.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPalette>

namespace qvn::app::SettingsLook {

QFont caption() {
  return Typography::caption();
}

QFont headline() {
  QFont font = Typography::body();
  font.setWeight(QFont::DemiBold);
  return font;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  label->setFont(caption());
  label->setWordWrap(true);
  setTextColor(label, Colors::secondaryText(label->palette()));
  return label;
}

QString capitalisedWords(const QString& text) {
  QString out;
  out.reserve(text.size());
  bool wordStart = true;
  for (const QChar c : text) {
    if (c.isLetterOrNumber()) {
      out += wordStart ? c.toUpper() : c.toLower();
      wordStart = false;
    } else {
      out += c;
      wordStart = true;
    }
  }
  return out;
}

bool isWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

namespace {

// A label whose link is its one focus stop: Tab lands on the link itself, where a plain label is
// a stop that shows nothing before a second Tab reaches its link.
class LinkLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLabel::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason) QLabel::focusNextPrevChild(true);
    if (event->reason() == Qt::BacktabFocusReason) QLabel::focusNextPrevChild(false);
  }
};

}  // namespace

QLabel* linkLabel(const QString& text, const QUrl& url, std::function<void(const QUrl&)> open,
                  QWidget* parent) {
  auto* label = new LinkLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setOpenExternalLinks(false);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  setLink(label, text, url);
  // The address is taken from the label's property, never from the markup, so nothing in the
  // shown text can change where a click goes.
  QObject::connect(label, &QLabel::linkActivated, label, [label, open = std::move(open)] {
    const QUrl target = label->property("qvnLink").toUrl();
    if (open && isWebAddress(target)) open(target);
  });
  return label;
}

void setLink(QLabel* label, const QString& text, const QUrl& url) {
  label->setProperty("qvnLink", url);
  label->setText(QStringLiteral("<a href=\"#\">") + text.toHtmlEscaped() + QStringLiteral("</a>"));
}

void setTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label->setPalette(palette);
}

QWidget* symbolLabel(Symbol symbol, const QString& text, const QColor& color, QWidget* parent,
                     QLabel** textLabel) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* icon = new QLabel(box);
  icon->setProperty("qvnSymbol", symbol.text());
  const int side = icon->fontMetrics().height();
  icon->setPixmap(Symbols::icon(symbol, color).pixmap(side, side));
  // The symbol keeps its own size beside the first line; the text takes the room the row gets, so
  // it starts right after the symbol however wide the row is.
  icon->setFixedSize(side, side);
  row->addWidget(icon, 0, Qt::AlignTop);
  QLabel* label = plainLabel(text, box);
  setTextColor(label, color);
  row->addWidget(label, 1);
  if (textLabel) *textLabel = label;
  return box;
}

}  // namespace qvn::app::SettingsLook
