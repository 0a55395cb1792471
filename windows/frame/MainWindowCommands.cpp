// The frame's command table, menus, tool bar and status line, and the
// commands that only arrange windows or edit text.
#include "windows/frame/MainWindow.h"
#include "windows/frame/MainWindowParts.h"

#include "foundation/Vocabulary.h"
#include "ui/ControlAdapters.h"
#include "ui/SqlEditor.h"
#include "windows/frame/Icons.h"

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

#include <array>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// One row of the command table, which CreateActions turns into a QAction. An Image of -1 means the
// action gets no icon. A Hint with no "|" is used whole as both the tool tip and the status tip.
struct TcCommand
{
  TfrmMain::TeAction Id;
  const char *Name;
  const char *Caption;
  QKeySequence Shortcut;
  int Image;
  const char *Hint; // short hint, "|", long hint for the status bar
};

// CreateActions walks these rows in order and registers each action under its Id. The order of the
// rows does not have to follow TeAction, because every lookup goes by Id.
const TcCommand Commands[] = {
    {TfrmMain::actFileConnect, "actFileConnect", "&Connect", QKeySequence(Qt::CTRL | Qt::Key_N),
     ActionImage::Connect, "Connect to Database"},
    {TfrmMain::actFileNew, "actFileNew", "&New", {}, ActionImage::New, "New|Create a new file"},
    {TfrmMain::actFileOpen, "actFileOpen", "&Open", QKeySequence(Qt::CTRL | Qt::Key_O), ActionImage::Open,
     "Open|Open a file"},
    {TfrmMain::actFileSave, "actFileSave", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), ActionImage::Save,
     "Save|Save current file"},
    {TfrmMain::actFileSaveAs,
     "actFileSaveAs",
     "Save &As...",
     {},
     -1,
     "Save As|Save current file with different name"},
    {TfrmMain::actFileClose, "actFileClose", "C&lose", QKeySequence(Qt::CTRL | Qt::Key_W), -1,
     "Close|Close current file"},
    {TfrmMain::actFilePreferences,
     "actFilePreferences",
     "P&references",
     {},
     ActionImage::Preferences,
     "User Preferences"},
    {TfrmMain::actFilePrint, "actFilePrint", "&Print", QKeySequence(Qt::CTRL | Qt::Key_P), ActionImage::Print,
     "Print Document"},
    {TfrmMain::actFilePrintSetup, "actFilePrintSetup", "Print Set&up...", {}, -1, "Print Setup"},
    {TfrmMain::actFileExit, "actFileExit", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4), -1,
     "Exit|Exit application"},
    {TfrmMain::actEditUndo, "actEditUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), ActionImage::Undo,
     "Undo"},
    {TfrmMain::actEditCut, "actEditCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), ActionImage::Cut, "Cut"},
    {TfrmMain::actEditCopy, "actEditCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), ActionImage::Copy,
     "Copy"},
    {TfrmMain::actEditPaste, "actEditPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), ActionImage::Paste,
     "Paste"},
    {TfrmMain::actEditSelectAll, "actEditSelectAll", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A), -1,
     "Select All"},
    {TfrmMain::actEditRefresh, "actEditRefresh", "&Refresh", QKeySequence(Qt::Key_F5), ActionImage::Refresh,
     "Refresh|Refresh Display"},
    {TfrmMain::actViewNavigationSQLLog, "actViewNavigationSQLLog", "SQL Log", {}, -1, "SQL Log"},
    {TfrmMain::actWindowCascade, "actWindowCascade", "&Cascade", {}, ActionImage::Cascade, "Cascade"},
    {TfrmMain::actWindowTileHorizontal,
     "actWindowTileHorizontal",
     "Tile &Horizontally",
     {},
     ActionImage::TileHorizontal,
     "Tile Horizontally"},
    {TfrmMain::actWindowTileVertical,
     "actWindowTileVertical",
     "Tile &Vertically",
     {},
     ActionImage::TileVertical,
     "Tile Vertically"},
    {TfrmMain::actWindowMinimizeAll, "actWindowMinimizeAll", "&Minimize All", {}, -1, "Minimize All"},
    {TfrmMain::actWindowArrangeAll, "actWindowArrangeAll", "&Arrange All", {}, -1, "Arrange All"},
    {TfrmMain::mnuHelpContents, "mnuHelpContents", "&Contents", QKeySequence(Qt::Key_F1), -1, "Contents"},
    {TfrmMain::mnuHelpSearch, "mnuHelpSearch", "&Search for Help On...", {}, -1, "Search for Help On"},
    {TfrmMain::mnuHelpHowToUse, "mnuHelpHowToUse", "&How to Use Help", {}, -1, "How to Use Help"},
    {TfrmMain::actHelpAbout, "actHelpAbout", "&About...", {}, -1, "About"},
    {TfrmMain::actToolSchema,
     "actToolSchema",
     "Schema Explorer",
     {},
     ActionImage::SchemaExplorer,
     "Go to the Schema Explorer"},
    {TfrmMain::actToolConsole,
     "actToolConsole",
     "SQL Console",
     {},
     ActionImage::SqlConsole,
     "Go to the SQL Console"},
    {TfrmMain::actToolGrid,
     "actToolGrid",
     "Query Builder",
     {},
     ActionImage::QueryBuilder,
     "Go to the Query Builder"},
    {TfrmMain::actToolSession,
     "actToolSession",
     "Session Manager",
     {},
     ActionImage::SessionManager,
     "Go to the Session Manager"},
};

