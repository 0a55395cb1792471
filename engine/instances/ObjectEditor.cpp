/*
 * Turns an edited instance's scripts into SQL statements and runs them on a connection, optionally
 * inside a transaction of its own. EditorStatements evaluates and splits the scripts;
 * RunEditorStatements runs the list in order. For each statement, RunStatement collects any
 * statements its result hands over, and these run right after it. DeclaresTransactions supplies
 * the oneTransaction flag from the definition, and NameByteLimit reads the definition's name
 * length option.
 */
#include "engine/instances/ObjectEditor.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "engine/statements/StatementList.h"
#include "foundation/TextRoutines.h"
#include "foundation/Vocabulary.h"
#include "platform/ado/AdoRecordset.h"

using namespace Qt::StringLiterals;

QString NormalizeLineBreaks(const QString &text)
{
  constexpr QChar Mark(0x1F);
  QString marked = text;
  // CR LF is replaced first so it becomes one mark, not two; e.g. "a\r\nb\rc" becomes a, mark, b,
  // mark, c, then "a\r\nb\r\nc".
  marked.replace(u"\r\n"_s, QString(Mark));
  marked.replace(u'\r', Mark);
  marked.replace(u'\n', Mark);
  marked.replace(Mark, u"\r\n"_s);
  return marked;
}

QStringList EditorStatements(const TcData *instance, const QString &scriptType)
{
  QStringList statements;
  if (!instance)
    return statements;
  // The scripts' own escapes were expanded as they were evaluated; the
  // values they inserted are the user's and the database's text.
  const TcSqlSyntax syntax =
      instance->MetaData() ? instance->MetaData()->MetaRoot()->SqlSyntax() : TcSqlSyntax{};
  // Without a definition the split uses a default TcSqlSyntax; statements holding only whitespace
  // are dropped.
  for (const QString &statement :
       SplitGeneratedScript(instance->EvaluateScripts(ScriptKinds, scriptType), syntax))
    if (!TrimText(statement).isEmpty())
      statements.append(statement);
  return statements;
}

namespace {

// Runs one statement (logged like every statement on the connection); its
// errors, or empty. A statement that hands over statements puts them into
// generated.
QString RunStatement(TcConnection *connection, const QString &statement, QStringList *generated)
{
  QStringList handed;
  const QString errors = RunSingleStatement(connection, statement, [&](AdoRecordset &result) {
    // A result hands over statements only when the caller asked for them and it has exactly one
    // column with that name (any letter case); null or blank values are skipped.
    const bool hands =
        generated && result.Fields().Count() == 1 &&
        result.Fields().Item(0).Name().compare(GeneratedStatementColumn, Qt::CaseInsensitive) == 0;
    if (!hands)
      return false;
    const QVariant value = result.Fields().Item(0).Value();
    if (!value.isNull() && !TrimText(value.toString()).isEmpty())
      handed.append(value.toString());
    return true;
  });
  // Handed statements are passed on only when their own statement reported no errors.
  if (errors.isEmpty() && generated)
    generated->append(handed);
  return errors;
}

} // namespace

bool DeclaresTransactions(const TcMetaData *definition)
{
  if (!definition)
    return false;
  const TcMetaData *feature =
      definition->MetaRoot()->FindChildByType(ekFeature, FeatureNames[FeatureTransaction]);
  // The value is trimmed and compared ignoring case, so " true " also declares transactions.
  return feature && TrimText(feature->GetValue()).compare(u"TRUE", Qt::CaseInsensitive) == 0;
}

TcEditorRun RunEditorStatements(TcConnection *connection, const QStringList &statements, bool oneTransaction)
{
  TcEditorRun run;
  if (statements.isEmpty())
    return run;
  if (!connection) {
    // Without a connection nothing runs: one failure naming the first statement, Succeeded stays
    // 0.
    run.Failures.append({statements.first(), u"Not connected."_s});
    return run;
  }
  // A transaction someone else opened is not ours to end.
  run.Transaction = oneTransaction && !connection->InTransaction();
  if (run.Transaction && !connection->BeginTrans()) {
    run.Transaction = false;
    run.Failures.append({u"BEGIN TRANSACTION"_s, connection->LastError()});
    return run;
  }
  for (const QString &statement : statements) {
    QStringList generated;
    QString errors = RunStatement(connection, statement, &generated);
    if (errors.isEmpty()) {
      ++run.Succeeded;
      for (const QString &next : std::as_const(generated)) {
        // Handed statements run with no list, so their own results never hand over more.
        errors = RunStatement(connection, next, nullptr);
        if (errors.isEmpty()) {
          ++run.Succeeded;
          continue;
        }
        run.Failures.append({TrimText(next), errors});
        if (run.Transaction)
          break;
      }
      // errors holds the last run's outcome; outside a transaction a failure does not stop the
      // rest.
      if (errors.isEmpty())
        continue;
    } else {
      run.Failures.append({TrimText(statement), errors});
    }
    if (run.Transaction)
      break;
  }
  if (!run.Transaction)
    return run;
  if (run.Failures.isEmpty()) {
    if (connection->CommitTrans())
      return run;
    run.Failures.append({u"COMMIT"_s, connection->LastError()});
  }
  // Reached after a failure or a failed commit: nothing stays, so Succeeded is 0 even when the
  // rollback itself fails.
  run.Succeeded = 0;
  if (connection->RollbackTrans())
    run.RolledBack = true;
  else
    run.Failures.append({u"ROLLBACK"_s, connection->LastError()});
  return run;
}

// ---- values the editor refuses

int NameByteLimit(const TcMetaData *definition)
{
  if (!definition)
    return 0;
  bool ok = false;
  const int limit = TrimText(definition->MetaRoot()->GetOption(u"Name Length"_s)).toInt(&ok);
  // "64" gives 64; text that is not a number, zero or a negative value gives 0.
  return ok && limit > 0 ? limit : 0;
}
