#pragma once
// Rows of a result as read, cell by cell in row order, for a caller that
// goes through a large result once (the export): a number or a text keeps
// the form the driver gave it, so a cell costs no QVariant or QString of its
// own. A cell the driver gave in another form carries its QVariant, the one
// the row-by-row reading would give.
//
// A value the driver gave as text that its column reads as something else
// (SQLite's numbers and truth values) is kept as that text and read when its
// cell is first asked for its form: by the thread that goes through the
// cells (the export's writer), not by the one that fetches them. A block of
// cells is read by one thread at a time.
//
// A block is either cells added one by one, or rows as the driver wrote
// them (ResetBound): a row is RowBytes() bytes, and each column's part of it
// an 8-byte length (BoundNull for NULL) followed by its bytes, which the
// driver fills in place. The fetching thread then marks each cell that is
// not a text to be kept as it is (SetBoundNumber, SetBoundValue).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class AdoCells final
{
public:
  enum class Form : std::uint8_t {
    Null,
    Integer, // a whole number (whatever the column's width)
    Double,
    Utf8, // a text whose value is that text, in valid UTF-8
    Value // any other value, as a QVariant
  };

  int Rows() const { return m_rows; }
  int Columns() const { return m_columns; }
  bool IsEmpty() const { return m_rows == 0; }

  Form FormAt(int row, int column) const
  {
    if (m_rowBytes > 0)
      return BoundForm(row, column);
    Cell &cell = m_cells[Index(row, column)];
    if (cell.type != NoType)
      Settle(cell);
    return cell.form;
  }
  qint64 Integer(int row, int column) const { return Number(row, column); }
  double Double(int row, int column) const
  {
    const qint64 bits = Number(row, column);
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  QByteArrayView Utf8(int row, int column) const
  {
    if (m_rowBytes > 0)
      return QByteArrayView(BoundBytes(row, column), BoundLength(row, column));
    const Cell &cell = m_cells[Index(row, column)];
    return QByteArrayView(m_text.data() + cell.number, cell.length);
  }
  const QVariant &Value(int row, int column) const { return m_values[size_t(Number(row, column))]; }
  // Any cell as a QVariant: a whole number as a qlonglong, a text as its
  // QString.
  QVariant AsVariant(int row, int column) const
  {
    switch (FormAt(row, column)) {
    case Form::Null:
      return {};
    case Form::Integer:
      return Integer(row, column);
    case Form::Double:
      return Double(row, column);
    case Form::Utf8:
      return QString::fromUtf8(Utf8(row, column));
    case Form::Value:
      break;
    }
    return Value(row, column);
  }

  // Building: Reset, then each row's cells in column order, each row ended
  // with EndRow.
  void Reset(int columns)
  {
    m_rows = 0;
    m_columns = columns;
    m_rowBytes = 0;
    m_cells.clear();
    m_text.clear();
    m_values.clear();
  }

  // Rows as bound, room for rows of them: column c's length at offsets[c]
  // in a row of rowBytes bytes (a multiple of 8), its bytes after it, at
  // least 8 of them; types[c] is the ADO type its texts are read by, or -1
  // where a text is its value. The last cell may be read a word past its
  // bytes.
  static constexpr qint64 BoundNull = -1;
  void ResetBound(const std::vector<qint32> &offsets, const std::vector<std::int16_t> &types, qint32 rowBytes,
                  int rows)
  {
    Reset(int(offsets.size()));
    m_offsets = offsets;
    m_types = types;
    m_rowBytes = rowBytes;
    // Left as it is: the driver writes every part of a row that is read.
    const size_t size = size_t(rows) * size_t(rowBytes) + 8;
    if (size > m_boundSize) {
      m_bound = std::make_unique_for_overwrite<char[]>(size);
      m_boundSize = size;
    }
  }
  // Where the row's bytes go; the rows before it are ended.
  char *BoundRow(int row) { return m_bound.get() + size_t(row) * size_t(m_rowBytes); }
  qint32 RowBytes() const { return m_rowBytes; }
  // A bound cell that holds a whole number or a double's bits in place of
  // its first 8 bytes.
  void SetBoundNumber(int row, int column, bool isDouble)
  {
    std::memcpy(BoundCell(row, column), isDouble ? &MarkDouble : &MarkInteger, sizeof(qint64));
  }
  // A bound cell replaced by a value read otherwise.
  void SetBoundValue(int row, int column, QVariant value)
  {
    const qint64 index = qint64(m_values.size());
    m_values.push_back(std::move(value));
    std::memcpy(BoundCell(row, column), &MarkValue, sizeof(qint64));
    std::memcpy(BoundCell(row, column) + 8, &index, sizeof index);
  }
  void Reserve(int rows) { m_cells.reserve(size_t(rows) * size_t(m_columns)); }
  void AddNull() { Add(Form::Null, 0); }
  void AddInteger(qint64 value) { Add(Form::Integer, value); }
  void AddDouble(double value)
  {
    qint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Add(Form::Double, bits);
  }
  void AddUtf8(const char *data, qsizetype size)
  {
    Add(Form::Utf8, qint64(m_text.size()), qint32(size));
    m_text.insert(m_text.end(), data, data + size);
  }
  // A text of a column of the ADO type that reads its texts as other values
  // (AdoTextIsItsValue false), in valid UTF-8: the cell is what
  // AdoValueFromText makes of it.
  void AddText(const char *data, qsizetype size, int adoType)
  {
    AddUtf8(data, size);
    m_cells.back().type = std::int16_t(adoType);
  }
  void AddValue(QVariant value)
  {
    Add(Form::Value, qint64(m_values.size()));
    m_values.push_back(std::move(value));
  }
  void EndRow() { ++m_rows; }
  // Drops the cells of a row not ended.
  void DropUnendedRow() { KeepRows(m_rows); }
  // Drops the rows after the first count.
  void KeepRows(int count)
  {
    m_rows = qBound(0, count, m_rows);
    if (m_rowBytes == 0)
      m_cells.resize(size_t(m_rows) * size_t(m_columns));
  }

private:
  static constexpr std::int16_t NoType = -1;
  struct Cell
  {
    qint64 number; // the integer, the double's bits, the text's offset or the value's index
    qint32 length; // a text's length in bytes
    Form form;
    std::int16_t type; // the ADO type an unread text (AddText) is read by; NoType once read
  };

  // What a bound cell's length becomes once it is read as a number or a
  // value; a whole number or a double's bits, or the value's index, follow.
  static constexpr qint64 MarkInteger = -100;
  static constexpr qint64 MarkDouble = -101;
  static constexpr qint64 MarkValue = -102;

  size_t Index(int row, int column) const { return size_t(row) * size_t(m_columns) + size_t(column); }
  char *BoundCell(int row, int column) const
  {
    return m_bound.get() + size_t(row) * size_t(m_rowBytes) + size_t(m_offsets[size_t(column)]);
  }
  qint64 BoundLength(int row, int column) const
  {
    qint64 length = 0;
    std::memcpy(&length, BoundCell(row, column), sizeof length);
    return length;
  }
  const char *BoundBytes(int row, int column) const { return BoundCell(row, column) + 8; }
  qint64 Number(int row, int column) const
  {
    if (m_rowBytes == 0)
      return m_cells[Index(row, column)].number;
    qint64 n = 0;
    std::memcpy(&n, BoundBytes(row, column), sizeof n);
    return n;
  }
  Form BoundForm(int row, int column) const
  {
    const qint64 length = BoundLength(row, column);
    if (length >= 0) {
      if (m_types[size_t(column)] < 0)
        return Form::Utf8;
      SettleBound(row, column, length);
      return BoundForm(row, column);
    }
    switch (length) {
    case MarkInteger:
      return Form::Integer;
    case MarkDouble:
      return Form::Double;
    case MarkValue:
      return Form::Value;
    default:
      return Form::Null;
    }
  }
  void Add(Form form, qint64 number, qint32 length = 0) { m_cells.push_back({number, length, form, NoType}); }
  // Reads the text of an AddText cell into the cell.
  void Settle(Cell &cell) const;
  // Reads the text of a bound cell of a column of a type into the cell.
  void SettleBound(int row, int column, qint64 length) const;

  int m_rows = 0;
  int m_columns = 0;
  qint32 m_rowBytes = 0; // rows as bound when not 0
  std::vector<qint32> m_offsets;
  std::vector<std::int16_t> m_types;
  // Reading a cell's text settles it in place.
  mutable std::vector<Cell> m_cells;
  std::vector<char> m_text;        // the texts one after the other
  std::unique_ptr<char[]> m_bound; // the rows as bound
  size_t m_boundSize = 0;
  mutable std::vector<QVariant> m_values;
};
