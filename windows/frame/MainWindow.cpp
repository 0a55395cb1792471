#include "windows/frame/MainWindow.h"
#include "windows/frame/MainWindowParts.h"

#include "engine/running/Connection.h"
#include "foundation/PreferenceLib.h"
#include "platform/Exception.h"
#include "ui/FormSet.h"
#include "ui/FormWindow.h"
#include "ui/Prompt.h"
#include "windows/connections/ConnectionsDialog.h"
#include "windows/frame/AboutWindow.h"
#include "windows/frame/Icons.h"
#include "windows/frame/SqlLogWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

std::array<TfrmMain::ToolWindowFactory, ToolKindCount> &Factories()
{
  static std::array<TfrmMain::ToolWindowFactory, ToolKindCount> factories;
  return factories;
}

// The frame's background, the platform's application-workspace grey.
const QColor AppWorkSpace(171, 171, 171);

} // namespace

// ---------------------------------------------------------------- status panel

TcStatusPanel::TcStatusPanel(const TfrmMain *frame, QWidget *parent) : QLabel(parent), m_frame(frame)
{
  setTextFormat(Qt::PlainText);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
}

void TcStatusPanel::SetOwnerDrawn(bool ownerDrawn)
{
  m_ownerDrawn = ownerDrawn;
  if (ownerDrawn)
    clear();
  update();
}

void TcStatusPanel::paintEvent(QPaintEvent *event)
{
  if (!m_ownerDrawn) {
    QLabel::paintEvent(event);
    return;
  }
  const QRect inside = contentsRect();
  QPainter painter(this);
  painter.drawImage(inside.topLeft(), m_frame->PaintProgressPanel(inside.width(), inside.height()));
}

// ---------------------------------------------------------------- frame

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
  setObjectName(u"frmMain"_s);
  setWindowTitle(u"Morrowlane Software's Tabulex"_s);
  setWindowIcon(QIcon(PaintProgramIcon(32)));
  m_imageList = PaintActionImages();
  m_alertImageList = PaintAlertImages();
  m_headerImageList = PaintHeaderImages();

  m_mdiArea = new QMdiArea(this);
  m_mdiArea->setObjectName(u"MdiArea"_s);
  m_mdiArea->setBackground(AppWorkSpace);
  m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(m_mdiArea);
  connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &TfrmMain::SubWindowActivated);

  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateStatusLine();
  FormCreate();
}

TfrmMain::~TfrmMain()
{
  // The application outlives the frame, and changes focus while the frame's
  // members go.
  disconnect(qApp, &QApplication::focusChanged, this, &TfrmMain::UpdateEditActions);
  FormDestroy();
}

void TfrmMain::SetToolWindowFactory(TeToolKind kind, ToolWindowFactory factory)
{
  if (kind < ToolKindCount)
    Factories()[kind] = std::move(factory);
}

void TfrmMain::FormCreate()
{
  InstallConnectionDialogs();
  m_preferences = std::make_unique<TcPreferenceList>();
  m_progressPosition = -1;
  m_progressMaximum = -1;
  m_formSetList = std::make_unique<TcFormSetList>();
  // Qt shows tool tips and status tips everywhere already.

  const int width = m_preferences->GetPrefInteger(PrefMdiWindowWidth);
  const int height = m_preferences->GetPrefInteger(PrefMdiWindowHeight);
  resize(width, height);
  if (const QScreen *display = QGuiApplication::primaryScreen()) {
    const QRect area = display->availableGeometry();
    move(area.center() - QPoint(width / 2, height / 2));
  }
  if (m_preferences->GetPrefInteger(PrefMdiWindowState) == 1)
    setWindowState(windowState() | Qt::WindowMaximized);
  for (int kind = 0; kind < ToolKindCount; ++kind) {
    const int toolWidth = m_preferences->GetPrefNumber(PrefToolWindowWidth[kind]).value_or(0);
    const int toolHeight = m_preferences->GetPrefNumber(PrefToolWindowHeight[kind]).value_or(0);
    if (toolWidth > 0 && toolHeight > 0)
      m_toolWindowSizes[kind] = QSize(toolWidth, toolHeight);
    if (const std::optional<int> state = m_preferences->GetPrefNumber(PrefToolWindowState[kind]))
      m_toolWindowMaximized[kind] = *state == 1;
  }

  m_formSetList->SetOnChange([this](TcForm *sender) { SetFormFocus(sender); });
  m_sqlLog = new TfrmSQLLog(this);
  m_sqlLog->SetPreferences(m_preferences.get());
  m_formSetList->SetSQLLog(m_sqlLog);
  QCoreApplication::processEvents();
}

