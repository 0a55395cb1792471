// The Schema Explorer's files: saving, opening a saved file again, the
// schema cache of a connection, and the definition a file names.
#include "SchemaExplorerWindowTestSupport.h"
#include "foundation/TextRoutines.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QPoint>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace explorertest;
using namespace Qt::StringLiterals;

namespace {

class ExplorerFileTest : public ExplorerTest
{
protected:
  // File > Open on a file; the new workspace, or null when it did not open.
  TcFormSet *OpenFile(const QString &fileName)
  {
    TfrmMain &frame = Frame();
    TcFormSetList *list = frame.FormSetList();
    const int before = list->GetCount();
    TcPrompt::QueueText(fileName);
    frame.Action(TfrmMain::actFileOpen)->trigger();
    QApplication::processEvents();
    return list->GetCount() > before ? list->FormSet(list->GetCount() - 1) : nullptr;
  }

  // Closes the explorer and with it its workspace.
  static void CloseExplorer(TfrmData *explorer)
  {
    const QPointer<TfrmData> window(explorer);
    ASSERT_TRUE(WaitIdle(explorer));
    EXPECT_TRUE(explorer->CloseWindow());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_FALSE(window);
  }

  // The file with its document element's XML attribute replaced.
  static QString WithDefinitionPath(const QString &fileName, const QString &path, const QString &target)
  {
    QString text = LoadTextFile(fileName);
    text.replace(QRegularExpression(u" XML=\"[^\"]*\""_s), u" XML=\"%1\""_s.arg(path));
    EXPECT_TRUE(SaveTextFile(target, text));
    return target;
  }

  static int SaveDialogs()
  {
    int count = 0;
    for (const TsPromptRecord &record : TcPrompt::Records())
      if (record.Kind == TePromptKind::SaveFile)
        ++count;
    return count;
  }
};

} // namespace

TEST_F(ExplorerFileTest, SavedFileOpensAgainWithTheSameTree)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  const QStringList tree = TreeCaptions(explorer->ObjectTree());
  const QString report = GetAlertReport(explorer->InstanceTree());

  // After reverse engineering Save asks for a name; one without an
  // extension gets ".xml".
  TcPrompt::ClearRecords();
  TcPrompt::QueueText(Dir() + u"/saved"_s);
  Frame().Action(TfrmMain::actFileSave)->trigger();
  ASSERT_EQ(SaveDialogs(), 1);
  EXPECT_EQ(TcPrompt::Records().first().Filter, u"XML Files (*.xml);;All Files (*.*)"_s);
  const QString saved = Dir() + u"/saved.xml"_s;
  ASSERT_TRUE(QFile::exists(saved));
  EXPECT_EQ(explorer->FileName(), saved);
  CloseExplorer(explorer);

  TcFormSet *workspace = OpenFile(saved);
  TfrmData *opened = Explorer(workspace);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->OpenMode(), efmFile);
  EXPECT_EQ(opened->FileName(), saved);
  EXPECT_EQ(TreeCaptions(opened->ObjectTree()), tree);
  // The alerts are those of the file: nothing is computed.
  EXPECT_FALSE(opened->AlertsRunning());
  // The graph is still taken over in steps; once it is, nothing else runs.
  EXPECT_TRUE(WaitIdle(opened));
  EXPECT_FALSE(opened->AlertsRunning());
  EXPECT_EQ(opened->AlertPage()->AlertCount(), 6);
  EXPECT_EQ(GetAlertReport(opened->InstanceTree()), report);
  EXPECT_EQ(Frame().PanelText(1), u" "_s);

  // Save now writes back to the file without a dialog.
  QFile::remove(saved);
  TcPrompt::ClearRecords();
  Frame().Action(TfrmMain::actFileSave)->trigger();
  EXPECT_EQ(SaveDialogs(), 0);
  EXPECT_TRUE(QFile::exists(saved));
  // Save As asks again, starting from the file.
  TcPrompt::QueueText(Dir() + u"/copy.xml"_s);
  Frame().Action(TfrmMain::actFileSaveAs)->trigger();
  ASSERT_EQ(SaveDialogs(), 1);
  EXPECT_EQ(TcPrompt::Records().last().Default, saved);
  EXPECT_EQ(opened->FileName(), Dir() + u"/copy.xml"_s);
  // The two files differ at most in the time stamp of their writing.
  const auto withoutDate = [](QString text) {
    return text.remove(QRegularExpression(u" DATE=\"[^\"]*\""_s));
  };
  EXPECT_EQ(withoutDate(LoadTextFile(Dir() + u"/copy.xml"_s)), withoutDate(LoadTextFile(saved)));
}

