// The SQL Console's session transactions, and running statements: the
// describe shortcut, the Analyze steps and spooling.
#include "windows/console/SqlConsoleWindow.h"
#include "windows/console/SqlConsoleWindowParts.h"

#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "foundation/TextRoutines.h"
#include "foundation/TokenStream.h"
#include "platform/Exception.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"
#include "ui/ResultGrid.h"
#include "ui/SqlEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// Yes commits, No rolls back and Cancel keeps the window open, as SettleAnswer applies them.
const QString PendingQuestion = u"Press \"Yes\" to commit pending transactions, \"No\" to rollback pending "
                                u"transactions, \"Cancel\" otherwise."_s;

} // namespace

// ---------------------------------------------------------------- transactions

void TfrmQuery::BeginSession()
{
  // Starts nothing when the definition forbids transactions, output goes to the grid, the session
  // is not connected or a transaction is already open, so calling it twice does no harm.
  if (!TransactionsAllowed() || OutputMode() == eomGrid || !m_session->GetConnected() ||
      m_session->InTransaction())
    return;
  // A failure is only shown, and the session then has no open transaction.
  if (!m_session->BeginTrans())
    TcPrompt::Message(u"Transaction Begin failed:\n%1"_s.arg(m_session->LastError()), TcPrompt::CaptionError,
                      TePromptIcon::Error, this);
}

bool TfrmQuery::CommitSession()
{
  // A success clears the flag, so closing asks nothing until the next run.
  if (m_session->CommitTrans()) {
    m_ranSinceSettled = false;
    return true;
  }
  // After a failure the flag stays set and the user is still asked on close.
  TcPrompt::Message(u"Transaction Commit failed:\n%1"_s.arg(m_session->LastError()), TcPrompt::CaptionError,
                    TePromptIcon::Error, this);
  return false;
}

bool TfrmQuery::RollbackSession()
{
  if (m_session->RollbackTrans()) {
    m_ranSinceSettled = false;
    return true;
  }
  TcPrompt::Message(u"Transaction Rollback failed:\n%1"_s.arg(m_session->LastError()), TcPrompt::CaptionError,
                    TePromptIcon::Error, this);
  return false;
}

void TfrmQuery::onCommit(bool fromAction)
{
  const TcLifeGuard self(this);
  // Commits only in text output where the definition allows transactions; CheckConnection may show
  // prompts, so the window's life is tested before the session is touched.
  if (TransactionsAllowed() && OutputMode() != eomGrid && CheckConnection(true) && self &&
      m_session->InTransaction()) {
    // Success is reported only when the user asked; a failure is reported by CommitSession.
    if (CommitSession() && fromAction)
      TcPrompt::Message(u"Transaction Commit Successful."_s, TcPrompt::CaptionInformation,
                        TePromptIcon::Information, this);
    if (!self)
      return;
    // A new transaction starts at once, so text output keeps one open.
    BeginSession();
  }
  if (self)
    SetState();
}

void TfrmQuery::onRollback(bool fromAction)
{
  const TcLifeGuard self(this);
  // Unlike the commit, this checks neither the output mode nor the definition, only an open
  // transaction; from the action the user confirms first.
  if (CheckConnection(true) && self && m_session->InTransaction() &&
      (!fromAction ||
       TcPrompt::Ask(u"Rollback Transaction?"_s, TcPrompt::CaptionInformation, TePromptButtons::YesNo,
                     TePromptIcon::Warning, this) == TePromptAnswer::Yes)) {
    if (!self)
      return;
    if (RollbackSession() && fromAction)
      TcPrompt::Message(u"Transaction Rollback Successful."_s, TcPrompt::CaptionInformation,
                        TePromptIcon::Information, this);
    if (!self)
      return;
    BeginSession();
  }
  if (self)
    SetState();
}

void TfrmQuery::onAutoCommit()
{
  SetAutoCommit(!m_autoCommit);
}

