// "Manage Favorite Queries": enabling, rename, delete, reorder, each change in
// the favorites file at once, and the modal window behind TcFavorite::Manage.
#include "support/TestEnv.h"

#include "engine/statements/Favorite.h"
#include "ui/Prompt.h"
#include "windows/query/SavedQueriesWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Fixture around one favorites file in the scratch folder, which does not exist until the first
// save. The window points at m_favorites; m_prompts puts TcPrompt in test mode, where answers are
// queued and questions recorded.
class FavoriteWindowTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_prompts.emplace();
    m_path = testenv::scratchDir() + u"/Favorite Query SQL.xml"_s;
    m_favorites.SetFilePath(m_path);
  }
  void TearDown() override
  {
    // The manage hook is cleared and the prompt test mode ended after each test.
    TcFavorite::SetManageHook({});
    m_prompts.reset();
  }

  // Favorites saved to the file, and the window over them.
  TfrmFavorite &Window(const QStringList &titles)
  {
    // Each title gets the SQL "select 'title'". The file is saved only when there are titles, so
    // an empty list leaves no file.
    for (const QString &title : titles)
      m_favorites.AddSQL(title, u"select '%1'"_s.arg(title));
    if (!titles.isEmpty()) {
      EXPECT_TRUE(m_favorites.SaveToFile());
    }
    // emplace destroys any earlier window before building the new one over the same favorites.
    m_window.emplace();
    m_window->SetFavorites(&m_favorites);
    m_window->show();
    return *m_window;
  }

  // The titles as the file holds them now.
  QStringList FileTitles() const
  {
    // A fresh TcFavorite reads the file, so the result shows what was written to disk, not what
    // the window holds in memory.
    TcFavorite file;
    file.SetFilePath(m_path);
    file.LoadFromFile();
    EXPECT_FALSE(file.FileUnreadable());
    QStringList titles;
    for (int i = 0; i < file.GetCount(); ++i)
      titles << file.Favorite(i)->Name();
    return titles;
  }

  // The same favorites in other line breaks: a save writes them back in its own.
  void Reformat() const
  {
    // Turns every "\r\n" into "\n". Reformatted() stays true until the next save writes "\r\n"
    // again, which tells whether a command wrote the file.
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    ASSERT_TRUE(text.contains("\r\n"));
    text.replace("\r\n", "\n");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  bool Reformatted() const
  {
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) && !file.readAll().contains("\r\n");
  }

  QStringList ListTitles() const
  {
    QStringList titles;
    for (int row = 0; row < m_window->List()->count(); ++row)
      titles << m_window->List()->item(row)->text();
    return titles;
  }

  // Rename, Delete, Up, Down, Help, Close.
  QString Enabled() const
  {
    // One character per button, in the order Rename, Delete, Up, Down, Help, Close. For example,
    // "110101" means Rename, Delete, Down and Close are on, while Up and Help are off.
    QString flags;
    for (const QPushButton *button :
         {m_window->RenameButton(), m_window->DeleteButton(), m_window->UpButton(), m_window->DownButton(),
          m_window->HelpButton(), m_window->CloseButton()})
      flags += button->isEnabled() ? u'1' : u'0';
    return flags;
  }

  // A real click on the row's centre, so the window's own selection handling runs.
  void Select(int row)
  {
    QListWidget *list = m_window->List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }

  QString m_path;
  TcFavorite m_favorites;
  std::optional<TcPromptTestMode> m_prompts;
  // Declared after m_favorites, so it is destroyed first, while the favorites it points to still
  // exist.
  std::optional<TfrmFavorite> m_window;
};

TEST_F(FavoriteWindowTest, WithNoFavoriteOnlyCloseIsOffered)
{
  TfrmFavorite &window = Window({});
  EXPECT_EQ(window.windowTitle(), u"Manage Favorite Queries"_s);
  EXPECT_EQ(window.List()->count(), 0);
  EXPECT_EQ(Enabled(), u"000001"_s);
  for (QAction *action : window.PopupMenu()->actions())
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();

  // Commands that reach the window anyway change nothing and write nothing.
  window.Rename();
  window.Delete();
  window.MoveUp();
  window.MoveDown();
  EXPECT_TRUE(TcPrompt::Records().isEmpty());
  EXPECT_FALSE(QFile::exists(m_path));
}