// Only the count is checked. A row added or dropped without a matching TeAction change fails to
// build, but a duplicated or misplaced Id still compiles.
static_assert(std::size(Commands) == TfrmMain::ActionCount);

// The commands that re-point, by TeMainMenuCommand.
constexpr std::array<TfrmMain::TeAction, 4> MainMenuCommandActions = {
    TfrmMain::actFileSave, TfrmMain::actFileClose, TfrmMain::actFileSaveAs, TfrmMain::actFileNew};
// The tool buttons, by TeToolKind.
constexpr std::array<TfrmMain::TeAction, ToolKindCount - 1> ToolCommandActions = {
    TfrmMain::actToolSchema, TfrmMain::actToolConsole, TfrmMain::actToolGrid, TfrmMain::actToolSession};
// The commands that arrange the child windows, in their menu's order.
constexpr TfrmMain::TeAction WindowActions[] = {
    TfrmMain::actWindowCascade, TfrmMain::actWindowTileHorizontal, TfrmMain::actWindowTileVertical,
    TfrmMain::actWindowMinimizeAll, TfrmMain::actWindowArrangeAll};

// Marks the places in the AddTo lists where a menu separator goes.
constexpr TfrmMain::TeAction Separator = TfrmMain::TcActions::Separator;

// The focused text control as the Edit commands see it.
struct TcEditTarget
{
  // Null when the focused widget is none of the four editor types that FocusedEditTarget
  // recognises.
  QWidget *Widget = nullptr;
  bool CanUndo = false;
  bool HasSelection = false;
  // These defaults describe having no editor: nothing to undo, nothing selected, and read-only.
  // Every Edit command except Copy therefore stays off.
  bool ReadOnly = true;
};

// Tests the focus widget against each editor type in turn and reads its undo, selection and
// read-only state. A null focus widget, or any other widget type, falls through every qobject_cast
// and yields the default target.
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

// The clipboard may report no mime data at all. Only plain text counts, so for example an image on
// the clipboard leaves Paste disabled.
bool ClipboardHasText()
{
  const QMimeData *data = QApplication::clipboard()->mimeData();
  return data && data->hasText();
}

} // namespace

// The kind indexes ToolCommandActions, which has ToolKindCount - 1 entries. Any kind outside 0 to
// ToolKindCount - 2 makes at() throw std::out_of_range.
QAction *TfrmMain::ToolAction(TeToolKind kind) const
{
  return m_actions[ToolCommandActions.at(kind)];
}