bool TfrmQuery::PendingTransaction()
{
  // The session first: a lost one has nothing pending, and closing the
  // window must not connect again.
  return TransactionsAllowed() && !m_autoCommit && m_ranSinceSettled && m_session->InTransaction() &&
         TcForm::CheckConnection(true);
}

std::optional<TePromptAnswer> TfrmQuery::AskPendingTransaction()
{
  const TcLifeGuard self(this);
  if (!PendingTransaction() || !self)
    return std::nullopt;
  // Of several consoles, the one the question is about is in front.
  ShowForm();
  ActivateForm();
  const TePromptAnswer answer =
      TcPrompt::AskYesNoCancel(PendingQuestion, TcPrompt::CaptionInformation, TePromptIcon::Warning, this);
  // A window that went away during the question counts as Cancel.
  if (!self)
    return TePromptAnswer::Cancel;
  return answer;
}

bool TfrmQuery::SettleAnswer(TePromptAnswer answer)
{
  // A commit or rollback that failed leaves the work where the user can see it.
  if (answer == TePromptAnswer::Yes)
    return CommitSession();
  if (answer == TePromptAnswer::No)
    return RollbackSession();
  // Cancel, or no answer at all, gives false and the window stays open.
  return false;
}

bool TfrmQuery::SettlePendingTransaction()
{
  const TcLifeGuard self(this);
  // The exit's answer is used once and cleared, so a later close asks again.
  if (m_closeAnswer) {
    const TePromptAnswer answer = *std::exchange(m_closeAnswer, std::nullopt);
    return SettleAnswer(answer);
  }
  const std::optional<TePromptAnswer> answer = AskPendingTransaction();
  if (!self)
    return false;
  // Nothing pending means the window may close.
  return !answer || SettleAnswer(*answer);
}

bool TfrmQuery::AskToClose()
{
  // An answer already kept, or a run going on, lets the exit go on without asking here.
  if (m_closeAnswer || Running())
    return true;
  const TcLifeGuard self(this);
  const std::optional<TePromptAnswer> answer = AskPendingTransaction();
  // Cancel, or a window that went away during the question, stops the exit.
  if (!self || answer == TePromptAnswer::Cancel)
    return false;
  // With nothing pending this stores no answer, and SettleToClose then settles nothing.
  m_closeAnswer = answer;
  return true;
}

bool TfrmQuery::SettleToClose()
{
  // Only a window that kept an answer settles it: Yes commits, and a failed commit gives false.
  return !m_closeAnswer || SettlePendingTransaction();
}

// ---------------------------------------------------------------- running

QString TfrmQuery::GetCurrentStatement(TeSplitMode mode) const
{
  // The editor's own selection flag can outlive a selection typed over.
  if (EditorHasSelection(mmoSQL))
    return mmoSQL->selectedText();
  // The whole text is parsed and the statement covering the caret's offset is taken; a parse that
  // fails or finds no statement there gives an empty string.
  TcStatementList statements;
  if (statements.Parse(mode, mmoSQL->text(), SqlSyntax()))
    if (const TcStatement *statement = statements.FindAtOffset(EditorCaretIndex(mmoSQL)))
      return statement->GetSQL();
  return {};
}

QString TfrmQuery::DescribeStatement(const QString &statement) const
{
  const QString trimmed = TrimText(statement);
  // Any statement starting with DESC in any case, DESCRIBE included, is taken as a describe.
  if (!trimmed.toUpper().startsWith(u"DESC"_s))
    return statement;
  // The first token is skipped and the second taken as the name; at the end of the text the name
  // is empty.
  TcTokenStream tokens(trimmed);
  tokens.Match(etkAny);
  const QString name = tokens.Current().Kind == etkEOS ? QString() : tokens.Current().Text;
  const TcMetaData *definition = GetMetaData();
  // The SQL comes from the definition's describe feature; without it the statement runs as typed.
  const TcMetaData *feature = definition ? definition->FindChildByType(ekFeature, u"describe"_s) : nullptr;
  const TcMetaData *sql = feature ? feature->FindChildByType(ekSQL, {}) : nullptr;
  if (name.isEmpty() || !sql)
    return statement;
  // The name is a literal in the definition's text: its quotes are doubled.
  QString literal = name;
  // O'Brien becomes O''Brien and replaces each %s in the feature's SQL.
  literal.replace(u'\'', u"''"_s);
  QString described = sql->GetValue();
  described.replace(u"%s"_s, literal);
  // An empty result falls back to the typed statement.
  return TrimText(described).isEmpty() ? statement : described;
}

