/*
 * Implements the tool-window base's services and the list of one kind of window. Most services
 * pass the call on to the workspace (m_formSet) or to the frame (m_mainForm). When that target is
 * missing they return false, null or an empty value, or do nothing. ExecuteSQL runs one text
 * command on the workspace's ADO connection and logs it with its elapsed time counted in days.
 * TcFormList holds window pointers it does not own, in opening order, and CloseAll walks them from
 * last to first under a life guard.
 */
#include "ui/Form.h"

#include "engine/running/Connection.h"
#include "platform/Exception.h"
#include "platform/ado/AdoCommand.h"
#include "platform/ado/AdoConnection.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace {
// Log durations are kept as fractions of a day: a statement that takes 1500 ms is logged as 1500 /
// 86400000 ≈ 0.0000174.
constexpr double MillisecondsPerDay = 86400000.0;
}

TcForm::TcForm(TcFrameServices *mainForm) : m_mainForm(mainForm) {}

TcForm::~TcForm()
{
  // After an accepted close FormClose has already nulled m_formSet, so only a window freed while
  // still attached reaches its workspace here.
  if (m_formSet)
    m_formSet->FormDestroyed(this);
}

void TcForm::SetFormSet(TcFormSet *formSet)
{
  m_formSet = formSet;
}

void TcForm::SetOutputMode(TeOutputMode mode)
{
  m_outputMode = mode;
}

QString TcForm::WorkText() const
{
  return u"A statement is running"_s;
}

bool TcForm::CheckConnection(bool connect)
{
  if (!m_formSet || !m_formSet->Connection())
    return false;
  try {
    return m_formSet->Connection()->EnsureConnected(connect);
  } catch (const TcException &failure) {
    // Connecting again failed (the server is still away, a wrong password):
    // said as a failed connect is, and the action does not run.
    TcPrompt::Abort(failure.Message());
    return false;
  }
}

bool TcForm::ExecuteSQL(const QString &sql, QString &errorText)
{
  // Cleared first, so a caller sees an empty errorText after a success.
  errorText.clear();
  if (!m_formSet || !m_formSet->Connection())
    return false;
  AdoCommand command;
  command.SetActiveConnection(m_formSet->Connection()->GetADOConnection());
  command.SetCommandType(adCmdText);
  QElapsedTimer timer;
  timer.start();
  bool result = false;
  try {
    command.SetCommandText(sql);
    command.Execute();
    result = true;
  } catch (const TcException &error) {
    errorText = error.Message();
  } catch (const std::exception &error) {
    errorText = QString::fromLocal8Bit(error.what());
  }
  // Logged after success and failure alike, always with status 1; the error text reaches only
  // errorText, never the log entry.
  m_formSet->AddLogEntry(sql, 1, double(timer.elapsed()) / MillisecondsPerDay);
  return result;
}

void TcForm::FormActivate()
{
  if (!m_formSet)
    return;
  // Only a workspace owned by a TcFormSetList reports the activation; any other owner is told
  // nothing.
  if (auto *list = dynamic_cast<TcFormSetList *>(m_formSet->Owner()))
    list->FormActivated(this);
}

TcMetaData *TcForm::GetMetaData() const
{
  return m_formSet ? m_formSet->GetMetaData() : nullptr;
}

TcSqlSyntax TcForm::SqlSyntax() const
{
  return m_formSet ? m_formSet->SqlSyntax() : TcSqlSyntax{};
}

QString TcForm::GetConnectionTitle() const
{
  return m_formSet ? m_formSet->GetText() : QString();
}

void TcForm::DockToolBar(QToolBar *toolBar)
{
  if (m_mainForm && toolBar)
    m_mainForm->DockToolBar(toolBar);
}

void TcForm::ShowToolBar(QToolBar *toolBar)
{
  if (m_mainForm && toolBar)
    m_mainForm->ShowToolBar(toolBar);
}

void TcForm::SetStatusText(const QString &text)
{
  if (m_mainForm)
    m_mainForm->StatusText(text);
}

void TcForm::SetProgressText(const QString &text)
{
  // The counter goes up even without a frame, so the workspace's before-and-after comparison still
  // notices the window's own texts.
  ++m_progressTexts;
  if (m_mainForm)
    m_mainForm->StatusText2(text);
}

void TcForm::SetProgressBar(bool show, int position, int maximum)
{
  if (m_mainForm)
    m_mainForm->SetProgressBar(show, position, maximum);
}

void TcForm::SetMainMenuAction(TeMainMenuCommand command, bool enabled, TcMenuHandler handler)
{
  if (!m_mainForm)
    return;
  // A disabled command and an empty handler both clear the menu item, and the frame gets an empty
  // handler rather than the one passed in.
  const bool on = enabled && handler;
  m_mainForm->SetMainMenu(command, on, on ? std::move(handler) : TcMenuHandler());
}

TcFormList::~TcFormList()
{
  CloseAll();
}

int TcFormList::Add(TcForm *form)
{
  m_forms.append(form);
  // Add does not check for duplicates, so a window added twice occupies two entries, and Remove
  // drops only the first.
  return m_forms.size() - 1;
}

bool TcFormList::Remove(TcForm *form)
{
  const qsizetype index = m_forms.indexOf(form);
  if (index < 0)
    return false;
  m_forms.removeAt(index);
  return true;
}

bool TcFormList::Delete(int index)
{
  if (index < 0 || index >= m_forms.size())
    return false;
  m_forms.removeAt(index);
  return true;
}

TcForm *TcFormList::GetForm(int index) const
{
  // An invalid index throws instead of returning null.
  if (index < 0 || index >= m_forms.size())
    throw TcException(
        u"Index out of range! List is %1 items, while requested element is %2."_s.arg(m_forms.size())
            .arg(index));
  return m_forms.at(index);
}

bool TcFormList::CloseAll()
{
  // The guard is taken before any close, because a window's close may free this list along with
  // its workspace.
  const TcLifeGuard alive = m_life.Guard();
  // Going backwards, removing the window just closed does not shift windows not yet visited.
  for (int index = int(m_forms.size()) - 1; index >= 0; --index) {
    // Closing may free other windows of the list, or the workspace with it.
    if (index >= m_forms.size())
      continue;
    m_forms.at(index)->CloseWindow();
    if (!alive)
      return true;
  }
  // A window that refused to close stays in the list, which makes the result false.
  return m_forms.isEmpty();
}