// The command indexes MainMenuCommandActions: 0 is Save, 1 Close, 2 Save As and 3 New. Any other
// value makes at() throw.
QAction *TfrmMain::CommandAction(int command) const
{
  return m_actions[MainMenuCommandActions.at(command)];
}

// An index outside the image list, such as the -1 used in the table, gives an empty icon instead
// of failing.
QIcon TfrmMain::Image(int index) const
{
  return index >= 0 && index < m_imageList.size() ? SharedIcon(m_imageList.at(index)) : QIcon();
}

// Builds one action per table row, then wires each group of commands. This must run before
// CreateMenus and CreateToolBar, which look the actions up. m_mdiArea must already exist, because
// ResetMainMenuCommands and the Window commands use it here.
void TfrmMain::CreateActions()
{
  for (const TcCommand &command : Commands) {
    // The frame is the parent, so Qt deletes the actions along with the frame.
    QAction *action = m_actions.Add(command.Id, new QAction(QString::fromUtf8(command.Caption), this));
    action->setObjectName(QString::fromLatin1(command.Name));
    if (!command.Shortcut.isEmpty())
      action->setShortcut(command.Shortcut);
    if (command.Image >= 0)
      action->setIcon(Image(command.Image));
    const QString hint = QString::fromUtf8(command.Hint);
    // For "Save|Save current file", bar is 4: the tool tip is "Save" and the status tip is "Save
    // current file". For "Undo", bar is -1 and both tips read "Undo".
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
  }
  // Menu captions keep their designed access keys; tool buttons show no "&".
  for (QAction *action : m_actions.All())
    action->setIconVisibleInMenu(true);

  connect(m_actions[actFileConnect], &QAction::triggered, this, &TfrmMain::mnuFileConnectClick);
  connect(m_actions[actFileOpen], &QAction::triggered, this, &TfrmMain::mnuFileOpenClick);
  connect(m_actions[actFilePreferences], &QAction::triggered, this, &TfrmMain::mnuFilePreferencesClick);
  // Exit goes through QWidget::close, so it passes through the frame's close handling rather than
  // quitting directly.
  connect(m_actions[actFileExit], &QAction::triggered, this, &QWidget::close);
  connect(m_actions[actHelpAbout], &QAction::triggered, this, &TfrmMain::mnuHelpAboutClick);
  QAction *sqlLog = m_actions[actViewNavigationSQLLog];
  // Made checkable so the View menu can show the log's state as a tick.
  sqlLog->setCheckable(true);
  connect(sqlLog, &QAction::triggered, this, &TfrmMain::actViewNavigationExecute);

  // The four re-pointable commands are each connected once, to RunMainMenuCommand with their
  // index. Their target can then change later without reconnecting.
  for (int command = 0; command < 4; ++command) {
    QAction *action = CommandAction(command);
    connect(action, &QAction::triggered, this, [this, command] { RunMainMenuCommand(command); });
  }
  // Starts every re-pointable command without a target. Only Close can be enabled, and only while
  // a child window is current.
  ResetMainMenuCommands();

  // These commands get no handler in this file and start disabled.
  for (const TeAction id :
       {actFilePrint, actFilePrintSetup, actEditRefresh, mnuHelpContents, mnuHelpSearch, mnuHelpHowToUse})
    m_actions.SetEnabled(id, false);

  // The slot names are invoked by name on whichever supported editor has focus when the command
  // fires. Each name must therefore be an invokable slot on every editor type that
  // FocusedEditTarget recognises.
  const std::pair<TeAction, const char *> editSlots[] = {{actEditUndo, "undo"},
                                                         {actEditCut, "cut"},
                                                         {actEditCopy, "copy"},
                                                         {actEditPaste, "paste"},
                                                         {actEditSelectAll, "selectAll"}};
  for (const auto &[id, slot] : editSlots)
    connect(m_actions[id], &QAction::triggered, this, [this, slot] { EditCommand(slot); });
  // Edit states follow focus changes. The Edit menu's aboutToShow handler refreshes them again,
  // since the selection and the clipboard can change without any change of focus.
  connect(qApp, &QApplication::focusChanged, this, &TfrmMain::UpdateEditActions);
  UpdateEditActions();

  // QMdiArea cascades by itself. Tiling and arranging icons use this frame's own code instead.
  connect(m_actions[actWindowCascade], &QAction::triggered, m_mdiArea, &QMdiArea::cascadeSubWindows);
  connect(m_actions[actWindowTileHorizontal], &QAction::triggered, this,
          [this] { TileWindows(Qt::Horizontal); });
  connect(m_actions[actWindowTileVertical], &QAction::triggered, this, [this] { TileWindows(Qt::Vertical); });
  // Minimizes every child window, including any that are already minimized.
  connect(m_actions[actWindowMinimizeAll], &QAction::triggered, this, [this] {
    for (QMdiSubWindow *window : m_mdiArea->subWindowList())
      window->showMinimized();
  });
  connect(m_actions[actWindowArrangeAll], &QAction::triggered, this, &TfrmMain::ArrangeMinimized);

  // The tool buttons start disabled. Each one reports its own kind to ButtonClick.
  for (int kind = 0; kind < int(ToolCommandActions.size()); ++kind) {
    QAction *action = ToolAction(TeToolKind(kind));
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, kind] { ButtonClick(TeToolKind(kind)); });
  }
}

