#pragma once
// The one cell comparison the result grid and the editable grid sort by, so
// the two grids order the same texts the same way.
#include <QString>

// Integer columns: the texts read as 64-bit integers; a text that is not one
// counts as -1. Other columns: the texts compared ignoring the case of ASCII
// letters only. Negative, zero or positive as a is before, with or after b.
int CompareGridCells(const QString &a, const QString &b, bool numeric);
