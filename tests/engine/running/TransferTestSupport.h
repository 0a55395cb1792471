#pragma once
// Table data streams made by hand for the import tests.
#include "engine/running/DataTransfer.h"
#include "foundation/DataStream.h"

#include <QBuffer>

// Rows of (id, label) as a table data stream: id 1 to rows, label "row <id>".
inline QByteArray RowsStream(int rows)
{
  using namespace Qt::StringLiterals;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TcDataStream stream(&buffer);
  stream.WriteInteger(rows);
  stream.WriteInteger(2);
  WriteFieldDefinition(stream, {u"id"_s, 0, 4, adInteger, 10, 0, edkInteger});
  WriteFieldDefinition(stream, {u"label"_s, 0, 40, adVarWChar, 255, 255, edkText});
  for (int id = 1; id <= rows; ++id) {
    stream.WriteInteger(id);
    stream.WriteString(u"row %1"_s.arg(id));
  }
  return buffer.data();
}