// Depends on CreateActions having filled m_actions. The Edit, View and Window menus also refresh
// their contents or states every time they open.
void TfrmMain::CreateMenus()
{
  const auto add = [this](QMenu *menu, std::initializer_list<TeAction> ids) { m_actions.AddTo(menu, ids); };
  mnuFile = menuBar()->addMenu(u"&File"_s);
  add(mnuFile, {TfrmMain::actFileConnect, actFileConnect, actFileNew, actFileOpen, actFileSave, actFileSaveAs,
                actFileClose, Separator, actFilePreferences, Separator, actFilePrint, actFilePrintSetup,
                Separator, actFileExit});
  mnuEdit = menuBar()->addMenu(u"&Edit"_s);
  add(mnuEdit, {actEditUndo, Separator, actEditCut, actEditCopy, actEditPaste, actEditSelectAll, Separator,
                actEditRefresh});
  connect(mnuEdit, &QMenu::aboutToShow, this, &TfrmMain::UpdateEditActions);
  mnuView = menuBar()->addMenu(u"&View"_s);
  add(mnuView, {actViewNavigationSQLLog});
  connect(mnuView, &QMenu::aboutToShow, this, &TfrmMain::mnuViewClick);
  mnuWindow = menuBar()->addMenu(u"&Window"_s);
  mnuWindow->setObjectName(u"mnuWindow"_s);
  // The Window menu lists the current child windows, so it is rebuilt on each opening. It is also
  // filled once now, which sets the arrange commands' enabled state before the menu is first
  // opened.
  connect(mnuWindow, &QMenu::aboutToShow, this, &TfrmMain::FillWindowMenu);
  FillWindowMenu();
  mnuHelp = menuBar()->addMenu(u"&Help"_s);
  add(mnuHelp, {mnuHelpContents, mnuHelpSearch, mnuHelpHowToUse, Separator, actHelpAbout});
  // Holds the five frame menus in menu-bar order.
  m_frameMenus = {mnuFile, mnuEdit, mnuView, mnuWindow, mnuHelp};
}

// Builds the toolbar in this order: four file commands, a separator, the workspace combo, then one
// button per tool kind. It uses actions made by CreateActions.
void TfrmMain::CreateToolBar()
{
  ToolBar1 = new QToolBar(u"ToolBar1"_s, this);
  ToolBar1->setObjectName(u"ToolBar1"_s);
  ToolBar1->setProperty("Tag", 1);
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  m_actions.AddTo(ToolBar1, {actFileConnect, actFileNew, actFileOpen, actFileSave});
  ToolBar1->addSeparator();

  cboFormList = new QComboBox(ToolBar1);
  cboFormList->setObjectName(u"cboFormList"_s);
  cboFormList->setFixedWidth(160);
  cboFormList->setIconSize(QSize(16, 16));
  cboFormList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The combo starts disabled. QComboBox::activated fires only on a user's choice, never on a
  // programmatic change of the current item.
  cboFormList->setEnabled(false);
  cboFormList->setToolTip(u"Workspaces"_s);
  connect(cboFormList, &QComboBox::activated, this, &TfrmMain::cboFormListClick);
  ToolBar1->addWidget(cboFormList);
  for (const TeAction id : ToolCommandActions)
    ToolBar1->addAction(m_actions[id]);
  addToolBar(Qt::TopToolBarArea, ToolBar1);
}

