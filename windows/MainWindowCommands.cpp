// The frame's command table, menus, tool bar and status line, and the
// commands that only arrange windows or edit text.
#include "windows/MainWindow.h"
#include "windows/MainWindowParts.h"

#include "foundation/Vocabulary.h"
#include "ui/SqlEditor.h"
#include "windows/Icons.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>

#include <Qsci/qsciscintilla.h>

using namespace Qt::StringLiterals;

namespace {

// One row of the frame's command table; CreateActions turns each row into a QAction that is a
// direct child of the frame.
struct TcCommand
{
  // Becomes the action's object name, which is the only key Action() finds it by.
  const char *Name;
  const char *Caption;
  QKeySequence Shortcut;
  // Index into the frame's image list; -1 means the action gets no icon.
  int Image;
  const char *Hint; // short hint, "|", long hint for the status bar
};

// Menus, the tool bar and the handlers look actions up by name, so a renamed entry here must be
// renamed at every lookup as well.
const TcCommand Commands[] = {
    {"actFileConnect", "&Connect", QKeySequence(Qt::CTRL | Qt::Key_N), ActionImage::Connect,
     "Connect to Database"},
    {"actFileNew", "&New", {}, ActionImage::New, "New|Create a new file"},
    {"actFileOpen", "&Open", QKeySequence(Qt::CTRL | Qt::Key_O), ActionImage::Open, "Open|Open a file"},
    {"actFileSave", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), ActionImage::Save, "Save|Save current file"},
    {"actFileSaveAs", "Save &As...", {}, -1, "Save As|Save current file with different name"},
    {"actFileClose", "&Close", QKeySequence(Qt::CTRL | Qt::Key_W), -1, "Close|Close current file"},
    {"actFilePreferences", "P&references", {}, ActionImage::Preferences, "User Preferences"},
    {"actFilePrint", "&Print", QKeySequence(Qt::CTRL | Qt::Key_P), ActionImage::Print, "Print Document"},
    {"actFilePrintSetup", "Print Set&up...", {}, -1, "Print Setup"},
    {"actFileExit", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4), -1, "Exit|Exit application"},
    {"actEditUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), ActionImage::Undo, "Undo"},
    {"actEditCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), ActionImage::Cut, "Cut"},
    {"actEditCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), ActionImage::Copy, "Copy"},
    {"actEditPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), ActionImage::Paste, "Paste"},
    {"actEditSelectAll", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A), -1, "Select All"},
    {"actEditRefresh", "&Refresh", QKeySequence(Qt::Key_F5), ActionImage::Refresh, "Refresh|Refresh Display"},
    {"actViewNavigationSQLLog", "SQL Log", {}, -1, "SQL Log"},
    {"actWindowCascade", "&Cascade", {}, ActionImage::Cascade, "Cascade"},
    {"actWindowTileHorizontal", "Tile &Horizontally", {}, ActionImage::TileHorizontal, "Tile Horizontally"},
    {"actWindowTileVertical", "Tile &Vertically", {}, ActionImage::TileVertical, "Tile Vertically"},
    {"actWindowMinimizeAll", "&Minimize All", {}, -1, "Minimize All"},
    {"actWindowArrangeAll", "&Arrange All", {}, -1, "Arrange All"},
    {"mnuHelpContents", "&Contents", QKeySequence(Qt::Key_F1), -1, "Contents"},
    {"mnuHelpSearch", "&Search for Help On...", {}, -1, "Search for Help On"},
    {"mnuHelpHowToUse", "&How to Use Help", {}, -1, "How to Use Help"},
    {"actHelpAbout", "&About...", {}, -1, "About"},
    {"actToolSchema", "Schema Explorer", {}, ActionImage::SchemaExplorer, "Go to the Schema Explorer"},
    {"actToolConsole", "SQL Console", {}, ActionImage::SqlConsole, "Go to the SQL Console"},
    {"actToolGrid", "Query Builder", {}, ActionImage::QueryBuilder, "Go to the Query Builder"},
    {"actToolSession", "Session Manager", {}, ActionImage::SessionManager, "Go to the Session Manager"},
};

// The command names that re-point, by TeMainMenuCommand.
const char *const MainMenuCommandNames[] = {"actFileSave", "actFileClose", "actFileSaveAs", "actFileNew"};
// Indexed by tool kind: entry k becomes m_toolActions[k] and runs ButtonClick(TeToolKind(k)).
const char *const ToolCommandNames[] = {"actToolSchema", "actToolConsole", "actToolGrid", "actToolSession"};

// The focused text control as the Edit commands see it.
struct TcEditTarget
{
  QWidget *Widget = nullptr;
  bool CanUndo = false;
  bool HasSelection = false;
  // The default is read-only with no widget, so when focus is not in a text control every Edit
  // command ends up disabled.
  bool ReadOnly = true;
};

// Checks the focused widget against four editor classes, most specific first, and reads its undo,
// selection and read-only state; any other widget leaves the default target.
TcEditTarget FocusedEditTarget()
{
  TcEditTarget target;
  QWidget *focus = QApplication::focusWidget();
  if (auto *line = qobject_cast<QLineEdit *>(focus)) {
    target = {line, line->isUndoAvailable(), line->hasSelectedText(), line->isReadOnly()};
  } else if (auto *text = qobject_cast<QTextEdit *>(focus)) {
    target = {text, text->document()->isUndoAvailable(), text->textCursor().hasSelection(),
              text->isReadOnly()};
  } else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus)) {
    target = {plain, plain->document()->isUndoAvailable(), plain->textCursor().hasSelection(),
              plain->isReadOnly()};
  } else if (auto *editor = qobject_cast<QsciScintilla *>(focus)) {
    target = {editor, editor->isUndoAvailable(), EditorHasSelection(editor), editor->isReadOnly()};
  }
  return target;
}

