// The keys of the menus as the user sees them: with a tool window active and
// the focus inside it, every shortcut and access key of the frame's bar (the
// window's merged menus included) and of the window itself is bound once.
// Qt runs neither of two actions that share a key where it is pressed; it
// only says "Ambiguous shortcut overload".
#include "SchemaExplorerWindowTestSupport.h"
#include "SqlConsoleWindowTestSupport.h"

#include "windows/console/SqlConsoleWindow.h"
#include "windows/query/QueryBuilderWindow.h"
#include "windows/sessions/SessionManagerWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>

#include <map>

using namespace explorertest;
using namespace Qt::StringLiterals;

namespace {

// Whether a key bound to widget w in this context is live now, by the rules
// Qt's shortcut map applies to the active window and the focus widget.
bool WidgetLive(Qt::ShortcutContext context, const QWidget *w, const QWidget *active)
{
  if (!w->isVisible() || !w->isEnabled())
    return false;
  const QWidget *focus = QApplication::focusWidget();
  switch (context) {
  case Qt::ApplicationShortcut:
    return true;
  case Qt::WidgetShortcut:
    return w == focus;
  case Qt::WidgetWithChildrenShortcut:
    for (const QWidget *up = focus; up; up = up->isWindow() ? nullptr : up->parentWidget())
      if (up == w)
        return true;
    return false;
  case Qt::WindowShortcut:
    break;
  }
  // Inside an MDI child only while the focus is in that child.
  for (const QWidget *up = w; up && !up->isWindow(); up = up->parentWidget())
    if (up->windowType() == Qt::SubWindow) {
      for (const QWidget *f = focus; f; f = f->parentWidget())
        if (f == up)
          return true;
      return false;
    }
  return w->window() == active;
}

bool ActionLive(Qt::ShortcutContext context, const QAction *action, const QWidget *active, int depth = 0)
{
  if (depth > 8)
    return false;
  for (QObject *object : action->associatedObjects()) {
    if (auto *menu = qobject_cast<QMenu *>(object)) {
      if (ActionLive(context, menu->menuAction(), active, depth + 1))
        return true;
    } else if (auto *widget = qobject_cast<QWidget *>(object)) {
      if (WidgetLive(context, widget, active))
        return true;
    }
  }
  return false;
}

QString Describe(const QAction *action)
{
  QString owner;
  for (const QObject *up = action->parent(); up && owner.isEmpty(); up = up->parent())
    owner = QString::fromLatin1(up->metaObject()->className());
  return u"%1 \"%2\" (%3)"_s.arg(owner, action->text(), action->objectName());
}

// Every key live for the focus widget now, with what it is bound to.
std::map<QString, QStringList> LiveKeys(TfrmMain &frame)
{
  std::map<QString, QStringList> keys;
  QWidget *active = QApplication::activeWindow();
  const auto add = [&](const QKeySequence &key, const QString &what) {
    if (!key.isEmpty())
      keys[key.toString(QKeySequence::PortableText)].append(what);
  };
  // A disabled action's key is off in Qt's shortcut map: the frame's Edit >
  // Refresh, disabled for good, leaves F5 to a window's own Refresh.
  for (QAction *action : frame.findChildren<QAction *>()) {
    if (action->shortcuts().isEmpty() || !action->isEnabled() ||
        !ActionLive(action->shortcutContext(), action, active))
      continue;
    for (const QKeySequence &key : action->shortcuts())
      add(key, Describe(action));
  }
  for (QShortcut *shortcut : frame.findChildren<QShortcut *>()) {
    auto *owner = qobject_cast<QWidget *>(shortcut->parent());
    if (shortcut->isEnabled() && owner && WidgetLive(shortcut->context(), owner, active))
      add(shortcut->key(), u"shortcut of "_s + owner->objectName());
  }
  // The bar's access keys are window-wide shortcuts of the bar.
  if (frame.menuBar()->isVisible())
    for (QAction *menu : frame.menuBar()->actions())
      if (menu->isVisible())
        add(QKeySequence::mnemonic(menu->text()), u"menu "_s + menu->text());
  return keys;
}

// Items of one menu that share an access key, then those of its submenus.
void SharedAccessKeys(const QMenu *menu, QStringList *found, int depth = 0)
{
  if (depth > 8)
    return;
  QMap<QString, QStringList> items;
  for (QAction *action : menu->actions()) {
    if (action->isSeparator() || !action->isVisible())
      continue;
    const QKeySequence key = QKeySequence::mnemonic(action->text());
    if (!key.isEmpty())
      items[key.toString(QKeySequence::PortableText)].append(action->text());
    if (action->menu())
      SharedAccessKeys(action->menu(), found, depth + 1);
  }
  for (auto it = items.cbegin(); it != items.cend(); ++it)
    if (it.value().size() > 1)
      found->append(u"%1 in %2: %3"_s.arg(it.key(), menu->title(), it.value().join(u", "_s)));
}

class MenuShortcutsTest : public ExplorerTest
{
protected:
  void SetUp() override
  {
    ExplorerTest::SetUp();
    TfrmQuery::Install();
    TfrmGrid::Install();
    TfrmSessionManager::Install();
  }

  // The focus into the window, as a click into it puts it there.
  static bool FocusInside(TcFormWindow *window)
  {
    QApplication::processEvents();
    const auto inside = [window] {
      for (QWidget *f = QApplication::focusWidget(); f; f = f->parentWidget())
        if (f == window)
          return true;
      return false;
    };
    if (!inside())
      for (QWidget *child : window->findChildren<QWidget *>())
        if (child->isVisible() && child->focusPolicy() != Qt::NoFocus) {
          child->setFocus(Qt::MouseFocusReason);
          QApplication::processEvents();
          break;
        }
    return inside();
  }

