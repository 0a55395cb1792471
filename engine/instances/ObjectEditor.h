#pragma once
// What the object editor does to the database: the statements an edited
// instance's "modify" (or a new instance's "CREATE") scripts give, and
// running them on the workspace connection.
//
// Where the definition declares the TRANSACTION feature the statements run in
// one transaction: the first failure ends the run and everything is rolled
// back, so a change that half applies (a table rebuilt under a new name whose
// rename then fails) never leaves the database in between. Without it every
// statement runs, also after a failure, and what succeeded stays.
//
// Runs on the UI thread; the caller keeps the instance, its definition and
// the connection alive meanwhile.
#include <QList>
#include <QString>
#include <QStringList>

class TcConnection;
class TcData;
class TcMetaData;

// Every CR LF, lone CR and lone LF becomes CR LF (a 0x1F character too: it
// serves as the intermediate mark).
QString NormalizeLineBreaks(const QString &text);

// The statements the instance's SCRIPT children of that type give: evaluated
// over the instance, split once at the pilcrows the scripts wrote as the
// product reads its SQL (TcMetaData::SqlSyntax), empty ones left out.
// Inserted values are not touched.
// A script that cannot be split raises TcException.
QStringList EditorStatements(const TcData *instance, const QString &scriptType);

// The definition root has a FEATURE "TRANSACTION" whose value is TRUE.
bool DeclaresTransactions(const TcMetaData *definition);

struct TcStatementFailure
{
  QString Statement; // trimmed
  QString Errors;    // the provider's errors, or the failure's text
};

struct TcEditorRun
{
  QList<TcStatementFailure> Failures;
  // The statements ran in one transaction of their own.
  bool Transaction = false;
  // That transaction was rolled back: nothing the statements did stays.
  bool RolledBack = false;
  // Statements that ran without failing (and, in a transaction, were
  // committed).
  int Succeeded = 0;
  bool Ok() const { return Failures.isEmpty(); }
};

// Runs the statements in order on the connection (see the contract above).
// A commit that fails counts as a failure and is followed by a rollback; a
// rollback that fails is reported as one more failure, and RolledBack then
// stays false.
//
// A statement whose result has the one column named GeneratedStatementColumn
// (Connection.h)
// hands over statements made from what the database holds at that moment
// (SQLite's rebuild makes a table's indexes and triggers again from their
// stored text): each row's text runs right after it, in order, as a statement
// of its own whose rows are not read.
TcEditorRun RunEditorStatements(TcConnection *connection, const QStringList &statements, bool oneTransaction);

// ---- values the editor refuses before anything runs

// The definition's OPTION "Name Length": how many bytes (UTF-8) a name may
// have; 0 when the product sets no limit the editor knows.
int NameByteLimit(const TcMetaData *definition);