bool ClipboardHasText()
{
  const QMimeData *data = QApplication::clipboard()->mimeData();
  return data && data->hasText();
}

} // namespace

// Searches only the frame's direct children, so it finds the actions CreateActions made and
// returns null for any other name.
QAction *TfrmMain::Action(const QString &name) const
{
  return findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}

QIcon TfrmMain::Image(int index) const
{
  // An index outside the list, including -1, gives a null icon.
  return index >= 0 && index < m_imageList.size() ? QIcon(m_imageList.at(index)) : QIcon();
}

// Must run before CreateMenus and CreateToolBar, which look these actions up by name and add
// m_toolActions.
void TfrmMain::CreateActions()
{
  for (const TcCommand &command : Commands) {
    auto *action = new QAction(QString::fromUtf8(command.Caption), this);
    action->setObjectName(QString::fromLatin1(command.Name));
    if (!command.Shortcut.isEmpty())
      action->setShortcut(command.Shortcut);
    if (command.Image >= 0)
      action->setIcon(Image(command.Image));
    // A hint holds "short|long": "Open|Open a file" gives the tooltip "Open" and the status tip
    // "Open a file", and a hint with no bar gives both tips the whole text.
    const QString hint = QString::fromUtf8(command.Hint);
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
  }
  // Menu captions keep their designed access keys; tool buttons show no "&".
  for (QAction *action : findChildren<QAction *>(Qt::FindDirectChildrenOnly))
    action->setIconVisibleInMenu(true);

  connect(Action(u"actFileConnect"_s), &QAction::triggered, this, &TfrmMain::mnuFileConnectClick);
  connect(Action(u"actFileOpen"_s), &QAction::triggered, this, &TfrmMain::mnuFileOpenClick);
  connect(Action(u"actFilePreferences"_s), &QAction::triggered, this, &TfrmMain::mnuFilePreferencesClick);
  connect(Action(u"actFileExit"_s), &QAction::triggered, this, &QWidget::close);
  connect(Action(u"actHelpAbout"_s), &QAction::triggered, this, &TfrmMain::mnuHelpAboutClick);
  QAction *sqlLog = Action(u"actViewNavigationSQLLog"_s);
  sqlLog->setCheckable(true);
  connect(sqlLog, &QAction::triggered, this, &TfrmMain::actViewNavigationExecute);

  // Index k ties MainMenuCommandNames[k], m_commandActions[k] and m_commandTargets[k] together;
  // the lambda keeps the index so RunMainMenuCommand can find the current target.
  for (int command = 0; command < 4; ++command) {
    QAction *action = Action(QString::fromLatin1(MainMenuCommandNames[command]));
    m_commandActions[command] = action;
    connect(action, &QAction::triggered, this, [this, command] { RunMainMenuCommand(command); });
  }
  ResetMainMenuCommands();

  // Nothing in this file enables these commands again.
  for (const char *name : {"actFilePrint", "actFilePrintSetup", "actEditRefresh", "mnuHelpContents",
                           "mnuHelpSearch", "mnuHelpHowToUse"})
    Action(QString::fromLatin1(name))->setEnabled(false);

  const std::pair<const char *, const char *> editSlots[] = {{"actEditUndo", "undo"},
                                                             {"actEditCut", "cut"},
                                                             {"actEditCopy", "copy"},
                                                             {"actEditPaste", "paste"},
                                                             {"actEditSelectAll", "selectAll"}};
  // The Edit actions act on whatever widget has focus when they fire, not on a fixed widget.
  for (const auto &[name, slot] : editSlots)
    connect(Action(QString::fromLatin1(name)), &QAction::triggered, this,
            [this, slot] { EditCommand(slot); });
  // Keeps the enable states current on each focus change; the Edit menu also refreshes before it
  // opens (aboutToShow), because selection and clipboard change without any change of focus.
  connect(qApp, &QApplication::focusChanged, this, &TfrmMain::UpdateEditActions);
  UpdateEditActions();

  connect(Action(u"actWindowCascade"_s), &QAction::triggered, m_mdiArea, &QMdiArea::cascadeSubWindows);
  connect(Action(u"actWindowTileHorizontal"_s), &QAction::triggered, this,
          [this] { TileWindows(Qt::Horizontal); });
  connect(Action(u"actWindowTileVertical"_s), &QAction::triggered, this,
          [this] { TileWindows(Qt::Vertical); });
  connect(Action(u"actWindowMinimizeAll"_s), &QAction::triggered, this, [this] {
    for (QMdiSubWindow *window : m_mdiArea->subWindowList())
      window->showMinimized();
  });
  connect(Action(u"actWindowArrangeAll"_s), &QAction::triggered, this, &TfrmMain::ArrangeMinimized);

  // Tool actions start disabled. This loop needs m_toolActions to have no more entries than
  // ToolCommandNames.
  for (int kind = 0; kind < int(m_toolActions.size()); ++kind) {
    QAction *action = Action(QString::fromLatin1(ToolCommandNames[kind]));
    action->setEnabled(false);
    m_toolActions[kind] = action;
    connect(action, &QAction::triggered, this, [this, kind] { ButtonClick(TeToolKind(kind)); });
  }
}