  void ExpectEveryKeyOnce(TcFormWindow *window, const char *name)
  {
    TfrmMain &frame = Frame();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame)) << name;
    ASSERT_EQ(frame.MdiArea()->activeSubWindow(), window->SubWindow()) << name;
    ASSERT_TRUE(FocusInside(window)) << name;
    for (const auto &[key, bound] : LiveKeys(frame))
      EXPECT_EQ(bound.size(), 1) << name << ": " << key.toStdString() << " is bound to "
                                 << bound.join(u"; "_s).toStdString();
    QStringList shared;
    for (QAction *menu : frame.menuBar()->actions())
      if (menu->isVisible() && menu->menu())
        SharedAccessKeys(menu->menu(), &shared);
    EXPECT_TRUE(shared.isEmpty()) << name << ": " << shared.join(u"\n"_s).toStdString();
  }
};

} // namespace

TEST_F(MenuShortcutsTest, EveryKeyOfTheBarAndTheActiveToolWindowIsBoundOnce)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  TcFormSet *workspace = explorer->FormSet();
  ExpectEveryKeyOnce(explorer, "Schema Explorer");

  const struct
  {
    TeToolKind Kind;
    const char *Name;
  } tools[] = {{etlSQLConsole, "SQL Console"}, {etlQueryBuilder, "Query Builder"}};
  for (const auto &tool : tools) {
    ASSERT_TRUE(workspace->OpenTool(tool.Kind)) << tool.Name;
    QApplication::processEvents();
    TcFormList *list = workspace->GetFormList(tool.Kind);
    ASSERT_TRUE(list && list->GetCount() > 0) << tool.Name;
    auto *window = dynamic_cast<TcFormWindow *>(list->GetForm(list->GetCount() - 1));
    ASSERT_TRUE(window) << tool.Name;
    ExpectEveryKeyOnce(window, tool.Name);
  }

  // The Session Manager comes with a definition that offers it.
  TcFormSet *sessions = Connect(SessionDefinition(), DatabasePath(u"sessions.db"_s), etlSessionManager);
  ASSERT_TRUE(sessions);
  auto *manager = dynamic_cast<TfrmSessionManager *>(sessions->GetFirstForm(etlSessionManager));
  ASSERT_TRUE(manager);
  ExpectEveryKeyOnce(manager, "Session Manager");
  // F5 pressed in its list refreshes it.
  int refreshes = 0;
  QObject::connect(manager->RefreshAction(), &QAction::triggered, manager, [&] { ++refreshes; });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
  EXPECT_EQ(refreshes, 1);

  // The SQL log is a window of its own beside the frame: with it active,
  // its keys and its popup's access keys are bound once.
  TfrmSQLLog *log = Frame().SQLLog();
  if (!log->isVisible()) {
    ASSERT_TRUE(ClickMenuItem(Frame(), {u"View"_s, u"SQL Log"_s}));
  }
  ASSERT_TRUE(log->isVisible()) << "View > SQL Log did not show it";
  log->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(log));
  log->List()->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  for (const auto &[key, bound] : LiveKeys(Frame()))
    EXPECT_EQ(bound.size(), 1) << "SQL log: " << key.toStdString() << " is bound to "
                               << bound.join(u"; "_s).toStdString();
  QStringList shared;
  for (QMenu *popup : log->findChildren<QMenu *>())
    SharedAccessKeys(popup, &shared);
  EXPECT_TRUE(shared.isEmpty()) << "SQL log: " << shared.join(u"\n"_s).toStdString();
}

namespace {

class FocusedWindowKeysTest : public consoletest::ConsoleTest
{
protected:
  void SetUp() override
  {
    ConsoleTest::SetUp();
    TfrmData::Install();
  }
};

} // namespace

// The keys the user presses in the focused window do what the menus say.
TEST_F(FocusedWindowKeysTest, AltCCommitsInTheConsoleAndCtrlWClosesTheFocusedWindow)
{
  QString connection;
  TfrmQuery *console = ManualCommitConsole(&connection);
  ASSERT_TRUE(console);
  Run(console, u"insert into t values (7)"_s);
  ASSERT_EQ(Scalar(connection, u"select count(*) from t"_s), u"0"_s);
  QsciScintilla *editor = FocusEditor(console, u"select 1"_s);
  ASSERT_TRUE(console->Action(TfrmQuery::actActionCommit)->isEnabled());
  QTest::keyClick(editor, Qt::Key_C, Qt::AltModifier);
  EXPECT_EQ(Scalar(connection, u"select group_concat(x) from t"_s), u"7"_s);

  TcFormSet *workspace = console->FormSet();
  workspace->OpenTool(etlSchemaExplorer);
  auto *explorer = dynamic_cast<TfrmData *>(workspace->GetFirstForm(etlSchemaExplorer));
  ASSERT_TRUE(explorer);
  ASSERT_TRUE(explorertest::WaitUntil([&] { return explorer->BusyCount() == 0; }));
  QPointer<QWidget> explorerAlive(explorer);
  explorer->ObjectTree()->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), explorer->ObjectTree());
  QTest::keyClick(explorer->ObjectTree(), Qt::Key_W, Qt::ControlModifier);
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  EXPECT_TRUE(explorerAlive.isNull());

  QPointer<QWidget> consoleAlive(console);
  editor = FocusEditor(console, u"select 2"_s);
  QTest::keyClick(editor, Qt::Key_W, Qt::ControlModifier);
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  EXPECT_TRUE(consoleAlive.isNull());
}
