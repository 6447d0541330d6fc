#pragma once

#include <vector>

class QTableView;

namespace qvn::app::TableColumns {

// The width the column needs to show its heading and every one of its cells whole.
int neededWidth(const QTableView* table, int column);

// Gives each column the width its heading and its cells need, now and whenever the rows change
// (a changed cell only widens its column). The `names` column takes the room left over; every
// other column is as wide as `least` gives it while there is room, and gives up that extra width
// before the names lose any of theirs. When even the texts alone do not fit, the table scrolls
// sideways and nothing is cut.
void fit(QTableView* table, std::vector<int> least, int names);

}  // namespace qvn::app::TableColumns