TEST_F(ExplorerFileTest, ASaveThatCannotBeWrittenSaysSo)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  const QString target = Dir() + u"/no such folder/saved.xml"_s;
  TcPrompt::ClearRecords();
  TcPrompt::QueueText(target);
  explorer->onSaveAs();
  EXPECT_FALSE(QFile::exists(target));
  ASSERT_EQ(TcPrompt::Records().size(), 2);
  const TsPromptRecord &message = TcPrompt::Records().last();
  EXPECT_EQ(message.Kind, TePromptKind::Message);
  EXPECT_EQ(message.Caption, u"Error"_s);
  EXPECT_TRUE(message.Text.startsWith(u"The file '%1' could not be written."_s.arg(target)))
      << message.Text.toStdString();
}

TEST_F(ExplorerFileTest, ACacheThatCannotBeWrittenIsReported)
{
  TfrmData *first = OpenSample();
  ASSERT_TRUE(first);
  const QString cache = first->FormSet()->Connection()->GetCrypticFileName();
  CloseExplorer(first);
  // A folder where the cache file belongs: no file can replace it, for root
  // neither.
  ASSERT_TRUE(QFile::remove(cache));
  ASSERT_TRUE(QDir().mkpath(cache + u"/kept"_s));
  const QString failure = u"The schema cache file '%1' could not be written."_s.arg(cache);

  TcPrompt::ClearRecords();
  TfrmData *explorer = OpenSample(u"sample.db"_s, true);
  ASSERT_TRUE(explorer);
  ASSERT_NE(explorer->InstanceTree()->GetCount(), 0);
  QStringList messages;
  QTreeWidget *list = explorer->ErrorPage()->List();
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    for (int column = 0; column < list->columnCount(); ++column)
      messages << list->topLevelItem(i)->text(column);
  EXPECT_TRUE(messages.join(u'\n').contains(failure)) << messages.join(u'\n').toStdString();
  EXPECT_TRUE(TcPrompt::Records().isEmpty());

  // Closing a changed tree tries again and says so; the window still closes.
  explorer->SetModified(true);
  CloseExplorer(explorer);
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_TRUE(TcPrompt::Records().at(0).Text.startsWith(failure))
      << TcPrompt::Records().at(0).Text.toStdString();
  EXPECT_TRUE(QFileInfo(cache + u"/kept"_s).isDir());
}

// The cache of a changed tree is written as the window closes (on a thread
// of its own, while the window keeps answering), and the next connect reads it.
TEST_F(ExplorerFileTest, ClosingAChangedTreeWritesTheCache)
{
  TfrmData *first = OpenSample();
  ASSERT_TRUE(first);
  const QString cache = first->FormSet()->Connection()->GetCrypticFileName();
  const QStringList tree = TreeCaptions(first->ObjectTree());
  ASSERT_TRUE(QFile::remove(cache));
  first->SetModified(true);
  TcPrompt::ClearRecords();
  CloseExplorer(first);
  EXPECT_TRUE(TcPrompt::Records().isEmpty());
  ASSERT_TRUE(QFile::exists(cache));
  TfrmData *cached = OpenSample();
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->OpenMode(), efmFile);
  EXPECT_EQ(TreeCaptions(cached->ObjectTree()), tree);
  CloseExplorer(cached);
}

