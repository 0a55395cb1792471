#pragma once
// A frame window with tool windows of its own: until the program has its
// tool windows, tests register small ones that record what the workspace
// asks of them. Every test gets its own settings file and answers prompts.
#include "support/ShippedConnection.h"
#include "support/TestEnv.h"

#include "engine/running/Connection.h"
#include "engine/statements/StatementList.h"
#include "foundation/TextRoutines.h"
#include "platform/Registry.h"
#include "ui/FormSet.h"
#include "ui/FormWindow.h"
#include "ui/PreferencePanel.h"
#include "ui/Prompt.h"
#include "windows/frame/MainWindow.h"
#include "windows/frame/PreferencesWindow.h"
#include "windows/frame/SqlLogWindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString &text, std::ostream *os)
{
  *os << '"' << text.toStdString() << '"';
}

namespace frametest {

class StubToolWindow final : public TcFormWindow
{
public:
  explicit StubToolWindow(TfrmMain &frame) : TcFormWindow(&frame) { resize(320, 200); }

  bool InitializeForm(TeFormOpenMode mode, const QString &fileName) override
  {
    OpenMode = mode;
    FileName = fileName;
    return InitializeResult;
  }
  bool CloseForm() override { return !RefuseClose; }
  bool LoadSQL(const QString &sql, bool noRun) override
  {
    Received.append({sql, noRun});
    return true;
  }
  bool LoadFavorite(TcFavoriteItem *, bool) override { return false; }
  void FormActivate() override
  {
    TcForm::FormActivate();
    if (Bar)
      ShowToolBar(Bar);
  }
  QList<QMenu *> MergedMenus() const override { return Menus; }

  // A tool bar and a menu of the window, as a real tool window has them.
  void Furnish(const QString &name)
  {
    Bar = new QToolBar(name, this);
    Bar->addAction(name);
    DockToolBar(Bar);
    auto *menu = new QMenu(name, this);
    menu->addAction(name + u" command"_s);
    Menus = {menu};
  }

  struct Sent
  {
    QString Sql;
    bool NoRun;
  };
  QList<Sent> Received;
  bool RefuseClose = false;
  bool InitializeResult = true;
  TeFormOpenMode OpenMode = efmConnect;
  QString FileName;
  QToolBar *Bar = nullptr;
  QList<QMenu *> Menus;
};

// A menu command as the user chooses it: a click on the menu's title in the
// window's bar, then on each item of the path in the menu that opened (a
// submenu's item opens it). Captions are compared without their "&". An
// item that opens a modal window returns when that window has closed. False
// when a menu did not open or an item is not there, hidden or disabled.
inline bool ClickMenuItem(QMainWindow &window, const QStringList &path)
{
  const auto plain = [](QString text) { return text.remove(u'&'); };
  const auto find = [&](const QList<QAction *> &actions, const QString &caption) -> QAction * {
    for (QAction *action : actions)
      if (action->isVisible() && !action->isSeparator() && plain(action->text()) == plain(caption))
        return action;
    return nullptr;
  };
  QMenuBar *bar = window.menuBar();
  QAction *title = path.isEmpty() ? nullptr : find(bar->actions(), path.first());
  QMenu *menu = title ? title->menu() : nullptr;
  if (!menu)
    return false;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
  QApplication::processEvents();
  for (qsizetype i = 1; i < path.size(); ++i) {
    QAction *item = menu && menu->isVisible() ? find(menu->actions(), path.at(i)) : nullptr;
    if (!item || !item->isEnabled()) {
      while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
      return false;
    }
    QTest::mouseMove(menu, menu->actionGeometry(item).center());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QApplication::processEvents();
    // A submenu opens after the style's delay.
    if (QMenu *submenu = item->menu();
        submenu && !QTest::qWaitFor([submenu] { return submenu->isVisible(); }, 2000))
      return false;
    menu = item->menu();
  }
  return true;
}

// Runs answer once a modal window comes up (a menu click that opens one
// returns only after it has closed); gives up after timeoutMs.
inline void WhenModalShows(const std::function<void(QWidget *)> &answer, int timeoutMs = 5000)
{
  auto *poll = new QTimer;
  auto *waited = new QElapsedTimer;
  waited->start();
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll, waited, answer, timeoutMs] {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal && waited->elapsed() < timeoutMs)
      return;
    poll->stop();
    poll->deleteLater();
    delete waited;
    if (modal)
      answer(modal);
  });
  poll->start();
}

