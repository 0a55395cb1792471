#include "engine/instances/ObjectEditor.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/SchemaExplorerOperations.h"
#include "engine/running/Connection.h"
#include "engine/statements/StatementList.h"
#include "foundation/TextRoutines.h"
#include "foundation/Vocabulary.h"

using namespace Qt::StringLiterals;

QString NormalizeLineBreaks(const QString &text)
{
  constexpr QChar Mark(0x1F);
  QString marked = text;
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
  for (const QString &statement :
       SplitGeneratedScript(instance->EvaluateScripts(ScriptKinds, scriptType), syntax))
    if (!TrimText(statement).isEmpty())
      statements.append(statement);
  return statements;
}

bool DeclaresTransactions(const TcMetaData *definition)
{
  if (!definition)
    return false;
  const TcMetaData *feature =
      definition->MetaRoot()->FindChildByType(ekFeature, FeatureNames[FeatureTransaction]);
  return feature && TrimText(feature->GetValue()).compare(u"TRUE", Qt::CaseInsensitive) == 0;
}

TcEditorRun RunEditorStatements(TcConnection *connection, const QStringList &statements, bool oneTransaction)
{
  TcEditorRun run;
  if (statements.isEmpty())
    return run;
  if (!connection) {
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
    const QString errors = RunActionStatement(connection, statement).Errors;
    if (errors.isEmpty()) {
      ++run.Succeeded;
      continue;
    }
    run.Failures.append({TrimText(statement), errors});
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
  run.Succeeded = 0;
  if (connection->RollbackTrans())
    run.RolledBack = true;
  else
    run.Failures.append({u"ROLLBACK"_s, connection->LastError()});
  return run;
}