void TfrmQuery::onStop()
{
  // The runner stops between statements and cancels its own opens; the grid
  // cancels the open it waits for.
  if (OutputMode() == eomGrid)
    dbListView->Stop();
  m_executor->Stop();
}

void TfrmQuery::onReportOutput()
{
  // SetOutputMode may ask about open work or ignore the switch during a run, and the state follows
  // whatever it did.
  SetOutputMode(OutputMode() == eomGrid ? eomText : eomGrid);
  SetState();
}

void TfrmQuery::onAnalyze()
{
  m_analyzeMode = !m_analyzeMode;
  SetState();
}

void TfrmQuery::onStart()
{
  Run({});
}

void TfrmQuery::Run(const QString &generated)
{
  // A second run never starts while one is going on.
  if (Running())
    return;
  const TcLifeGuard self(this);
  if (!CheckConnection(true) || !self)
    return;
  TcBusyCursor cursor(TcBusyCursor::Kind::AppStart);
  // Taken once, so switching the output during the run does not move this run's results.
  const bool toGrid = OutputMode() == eomGrid;
  QString statement = generated;
  QStringList script;
  // What runs is split as the product reads it, here and in the runner.
  const TcSqlSyntax syntax = SqlSyntax();
  // The runner is given the same syntax that splits the text here.
  m_executor->SetSqlSyntax(syntax);
  try {
    // Typed text gives the selection or the statement under the caret, and a generated script is
    // split into its statements; a tokenizer error is shown and nothing runs.
    if (generated.isEmpty())
      statement = GetCurrentStatement(SplitAtSemicolon);
    else
      script = SplitGeneratedScript(generated, syntax);
  } catch (const TcException &error) {
    TcPrompt::Exception(error.Message(), TePromptIcon::Error, this);
    return;
  }

  // From here the run counts as work to settle, even if it fails.
  m_running = true;
  m_ranSinceSettled = true;
  m_runException.clear();
  // Clears the running flag and refreshes the state on every way out, early returns and exceptions
  // included, while the window lives.
  const auto done = qScopeGuard([this, self] {
    if (self) {
      m_running = false;
      SetState();
    }
  });
  QString failure;
  try {
    // The last run's output and the grid's open recordset go before anything runs.
    m_executor->Clear();
    dbListView->CloseRecordset();
    // Analyze steps apply only to typed statements; generated scripts always run directly.
    if (m_analyzeMode && generated.isEmpty()) {
      const TcMetaData *definition = GetMetaData();
      if (!RunAnalyzeNode(definition ? definition->FindChildByType(ekFeature, u"ANALYZE"_s) : nullptr,
                          statement, toGrid))
        return;
    } else {
      // The describe shortcut applies only to typed statements.
      const QString sql = generated.isEmpty() ? DescribeStatement(statement) : statement;
      m_executor->SetReadOnly(false);
      // Runs asynchronously only when a form set exists and enables the feature.
      m_executor->SetAsynchronous(FormSet() && FormSet()->IsFeatureEnabled(FeatureAsynchronous));
      // Four cases: script or single statement, each to the grid or to the text pane.
      if (!generated.isEmpty() && toGrid)
        m_executor->ExecuteStatements(script, static_cast<TcGridOutput *>(dbListView));
      else if (!generated.isEmpty())
        m_executor->ExecuteStatements(script, m_output.get());
      else if (toGrid)
        m_executor->Execute(sql, static_cast<TcGridOutput *>(dbListView));
      else
        m_executor->Execute(sql, m_output.get());
      if (!self)
        return;
      // Output is flushed before an exception the runner caught is raised, so the pane shows
      // everything printed up to the failure.
      m_output->Flush();
      if (!m_runException.isEmpty())
        throw TcException(m_runException);
      // Only text output is spooled.
      if (!m_spoolFileName.isEmpty() && !toGrid) {
        Spool(sql);
        if (!self)
          return;
      }
    }
    // The runner's collected errors go to the end of the text pane.
    if (const QString errors = m_executor->GetErrors(); !errors.isEmpty()) {
      m_output->Print(errors);
      m_output->Flush();
    }
    // A lost session has nothing to commit; the next action connects again.
    if (m_autoCommit && !m_session->ConnectionLost())
      onCommit(false);
  } catch (const TcException &error) {
    // Both kinds of error end in the same message; a standard exception's text is read as local
    // 8-bit.
    failure = error.Message();
  } catch (const std::exception &error) {
    failure = QString::fromLocal8Bit(error.what());
  }
  if (!self || failure.isEmpty())
    return;
  // With auto-commit the run's work goes with the failure; without it the
  // transaction stays open for the user to decide.
  bool rolledBack = false;
  // With auto-commit the failed run's work is rolled back and a fresh transaction started.
  if (m_autoCommit && m_session->InTransaction()) {
    rolledBack = RollbackSession();
    BeginSession();
  }
  if (rolledBack)
    failure += u"\n\nThe transaction was rolled back."_s;
  TcPrompt::Exception(failure, TePromptIcon::Error, this);
}

