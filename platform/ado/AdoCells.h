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
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <cstring>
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
    Cell &cell = m_cells[Index(row, column)];
    if (cell.type != NoType)
      Settle(cell);
    return cell.form;
  }
  qint64 Integer(int row, int column) const { return m_cells[Index(row, column)].number; }
  double Double(int row, int column) const
  {
    double d = 0;
    std::memcpy(&d, &m_cells[Index(row, column)].number, sizeof d);
    return d;
  }
  QByteArrayView Utf8(int row, int column) const
  {
    const Cell &cell = m_cells[Index(row, column)];
    return QByteArrayView(m_text.data() + cell.number, cell.length);
  }
  const QVariant &Value(int row, int column) const
  {
    return m_values[size_t(m_cells[Index(row, column)].number)];
  }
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
    m_cells.clear();
    m_text.clear();
    m_values.clear();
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

  size_t Index(int row, int column) const { return size_t(row) * size_t(m_columns) + size_t(column); }
  void Add(Form form, qint64 number, qint32 length = 0) { m_cells.push_back({number, length, form, NoType}); }
  // Reads the text of an AddText cell into the cell.
  void Settle(Cell &cell) const;

  int m_rows = 0;
  int m_columns = 0;
  // Reading a cell's text settles it in place.
  mutable std::vector<Cell> m_cells;
  std::vector<char> m_text; // the texts one after the other
  mutable std::vector<QVariant> m_values;
};