void TfrmMain::CreateMenus()
{
  // A null name in the list adds a separator.
  const auto add = [this](QMenu *menu, std::initializer_list<const char *> names) {
    for (const char *name : names) {
      if (name)
        menu->addAction(Action(QString::fromLatin1(name)));
      else
        menu->addSeparator();
    }
  };
  mnuFile = menuBar()->addMenu(u"&File"_s);
  add(mnuFile,
      {"actFileConnect", "actFileNew", "actFileOpen", "actFileSave", "actFileSaveAs", "actFileClose", nullptr,
       "actFilePreferences", nullptr, "actFilePrint", "actFilePrintSetup", nullptr, "actFileExit"});
  mnuEdit = menuBar()->addMenu(u"&Edit"_s);
  add(mnuEdit, {"actEditUndo", nullptr, "actEditCut", "actEditCopy", "actEditPaste", "actEditSelectAll",
                nullptr, "actEditRefresh"});
  connect(mnuEdit, &QMenu::aboutToShow, this, &TfrmMain::UpdateEditActions);
  mnuView = menuBar()->addMenu(u"&View"_s);
  add(mnuView, {"actViewNavigationSQLLog"});
  connect(mnuView, &QMenu::aboutToShow, this, &TfrmMain::mnuViewClick);
  mnuWindow = menuBar()->addMenu(u"&Window"_s);
  mnuWindow->setObjectName(u"mnuWindow"_s);
  // The Window menu is rebuilt each time it opens so that it lists the current subwindows; filling
  // it once now means it is not empty before it is first shown.
  connect(mnuWindow, &QMenu::aboutToShow, this, &TfrmMain::FillWindowMenu);
  FillWindowMenu();
  mnuHelp = menuBar()->addMenu(u"&Help"_s);
  add(mnuHelp, {"mnuHelpContents", "mnuHelpSearch", "mnuHelpHowToUse", nullptr, "actHelpAbout"});
  m_frameMenus = {mnuFile, mnuEdit, mnuView, mnuWindow, mnuHelp};
}

