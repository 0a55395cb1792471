#pragma once
// A statement prepared once and run for many parameter rows in one call
// (ODBC parameter arrays): how the table import inserts rows. Every row holds
// one value per "?" marker, in order. A value binds by its own type (text,
// 64-bit integer, double, boolean, bytes); a NULL takes its column's type, or
// the nullTypes given (ADO types) while the column has no other value. Values
// bind with one type per column for a whole call, so a call takes the leading
// rows that agree.
//
// Failures throw TcException after filling the connection's Errors, as
// AdoCommand does; what stays of a failed call's rows is the connection's
// FailureUndo(). Use on the connection's thread; the command must not outlive
// the connection's open session (closing it releases the statement).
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
  AdoBatchCommand(AdoConnection &connection, const QString &text, std::vector<int> nullTypes);
  ~AdoBatchCommand();
  Q_DISABLE_COPY_MOVE(AdoBatchCommand)

  // Why the product cannot hold the value as it is (SQLite turns a NaN into
  // NULL); empty when it can. A row with such a value must not be sent.
  QString Refusal(const QVariant &value) const;

  // How many rows from rows[first] go in one call: the leading rows that bind
  // alike, at most limit of them (at least one) and about 16 MB of values.
  qsizetype CallRows(const QList<QVariantList> &rows, qsizetype first, qsizetype limit) const;
  // Runs rows[first] to rows[first + count - 1] in one call.
  void Execute(const QList<QVariantList> &rows, qsizetype first, qsizetype count);

private:
  AdoConnection &m_connection;
  QByteArray m_text;
  std::vector<int> m_nullTypes;
  std::shared_ptr<AdoStatement> m_statement;
  bool m_prepared = false;
};