TEST_F(FavoriteWindowTest, ButtonsFollowTheSelectedLine)
{
  TfrmFavorite &window = Window({"one", "two", "three"});
  EXPECT_EQ(ListTitles(), (QStringList{"one", "two", "three"}));
  EXPECT_EQ(Enabled(), u"000001"_s);

  struct Case
  {
    int row;
    const char *enabled;
  };
  // The first row offers no Up and the last no Down; the middle row offers both. The four popup
  // actions mirror Rename, Delete, Up and Down.
  for (const Case &c : {Case{0, "110101"}, Case{1, "111101"}, Case{2, "111001"}}) {
    Select(c.row);
    EXPECT_EQ(Enabled(), QString::fromLatin1(c.enabled)) << "row " << c.row;
    const QList<QAction *> popup = window.PopupMenu()->actions();
    ASSERT_EQ(popup.size(), 4);
    EXPECT_EQ(popup[0]->isEnabled(), window.RenameButton()->isEnabled());
    EXPECT_EQ(popup[1]->isEnabled(), window.DeleteButton()->isEnabled());
    EXPECT_EQ(popup[2]->isEnabled(), window.UpButton()->isEnabled());
    EXPECT_EQ(popup[3]->isEnabled(), window.DownButton()->isEnabled());
  }

  // A single favorite can be renamed and deleted, not moved.
  m_window.reset();
  m_favorites.Clear();
  Window({"alone"});
  Select(0);
  EXPECT_EQ(Enabled(), u"110001"_s);
}

TEST_F(FavoriteWindowTest, RenameSavesTheNewTitleAndCancellingKeepsTheOld)
{
  TfrmFavorite &window = Window({"one", "two"});
  Select(1);

  // The queued text answers the input prompt, which offers the old title as its default. The new
  // title, with a non-ASCII character, is saved at once, and row 1 stays current.
  TcPrompt::QueueText(u"zwei \u00fcber alles"_s);
  window.RenameButton()->click();
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  const TsPromptRecord &asked = TcPrompt::Records().first();
  EXPECT_EQ(asked.Kind, TePromptKind::Input);
  EXPECT_EQ(asked.Caption, u"Rename Favorite Query Title"_s);
  EXPECT_EQ(asked.Text, u"Please specify a 'Favorite Query' Title"_s);
  EXPECT_EQ(asked.Default, u"two"_s);
  EXPECT_EQ(FileTitles(), (QStringList{"one", "zwei \u00fcber alles"}));
  EXPECT_EQ(ListTitles(), FileTitles());
  EXPECT_EQ(window.List()->currentRow(), 1);

  // Cancelled: the old title, saved again.
  Reformat();
  TcPrompt::QueueAnswer(TePromptAnswer::Cancel);
  window.RenameButton()->click();
  EXPECT_EQ(FileTitles(), (QStringList{"one", "zwei \u00fcber alles"}));
  EXPECT_FALSE(Reformatted());

  // An empty title is no title: nothing changes, nothing is written.
  Reformat();
  // An empty answer changes no title and leaves the reformatted file unwritten.
  TcPrompt::QueueText(QString());
  window.RenameButton()->click();
  EXPECT_EQ(ListTitles(), (QStringList{"one", "zwei \u00fcber alles"}));
  EXPECT_TRUE(Reformatted());
}

TEST_F(FavoriteWindowTest, DeleteAsksAndDeletingTheLastLeavesAFileWithoutFavorites)
{
  TfrmFavorite &window = Window({"one", "it's two"});
  Select(1);

  // No leaves the favorite and the file as they were; the prompt asks with Yes/No and a warning
  // icon.
  TcPrompt::QueueAnswer(TePromptAnswer::No);
  window.DeleteButton()->click();
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().first().Text, u"Delete 'it's two'?"_s);
  EXPECT_EQ(TcPrompt::Records().first().Caption, u"Information"_s);
  EXPECT_EQ(TcPrompt::Records().first().Buttons, TePromptButtons::YesNo);
  EXPECT_EQ(TcPrompt::Records().first().Icon, TePromptIcon::Warning);
  EXPECT_EQ(FileTitles(), (QStringList{"one", "it's two"}));

  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  window.DeleteButton()->click();
  // After a delete, nothing is selected, so only Close stays on.
  EXPECT_EQ(FileTitles(), QStringList{"one"});
  EXPECT_EQ(ListTitles(), QStringList{"one"});
  EXPECT_EQ(Enabled(), u"000001"_s);

  Select(0);
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  window.DeleteButton()->click();
  EXPECT_EQ(window.List()->count(), 0);
  EXPECT_EQ(Enabled(), u"000001"_s);
  EXPECT_EQ(FileTitles(), QStringList{});
  QFile file(m_path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  // The emptied file keeps its FAVORITELIST root; "<FAVORITE " with its space matches only
  // favorite entries, not that root.
  EXPECT_TRUE(text.contains("FAVORITELIST"));
  EXPECT_FALSE(text.contains("<FAVORITE "));
}

