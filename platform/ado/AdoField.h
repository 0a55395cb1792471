#pragma once
// A result column of a recordset and its value in the current row.
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class AdoRecordset;

class AdoField final
{
public:
  AdoField(AdoRecordset *recordset, int index);
  Q_DISABLE_COPY_MOVE(AdoField)

  int Index() const { return m_index; }
  QString Name() const;
  int Type() const; // ADO DataTypeEnum number
  qlonglong DefinedSize() const;
  int Attributes() const; // AdoFieldAttribute bits; adFldLong for long values
  int Precision() const;
  int NumericScale() const;
  // The current row's value: a null QVariant for NULL, an empty QString for
  // an empty text. Throws when there is no current row (BOF or EOF).
  QVariant Value() const;
  // The same value without a copy, for a reader that goes through many
  // cells: valid until the recordset moves to another row or closes.
  const QVariant &Cell() const;
  bool IsNull() const;
  // Length of the value: characters (UTF-16 units) for text, bytes for
  // binary, 0 for NULL; what GetChunk hands out in the same units.
  qlonglong ActualSize() const;
  // The next piece of at most count characters/bytes of the current row's
  // value; a null QVariant once the value is consumed. Moving to another row
  // starts over.
  QVariant GetChunk(qlonglong count);

  // Where the column comes from, as the driver reports it.
  QString BaseTable() const;
  QString BaseColumn() const;
  QString TypeName() const;

private:
  AdoRecordset *m_recordset;
  int m_index;
  qlonglong m_chunkRow = -1;
  qlonglong m_chunkOffset = 0;
};

class AdoFields final
{
public:
  AdoFields() = default;
  Q_DISABLE_COPY_MOVE(AdoFields)

  int Count() const { return int(m_items.size()); }
  // Throws for an index out of range.
  AdoField &Item(int index) const;
  // Throws when no field has the name (compared ignoring case, as ADO does).
  AdoField &Item(const QString &name) const;
  AdoField *Find(const QString &name) const;

private:
  friend class AdoRecordset;
  std::vector<std::unique_ptr<AdoField>> m_items;
};