void TfrmMain::showEvent(QShowEvent *event)
{
  QMainWindow::showEvent(event);
  if (!m_shown) {
    m_shown = true;
    FormShow();
  }
}

void TfrmMain::FormShow()
{
  QCoreApplication::processEvents();
  auto *about = new TfrmAbout(this);
  about->SetPreferences(m_preferences.get());
  if (const QScreen *display = screen())
    about->move(display->geometry().center() - QPoint(about->width() / 2, about->height() / 2));
  about->show();
  m_sqlLog->setVisible(m_preferences->GetPrefSwitch(PrefSqlLogVisible));
  SetFormFocus(nullptr);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
  const QPointer<TfrmMain> self(this);
  const QPointer<QMdiSubWindow> active = m_mdiArea->activeSubWindow();
  // Every question comes before the first window closes: a Cancel leaves
  // every window, and all that was answered before it, as it was.
  bool goOn = AskToCloseWindows();
  // Stopped work ends from the event loop; the exit is tried again then,
  // with the answers given so far.
  bool waiting = false;
  if (goOn && self) {
    goOn = StopRunningWork();
    waiting = !goOn && m_exitPending;
  }
  if (goOn && self)
    goOn = SettleWindows();
  if (!self)
    return;
  if (!goOn) {
    event->ignore();
    if (!waiting) {
      m_exitPending = false;
      ForgetCloseAnswers();
      // A window that asked came to the front: the one the user was in
      // goes back there.
      if (active)
        m_mdiArea->setActiveSubWindow(active);
    }
    return;
  }
  if (!FormClose()) {
    // A tool window that refuses (a run in progress, an alert computation)
    // keeps the frame, and with it the workspace it uses, alive.
    event->ignore();
    return;
  }
  FormDestroy();
  event->accept();
}