bool TfrmQuery::RunAnalyzeNode(const TcMetaData *node, const QString &statement, bool toGrid)
{
  // A missing node counts as success, so with no ANALYZE feature nothing runs.
  if (!node)
    return true;
  const TcLifeGuard self(this);
  // Field children set the runner's column widths before the node's SQL runs: a WIDTH of " 12 "
  // gives 12, and one that is not a number gives -1.
  for (const TcBag *item : node->Items()) {
    const auto *child = dynamic_cast<const TcMetaData *>(item);
    if (!child || child->Kind() != ekField)
      continue;
    bool ok = false;
    const int width = child->GetAttributeValue(u"WIDTH"_s).trimmed().toInt(&ok);
    m_executor->SetColumnWidth(child->Name(), ok ? width : -1);
  }
  // An SQL node runs and ends the walk there; only field children of it are read.
  if (node->Kind() == ekSQL) {
    TeExecuteOptions options = eoAnalyzeStep;
    const QString visible = node->GetAttributeValue(u"VISIBLE"_s);
    // A VISIBLE value other than empty or TRUE in any case, such as "false", hides the rows.
    if (!visible.isEmpty() && visible.toUpper() != u"TRUE"_s)
      options |= eoHideRows;
    QString sql = node->GetValue();
    // Every [SQL] in the step becomes the user's statement.
    sql.replace(u"[SQL]"_s, statement);
    sql = TrimText(sql);
    // Cleared before each step, so a step raises only its own exception.
    m_runException.clear();
    if (toGrid)
      m_executor->ExecuteEx(sql, static_cast<TcGridOutput *>(dbListView), options);
    else
      m_executor->ExecuteEx(sql, m_output.get(), options);
    if (!self)
      return false;
    m_output->Flush();
    // The exception ends the remaining steps and reaches Run's handler.
    if (!m_runException.isEmpty())
      throw TcException(m_runException);
    return true;
  }
  // Other nodes walk their children in order, depth first, and stop at the first step whose window
  // went away.
  for (const TcBag *item : node->Items()) {
    const auto *child = dynamic_cast<const TcMetaData *>(item);
    if (child && !RunAnalyzeNode(child, statement, toGrid))
      return false;
    if (!self)
      return false;
  }
  return true;
}
