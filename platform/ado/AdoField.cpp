/*
 * Reads each field's description from the recordset's column at the field's index, and its value
 * from the recordset's current row. A field keeps no data of its own except its GetChunk position.
 * AdoFields looks fields up by position or by name, and Item throws ADO's not-found text when it
 * finds none.
 */
#include "platform/ado/AdoField.h"

#include "platform/Exception.h"
#include "platform/ado/AdoRecordset.h"
#include "platform/ado/AdoStatement.h"

using namespace Qt::StringLiterals;

AdoField::AdoField(AdoRecordset *recordset, int index) : m_recordset(recordset), m_index(index) {}

QString AdoField::Name() const
{
  return m_recordset->Column(m_index).name;
}

int AdoField::Type() const
{
  return m_recordset->Column(m_index).ado.type;
}

qlonglong AdoField::DefinedSize() const
{
  return m_recordset->Column(m_index).definedSize;
}

int AdoField::Attributes() const
{
  const AdoColumn &c = m_recordset->Column(m_index);
  // Nullable columns get both null bits. Long values are long and deferrable. Other types that are
  // not text, binary or numeric are fixed. Text, binary and numeric columns are fixed only when
  // the ODBC type is CHAR, BINARY or WCHAR.
  int attributes = 0;
  if (c.nullable)
    attributes |= adFldIsNullable | adFldMayBeNull;
  if (c.ado.isLong)
    attributes |= adFldLong | adFldMayDefer;
  else if (!AdoTypeIsText(c.ado.type) && !AdoTypeIsBinary(c.ado.type) && c.ado.type != adNumeric)
    attributes |= adFldFixed;
  else if (c.sqlType == 1 /* SQL_CHAR */ || c.sqlType == -2 /* SQL_BINARY */ ||
           c.sqlType == -8 /* SQL_WCHAR */)
    attributes |= adFldFixed;
  attributes |= adFldUnknownUpdatable;
  return attributes;
}

int AdoField::Precision() const
{
  return m_recordset->Column(m_index).precision;
}

int AdoField::NumericScale() const
{
  return m_recordset->Column(m_index).scale;
}

QVariant AdoField::Value() const
{
  return m_recordset->CurrentValue(m_index);
}

const QVariant &AdoField::Cell() const
{
  return m_recordset->CurrentCell(m_index);
}

bool AdoField::IsNull() const
{
  return Value().isNull();
}

qlonglong AdoField::ActualSize() const
{
  const QVariant value = Value();
  if (value.isNull())
    return 0;
  // Byte arrays are counted in bytes. Any other value is converted to a string and counted in
  // UTF-16 units.
  if (value.metaType().id() == QMetaType::QByteArray)
    return value.toByteArray().size();
  return value.toString().size();
}

QVariant AdoField::GetChunk(qlonglong count)
{
  const QVariant value = Value();
  const qlonglong row = m_recordset->CurrentIndex();
  // The offset resets when the current row index has changed. This is checked before the null
  // test, so reading a null row also starts over.
  if (row != m_chunkRow) {
    m_chunkRow = row;
    m_chunkOffset = 0;
  }
  // A count of zero or less returns null without moving the offset.
  if (value.isNull() || count <= 0)
    return {};
  if (value.metaType().id() == QMetaType::QByteArray) {
    const QByteArray bytes = value.toByteArray();
    if (m_chunkOffset >= bytes.size())
      return {};
    const QByteArray piece = bytes.mid(m_chunkOffset, count);
    // For example, with "abcdef", GetChunk(4) gives "abcd", the next call "ef", then null.
    m_chunkOffset += piece.size();
    return piece;
  }
  const QString text = value.toString();
  if (m_chunkOffset >= text.size())
    return {};
  const QString piece = text.mid(m_chunkOffset, count);
  m_chunkOffset += piece.size();
  return piece;
}

QString AdoField::BaseTable() const
{
  return m_recordset->Column(m_index).baseTable;
}

QString AdoField::BaseColumn() const
{
  return m_recordset->Column(m_index).baseColumn;
}

QString AdoField::TypeName() const
{
  return m_recordset->Column(m_index).typeName;
}

AdoField &AdoFields::Item(int index) const
{
  if (index < 0 || index >= Count())
    throw TcException(u"Item cannot be found in the collection corresponding to the requested "
                      "name or ordinal."_s);
  return *m_items[size_t(index)];
}

AdoField &AdoFields::Item(const QString &name) const
{
  AdoField *field = Find(name);
  if (!field)
    throw TcException(u"Item cannot be found in the collection corresponding to the requested "
                      "name or ordinal."_s);
  return *field;
}

AdoField *AdoFields::Find(const QString &name) const
{
  // Returns the first name that matches, ignoring case, and null when none does.
  for (const auto &field : m_items)
    if (field->Name().compare(name, Qt::CaseInsensitive) == 0)
      return field.get();
  return nullptr;
}
