#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QUrl>

#include <functional>

#include "app/look/Symbol.h"

namespace qvn::app::SettingsLook {

// The text sizes of the settings window, scaled from the desktop's font.
QFont caption();
QFont headline();

// A label that shows `text` as it is: never read as markup, since much of what the window shows
// comes from a server or a hand-edited file.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

// A caption-sized label in the secondary text colour that wraps onto as many lines as it needs.
QLabel* captionLabel(const QString& text, QWidget* parent = nullptr);

// Each word's first letter in capitals and its other letters in small letters; a word starts
// after anything that is not a letter or a digit ("self-hosted" gives "Self-Hosted").
QString capitalisedWords(const QString& text);

// Only web addresses are handed to the browser from the settings window.
bool isWebAddress(const QUrl& url);

// A link whose text and address are shown escaped; a click hands the address to `open` when it is
// a web address and does nothing otherwise.
QLabel* linkLabel(const QString& text, const QUrl& url, std::function<void(const QUrl&)> open,
                  QWidget* parent = nullptr);
// Points an existing link label at another text and address.
void setLink(QLabel* label, const QString& text, const QUrl& url);

// Colours a label's text.
void setTextColor(QLabel* label, const QColor& color);

// A plain label with a small symbol before its text, both in `color`; the symbol's label keeps its
// name (property "qvnSymbol"). `textLabel` receives the text's label.
QWidget* symbolLabel(Symbol symbol, const QString& text, const QColor& color, QWidget* parent,
                     QLabel** textLabel = nullptr);

}  // namespace qvn::app::SettingsLook