void TfrmMain::CreateToolBar()
{
  ToolBar1 = new QToolBar(u"ToolBar1"_s, this);
  ToolBar1->setObjectName(u"ToolBar1"_s);
  ToolBar1->setProperty("Tag", 1);
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  for (const char *name : {"actFileConnect", "actFileNew", "actFileOpen", "actFileSave"})
    ToolBar1->addAction(Action(QString::fromLatin1(name)));
  ToolBar1->addSeparator();

  cboFormList = new QComboBox(ToolBar1);
  cboFormList->setObjectName(u"cboFormList"_s);
  cboFormList->setFixedWidth(160);
  cboFormList->setIconSize(QSize(16, 16));
  cboFormList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cboFormList->setEnabled(false);
  cboFormList->setToolTip(u"Workspaces"_s);
  // activated fires only on a user's choice, not when the list is changed in code.
  connect(cboFormList, &QComboBox::activated, this, &TfrmMain::cboFormListClick);
  ToolBar1->addWidget(cboFormList);
  for (QAction *action : m_toolActions)
    ToolBar1->addAction(action);
  addToolBar(Qt::TopToolBarArea, ToolBar1);
}

void TfrmMain::CreateStatusLine()
{
  QStatusBar *line = statusBar();
  line->setObjectName(u"StatusLine"_s);
  line->setSizeGripEnabled(true);
  // The fixed widths of the four status panels, from left to right.
  const int designed[] = {200, 50, 30, StatusPanelWidth};
  for (int panel = 0; panel < 4; ++panel) {
    m_panels[panel] = new TcStatusPanel(this, line);
    m_panels[panel]->setObjectName(u"StatusPanel%1"_s.arg(panel));
    m_panels[panel]->setFixedWidth(designed[panel]);
    line->addWidget(m_panels[panel]);
  }
}

// Clears every re-pointed target; only Close stays enabled, and only while a subwindow is current,
// until another command is pointed at a handler again.
void TfrmMain::ResetMainMenuCommands()
{
  for (int command = 0; command < 4; ++command) {
    m_commandTargets[command] = {};
    m_commandActions[command]->setEnabled(command == emmClose && m_mdiArea->currentSubWindow());
  }
}

void TfrmMain::RunMainMenuCommand(int command)
{
  TcCommandTarget &target = m_commandTargets[command];
  // A target taken from a window whose window has since gone is dropped, which returns the command
  // to its default state.
  if (target.FromWindow && !target.Window) {
    target = {};
    m_commandActions[command]->setEnabled(command == emmClose && m_mdiArea->currentSubWindow());
  }
  // Copied: the handler may re-point the command while it runs.
  const TcMenuHandler handler = target.Handler;
  // With no handler, only Close has a default action, which closes the current subwindow; the
  // other commands do nothing.
  if (handler)
    handler();
  else if (command == emmClose && m_mdiArea->currentSubWindow())
    m_mdiArea->currentSubWindow()->close();
}

void TfrmMain::UpdateEditActions()
{
  const TcEditTarget target = FocusedEditTarget();
  // Copy and Select All also work on read-only text, while Undo, Cut and Paste need an editable
  // control.
  const bool editable = target.Widget && !target.ReadOnly;
  Action(u"actEditUndo"_s)->setEnabled(editable && target.CanUndo);
  Action(u"actEditCut"_s)->setEnabled(editable && target.HasSelection);
  Action(u"actEditCopy"_s)->setEnabled(target.Widget && target.HasSelection);
  Action(u"actEditPaste"_s)->setEnabled(editable && ClipboardHasText());
  Action(u"actEditSelectAll"_s)->setEnabled(target.Widget != nullptr);
}

void TfrmMain::EditCommand(const char *slot)
{
  const TcEditTarget target = FocusedEditTarget();
  // Scintilla's selectAll is called directly with its argument; any other slot is invoked by name
  // on the focused widget, so the slot must exist on each editor class listed above.
  if (auto *editor = qobject_cast<QsciScintilla *>(target.Widget); editor && qstrcmp(slot, "selectAll") == 0)
    editor->selectAll(true);
  else if (target.Widget)
    QMetaObject::invokeMethod(target.Widget, slot);
  // Undo, selection and clipboard may have changed, so the enable states are read again.
  UpdateEditActions();
}