bool TfrmMain::StopRunningWork()
{
  QList<TcForm *> running;
  for (QMdiSubWindow *window : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
    if (auto *form = dynamic_cast<TcForm *>(window->widget()); form && form->WorkRunning())
      running.append(form);
  if (running.isEmpty()) {
    m_exitPending = false;
    return true;
  }
  if (!m_exitPending) {
    // Asked before any window closes: a refusal leaves every window as it was.
    const QString question =
        running.size() == 1
            // The caption quotes its workspace already: 'Sample' - SQL Console.
            ? u"%1 in %2.\nStop it and exit?"_s.arg(running.first()->WorkText(), running.first()->Caption())
            : u"%1 windows are at work.\nStop them and exit?"_s.arg(running.size());
    const QPointer<TfrmMain> self(this);
    const bool stop =
        TcPrompt::AskYesNo(question, TcPrompt::CaptionInformation, TePromptIcon::Question, this);
    if (!self || !stop)
      return false;
    m_exitPending = true;
    for (QMdiSubWindow *window : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
      if (auto *form = dynamic_cast<TcForm *>(window->widget()); form && form->WorkRunning())
        form->StopWork();
  }
  // The runs end in the event loop below this close; the exit goes on once
  // they have.
  QTimer::singleShot(ExitRetryMs, this, [this] {
    if (m_exitPending)
      close();
  });
  return false;
}

QList<TcForm *> TfrmMain::ToolWindowsInCloseOrder() const
{
  QList<TcForm *> forms;
  const QList<QMdiSubWindow *> windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
  for (qsizetype i = windows.size() - 1; i >= 0; --i)
    if (auto *form = dynamic_cast<TcForm *>(windows.at(i)->widget()))
      forms.append(form);
  return forms;
}

bool TfrmMain::EveryToolWindowAgrees(bool (TcForm::*ask)())
{
  const QPointer<TfrmMain> self(this);
  for (TcForm *form : ToolWindowsInCloseOrder()) {
    // A window at work is asked once its work has stopped.
    if (form->WorkRunning())
      continue;
    const TcLifeGuard alive = form->LifeGuard();
    const bool agrees = (form->*ask)();
    if (!self || (alive && !agrees))
      return false;
  }
  return true;
}

bool TfrmMain::AskToCloseWindows()
{
  return EveryToolWindowAgrees(&TcForm::AskToClose);
}

bool TfrmMain::SettleWindows()
{
  return EveryToolWindowAgrees(&TcForm::SettleToClose);
}

void TfrmMain::ForgetCloseAnswers()
{
  for (TcForm *form : ToolWindowsInCloseOrder())
    form->ForgetCloseAnswer();
}

bool TfrmMain::FormClose()
{
  QList<QMdiSubWindow *> windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
  const QScopedValueRollback closing(m_closingWindows, true);
  bool allClosed = true;
  for (qsizetype i = windows.size() - 1; i >= 0; --i) {
    const QPointer<QMdiSubWindow> window = windows.at(i);
    if (window && !window->close())
      allClosed = false;
  }
  QCoreApplication::processEvents();
  // Windows outside the MDI area (none today) answer through their workspaces.
  if (allClosed && m_formSetList)
    allClosed = m_formSetList->CloseForms();
  return allClosed;
}

void TfrmMain::FormDestroy()
{
  if (m_destroyed)
    return;
  m_destroyed = true;
  m_sqlLog->CloseWindow();
  m_formSetList.reset();
  const bool maximized = isMaximized();
  if (!maximized) {
    m_preferences->SetPrefInteger(PrefMdiWindowWidth, width());
    m_preferences->SetPrefInteger(PrefMdiWindowHeight, height());
  }
  m_preferences->SetPrefInteger(PrefMdiWindowState, maximized ? 1 : 0);
  for (int kind = 0; kind < ToolKindCount; ++kind) {
    if (m_toolWindowSizes[kind].isValid()) {
      m_preferences->SetPrefInteger(PrefToolWindowWidth[kind], m_toolWindowSizes[kind].width());
      m_preferences->SetPrefInteger(PrefToolWindowHeight[kind], m_toolWindowSizes[kind].height());
    }
    if (m_toolWindowMaximized[kind])
      m_preferences->SetPrefInteger(PrefToolWindowState[kind], *m_toolWindowMaximized[kind] ? 1 : 0);
  }
  try {
    m_preferences->Save();
  } catch (const TcException &error) {
    TcPrompt::Error(error.Message());
  }
}

// ---------------------------------------------------------------- services

void TfrmMain::StatusText(const QString &text)
{
  m_panels[3]->SetOwnerDrawn(false);
  m_panels[3]->setText(text);
  // The panel grows to show the whole text (" Line 12, Column 3") and
  // shrinks back to its designed width; the hint and progress panels give
  // way.
  TcStatusPanel *panel = m_panels[3];
  const QMargins frame = panel->contentsMargins();
  const int needed =
      panel->fontMetrics().horizontalAdvance(text) + frame.left() + frame.right() + 2 * panel->margin() + 4;
  panel->setFixedWidth(std::max(StatusPanelWidth, needed));
  StatusLineResize();
}

void TfrmMain::StatusText2(const QString &text)
{
  m_panels[1]->setText(QLatin1Char(' ') + text);
  m_panels[1]->repaint();
  // The text shows during long work; the user's input waits for its end.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmMain::SetProgressBar(bool show, int position, int maximum)
{
  m_panels[3]->SetOwnerDrawn(true);
  if (show) {
    m_progressPosition = position;
    m_progressMaximum = maximum;
  } else {
    m_progressMaximum = -1;
  }
  m_panels[3]->repaint();
}

void TfrmMain::SetMainMenu(TeMainMenuCommand command, bool enabled, TcMenuHandler handler)
{
  if (command > emmNew)
    return;
  const bool active = enabled && bool(handler);
  TcCommandTarget &target = m_commandTargets[command];
  target.Handler = active ? std::move(handler) : TcMenuHandler();
  target.Window = m_mdiArea->currentSubWindow();
  target.FromWindow = target.Window != nullptr;
  CommandAction(command)->setEnabled(active);
}

void TfrmMain::DockToolBar(QToolBar *toolBar)
{
  if (!toolBar)
    return;
  // The bar belongs to its tool window: it goes when the window goes.
  if (QWidget *window = toolBar->parentWidget(); window && window != this)
    connect(window, &QObject::destroyed, toolBar, [toolBar] { delete toolBar; });
  toolBar->setProperty("Tag", 0);
  toolBar->setMovable(false);
  toolBar->setIconSize(QSize(16, 16));
  addToolBar(Qt::TopToolBarArea, toolBar);
  toolBar->hide();
  m_toolBars.append(toolBar);
}

void TfrmMain::ShowToolBar(QToolBar *toolBar)
{
  m_toolBars.removeAll(nullptr);
  for (const QPointer<QToolBar> &other : std::as_const(m_toolBars))
    if (other != toolBar && other->property("Tag").toInt() == 0)
      other->hide();
  if (toolBar && m_toolBars.contains(toolBar))
    toolBar->show();
}

TcForm *TfrmMain::CreateToolWindow(TeToolKind kind)
{
  if (kind >= ToolKindCount || !Factories()[kind])
    return nullptr;
  TcForm *form = Factories()[kind](*this);
  auto *window = dynamic_cast<TcFormWindow *>(form);
  if (!window) {
    delete form;
    return nullptr;
  }
  QMdiSubWindow *sub = m_mdiArea->addSubWindow(window);
  sub->setWindowIcon(Image(ToolKindImages[kind]));
  // The child window's own menu binds the platform's keys for closing and
  // moving it (Ctrl+W among them on X11), which the frame's commands have:
  // Qt would run neither of two actions on one key.
  QSet<QKeySequence> frameKeys;
  for (QAction *action : m_actions.All())
    for (const QKeySequence &key : action->shortcuts())
      frameKeys.insert(key);
  for (QAction *action : sub->actions()) {
    QList<QKeySequence> keys = action->shortcuts();
    if (keys.removeIf([&frameKeys](const QKeySequence &key) { return frameKeys.contains(key); }) > 0)
      action->setShortcuts(keys);
  }
  sub->setProperty(ToolKindProperty, int(kind));
  sub->resize(ToolWindowSize(kind, sub));
  sub->show();
  // The area puts a new window where it overlaps the others least, which for
  // a large one can be partly outside the area: it is moved back inside.
  const QSize area = m_mdiArea->viewport()->size();
  sub->move(std::clamp(sub->x(), 0, std::max(0, area.width() - sub->width())),
            std::clamp(sub->y(), 0, std::max(0, area.height() - sub->height())));
  // From here on a size the user gives it is the size of the next one.
  sub->installEventFilter(this);
  if (m_toolWindowMaximized[kind].value_or(false))
    sub->showMaximized();
  return form;
}

QSize TfrmMain::ToolWindowSize(TeToolKind kind, const QMdiSubWindow *window) const
{
  const QSize area = m_mdiArea->viewport()->size();
  // The user's last size for the kind, else most of the frame.
  QSize size = m_toolWindowSizes[kind];
  if (!size.isValid())
    size = QSize(area.width() * 4 / 5, area.height() * 4 / 5);
  return size.boundedTo(area).expandedTo(window->minimumSizeHint());
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
  if (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange)
    if (auto *window = qobject_cast<QMdiSubWindow *>(watched);
        window && window->isVisible() && !m_closingWindows && !m_destroyed &&
        !(window->windowState() & Qt::WindowMinimized)) {
      bool ok = false;
      const int kind = window->property(ToolKindProperty).toInt(&ok);
      if (ok && kind >= 0 && kind < ToolKindCount) {
        const bool maximized = window->windowState() & Qt::WindowMaximized;
        if (event->type() == QEvent::WindowStateChange)
          m_toolWindowMaximized[kind] = maximized;
        else if (!maximized)
          m_toolWindowSizes[kind] = window->size();
      }
    }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- workspaces

void TfrmMain::SetFormFocus(TcForm *sender)
{
  FillFormSetCombo();
  // While the list is being freed its workspaces are no longer reachable.
  TcFormSet *workspace = sender && m_formSetList ? sender->FormSet() : nullptr;
  if (workspace) {
    workspace->SetCurrentKind(sender->ToolKind());
    const int index = m_formSetList->IndexOf(workspace);
    cboFormList->setCurrentIndex(index);
    if (index >= 0)
      cboFormList->setItemIcon(index, Image(ToolKindImages[workspace->CurrentKind()]));
    cboFormList->update();
  }
  UpdateToolActions(workspace);
}

void TfrmMain::FillFormSetCombo()
{
  const QSignalBlocker block(cboFormList);
  cboFormList->setUpdatesEnabled(false);
  cboFormList->clear();
  if (m_formSetList) {
    for (int i = 0; i < m_formSetList->GetCount(); ++i) {
      TcFormSet *workspace = m_formSetList->FormSet(i);
      if (!workspace)
        continue;
      cboFormList->addItem(Image(ToolKindImages[workspace->CurrentKind()]), workspace->GetText());
      cboFormList->setItemData(cboFormList->count() - 1, workspace->GetText(), Qt::ToolTipRole);
    }
  }
  cboFormList->setCurrentIndex(-1);
  cboFormList->setEnabled(cboFormList->count() > 0);
  cboFormList->setUpdatesEnabled(true);
}

void TfrmMain::UpdateToolActions(TcFormSet *workspace)
{
  cboFormList->setEnabled(cboFormList->count() > 0);
  const bool definition = workspace && workspace->GetMetaData();
  for (int kind = 0; kind < ToolKindCount - 1; ++kind)
    ToolAction(TeToolKind(kind))
        ->setEnabled(cboFormList->isEnabled() && definition && workspace->SupportsKind(kind) &&
                     kind != workspace->CurrentKind());
}

TcFormSet *TfrmMain::ChosenWorkspace() const
{
  const int index = cboFormList->currentIndex();
  if (!m_formSetList || index < 0 || index >= m_formSetList->GetCount())
    return nullptr;
  return m_formSetList->FormSet(index);
}

void TfrmMain::cboFormListClick(int index)
{
  if (!m_formSetList || index < 0 || index >= m_formSetList->GetCount())
    return;
  TcFormSet *workspace = m_formSetList->FormSet(index);
  if (!workspace)
    return;
  if (TcForm *form = workspace->GetFirstForm(workspace->CurrentKind()))
    TcFormSet::GoToForm(form);
}

void TfrmMain::ButtonClick(TeToolKind kind)
{
  if (TcFormSet *workspace = ChosenWorkspace())
    workspace->ShowTool(kind);
}

TcFormSet *TfrmMain::NewWorkspace()
{
  auto *workspace = new TcFormSet(m_formSetList.get());
  workspace->SetImageList(&m_imageList);
  workspace->SetHeaderImageList(&m_headerImageList);
  workspace->SetAlertImageList(&m_alertImageList);
  workspace->SetPreferences(m_preferences.get());
  workspace->SetSQLLog(m_sqlLog);
  return workspace;
}

void TfrmMain::mnuFileConnectClick()
{
  if (!m_formSetList)
    return;
  TcBusyCursor busy(TcBusyCursor::Kind::Hourglass);
  std::unique_ptr<TcFormSet> workspace(NewWorkspace());
  bool connected = false;
  try {
    connected = workspace->Connection()->SelectProfile();
  } catch (const TcException &error) {
    busy.Release();
    TcPrompt::Exception(error.Message(), TePromptIcon::Error, this);
    return;
  }
  if (!connected)
    return;
  TcFormSet *added = workspace.release();
  m_formSetList->Add(added);
  const TcLifeGuard alive = added->LifeGuard();
  const TcLifeGuard listAlive = m_formSetList->LifeGuard();
  added->OpenForm(added->Connection()->DefaultForm(), this, efmConnect, QString());
  // A start tool that opened no window (refused, or none in this program)
  // leaves a workspace nobody can reach: it goes, and its connection with it.
  if (alive && listAlive && m_formSetList && added->GetIsEmpty())
    m_formSetList->Remove(added);
}

void TfrmMain::mnuFileOpenClick()
{
  if (!m_formSetList)
    return;
  const QString fileName = TcPrompt::OpenFileName(
      u"Open"_s, QString(),
      u"Database Meta Definition Files (*.xml);;Database Schema Cache Files (*.xcf);;All Files (*)"_s, this);
  if (fileName.isEmpty())
    return;
  std::unique_ptr<TcFormSet> workspace(NewWorkspace());
  const TcLifeGuard alive = workspace->LifeGuard();
  const bool opened = workspace->OpenForm(etlSchemaExplorer, this, efmFile, fileName);
  if (!alive) {
    (void)workspace.release(); // freed while it opened
    return;
  }
  if (opened && m_formSetList) {
    m_formSetList->Add(workspace.release());
    return;
  }
  workspace->CloseForms();
}

void TfrmMain::mnuFilePreferencesClick()
{
  if (!TcPreferenceList::CanEdit()) {
    TcPrompt::Information(u"The Preferences window is not available in this version of the program."_s,
                          TePromptIcon::Warning, this);
    return;
  }
  bool accepted = false;
  try {
    accepted = m_preferences->Edit();
  } catch (const TcException &error) {
    // The store took the changes but could not write them: the windows show
    // them all the same, and the user learns they were not kept.
    accepted = true;
    TcPrompt::Error(error.Message(), TePromptIcon::Error, this);
  }
  if (accepted && m_formSetList)
    m_formSetList->ApplyPreferences();
}

void TfrmMain::mnuHelpAboutClick()
{
  auto *about = new TfrmAbout(this);
  about->SetPreferences(m_preferences.get());
  about->setWindowModality(Qt::ApplicationModal);
  if (const QScreen *display = screen())
    about->move(display->geometry().center() - QPoint(about->width() / 2, about->height() / 2));
  about->show();
}

void TfrmMain::mnuViewClick()
{
  m_actions[actViewNavigationSQLLog]->setChecked(m_sqlLog->isVisible());
}

void TfrmMain::actViewNavigationExecute()
{
  m_sqlLog->setVisible(!m_sqlLog->isVisible());
  mnuViewClick();
  if (!m_sqlLog->isVisible())
    return;
  const QScreen *display = m_sqlLog->screen();
  if (!display)
    return;
  const QRect area = display->geometry();
  QPoint place = m_sqlLog->pos();
  const QSize size = m_sqlLog->frameGeometry().size();
  if (place.y() < area.top())
    place.setY(area.top());
  if (place.y() + size.height() > area.bottom() + 1)
    place.setY(area.bottom() + 1 - size.height());
  if (place.x() < area.left())
    place.setX(area.left());
  if (place.x() + size.width() > area.right() + 1)
    place.setX(area.right() + 1 - size.width());
  if (place != m_sqlLog->pos())
    m_sqlLog->move(place);
}

// ---------------------------------------------------------------- active window

void TfrmMain::SubWindowActivated(QMdiSubWindow *window)
{
  UpdateWindowActions();
  // No active child while children remain: the frame itself went inactive
  // (a dialog, another program); the current window keeps its commands.
  if (!window && !m_mdiArea->subWindowList().isEmpty())
    return;
  if (window != m_activeChild) {
    // A window that closed has run its deactivation already.
    auto *previous = m_activeChild ? dynamic_cast<TcFormWindow *>(m_activeChild->widget()) : nullptr;
    auto *next = window ? dynamic_cast<TcFormWindow *>(window->widget()) : nullptr;
    m_activeChild = window;
    // The progress text and the hint told of the other workspace's work.
    if (!previous || !next || previous->FormSet() != next->FormSet()) {
      m_panels[0]->setText({});
      m_panels[1]->setText({});
    }
    if (previous && previous->FormSet())
      previous->FormDeactivate();
  }
  // A command re-pointed by the window activated before must not reach it
  // any more; the window activated now re-points what it offers.
  ResetMainMenuCommands();
  auto *form = window ? dynamic_cast<TcFormWindow *>(window->widget()) : nullptr;
  MergeMenus(form ? form->MergedMenus() : QList<QMenu *>());
  if (form)
    form->FormActivate();
}

void TfrmMain::MergeMenus(const QList<QMenu *> &menus)
{
  // A menu goes with its window: what is left of the last merge may be gone.
  for (const QPointer<QAction> &action : std::as_const(m_mergedActions))
    if (action)
      menuBar()->removeAction(action);
  m_mergedActions.clear();
  m_mergedMenus.clear();
  RestoreFrameMenus();
  for (QMenu *menu : menus) {
    if (!menu)
      continue;
    m_mergedMenus.append(menu);
    // A frame menu that stayed beside its stand-in would hold the same keys,
    // and Qt would run neither.
    if (QMenu *replaced = FrameMenuOfGroup(menu);
        replaced && menuBar()->actions().contains(replaced->menuAction())) {
      m_mergedActions.append(menuBar()->insertMenu(replaced->menuAction(), menu));
      menuBar()->removeAction(replaced->menuAction());
    } else {
      m_mergedActions.append(menuBar()->insertMenu(mnuWindow->menuAction(), menu));
    }
  }
}

QMenu *TfrmMain::FrameMenuOfGroup(const QMenu *menu) const
{
  const QString caption = QString(menu->title()).remove(QLatin1Char('&'));
  for (QMenu *frameMenu : m_frameMenus)
    if (QString(frameMenu->title()).remove(QLatin1Char('&')).compare(caption, Qt::CaseInsensitive) == 0)
      return frameMenu;
  return nullptr;
}

void TfrmMain::RestoreFrameMenus()
{
  // Each frame menu goes back before the next one the bar still shows.
  for (qsizetype i = m_frameMenus.size() - 1; i >= 0; --i) {
    QAction *action = m_frameMenus.at(i)->menuAction();
    const QList<QAction *> shown = menuBar()->actions();
    if (shown.contains(action))
      continue;
    QAction *before = nullptr;
    for (qsizetype next = i + 1; next < m_frameMenus.size() && !before; ++next)
      if (shown.contains(m_frameMenus.at(next)->menuAction()))
        before = m_frameMenus.at(next)->menuAction();
    menuBar()->insertAction(before, action);
  }
}

QList<QMenu *> TfrmMain::MergedMenus() const
{
  QList<QMenu *> menus;
  for (const QPointer<QMenu> &menu : m_mergedMenus)
    if (menu)
      menus.append(menu);
  return menus;
}

QList<QMenu *> TfrmMain::ShownFrameMenus() const
{
  QList<QMenu *> menus;
  const QList<QAction *> shown = menuBar()->actions();
  for (QMenu *menu : m_frameMenus)
    if (shown.contains(menu->menuAction()))
      menus.append(menu);
  return menus;
}

// ---------------------------------------------------------------- status line

bool TfrmMain::event(QEvent *event)
{
  if (event->type() == QEvent::StatusTip) {
    m_panels[0]->setText(QLatin1Char(' ') + static_cast<QStatusTipEvent *>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
  QMainWindow::resizeEvent(event);
  StatusLineResize();
}

void TfrmMain::StatusLineResize()
{
  const int grown = m_panels[3] ? m_panels[3]->width() - StatusPanelWidth : 0;
  const auto [first, second] = StatusPanelWidths(statusBar()->width() - grown);
  m_panels[0]->setFixedWidth(first);
  m_panels[1]->setFixedWidth(second);
}

std::pair<int, int> TfrmMain::StatusPanelWidths(int statusBarWidth)
{
  const int shared = std::max(statusBarWidth - 200, 200);
  return {shared / 2, shared - shared / 2};
}

int TfrmMain::ProgressFillWidth(int panelWidth, int position, int maximum)
{
  if (maximum <= 0)
    return 0;
  return int(std::lround(double(panelWidth + 1) * position / maximum));
}

QImage TfrmMain::PaintProgressPanel(int width, int height) const
{
  QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
  const QColor face = palette().color(QPalette::Button);
  image.fill(face);
  if (m_progressMaximum > 0) {
    const int filled = std::clamp(ProgressFillWidth(width, m_progressPosition, m_progressMaximum), 0, width);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, filled, height), palette().color(QPalette::Highlight));
    painter.fillRect(QRect(filled + 1, 0, width - filled - 1, height), face);
  }
  return image;
}

QString TfrmMain::PanelText(int panel) const
{
  return panel >= 0 && panel < 4 ? m_panels[panel]->text() : QString();
}

int TfrmMain::PanelWidth(int panel) const
{
  return panel >= 0 && panel < 4 ? m_panels[panel]->width() : 0;
}
