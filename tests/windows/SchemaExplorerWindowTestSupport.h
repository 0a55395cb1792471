#pragma once
// The Schema Explorer on real databases: a frame with the explorer installed
// (the other tool kinds stay the recording stand-ins, so a console receives
// what the explorer sends), the sample SQLite database, connecting with any
// definition and connection string, and waiting for the alert computation.
#include "FrameTestSupport.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/SchemaExplorer.h"
#include "foundation/TextRoutines.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoRecordset.h"
#include "ui/ControlAdapters.h"
#include "ui/FindDialog.h"
#include "ui/GraphPanel.h"
#include "windows/explorer/SchemaExplorerPages.h"
#include "windows/explorer/SchemaExplorerWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace explorertest {

using namespace frametest;

// Runs statements on a connection of their own.
inline void Execute(const QString &connectionString, const QStringList &statements)
{
  AdoConnection connection;
  connection.Open(connectionString);
  for (const QString &sql : statements)
    connection.Execute(sql);
  connection.Close();
}

// Every node of the tree in display order, indented by its depth.
inline QStringList TreeCaptions(const QTreeWidget *tree)
{
  QStringList captions;
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
    int depth = 0;
    for (const QTreeWidgetItem *parent = (*it)->parent(); parent; parent = parent->parent())
      ++depth;
    captions.append(QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0));
  }
  return captions;
}

inline QTreeWidgetItem *FindNode(const QTreeWidget *tree, const QString &caption)
{
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
    if ((*it)->text(0) == caption)
      return *it;
  return nullptr;
}

// Selects a node as the user does: its ancestors expanded, a mouse click on
// its row in the tree's viewport. False when the click did not select it.
inline bool ClickNode(QTreeWidget *tree, QTreeWidgetItem *item)
{
  if (!item)
    return false;
  for (QTreeWidgetItem *parent = item->parent(); parent; parent = parent->parent())
    parent->setExpanded(true);
  // The rows of newly expanded nodes are laid out later: the item is
  // scrolled to until it is where the click goes.
  QRect rect;
  for (int attempt = 0; attempt < 50; ++attempt) {
    tree->scrollToItem(item);
    QApplication::processEvents();
    rect = tree->visualItemRect(item);
    if (!rect.isEmpty() && rect.top() >= 0 && rect.bottom() < tree->viewport()->height())
      break;
    QTest::qWait(10);
  }
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
  QApplication::processEvents();
  return tree->currentItem() == item && item->isSelected();
}

// Every instance of the tree below root (root included).
inline QSet<const TcObject *> InstancesOf(TcData *root)
{
  QSet<const TcObject *> instances;
  std::vector<TcData *> pending{root};
  while (!pending.empty()) {
    TcData *node = pending.back();
    pending.pop_back();
    instances.insert(node);
    for (TcBag *item : node->Items())
      if (auto *child = dynamic_cast<TcData *>(item))
        pending.push_back(child);
  }
  return instances;
}

// Lets the event loop run for a while, or until done says so.
inline bool WaitUntil(const std::function<bool()> &done, int milliseconds = 30000)
{
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds)
      return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

