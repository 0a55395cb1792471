#pragma once
// A statement prepared once and run for many parameter rows in one call
// (ODBC parameter arrays): how the table import inserts rows. Every row holds
// one value per column; a statement takes rowsPerSet rows (a multi-row
// VALUES list: its "?" markers are the columns of its first row, then of its
// second, and so on). A value binds by its own type (text,
// 64-bit integer, double, boolean, bytes); a NULL takes its column's type, or
// the nullTypes given (ADO types) while the column has no other value. Values
// bind with one type per column for a whole call, so a call takes the leading
// rows that agree.
//
// Failures throw TcException after filling the connection's Errors, as
// AdoCommand does; what stays of a failed call's rows is the connection's
// FailureUndo(). Use on the connection's thread; the command must not outlive
// the connection's open session (closing it releases the statement).
#include "platform/ado/AdoTypes.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

class AdoConnection;
class AdoStatement;

class AdoBatchCommand final
{
public:
  AdoBatchCommand(AdoConnection &connection, const QString &text, std::vector<int> nullTypes,
                  int rowsPerSet = 1);
  ~AdoBatchCommand();
  Q_DISABLE_COPY_MOVE(AdoBatchCommand)

  int RowsPerSet() const { return m_rowsPerSet; }

  // Why the product cannot hold the value as it is (SQLite turns a NaN into
  // NULL), in a column of the given ADO type when it is known (PostgreSQL
  // would turn bytes into text); empty when it can. A row with such a value
  // must not be sent.
  QString Refusal(const QVariant &value, int columnType = adEmpty) const;

  // How many rows from rows[first] go in one call: the leading rows that bind
  // alike, at most limit of them and about 16 MB of values, in whole sets;
  // 0 when not one set does.
  qsizetype CallRows(const QList<QVariantList> &rows, qsizetype first, qsizetype limit) const;
  // Runs rows[first] to rows[first + count - 1], a whole number of sets, in
  // one call.
  void Execute(const QList<QVariantList> &rows, qsizetype first, qsizetype count);

private:
  AdoConnection &m_connection;
  QString m_text;
  std::vector<int> m_nullTypes;
  int m_rowsPerSet;
  std::shared_ptr<AdoStatement> m_statement;
  bool m_prepared = false;
  // The bound values of the last call, reused by the next.
  struct Buffers;
  std::unique_ptr<Buffers> m_buffers;
};