void TfrmMain::CreateStatusLine()
{
  QStatusBar *line = statusBar();
  line->setObjectName(u"StatusLine"_s);
  line->setSizeGripEnabled(true);
  // Fixed widths for the four panels, which get the object names StatusPanel0 to StatusPanel3 in
  // this order.
  const int designed[] = {200, 50, 30, StatusPanelWidth};
  for (int panel = 0; panel < 4; ++panel) {
    // Each panel keeps a pointer to this frame as well as being a child of the status bar.
    m_panels[panel] = new TcStatusPanel(this, line);
    m_panels[panel]->setObjectName(u"StatusPanel%1"_s.arg(panel));
    m_panels[panel]->setFixedWidth(designed[panel]);
    line->addWidget(m_panels[panel]);
  }
}

// Clears all four command targets. Close is enabled only while a child window is current, because
// that is the case RunMainMenuCommand can still handle with no target.
void TfrmMain::ResetMainMenuCommands()
{
  for (int command = 0; command < 4; ++command) {
    m_commandTargets[command] = {};
    CommandAction(command)->setEnabled(command == emmClose && m_mdiArea->currentSubWindow());
  }
}

// If the target was set by a window that has since been destroyed, that one command is reset just
// as ResetMainMenuCommands would do. A handler, if present, then runs. With no handler, Close
// closes the current child window, and the other three commands do nothing.
void TfrmMain::RunMainMenuCommand(int command)
{
  TcCommandTarget &target = m_commandTargets[command];
  if (target.FromWindow && !target.Window) {
    target = {};
    CommandAction(command)->setEnabled(command == emmClose && m_mdiArea->currentSubWindow());
  }
  // Copied: the handler may re-point the command while it runs.
  const TcMenuHandler handler = target.Handler;
  if (handler)
    handler();
  else if (command == emmClose && m_mdiArea->currentSubWindow())
    m_mdiArea->currentSubWindow()->close();
}

// Undo, Cut and Paste need a writable editor. Copy needs a selection, and Select All needs only a
// recognised editor. For example, a read-only QPlainTextEdit with a selection enables Copy and
// Select All and disables the other three.
void TfrmMain::UpdateEditActions()
{
  const TcEditTarget target = FocusedEditTarget();
  const bool editable = target.Widget && !target.ReadOnly;
  m_actions[actEditUndo]->setEnabled(editable && target.CanUndo);
  m_actions[actEditCut]->setEnabled(editable && target.HasSelection);
  m_actions[actEditCopy]->setEnabled(target.Widget && target.HasSelection);
  m_actions[actEditPaste]->setEnabled(editable && ClipboardHasText());
  m_actions[actEditSelectAll]->setEnabled(target.Widget != nullptr);
}

// Looks up the focused editor again when the command fires, so the command acts on whatever has
// focus at that moment. With no recognised editor it does nothing. QsciScintilla's select-all is
// called directly with true. The refresh afterwards lets, for instance, Paste turn on once Copy
// has put text on the clipboard.
void TfrmMain::EditCommand(const char *slot)
{
  const TcEditTarget target = FocusedEditTarget();
  if (auto *editor = qobject_cast<QsciScintilla *>(target.Widget); editor && qstrcmp(slot, "selectAll") == 0)
    editor->selectAll(true);
  else if (target.Widget)
    QMetaObject::invokeMethod(target.Widget, slot);
  UpdateEditActions();
}