inline void Pause(int milliseconds)
{
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A database of its own on the test cluster, dropped at the end.
class PostgresDatabase
{
public:
  PostgresDatabase()
  {
    m_name = u"tabulex_x"_s + QUuid::createUuid().toString(QUuid::Id128).left(10);
    m_admin.Open(testenv::postgresConnectionString());
    m_admin.Execute(u"create database %1"_s.arg(m_name));
    m_connectionString = testenv::postgresShippedConnectionString();
    const qsizetype at = m_connectionString.indexOf(u"Database="_s, 0, Qt::CaseInsensitive);
    const qsizetype end = m_connectionString.indexOf(u';', at);
    m_connectionString.replace(at, end - at, u"Database="_s + m_name);
  }
  ~PostgresDatabase()
  {
    try {
      m_admin.Execute(u"drop database if exists %1 with (force)"_s.arg(m_name));
    } catch (...) {
    }
    m_admin.Close();
  }
  const QString &ConnectionString() const { return m_connectionString; }

private:
  QString m_name;
  QString m_connectionString;
  AdoConnection m_admin;
};

class ExplorerTest : public FrameTest
{
protected:
  void SetUp() override
  {
    FrameTest::SetUp();
    TfrmData::Install();
  }

  // File > Connect on a database with a definition; the explorer opens.
  TcFormSet *ConnectTo(const QString &definition, const QString &connectionString, bool refreshCache = false)
  {
    return ConnectWith(definition, connectionString, etlSchemaExplorer, refreshCache);
  }

  static TfrmData *Explorer(TcFormSet *workspace)
  {
    return workspace ? dynamic_cast<TfrmData *>(workspace->GetFirstForm(etlSchemaExplorer)) : nullptr;
  }

  // The explorer of a new connection to the sample database, alerts shown.
  // wait: how long the opening may take (a loaded machine reads thousands of
  // tables slowly under the sanitizers).
  TfrmData *OpenSample(const QString &name = u"sample.db"_s, bool refreshCache = false, int wait = 30000)
  {
    const QString database = DatabasePath(name);
    if (!QFile::exists(database))
      testenv::makeSampleDatabase(database);
    TfrmData *explorer = Explorer(ConnectTo(SqliteDefinition(), ConnectionString(database), refreshCache));
    if (explorer) {
      EXPECT_TRUE(WaitIdle(explorer, wait));
    }
    return explorer;
  }

  static bool WaitIdle(TfrmData *explorer, int wait = 30000)
  {
    const QPointer<TfrmData> window(explorer);
    // The graph's layout runs in steps after the alerts, and rebuilds the
    // graph at its end, which may select in the tree: not idle before then.
    return WaitUntil([&] { return !window || (window->BusyCount() == 0 && !window->GraphLayoutRunning()); },
                     wait);
  }

  static QString SampleConnectionString(const QString &database) { return ConnectionString(database); }

  // The frame active and the focus in the explorer's object tree, where the
  // user's keys go: Ctrl+W (File > Close), Alt+F4 (File > Exit).
  bool FocusObjectTree(TfrmData *explorer)
  {
    Frame().activateWindow();
    if (!QTest::qWaitForWindowActive(&Frame()))
      return false;
    explorer->ObjectTree()->setFocus();
    QApplication::processEvents();
    return QApplication::focusWidget() == explorer->ObjectTree();
  }

  // Each alert as the user reads it: the Alerts tab clicked, then each item
  // of the list clicked; its message and what the detail pane shows then.
  static QList<QPair<QString, QString>> ClickEveryAlert(TfrmData *explorer)
  {
    QList<QPair<QString, QString>> shown;
    QTabBar *tabs = explorer->PageControl()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(TfrmData::pgAlerts).center());
    QApplication::processEvents();
    EXPECT_EQ(explorer->PageControl()->currentIndex(), TfrmData::pgAlerts);
    QTreeWidget *list = explorer->AlertPage()->List();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem *item = list->topLevelItem(i);
      list->scrollToItem(item);
      QApplication::processEvents();
      // The first click on another object's alert may select that object's
      // first alert; the second one selects the alert clicked.
      for (int click = 0; click < 2 && list->currentItem() != item; ++click) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        QApplication::processEvents();
      }
      EXPECT_EQ(list->currentItem(), item) << i;
      shown.append({item->text(2) /* Message */, explorer->AlertPage()->DetailText().trimmed()});
    }
    return shown;
  }

  // The prompts shown so far whose text starts with text.
  static int PromptsStartingWith(const QString &text)
  {
    int count = 0;
    for (const TsPromptRecord &record : TcPrompt::Records())
      if (record.Text.startsWith(text))
        ++count;
    return count;
  }
};

} // namespace explorertest
