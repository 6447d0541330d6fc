#pragma once

#include <vector>

class QTableView;

namespace qvn::app::TableColumns {

// The width the column needs to show its heading and every one of its cells whole.
int neededWidth(const QTableView* table, int column);

// Makes each column of fixed width at least as wide as `least` gives it and as its heading and
// its cells need, now and whenever the rows change (a changed cell only widens its column); a
// column that stretches takes what is left.
void fit(QTableView* table, std::vector<int> least);

}  // namespace qvn::app::TableColumns
