#include "platform/ado/AdoCells.h"

#include "platform/ado/AdoTypes.h"

#include <charconv>

namespace {

// A whole number written the plain way (an optional minus, at most 18
// digits), which every reading of it takes alike.
bool plainInteger(const char *text, qsizetype size, qint64 &value)
{
  const bool negative = size > 0 && text[0] == '-';
  const qsizetype first = negative ? 1 : 0;
  if (size - first < 1 || size - first > 18)
    return false;
  qint64 n = 0;
  for (qsizetype i = first; i < size; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    n = n * 10 + (text[i] - '0');
  }
  value = negative ? -n : n;
  return true;
}

// A decimal number written the plain way (digits, an optional fraction and
// exponent), which every correct reading rounds to the same double.
bool plainDouble(const char *text, qsizetype size, double &value)
{
  qsizetype i = size > 0 && text[0] == '-' ? 1 : 0;
  const auto digits = [&] {
    const qsizetype start = i;
    while (i < size && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i > start;
  };
  if (!digits())
    return false;
  if (i < size && text[i] == '.' && (++i, !digits()))
    return false;
  if (i < size && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < size && (text[i] == '+' || text[i] == '-'))
      ++i;
    if (!digits())
      return false;
  }
  if (i != size)
    return false;
  const auto [end, error] = std::from_chars(text, text + size, value);
  return error == std::errc() && end == text + size;
}

} // namespace

void AdoCells::Settle(Cell &cell) const
{
  const int type = cell.type;
  cell.type = NoType;
  const char *text = m_text.data() + cell.number;
  const qsizetype size = cell.length;
  qint64 n = 0;
  double d = 0;
  if (AdoTypeIsInteger(type) && plainInteger(text, size, n)) {
    cell.form = Form::Integer;
    cell.number = n;
    return;
  }
  if ((type == adDouble || type == adSingle) && plainDouble(text, size, d)) {
    cell.form = Form::Double;
    std::memcpy(&cell.number, &d, sizeof d);
    return;
  }
  QVariant value = type == adBoolean && size == 1 && (text[0] == '0' || text[0] == '1')
                       ? QVariant(text[0] == '1')
                       : AdoValueFromText(type, QString::fromUtf8(text, size));
  cell.form = Form::Value;
  cell.number = qint64(m_values.size());
  m_values.push_back(std::move(value));
}