TEST_F(ExplorerFileTest, TheSecondConnectReadsTheSchemaCache)
{
  const QString database = testenv::makeSampleDatabase(DatabasePath(u"sample.db"_s));
  TfrmData *first = OpenSample();
  ASSERT_TRUE(first);
  const QString cache = first->FormSet()->Connection()->GetCrypticFileName();
  ASSERT_TRUE(QFile::exists(cache));
  const QStringList tree = TreeCaptions(first->ObjectTree());
  CloseExplorer(first);

  // A table the cache does not know.
  Execute(ConnectionString(database), {u"create table late_table (id integer primary key)"_s});
  TfrmData *cached = OpenSample();
  ASSERT_TRUE(cached);
  EXPECT_EQ(TreeCaptions(cached->ObjectTree()), tree);
  EXPECT_FALSE(FindNode(cached->ObjectTree(), u"main.late_table"_s));
  // It counts as opened from a file, but Save still asks for a name, and the
  // alerts were computed again.
  EXPECT_EQ(cached->OpenMode(), efmFile);
  EXPECT_TRUE(cached->FileName().isEmpty());
  EXPECT_EQ(cached->AlertPage()->AlertCount(), 6);
  CloseExplorer(cached);

  // With the refresh flag the cache is passed over, and rewritten.
  TfrmData *refreshed = OpenSample(u"sample.db"_s, true);
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed->OpenMode(), efmConnect);
  EXPECT_TRUE(FindNode(refreshed->ObjectTree(), u"main.late_table"_s));
  CloseExplorer(refreshed);
  TfrmData *again = OpenSample();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->OpenMode(), efmFile);
  EXPECT_TRUE(FindNode(again->ObjectTree(), u"main.late_table"_s));
}

TEST_F(ExplorerFileTest, TheGraphLaidOutAfterTheLoadReachesTheSchemaCache)
{
  // Where each object's node stands, by its caption.
  const auto positions = [](TfrmData *explorer) {
    QMap<QString, QPoint> placed;
    const TcGraph &graph = explorer->Graph()->Graph();
    for (int i = 0; i < graph.Nodes().GetCount(); ++i)
      placed.insert(graph.NodeAt(i)->GetValue(),
                    QPoint(int(std::trunc(graph.NodeAt(i)->X)), int(std::trunc(graph.NodeAt(i)->Y))));
    return placed;
  };
  TfrmData *first = OpenSample(u"sample.db"_s, true);
  ASSERT_TRUE(first);
  // The layout runs in steps after the load.
  ASSERT_TRUE(WaitIdle(first));
  const QMap<QString, QPoint> laidOut = positions(first);
  ASSERT_GE(laidOut.size(), 2);
  EXPECT_TRUE(std::any_of(laidOut.begin(), laidOut.end(), [&](const QPoint &spot) {
    return spot != laidOut.first();
  })) << "every node on one spot";
  CloseExplorer(first);

  // The next connect reads the cache and shows the graph as it was left,
  // without laying it out again.
  TfrmData *cached = OpenSample();
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->OpenMode(), efmFile);
  EXPECT_FALSE(cached->GraphLayoutRunning());
  EXPECT_EQ(positions(cached), laidOut);
}

TEST_F(ExplorerFileTest, TheGraphShowsTheTreeAsItIsOnceTheAlertsAreShown)
{
  // Each node by its code: caption, icon and the codes it links to.
  const auto described = [](const TcGraph &graph) {
    QStringList nodes;
    for (int i = 0; i < graph.Nodes().GetCount(); ++i) {
      const TcNode *node = graph.NodeAt(i);
      QStringList links;
      for (TcBag *item : node->Items())
        if (auto *edge = dynamic_cast<const TcEdge *>(item))
          links << QString::number(edge->GetTag());
      links.sort();
      nodes << u"%1 %2 icon %3 -> %4"_s.arg(node->GetTag())
                   .arg(node->GetValue())
                   .arg(node->Icon)
                   .arg(links.join(u' '));
    }
    nodes.sort();
    return nodes;
  };
  // A table without a primary key raises its node's icon once the alerts
  // are shown; its foreign key makes it a node.
  const QString database = testenv::makeSampleDatabase(DatabasePath(u"sample.db"_s));
  Execute(ConnectionString(database), {u"create table note (country_id integer references country)"_s});
  // The first connect reads the database, the next one the cache.
  for (const bool fromCache : {false, true}) {
    SCOPED_TRACE(fromCache ? "from the cache" : "from the database");
    TfrmData *explorer = OpenSample(u"sample.db"_s, !fromCache);
    ASSERT_TRUE(explorer);
    EXPECT_EQ(explorer->OpenMode() == efmFile, fromCache);
    ASSERT_TRUE(WaitIdle(explorer));
    ASSERT_EQ(explorer->PageControl()->currentIndex(), TfrmData::pgGraph);
    TGraphPanel fresh;
    fresh.SetXML(explorer->InstanceTree()->GetGraphXML());
    const QStringList shown = described(explorer->Graph()->Graph());
    EXPECT_EQ(shown.join(u'\n').toStdString(), described(fresh.Graph()).join(u'\n').toStdString());
    // The alerts raised icons after the schema was read.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString &node) {
      return !node.contains(u" icon -1 "_s);
    })) << shown.join(u'\n').toStdString();
    CloseExplorer(explorer);
  }
}