void TfrmMain::UpdateWindowActions()
{
  // Minimized subwindows count too, so Arrange All stays available when every window is minimized.
  const bool any = !m_mdiArea->subWindowList().isEmpty();
  for (const char *name : {"actWindowCascade", "actWindowTileHorizontal", "actWindowTileVertical",
                           "actWindowMinimizeAll", "actWindowArrangeAll"})
    Action(QString::fromLatin1(name))->setEnabled(any);
}

void TfrmMain::FillWindowMenu()
{
  // clear() deletes the window items the menu made last time but not the arrangement actions,
  // which the frame owns, so only those actions are added again.
  mnuWindow->clear();
  for (const char *name : {"actWindowCascade", "actWindowTileHorizontal", "actWindowTileVertical",
                           "actWindowMinimizeAll", "actWindowArrangeAll"})
    mnuWindow->addAction(Action(QString::fromLatin1(name)));
  UpdateWindowActions();
  const QList<QMdiSubWindow *> windows = m_mdiArea->subWindowList();
  if (windows.isEmpty())
    return;
  mnuWindow->addSeparator();
  for (int i = 0; i < windows.size(); ++i) {
    QMdiSubWindow *window = windows.at(i);
    const QString caption = window->windowTitle();
    // Only the first nine windows get access keys: the third window, titled "Orders", becomes "&3
    // Orders".
    QAction *item = mnuWindow->addAction(i < 9 ? u"&%1 %2"_s.arg(i + 1).arg(caption) : caption);
    item->setCheckable(true);
    item->setChecked(window == m_mdiArea->activeSubWindow());
    // The item can outlive its window; after that window closes the pointer is null and the click
    // does nothing.
    const QPointer<QMdiSubWindow> target = window;
    connect(item, &QAction::triggered, this, [this, target] {
      if (!target)
        return;
      // A minimized window is restored before it is activated so that it can be seen.
      if (target->isMinimized())
        target->showNormal();
      m_mdiArea->setActiveSubWindow(target);
    });
  }
}

void TfrmMain::TileWindows(Qt::Orientation orientation)
{
  QList<QMdiSubWindow *> windows;
  for (QMdiSubWindow *window : m_mdiArea->subWindowList())
    if (!window->isMinimized())
      windows.append(window);
  // Minimized windows keep their place, and with none left to tile nothing moves.
  if (windows.isEmpty())
    return;
  const QRect area = m_mdiArea->viewport()->rect();
  const int count = windows.size();
  for (int i = 0; i < count; ++i) {
    QMdiSubWindow *window = windows.at(i);
    if (window->isMaximized())
      window->showNormal();
    // Horizontal tiles lie one above the other; vertical tiles side by side.
    if (orientation == Qt::Horizontal) {
      // Edges come from integer division, so tiles meet with no gap and the last one reaches the
      // edge: for a height of 601 and three windows the tops are 0, 200 and 400 and the heights
      // 200, 200 and 201.
      const int top = area.height() * i / count;
      window->setGeometry(0, top, area.width(), area.height() * (i + 1) / count - top);
    } else {
      const int left = area.width() * i / count;
      window->setGeometry(left, 0, area.width() * (i + 1) / count - left, area.height());
    }
  }
}

// Lays minimized windows in rows from the bottom-left corner, starting a new row above when the
// next one would pass the right edge.
void TfrmMain::ArrangeMinimized()
{
  const QRect area = m_mdiArea->viewport()->rect();
  int left = 0;
  int bottom = area.bottom() + 1;
  for (QMdiSubWindow *window : m_mdiArea->subWindowList()) {
    if (!window->isMinimized())
      continue;
    const QSize size = window->size();
    // The left > 0 test puts a window wider than the area at the start of a row instead of moving
    // up row after row: with a width of 300 and windows 160 wide and 30 tall, the second window
    // starts a row 30 pixels higher, at the left edge.
    if (left > 0 && left + size.width() > area.width()) {
      left = 0;
      bottom -= size.height();
    }
    window->move(left, bottom - size.height());
    left += size.width();
  }
}