TEST_F(FavoriteWindowTest, UpAndDownMoveTheSelectedFavoriteAndKeepItSelected)
{
  TfrmFavorite &window = Window({"one", "two", "three"});
  Select(1);

  // Up moves "two" from row 1 to row 0. The file is saved, the selection follows it, and Up is now
  // off.
  window.UpButton()->click();
  EXPECT_EQ(FileTitles(), (QStringList{"two", "one", "three"}));
  EXPECT_EQ(ListTitles(), FileTitles());
  EXPECT_EQ(window.List()->currentItem()->text(), u"two"_s);
  EXPECT_EQ(Enabled(), u"110101"_s);

  // The top line offers no Up; asking anyway changes nothing.
  window.MoveUp();
  EXPECT_EQ(FileTitles(), (QStringList{"two", "one", "three"}));

  // Two Downs move "two" from row 0 to row 2, where Down is off and a direct MoveDown does
  // nothing.
  window.DownButton()->click();
  window.DownButton()->click();
  EXPECT_EQ(FileTitles(), (QStringList{"one", "three", "two"}));
  EXPECT_EQ(window.List()->currentRow(), 2);
  EXPECT_EQ(Enabled(), u"111001"_s);
  window.MoveDown();
  EXPECT_EQ(FileTitles(), (QStringList{"one", "three", "two"}));

  // The popup's commands are the buttons'.
  window.PopupMenu()->actions().at(2)->trigger();
  EXPECT_EQ(FileTitles(), (QStringList{"one", "two", "three"}));
  EXPECT_EQ(window.List()->currentItem()->text(), u"two"_s);
}

TEST_F(FavoriteWindowTest, ManageShowsTheWindowModallyAndReportsHowItClosed)
{
  m_favorites.AddSQL(u"one"_s, u"select 1"_s);
  m_favorites.AddSQL(u"two"_s, u"select 2"_s);
  ASSERT_TRUE(m_favorites.SaveToFile());
  // The favorites are saved first, so Manage's window starts from the file holding "one" and
  // "two".
  TfrmFavorite::Install();

  struct Case
  {
    const char *label;
    std::function<void(TfrmFavorite *)> close;
    bool result;
  };
  // Close and Escape make Manage return true; closing by the title bar returns false.
  const Case cases[] = {
      {"Close", [](TfrmFavorite *window) { window->CloseButton()->click(); }, true},
      {"Escape", [](TfrmFavorite *window) { QTest::keyClick(window, Qt::Key_Escape); }, true},
      {"the title bar", [](TfrmFavorite *window) { window->close(); }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    QStringList shown;
    bool modal = false;
    // The zero-delay timer runs inside Manage's modal loop. It records the titles shown, moves row
    // 1 up and closes the window.
    QTimer::singleShot(0, [&] {
      auto *window = qobject_cast<TfrmFavorite *>(QApplication::activeModalWidget());
      ASSERT_NE(window, nullptr);
      modal = window->isModal();
      for (int row = 0; row < window->List()->count(); ++row)
        shown << window->List()->item(row)->text();
      window->List()->setCurrentRow(1);
      window->UpButton()->click();
      c.close(window);
    });
    const bool result = m_favorites.Manage();
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(modal);
    EXPECT_EQ(shown.size(), 2);
    // What was changed stays changed, however the window closed.
    EXPECT_EQ(FileTitles(), (QStringList{shown.at(1), shown.at(0)}));
  }
}

} // namespace
