/*
 * Implements the one cell comparison both grids sort by. Integer columns compare parsed 64-bit
 * values; other columns compare the texts character by character, with ASCII lowercase folded to
 * uppercase and the shorter text first on a tie.
 */
#include "ui/GridSort.h"

#include <algorithm>

namespace {

// Unparsable or empty text gives -1, so it ties with a real -1 and sorts before 0.
qint64 IntegerOf(const QString &text)
{
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? value : -1;
}

int CompareText(const QString &a, const QString &b)
{
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t x = a.at(i).unicode();
    char16_t y = b.at(i).unicode();
    if (x >= u'a' && x <= u'z')
      x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z')
      y = char16_t(y - 32);
    if (x != y)
      return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

int CompareGridCells(const QString &a, const QString &b, bool numeric)
{
  if (!numeric)
    return CompareText(a, b);
  // Compared, not subtracted: a difference of two 64-bit values can overflow.
  const qint64 x = IntegerOf(a);
  const qint64 y = IntegerOf(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