TEST_F(ExplorerFileTest, ACacheOfAnotherProgramVersionIsIgnored)
{
  const QString database = testenv::makeSampleDatabase(DatabasePath(u"sample.db"_s));
  TfrmData *first = OpenSample();
  ASSERT_TRUE(first);
  const QString cache = first->FormSet()->Connection()->GetCrypticFileName();
  CloseExplorer(first);
  QString text = LoadTextFile(cache);
  const QString engine = u" engine=\"%1\""_s.arg(ProgramVersionText());
  ASSERT_TRUE(text.contains(engine));
  text.replace(engine, u" engine=\"0.0.0.1\""_s);
  ASSERT_TRUE(SaveTextFile(cache, text));

  Execute(ConnectionString(database), {u"create table late_table (id integer primary key)"_s});
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  EXPECT_EQ(explorer->OpenMode(), efmConnect);
  EXPECT_TRUE(FindNode(explorer->ObjectTree(), u"main.late_table"_s));
  // Rewritten by the program that read the database.
  EXPECT_TRUE(LoadTextFile(cache).contains(engine));
}

TEST_F(ExplorerFileTest, OnlyAConnectedWorkspaceWritesASchemaCache)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  const QString saved = Dir() + u"/saved.xml"_s;
  TcPrompt::QueueText(saved);
  explorer->onSave();
  CloseExplorer(explorer);

  TfrmData *opened = Explorer(OpenFile(saved));
  ASSERT_TRUE(opened);
  // A workspace opened on a file has no profile: its cache name is that of
  // an empty profile, which a connection may well use.
  const QString cache = opened->FormSet()->Connection()->GetCrypticFileName();
  QFile::remove(cache);
  EXPECT_FALSE(opened->SaveCache());
  opened->SetModified(true);
  CloseExplorer(opened);
  EXPECT_FALSE(QFile::exists(cache));
}

TEST_F(ExplorerFileTest, AFileNamesItsDefinitionOnlyByItsLeafBesideTheProgram)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  const QStringList tree = TreeCaptions(explorer->ObjectTree());
  const QString saved = Dir() + u"/saved.xml"_s;
  TcPrompt::QueueText(saved);
  explorer->onSave();
  CloseExplorer(explorer);

  // A folder that does not exist here: the document of that leaf name
  // beside the program is used.
  const QString moved = WithDefinitionPath(saved, u"/no/such/folder/sqlite.xml"_s, Dir() + u"/moved.xml"_s);
  TfrmData *opened = Explorer(OpenFile(moved));
  ASSERT_TRUE(opened);
  EXPECT_EQ(TreeCaptions(opened->ObjectTree()), tree);
  EXPECT_EQ(opened->FormSet()->Connection()->MetaFile(), ProgramFolder() + u"sqlite.xml"_s);
  CloseExplorer(opened);

  // A definition elsewhere, even one that exists, is never read: the file
  // does not open and the workspace goes.
  const QString elsewhere = Dir() + u"/private.xml"_s;
  ASSERT_TRUE(QFile::copy(ProgramFolder() + u"sqlite.xml"_s, elsewhere));
  const QString pointing = WithDefinitionPath(saved, elsewhere, Dir() + u"/pointing.xml"_s);
  TcPrompt::ClearRecords();
  EXPECT_FALSE(OpenFile(pointing));
  EXPECT_EQ(Frame().FormSetList()->GetCount(), 0);
  EXPECT_EQ(PromptsStartingWith(u"The definition document 'private.xml'"_s), 1);

  // A comment before the document element: two nodes, the file does not
  // open, and no parse error is reported.
  const QString commented = Dir() + u"/commented.xml"_s;
  ASSERT_TRUE(SaveTextFile(commented, u"<!-- note -->"_s + LoadTextFile(saved)));
  TcPrompt::ClearRecords();
  EXPECT_FALSE(OpenFile(commented));
  EXPECT_EQ(TcPrompt::Records().size(), 1); // the file dialog only
}
