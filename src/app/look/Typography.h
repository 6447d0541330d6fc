#pragma once

#include <QFont>

namespace qvn::app {

// Text sizes of the look, scaled from the desktop's own font so they follow its size setting.
namespace Typography {

QFont body();
QFont callout();   // one step below body
QFont caption();   // secondary lines and explanations
QFont caption2();  // the smallest size, for chips
QFont monospaced(const QFont& size);

}  // namespace Typography
}  // namespace qvn::app
