// The right side of the Schema Explorer: the Script, Graph, Alerts and Errors
// pages, the alert computation, handing SQL to a console, and the find,
// clipboard and caret behaviour of the text panes.
#include "windows/explorer/SchemaExplorerWindow.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/ProcessAlert.h"
#include "engine/instances/SchemaExplorer.h"
#include "foundation/PreferenceLib.h"
#include "ui/ControlAdapters.h"
#include "ui/FindDialog.h"
#include "ui/FormSet.h"
#include "ui/GraphLoad.h"
#include "ui/GraphPanel.h"
#include "ui/PreferencePanel.h"
#include "ui/Prompt.h"
#include "ui/SqlEditor.h"
#include "windows/explorer/SchemaExplorerPages.h"
#include "windows/frame/Timers.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHash>
#include <QMenu>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <exception>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// How long the graph's building and layout run between two event
// processings, and how long they wait for a thread of theirs, in ms.
constexpr qint64 LayoutStepTime = 50;
constexpr int GraphWaitTime = 10;

const QString ExecuteQuestion = u"Execute SQL Statement?\r\n"_s;

} // namespace

// ---------------------------------------------------------------- selection

void TfrmData::tvObjectsChange()
{
  m_timerGraph.stop();
  if (m_closing)
    return;
  // The commands and the definition actions follow the selection at once;
  // only the Script page waits for the selection to settle.
  QTreeWidgetItem *node = tvObjects->currentItem();
  SelectCreateTypeFor(node && node->isSelected() ? NodeData(node) : nullptr);
  onPreparePopup();
  if (m_pageControl->currentIndex() == pgScript)
    StartIntervalTimer(m_timerGraph, ScriptDelay);
  else
    ShowSelection();
  SetState();
}

void TfrmData::PageControlChange()
{
  SetStatusText({});
  if (m_pageControl->currentIndex() == pgGraph) {
    const TcLifeGuard self(this);
    BuildGraph();
    if (!self)
      return;
  }
  tvObjectsChange();
}

void TfrmData::ShowSelection()
{
  const TcLifeGuard self(this);
  if (!self.PumpEvents() || m_closing)
    return;
  QTreeWidgetItem *node = tvObjects->currentItem();
  if (!node || !node->isSelected())
    return;
  TcBusyCursor busy;
  try {
    TcObject *data = NodeData(node);
    switch (m_pageControl->currentIndex()) {
    case pgGraph:
      SelectGraphNode(dynamic_cast<TcData *>(data));
      break;
    case pgScript:
      ShowScript(node);
      break;
    case pgAlerts:
      m_alertPage->SelectAlert(data);
      break;
    default:
      break;
    }
    if (!self)
      return;
    SelectCreateTypeFor(data);
    onPreparePopup();
  } catch (const std::exception &) {
    // A selection that cannot be shown leaves the page as it was.
  }
}

// ---------------------------------------------------------------- Script page

void TfrmData::BuildScriptMenu()
{
  for (QAction *item : std::as_const(m_scriptItems))
    delete item;
  for (QAction *item : std::as_const(m_scriptPopupItems))
    delete item;
  m_scriptItems.clear();
  m_scriptPopupItems.clear();
  const QStringList choices = ScriptChoices(GetMetaData());
  for (int i = 0; i < choices.size(); ++i) {
    // The choice is kept as it is; its caption shows an "&" as such.
    const QString caption = QString(choices.at(i)).replace(QLatin1Char('&'), QLatin1String("&&"));
    auto *item = new QAction(caption, mnuObjectsScript);
    auto *popupItem = new QAction(caption, popObjectScript);
    for (QAction *action : {item, popupItem}) {
      action->setCheckable(true);
      action->setData(choices.at(i));
      connect(action, &QAction::triggered, this, [this, i] { onScriptMenuClick(i); });
    }
    m_scriptGroup->addAction(item);
    m_scriptPopupGroup->addAction(popupItem);
    mnuObjectsScript->addAction(item);
    popObjectScript->insertAction(m_scriptPopupEnd, popupItem);
    m_scriptItems.append(item);
    m_scriptPopupItems.append(popupItem);
  }
  if (!m_scriptItems.isEmpty()) {
    m_scriptItems.first()->setChecked(true);
    m_scriptPopupItems.first()->setChecked(true);
  }
  SetState();
}