void TfrmMain::UpdateWindowActions()
{
  // Counts minimized windows too, so Arrange All stays available when every child window is
  // minimized.
  const bool any = !m_mdiArea->subWindowList().isEmpty();
  for (const TeAction id : WindowActions)
    m_actions.SetEnabled(id, any);
}

// Rebuilds the menu from scratch: the five arrange commands, then a separator and one checkable
// entry per child window in subWindowList order, with the active window checked. The first nine
// entries get access keys, so the third window titled "Query" reads "&3 Query".
void TfrmMain::FillWindowMenu()
{
  // QMenu::clear deletes the per-window entries the menu created and owns. The shared arrange
  // actions are owned by the frame, so they survive the clear.
  mnuWindow->clear();
  for (const TeAction id : WindowActions)
    mnuWindow->addAction(m_actions[id]);
  UpdateWindowActions();
  const QList<QMdiSubWindow *> windows = m_mdiArea->subWindowList();
  if (windows.isEmpty())
    return;
  mnuWindow->addSeparator();
  for (int i = 0; i < windows.size(); ++i) {
    QMdiSubWindow *window = windows.at(i);
    const QString caption = window->windowTitle();
    QAction *item = mnuWindow->addAction(i < 9 ? u"&%1 %2"_s.arg(i + 1).arg(caption) : caption);
    item->setCheckable(true);
    item->setChecked(window == m_mdiArea->activeSubWindow());
    // A QPointer, so clicking an entry whose window has been destroyed since the menu was built
    // does nothing.
    const QPointer<QMdiSubWindow> target = window;
    connect(item, &QAction::triggered, this, [this, target] {
      if (!target)
        return;
      // A minimized window is restored first; otherwise activating it would leave it shown only as
      // an icon.
      if (target->isMinimized())
        target->showNormal();
      m_mdiArea->setActiveSubWindow(target);
    });
  }
}

// Only windows that are not minimized share the viewport, in equal strips. Each edge is computed
// as size * i / count, so rounding remainders spread out and the strips meet exactly. For a height
// of 100 and three windows, the tops are 0, 33 and 66 and the heights 33, 33 and 34.
void TfrmMain::TileWindows(Qt::Orientation orientation)
{
  QList<QMdiSubWindow *> windows;
  for (QMdiSubWindow *window : m_mdiArea->subWindowList())
    if (!window->isMinimized())
      windows.append(window);
  if (windows.isEmpty())
    return;
  const QRect area = m_mdiArea->viewport()->rect();
  const int count = windows.size();
  for (int i = 0; i < count; ++i) {
    QMdiSubWindow *window = windows.at(i);
    // Restored first so the window leaves its maximized state and keeps the tile geometry that is
    // set next.
    if (window->isMaximized())
      window->showNormal();
    // Horizontal tiles lie one above the other; vertical tiles side by side.
    if (orientation == Qt::Horizontal) {
      const int top = area.height() * i / count;
      window->setGeometry(0, top, area.width(), area.height() * (i + 1) / count - top);
    } else {
      const int left = area.width() * i / count;
      window->setGeometry(left, 0, area.width() * (i + 1) / count - left, area.height());
    }
  }
}

// Lays minimized windows in rows from the bottom-left corner, left to right. A window that does
// not fit starts a new row above, raised by its own height. With a 300-wide viewport whose bottom
// is 399 and 160x30 icons, the first icon goes to (0, 370) and the second to (0, 340). Windows
// that are not minimized are left untouched.
void TfrmMain::ArrangeMinimized()
{
  const QRect area = m_mdiArea->viewport()->rect();
  int left = 0;
  int bottom = area.bottom() + 1;
  for (QMdiSubWindow *window : m_mdiArea->subWindowList()) {
    if (!window->isMinimized())
      continue;
    const QSize size = window->size();
    // The left > 0 test puts an icon wider than the viewport on a row of its own instead of
    // raising the row again before placing it.
    if (left > 0 && left + size.width() > area.width()) {
      left = 0;
      bottom -= size.height();
    }
    window->move(left, bottom - size.height());
    left += size.width();
  }
}
