#include "engine/instances/ObjectEditor.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "engine/statements/StatementList.h"
#include "foundation/TextRoutines.h"
#include "foundation/Vocabulary.h"
#include "platform/Exception.h"
#include "platform/ado/AdoRecordset.h"

#include <exception>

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
  const QString script = ExpandEscapes(instance->EvaluateScripts(ScriptKinds, scriptType));
  if (script.isEmpty())
    return statements;
  TcStatementList list;
  list.Parse(SplitAtPilcrow, script);
  for (int i = 0; i < list.GetCount(); ++i) {
    const QString sql = TrimText(list.Statement(i)->GetSQL());
    if (!sql.isEmpty())
      statements.append(sql);
  }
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

namespace {

QString FailureMessage(const std::exception &failure)
{
  if (const auto *own = dynamic_cast<const TcException *>(&failure))
    return own->Message();
  return QString::fromLocal8Bit(failure.what());
}

// One statement through a runner of its own; the errors text, empty when it
// succeeded.
QString RunOne(TcConnection *connection, const QString &statement)
{
  try {
    TcExecute runner;
    runner.SetConnection(connection);
    runner.SetReadOnly(true);
    runner.SetAsynchronous(false);
    AdoRecordsetPtr result = runner.OpenQuery(statement);
    QString errors = runner.GetErrors();
    if (result && (result->State() & adStateOpen))
      result->Close();
    if (!errors.isEmpty())
      return errors;
    return {};
  } catch (const std::exception &failure) {
    const QString message = FailureMessage(failure);
    return message.isEmpty() ? u"The statement failed."_s : message;
  }
}

} // namespace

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
    const QString errors = RunOne(connection, statement);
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