void TfrmData::onScriptMenuClick(int index)
{
  if (index < 0 || index >= m_scriptItems.size())
    return;
  m_scriptItems.at(index)->setChecked(true);
  m_scriptPopupItems.at(index)->setChecked(true);
  tvObjectsChange();
}

QString TfrmData::GetScriptSelection() const
{
  for (const QAction *item : m_scriptItems)
    if (item->isChecked())
      return item->data().toString();
  return {};
}

void TfrmData::ShowScript(QTreeWidgetItem *node)
{
  mmoOutput->setUpdatesEnabled(false);
  mmoOutput->clear();
  // A category under an object stands for that object's instances only.
  TcData *scope = m_instanceTree.get();
  if (dynamic_cast<TcMetaData *>(NodeData(node)))
    for (QTreeWidgetItem *up = node->parent(); up; up = up->parent())
      if (auto *owner = dynamic_cast<TcData *>(NodeData(up))) {
        scope = owner;
        break;
      }
  const QString text =
      BuildScriptText(NodeData(node), scope, GetScriptSelection(),
                      [this](int index, int count) { SetProgressBar(true, index, count - 1); });
  SetProgressBar(false, 0, 0);
  mmoOutput->setText(text);
  mmoOutput->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------- Graph page

void TfrmData::ShowGraph(bool compute, bool treeChanged)
{
  if (treeChanged)
    m_preparedGraph.reset();
  TcPreferenceList *preferences = Preferences();
  // Exactly "TRUE": any other spelling keeps the graph off.
  const bool show = preferences && preferences->GetPrefSwitch(PrefShowGraph);
  m_pageControl->setTabVisible(pgGraph, show && (m_instanceTree->GetCount() > 0 || !m_graph->GetIsEmpty()));
  m_graphPending = show;
  m_graphCompute = show && (m_graphCompute || compute);
  // A large schema's graph takes a while: it is built when its page is
  // shown, not as part of a load that may not show it yet.
  if (show && m_pageControl->currentIndex() == pgGraph)
    BuildGraph();
}

void TfrmData::BuildGraph()
{
  // A graph being laid out goes first: a new document pins what it keeps.
  // The graph document being made is waited for (its end builds the graph).
  if (!m_graphPending || m_layoutRunning || m_documentsPending)
    return;
  const TcLifeGuard self(this);
  SetHint(u"Processing Graph .."_s);
  if (!self.PumpEvents() || m_closing)
    return;
  // The events let through may have built it already, or asked for its
  // document: that call goes on with it.
  if (!m_graphPending || m_layoutRunning || m_documentsPending) {
    SetHint({});
    return;
  }
  // A large schema's document takes a second to make: after a change to the
  // tree it is made off this thread, the window busy meanwhile so that
  // nothing changes the tree, and its end builds the graph.
  // One that could not be made there is made here.
  if (!m_preparedGraph && !std::exchange(m_graphDocumentFailed, false) && StartGraphDocument()) {
    SetHint({});
    return;
  }
  const bool compute = m_graphCompute;
  m_graphPending = false;
  m_graphCompute = false;
  // The document is read and laid out in steps afterwards (LayoutSteps), so
  // the window answers meanwhile; the layout draws the same random numbers
  // as one inside SetXML would.
  m_graph->SetProperty(u"compute"_s, -1, BooleanNames[0]);
  try {
    // A large schema's document takes about a second to make: the schema
    // reading made it off this thread. A layout to come places the nodes at
    // its end.
    m_graph->Graph().PlaceOnLoad = !compute;
    if (m_preparedGraph)
      m_graphLoad = std::make_unique<TcGraphLoad>(m_graph->Graph(), m_preparedGraph->Text, compute,
                                                  RaisedGraphIcons(m_preparedGraph->Nodes));
    else
      m_graphLoad = std::make_unique<TcGraphLoad>(m_graph->Graph(), m_instanceTree->GetGraphXML(), compute);
    m_layoutRunning = true;
    QTimer::singleShot(0, this, &TfrmData::LayoutSteps);
  } catch (const std::exception &) {
    // A graph that cannot be built leaves the tab empty.
    m_graph->Graph().PlaceOnLoad = true;
    m_pageControl->setTabVisible(pgGraph, !m_graph->GetIsEmpty());
  }
  SetHint({});
}

QHash<int32_t, int> TfrmData::RaisedGraphIcons(const std::vector<const TcData *> &nodes) const
{
  // Icons only rise (alerts). Only the nodes' instances are looked at: the
  // tree has not changed since the document.
  QHash<int32_t, int> icons;
  if (m_instanceTree->Icon() != -1)
    icons.insert(m_instanceTree->GetTag(), m_instanceTree->Icon());
  for (const TcData *instance : nodes)
    if (instance->Icon() != -1)
      icons.insert(instance->GetTag(), instance->Icon());
  return icons;
}

void TfrmData::LayoutSteps()
{
  if (!m_layoutRunning)
    return;
  if (!m_closing && m_graphLoad) {
    switch (m_graphLoad->Step(LayoutStepTime)) {
    case TcGraphLoad::TeStep::More:
      QTimer::singleShot(0, this, &TfrmData::LayoutSteps);
      return;
    case TcGraphLoad::TeStep::Wait:
      QTimer::singleShot(GraphWaitTime, this, &TfrmData::LayoutSteps);
      return;
    case TcGraphLoad::TeStep::Done:
      break;
    }
    // The schema cache was written before the layout existed.
    if (m_graphLoad->LaidOut())
      m_positionsUnsaved = true;
    m_pageControl->setTabVisible(pgGraph, !m_graph->GetIsEmpty());
  }
  m_graphLoad.reset();
  m_graph->Graph().PlaceOnLoad = true;
  m_layoutRunning = false;
  if (m_graphPending && !m_closing && m_pageControl->currentIndex() == pgGraph)
    BuildGraph();
}

void TfrmData::SelectGraphNode(TcData *instance)
{
  m_graph->SelectNode(instance ? instance->GetTag() : -1);
  SetState();
}

void TfrmData::GraphNodeSelected(int code)
{
  auto *instance = dynamic_cast<TcData *>(m_instanceTree->FindByTag(code));
  QTreeWidgetItem *item = instance ? TcQtTreeView::ItemOf(instance->TreeNode()) : nullptr;
  if (!item) {
    tvObjects->setCurrentItem(nullptr);
    tvObjects->clearSelection();
    return;
  }
  tvObjects->setCurrentItem(item);
  tvObjects->scrollToItem(item);
}

void TfrmData::popGraphPanelContinueDrawClick()
{
  ShowGraph(true);
}

// ---------------------------------------------------------------- Alerts page

bool TfrmData::AlertsRunning() const
{
  return m_alertWorker && m_alertWorker->IsRunning();
}

void TfrmData::GetAlerts()
{
  // Not while the closing window writes its cache: the tree goes next.
  if (m_closing || m_savingCache || AlertsRunning())
    return;
  try {
    // The worker replaces every alert of the tree: no list item may refer to
    // one of them meanwhile.
    CancelAlertFill();
    m_alertPage->Clear();
    if (!m_alertWorker)
      m_alertWorker = std::make_unique<TProcessAlert>();
    m_alertWorker->SetData(m_instanceTree.get());
    // The documents of the tree are made from it meanwhile.
    m_alertWorker->SetAttachWhen([this] { return !m_documentsPending; });
    const TcLifeGuard self(this);
    m_alertWorker->SetOnComplete([this, self] {
      if (self)
        DisplayAlerts();
    });
    AdjustBusy(+1);
    if (!m_alertWorker->Start())
      AdjustBusy(-1);
  } catch (const std::exception &) {
    // The tree keeps the alerts it has.
  }
}

void TfrmData::StopAlerts()
{
  if (!AlertsRunning())
    return;
  // Cancels and joins the worker; its alerts are dropped and it reports
  // nothing, so the count is lowered here.
  m_alertWorker.reset();
  m_alertPage->Clear();
  AdjustBusy(-1);
}

void TfrmData::DisplayAlerts()
{
  const TcLifeGuard self(this);
  SetHint(u"Displaying Alerts .."_s);
  if (!self.PumpEvents())
    return;
  // A list being filled goes: this one replaces it.
  CancelAlertFill();
  if (m_closing) {
    AlertsDisplayed(0);
    return;
  }
  // Filling the list walks a large schema's every instance: in steps, the
  // rest of the display follows once the list is complete.
  m_alertsFilling = true;
  m_alertPage->StartFill(m_instanceTree.get(), [this](int count) {
    m_alertsFilling = false;
    AlertsDisplayed(count);
  });
}

void TfrmData::AlertsDisplayed(int count)
{
  const TcLifeGuard self(this);
  // The graph then takes as long again to build: the window answers in
  // between.
  if (!self.PumpEvents())
    return;
  if (!m_closing)
    ShowGraph(false, false);
  if (!self)
    return;
  SetHint({});
  m_pageControl->setTabVisible(pgAlerts, count > 0);
  SetPageControlTabs();
  AdjustBusy(-1);
  ReportCacheFailure();
  if (m_errorsPending)
    ShowErrors();
}

void TfrmData::CancelAlertFill()
{
  if (!std::exchange(m_alertsFilling, false))
    return;
  // The list would only be emptied again: what comes next replaces it.
  m_alertPage->Clear();
  AdjustBusy(-1);
}

void TfrmData::popAlertsCopyClick()
{
  TcBusyCursor busy;
  QApplication::clipboard()->setText(GetAlertReport(m_instanceTree.get()));
  busy.Release();
  TcPrompt::Message(u"The Alert Report was successfuly sent to the clipboard."_s,
                    TcPrompt::CaptionInformation, TePromptIcon::Information, this);
}

void TfrmData::SetPageControlTabs()
{
  for (int page : {pgGraph, pgScript, pgAlerts})
    if (m_pageControl->isTabVisible(page)) {
      m_pageControl->setCurrentIndex(page);
      return;
    }
}

// ---------------------------------------------------------------- Execute

void TfrmData::onExecute()
{
  QString text;
  // A selection is the user's own text; the whole page, like an alert's
  // statement, is a script generated from the definition.
  bool generated = true;
  switch (m_pageControl->currentIndex()) {
  case pgScript:
    generated = !EditorHasSelection(mmoOutput);
    text = generated ? mmoOutput->text() : mmoOutput->selectedText();
    break;
  case pgAlerts:
    if (const TcRuleResult *alert = m_alertPage->SelectedAlert())
      text = GetAlertText(alert, eatSQL, Preferences());
    break;
  default:
    break;
  }
  if (text.isEmpty())
    return;
  const TcLifeGuard self(this);
  if (!TcPrompt::AskYesNo(ExecuteQuestion + text, TcPrompt::CaptionInformation, TePromptIcon::Warning, this))
    return;
  if (self && FormSet() && generated)
    FormSet()->ShowScriptInTool(etlSQLConsole, text, eomUnchanged, false);
  else if (self && FormSet())
    FormSet()->ShowSQLInTool(etlSQLConsole, text, eomUnchanged, false);
}

void TfrmData::onExecuteAll()
{
  if (m_pageControl->currentIndex() != pgAlerts)
    return;
  const TcLifeGuard self(this);
  const QList<TcRuleResult *> alerts = m_alertPage->AlertsInListOrder();
  for (TcRuleResult *alert : alerts) {
    // A console that ran may have processed events: an alert computation
    // started meanwhile has freed the alerts taken here.
    if (!self || m_closing || AlertsRunning() || !FormSet() ||
        !m_alertPage->AlertsInListOrder().contains(alert))
      return;
    const QString text = GetAlertText(alert, eatSQL, Preferences());
    if (text.isEmpty())
      continue;
    const TePromptAnswer answer = TcPrompt::AskYesNoCancel(
        ExecuteQuestion + text, TcPrompt::CaptionInformation, TePromptIcon::Warning, this);
    if (answer == TePromptAnswer::Cancel)
      return;
    if (answer == TePromptAnswer::Yes && self && FormSet())
      FormSet()->ShowScriptInTool(etlSQLConsole, text, eomUnchanged, false);
  }
}

// ---------------------------------------------------------------- Errors page

void TfrmData::ShowErrors()
{
  // The workers add messages while they evaluate: they are read once they end.
  if (AlertsRunning() || m_documentsPending) {
    m_errorsPending = true;
    return;
  }
  m_errorsPending = false;
  TcMetaData *definition = GetMetaData();
  const int count = definition ? m_errorPage->Fill(definition) : 0;
  m_pageControl->setTabVisible(pgErrors, count > 0);
}

// ---------------------------------------------------------------- preferences

void TfrmData::onPreferenceChange()
{
  TcPreferenceList *preferences = Preferences();
  if (!preferences)
    return;
  const bool wrap = preferences->GetPrefSwitch(PrefWrapText);
  mmoOutput->setWrapMode(wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
  const TcFont &textFont = preferences->GetPrefFont(PrefObjectTextFont);
  const QFont font = PreferenceQFont(textFont);
  if (m_outputLexer)
    m_outputLexer->SetEditorFont(font, EditorColor(textFont.Color));
  else
    mmoOutput->setFont(font);
  m_graph->SetColorEntry(0, preferences->GetPrefColor(PrefGraphNode));
  m_graph->SetColorEntry(1, preferences->GetPrefColor(PrefSelectedGraphNode));
  m_graph->SetColorEntry(6, preferences->GetPrefColor(PrefGraphBackgroundColor));
  m_alertPage->SetPreferences(preferences);
}

// ---------------------------------------------------------------- text panes

TcFindDialog *TfrmData::FindDialog() const
{
  return m_findDialog;
}

void TfrmData::actEditFindExecute()
{
  if (!m_findDialog) {
    m_findDialog = new TcFindDialog(TcFindDialog::FindMode, this);
    m_findDialog->setObjectName(u"dlgFind"_s);
    connect(m_findDialog, &TcFindDialog::FindNextRequested, this, &TfrmData::onFindNext);
  }
  m_findDialog->SetSearched(false);
  if (QsciScintilla *pane = FocusedTextPane(); EditorHasSelection(pane))
    m_findDialog->SetFindText(pane->selectedText());
  m_findDialog->show();
  m_findDialog->raise();
  m_findDialog->activateWindow();
}

void TfrmData::onFindNext()
{
  if (!m_findDialog || m_findDialog->FindText().isEmpty())
    return;
  SearchEditor(mmoOutput, m_findDialog->FindText(), m_findDialog->Options(), !m_findDialog->Searched());
  m_findDialog->SetSearched(true);
  SetState();
}

void TfrmData::ClipboardAction(TeClipboardAction action)
{
  if (QsciScintilla *pane = FocusedTextPane()) {
    const bool editable = !pane->isReadOnly();
    switch (action) {
    case ecbUndo:
      if (editable)
        pane->undo();
      break;
    case ecbCut:
      if (editable)
        pane->cut();
      break;
    case ecbCopy:
      pane->copy();
      break;
    case ecbPaste:
      if (editable)
        pane->paste();
      break;
    case ecbSelectAll:
      pane->selectAll(true);
      break;
    }
  } else if (DetailPaneFocused()) {
    // The detail pane is read-only: Cut, Paste and Undo have nothing to do,
    // and leave the clipboard as it is.
    if (action == ecbCopy)
      QApplication::clipboard()->setText(m_alertPage->DetailText());
    else if (action == ecbSelectAll)
      m_alertPage->Details()->selectAll();
  }
  SetState();
}

void TfrmData::UpdateCaret()
{
  // A script shown while another window is the frame's current one leaves
  // that window's status text alone.
  if (CurrentInFrame())
    ShowCaretPosition(false);
  SetState();
}

void TfrmData::ShowCaretPosition(bool focusedOnly)
{
  if (focusedOnly && FocusedTextPane() != mmoOutput) {
    SetStatusText({});
    return;
  }
  int line = 0;
  int index = 0;
  mmoOutput->getCursorPosition(&line, &index);
  SetStatusText(u"Line %1, Col %2"_s.arg(line + 1).arg(index + 1));
}