// The settings, prompts and tool windows of one test.
class FrameTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_dir = testenv::scratchDir();
    TcRegistry::SetDefaultFileName(m_dir + u"/settings.ini"_s);
    m_prompts.emplace();
    for (int kind = 0; kind < 4; ++kind)
      TfrmMain::SetToolWindowFactory(TeToolKind(kind), [](TfrmMain &frame) -> TcForm * {
        auto *window = new StubToolWindow(frame);
        return window;
      });
  }

  void TearDown() override
  {
    m_frame.reset();
    QApplication::processEvents();
    for (int kind = 0; kind < ToolKindCount; ++kind)
      TfrmMain::SetToolWindowFactory(TeToolKind(kind), {});
    TcConnection::SetSelectProfileHook({});
    TcConnection::SetLoginHook({});
    m_prompts.reset();
    TcRegistry::SetDefaultFileName({});
  }

  TfrmMain &Frame()
  {
    if (!m_frame) {
      m_frame = std::make_unique<TfrmMain>();
      m_frame->show();
      QApplication::processEvents();
    }
    return *m_frame;
  }
  // File > Preferences, the font swatch of the preference clicked and the
  // font and colour ("family,...|#rrggbb") chosen, then OK. False when the
  // window did not come up.
  bool ChooseFontInPreferences(const QString &preference, int pointSize, const QString &color)
  {
    TfrmPreferences::Install();
    bool reached = false;
    WhenModalShows([&](QWidget *modal) {
      auto *window = dynamic_cast<TfrmPreferences *>(modal);
      if (!window)
        return;
      reached = true;
      QFont font(u"DejaVu Sans"_s);
      font.setPointSize(pointSize);
      TcPrompt::QueueText(font.toString() + u'|' + color);
      QTest::mouseClick(window->SwatchFor(preference)->Button(), Qt::LeftButton);
      QTest::mouseClick(window->OKButton(), Qt::LeftButton);
    });
    const bool chosen = ClickMenuItem(Frame(), {u"File"_s, u"Preferences"_s});
    QApplication::processEvents();
    TcPreferenceList::SetEditHook({});
    return chosen && reached;
  }
  void CloseFrame()
  {
    if (m_frame)
      m_frame->close();
    m_frame.reset();
    QApplication::processEvents();
  }

  QString Dir() const { return m_dir; }

  // Where a test's SQLite database goes; connecting creates it.
  QString DatabasePath(const QString &name) const { return m_dir + QLatin1Char('/') + name; }
  static QString ConnectionString(const QString &database)
  {
    return testenv::sqliteConnectionString(database);
  }
  static QString SqliteDefinition() { return ProgramFolder() + u"sqlite.xml"_s; }
  // A definition that offers the Session Manager.
  QString SessionDefinition()
  {
    const QString path = m_dir + u"/session.xml"_s;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<DEFINITION RDBMS=\"Test\" CAPTION=\"[Database]\"><FEATURE TYPE=\"SESSION MANAGER\"/>"
               "</DEFINITION>");
    return path;
  }

  // File > Connect with the Database Connections dialog answered: the
  // connection takes the definition, the database and the start tool and
  // connects.
  TcFormSet *Connect(const QString &definition, const QString &database, TeToolKind start = etlSchemaExplorer)
  {
    return ConnectWith(definition, ConnectionString(database), start);
  }

  // The same with a whole connection string, and the profile's choice to
  // read the database again instead of its schema cache.
  TcFormSet *ConnectWith(const QString &definition, const QString &connectionString, TeToolKind start,
                         bool refreshSchemaCache = false)
  {
    // The frame installs the real dialogs; this answers in their place.
    TfrmMain &frame = Frame();
    TcConnection::SetSelectProfileHook([=](TcConnection &connection) {
      connection.SetMetaFile(definition);
      connection.SetConnectionString(connectionString);
      connection.SetDefaultForm(start);
      connection.SetLoginPrompt(false);
      connection.SetRefreshSchemaCache(refreshSchemaCache);
      return connection.Connect();
    });
    TcFormSetList *list = frame.FormSetList();
    const int before = list->GetCount();
    frame.Action(TfrmMain::actFileConnect)->trigger();
    QApplication::processEvents();
    return list->GetCount() > before ? list->FormSet(list->GetCount() - 1) : nullptr;
  }

  static StubToolWindow *Window(TcFormSet *workspace, TeToolKind kind, int index = 0)
  {
    TcFormList *list = workspace ? workspace->GetFormList(kind) : nullptr;
    if (!list || index >= list->GetCount())
      return nullptr;
    return dynamic_cast<StubToolWindow *>(list->GetForm(index));
  }

  // The texts the SQL log lists, from the top.
  static QStringList LogTexts(const TfrmMain &frame)
  {
    QStringList texts;
    QTreeWidget *list = frame.SQLLog()->List();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      texts.append(list->topLevelItem(i)->text(TfrmSQLLog::colSQL));
    return texts;
  }

private:
  QString m_dir;
  std::optional<TcPromptTestMode> m_prompts;
  std::unique_ptr<TfrmMain> m_frame;
};

} // namespace frametest
