// Measures the Schema Explorer's heavy steps:
//  - the graph layout of dependency graphs of 200, 500 and 2,000 tables:
//    the graph documents TcData::GetGraphXML writes for reverse-engineered
//    SQLite databases, whose foreign keys link their tables, in two shapes:
//    each table referring to the one before (a chain), and a binary tree of
//    references with every tenth table also referring to the first (a hub). The layout runs whole, as the
//    graph control runs it, and step by step to find its longest single step;
//  - opening a PostgreSQL database of 2,000 tables (or --tables), and one of
//    a rich application schema (--rich tables in three schemas, see
//    RichSchema.h), each first as loaded, its catalogues not analyzed yet (as
//    a restored or migrated database is until the server analyzes them; the
//    server's autovacuum must be off), then after ANALYZE, beside pg_dump -s
//    of the same database: reverse
//    engineering on a worker as the window does it and the object tree (the
//    time to a usable tree, and the longest wait between two event
//    processings meanwhile), the graph, writing the schema cache, then
//    reading the cache back and building the tree from it, as the next
//    connect does;
//  - the same through the real window: File > Connect on a frame opens the
//    Schema Explorer on the database, first without a cache, then from the
//    cache the first connect wrote, each until the alerts are computed and
//    the graph is built. A timer ticking on the UI thread gives the longest
//    time the frame did not answer meanwhile.
// Every figure is the median of the runs with their spread (smallest-largest).
//
//   tabulex_explorer_bench [--nodes N,N,...] [--tables N] [--rich N] [--runs N] [--pg ODBC-STRING]
//                          [--work FOLDER] [--window-only] [--drop-one [--close-at-once [--close-window]]]
//                          [--object-tree FOLDER]
#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/instances/SchemaExplorer.h"
#include "engine/instances/SchemaReading.h"
#include "engine/running/Connection.h"
#include "engine/running/SchemaLoader.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "platform/Memory.h"
#include "platform/Registry.h"
#include "platform/ado/AdoConnection.h"
#include "ui/ControlAdapters.h"
#include "ui/FormSet.h"
#include "ui/GraphPanel.h"
#include "ui/Prompt.h"
#include "windows/explorer/SchemaExplorerWindow.h"
#include "windows/frame/MainWindow.h"

#include "BenchSupport.h"
#include "RichSchema.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace bench;

void LoadDefinition(TcMetaData &definition, const QString &file, TcConnection *connection)
{
  if (!definition.LoadFromFile(ProgramFolder() + file))
    Fail(u"%1 not found beside the program"_s.arg(file));
  definition.SetConnection(connection);
  // The workspace names its definition document; the instance documents
  // written carry the name.
  connection->SetMetaFile(ProgramFolder() + file);
}

int CountNodes(const TcData *node)
{
  int count = 1;
  for (TcBag *item : node->Items())
    if (auto *child = dynamic_cast<TcData *>(item))
      count += CountNodes(child);
  return count;
}

int CountTreeItems(const QTreeWidget &tree)
{
  int count = 0;
  std::vector<const QTreeWidgetItem *> pending;
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    pending.push_back(tree.topLevelItem(i));
  while (!pending.empty()) {
    const QTreeWidgetItem *item = pending.back();
    pending.pop_back();
    ++count;
    for (int i = 0; i < item->childCount(); ++i)
      pending.push_back(item->child(i));
  }
  return count;
}

// A fresh generator with the program's seed for every layout, so that the
// runs of one graph lay it out alike.
TcUniformSource FreshRandom()
{
  auto random = std::make_shared<TcUniformRandom>();
  return [random] { return random->Next(); };
}

// The object tree as the explorer builds it: every displayable instance
// through AddObjectNode, parents first.
void BuildObjectTree(TcMetaData &definition, TcData &tree, TcQtTreeView &view)
{
  ForgetTreeNodes(&definition, &tree);
  view.Clear();
  view.Widget()->setUpdatesEnabled(false);
  tree.SetOnDisplay([&view](TcData *instance) { AddObjectNode(view, instance); });
  tree.NotifyDisplayObjects();
  view.Widget()->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------- graph layout

struct TsLayoutFigures
{
  int Nodes = 0;
  int Links = 0;
  double Model = 0;   // TcGraph::SetXML with the layout, no control
  double Steps = 0;   // the same layout step by step
  double Longest = 0; // its longest single step
  double Panel = 0;   // the graph control: SetXML, layout, placing and painting
  QString ModelSpread;
  QString PanelSpread;
};

TsLayoutFigures MeasureLayout(const QString &document, int runs)
{
  TsLayoutFigures figures;
  QList<double> model, steps, longest, panel;
  for (int run = 0; run < runs; ++run) {
    {
      TcGraph graph(nullptr, FreshRandom());
      QElapsedTimer timer;
      timer.start();
      graph.SetXML(document);
      model << Milliseconds(timer);
      figures.Nodes = graph.Nodes().GetCount();
      figures.Links = graph.Edges().GetCount();
    }
    {
      TcGraph graph(nullptr, FreshRandom());
      graph.Compute = false;
      graph.SetXML(document);
      QElapsedTimer timer;
      timer.start();
      graph.InitLayout(3);
      graph.Epoch = 1;
      double slowest = 0;
      while (graph.Epoch < graph.Epochs) {
        QElapsedTimer step;
        step.start();
        graph.LayoutStep();
        graph.UpdateEpoch();
        slowest = std::max(slowest, Milliseconds(step));
      }
      graph.FinishLayout();
      steps << Milliseconds(timer);
      longest << slowest;
    }
    {
      TGraphPanel control(nullptr, FreshRandom());
      control.resize(1000, 700);
      control.show();
      QApplication::processEvents();
      QElapsedTimer timer;
      timer.start();
      control.SetXML(document);
      QApplication::processEvents();
      panel << Milliseconds(timer);
    }
  }
  figures.Model = Median(model);
  figures.Steps = Median(steps);
  figures.Longest = Median(longest);
  figures.Panel = Median(panel);
  figures.ModelSpread = SpreadText(model);
  figures.PanelSpread = SpreadText(panel);
  return figures;
}

void GraphLayouts(const QList<int> &sizes, int runs, const QString &work)
{
  std::printf("Graph layout (1000 epochs), median of %d runs, spread [smallest-largest]\n", runs);
  std::printf("%-11s %6s %6s %6s %11s %11s %11s %13s  %s\n", "shape", "tables", "nodes", "links", "model ms",
              "steps ms", "longest ms", "control ms", "model / control spread");
  for (TeShape shape : {shChain, shHubTree})
    for (int tables : sizes) {
      const QString file = u"%1/graph-%2-%3.db"_s.arg(work).arg(int(shape)).arg(tables);
      QFile::remove(file);
      auto connection = Connect(u"Driver=SQLite3;Database=%1;"_s.arg(file));
      AdoConnection &ado = *connection->GetADOConnection();
      ado.BeginTrans();
      for (const QString &statement : SchemaStatements(tables, shape))
        ado.Execute(statement);
      ado.CommitTrans();

      TcMetaData definition(nullptr);
      LoadDefinition(definition, u"sqlite.xml"_s, connection.get());
      TcData tree(nullptr);
      tree.SetMetaData(&definition);
      ReverseEngineer(&definition, &tree);
      const QString document = tree.GetGraphXML();

      const TsLayoutFigures figures = MeasureLayout(document, runs);
      std::printf("%-11s %6d %6d %6d %11.1f %11.1f %11.2f %13.1f  %s / %s\n", ShapeNames[shape], tables,
                  figures.Nodes, figures.Links, figures.Model, figures.Steps, figures.Longest, figures.Panel,
                  qPrintable(figures.ModelSpread), qPrintable(figures.PanelSpread));
      std::fflush(stdout);
    }
}

// ---------------------------------------------------------------- opening the database

struct TsOpenFigures
{
  double Reverse = 0;
  double Tree = 0;
  double ReverseGap = 0;
  double Graph = 0;
  double SaveCache = 0;
  double ReadCache = 0;
  double CacheTree = 0;
  double CacheGraph = 0;
  int Instances = 0;
  int TreeItems = 0;
  int GraphNodes = 0;
  qint64 CacheBytes = 0;
};

TsOpenFigures OpenOnce(TcConnection &connection, const QString &cacheFile)
{
  TsOpenFigures figures;
  TcMetaData definition(nullptr);
  LoadDefinition(definition, u"postgresql.xml"_s, &connection);

  // Connect without a cache: reverse engineering, the tree, the graph with
  // its layout, then the cache is written with the graph's positions.
  {
    TcData tree(nullptr);
    tree.SetMetaData(&definition);
    QTreeWidget widget;
    widget.resize(300, 700);
    widget.show();
    TcQtTreeView view(&widget);
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    // As the window reads it: on a worker, into a tree of its own, events
    // processed meanwhile; then its instances move to the shown tree.
    TcSchemaReading reading;
    reading.LeaveErrorTemplates();
    reading.StartReverseEngineering(&definition, &connection);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    while (!reading.Done()) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      figures.ReverseGap = std::max(figures.ReverseGap, Milliseconds(sinceEvents));
      sinceEvents.restart();
      QThread::msleep(5);
    }
    std::unique_ptr<TcData> read = reading.Finish();
    if (!read || !reading.Succeeded())
      Fail(u"reverse engineering failed: "_s + reading.Failure());
    tree.AdoptChildren(*read);
    figures.Reverse = Milliseconds(timer);
    timer.restart();
    BuildObjectTree(definition, tree, view);
    QApplication::processEvents();
    figures.Tree = Milliseconds(timer);
    figures.Instances = CountNodes(&tree);
    figures.TreeItems = CountTreeItems(widget);
    // The objects' ERROR templates, which the window has evaluated while it
    // shows the tree.
    reading.StartDocuments(tree);
    reading.WaitForCache();
    if (!definition.GetMessagesText(0).isEmpty())
      Fail(definition.GetMessagesText(0));

    TGraphPanel graph(nullptr, FreshRandom());
    graph.resize(1000, 700);
    graph.show();
    timer.restart();
    const QString document = tree.GetGraphXML();
    graph.SetXML(document);
    QApplication::processEvents();
    figures.Graph = Milliseconds(timer);
    figures.GraphNodes = graph.Graph().Nodes().GetCount();

    timer.restart();
    const QHash<int32_t, QPoint> positions = graph.Graph().NodePositions();
    StoreGraphPositions(tree, [&positions](const QString &name, qint32 code) {
      const auto found = positions.constFind(code);
      return found == positions.constEnd() ? QString()
                                           : QString::number(name == u"X"_s ? found->x() : found->y());
    });
    if (!SaveTextFile(cacheFile, tree.GetXML()))
      Fail(u"the cache file %1 could not be written"_s.arg(cacheFile));
    figures.SaveCache = Milliseconds(timer);
    figures.CacheBytes = QFileInfo(cacheFile).size();
    ForgetTreeNodes(&definition, &tree);
    view.Clear();
  }

  // The next connect: the cache read, checked, and shown.
  {
    TcData tree(nullptr);
    QTreeWidget widget;
    widget.resize(300, 700);
    widget.show();
    TcQtTreeView view(&widget);
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    TcSchemaReading reading;
    reading.StartDocument(&definition, cacheFile);
    std::unique_ptr<TcData> read = reading.Finish();
    if (!read || !reading.Succeeded() || !CacheMatchesProgram(*read))
      Fail(u"the cache was not taken: %1"_s.arg(reading.Failure()));
    tree.SetMetaData(&definition);
    tree.AdoptChildren(*read);
    figures.ReadCache = Milliseconds(timer);
    timer.restart();
    BuildObjectTree(definition, tree, view);
    QApplication::processEvents();
    figures.CacheTree = Milliseconds(timer);
    if (CountNodes(&tree) != figures.Instances || CountTreeItems(widget) != figures.TreeItems)
      Fail(u"the tree from the cache differs: %1 instances and %2 tree nodes instead of %3 and %4"_s
               .arg(CountNodes(&tree))
               .arg(CountTreeItems(widget))
               .arg(figures.Instances)
               .arg(figures.TreeItems));

    TGraphPanel graph(nullptr, FreshRandom());
    graph.resize(1000, 700);
    graph.show();
    graph.SetProperty(u"compute"_s, 0, u"FALSE"_s);
    timer.restart();
    graph.SetXML(tree.GetGraphXML());
    QApplication::processEvents();
    figures.CacheGraph = Milliseconds(timer);
    ForgetTreeNodes(&definition, &tree);
    view.Clear();
  }
  return figures;
}

void OpenDatabase(TcConnection &pg, const QString &title, int runs, const QString &work)
{
  {
    QList<TsOpenFigures> measured;
    for (int run = 0; run < runs; ++run)
      measured << OpenOnce(pg, work + u"/explorer-cache.xcf"_s);
    auto spread = [&measured](auto figure) {
      QList<double> values;
      for (const TsOpenFigures &figures : std::as_const(measured))
        values << figure(figures);
      return SpreadText(values);
    };
    const auto of = [](double TsOpenFigures::*member) {
      return [member](const TsOpenFigures &figures) { return figures.*member; };
    };
    const TsOpenFigures &first = measured.first();
    std::printf("\nOpening %s (%d instances, %d tree nodes), median [smallest-largest] of %d runs\n",
                qPrintable(title), first.Instances, first.TreeItems, runs);
    std::printf("  reverse engineering (worker)   %s ms  (longest wait between two events %s ms)\n",
                qPrintable(spread(of(&TsOpenFigures::Reverse))),
                qPrintable(spread(of(&TsOpenFigures::ReverseGap))));
    std::printf("  object tree                    %s ms\n", qPrintable(spread(of(&TsOpenFigures::Tree))));
    std::printf("  = usable tree                  %s ms\n",
                qPrintable(spread([](const TsOpenFigures &f) { return f.Reverse + f.Tree; })));
    std::printf("  graph with its layout          %s ms  (%d nodes)\n",
                qPrintable(spread(of(&TsOpenFigures::Graph))), first.GraphNodes);
    std::printf("  schema cache written           %s ms  (%.1f MB)\n",
                qPrintable(spread(of(&TsOpenFigures::SaveCache))), double(first.CacheBytes) / 1048576.0);
    std::printf("  next connect: cache read       %s ms\n",
                qPrintable(spread(of(&TsOpenFigures::ReadCache))));
    std::printf("  next connect: object tree      %s ms\n",
                qPrintable(spread(of(&TsOpenFigures::CacheTree))));
    std::printf("  = usable tree from the cache   %s ms\n",
                qPrintable(spread([](const TsOpenFigures &f) { return f.ReadCache + f.CacheTree; })));
    std::printf("  next connect: graph, no layout %s ms\n",
                qPrintable(spread(of(&TsOpenFigures::CacheGraph))));
    std::fflush(stdout);
  }
}

// ---------------------------------------------------------------- the real window

// The longest stretch between two ticks of a timer on the UI thread: how long
// the frame did not answer at worst.
class TickGapMeter final
{
public:
  TickGapMeter()
  {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      m_longest = std::max(m_longest, Milliseconds(m_since));
      m_since.restart();
    });
  }
  void Start()
  {
    m_longest = 0;
    m_since.start();
    m_timer.start();
  }
  double Stop()
  {
    m_timer.stop();
    return std::max(m_longest, Milliseconds(m_since));
  }

private:
  QTimer m_timer;
  QElapsedTimer m_since;
  double m_longest = 0;
};

struct TsWindowFigures
{
  double Tree = 0;              // File > Connect until the window is there with its tree
  double Alerts = 0;            // until the alerts were computed and the graph built
  double Freeze = 0;            // until then, the longest time without a timer tick
  double Close = 0;             // closing the frame, the workspace's cache written
  double CloseFreeze = 0;       // meanwhile, the longest time without a timer tick
  double Drop = 0;              // one table dropped through the window, until idle again
  double DropFreeze = 0;        // meanwhile, the longest time without a timer tick
  double WindowClose = 0;       // closing the Schema Explorer alone (File > Close) until it is gone
  double WindowCloseFreeze = 0; // meanwhile, the longest time without a timer tick
  int TreeItems = 0;
  bool Graph = false;
  QString Progress;
};

int CountItems(const QTreeWidget *tree)
{
  return tree ? CountTreeItems(*tree) : 0;
}

// Where each window's object tree is written (--object-tree), so that two
// builds' trees can be compared; empty: nowhere.
QString ObjectTreeFolder;

void WriteObjectTree(const QTreeWidget *tree, const QString &name)
{
  if (ObjectTreeFolder.isEmpty() || !tree)
    return;
  QDir().mkpath(ObjectTreeFolder);
  QFile file(ObjectTreeFolder + u'/' + name);
  if (!file.open(QIODevice::WriteOnly))
    Fail(u"cannot write "_s + file.fileName());
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
    int depth = 0;
    for (const QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent())
      ++depth;
    file.write(QString(depth, u' ').toUtf8() + (*it)->text(0).toUtf8() + '\n');
  }
}

// One File > Connect on a new frame; the workspace opens the Schema Explorer.
// closeAtOnce: the frame is closed right after the drop, its window still
// busy with it; closeWindow: the Schema Explorer alone is closed then
// (File > Close), and the frame once the window has gone.
TsWindowFigures ConnectWindow(const QString &connectionString, bool dropCache, bool dropOne,
                              bool closeAtOnce = false, bool closeWindow = false)
{
  TsWindowFigures figures;
  {
    TfrmMain frame;
    frame.resize(1200, 800);
    frame.show();
    QApplication::processEvents();
    // The frame installs the real dialogs; this answers in their place.
    TcConnection::SetSelectProfileHook([&](TcConnection &connection) {
      connection.SetMetaFile(ProgramFolder() + u"postgresql.xml"_s);
      connection.SetConnectionString(connectionString);
      connection.SetDefaultForm(etlSchemaExplorer);
      connection.SetLoginPrompt(false);
      if (dropCache)
        QFile::remove(connection.GetCrypticFileName());
      return connection.Connect();
    });

    TickGapMeter meter;
    QElapsedTimer timer;
    meter.Start();
    timer.start();
    frame.Action(TfrmMain::actFileConnect)->trigger();
    figures.Tree = Milliseconds(timer);

    TcFormSetList *list = frame.FormSetList();
    TcFormSet *workspace = list && list->GetCount() > 0 ? list->FormSet(list->GetCount() - 1) : nullptr;
    TcFormList *windows = workspace ? workspace->GetFormList(etlSchemaExplorer) : nullptr;
    QPointer<TfrmData> window =
        windows && windows->GetCount() > 0 ? dynamic_cast<TfrmData *>(windows->GetForm(0)) : nullptr;
    if (!window)
      Fail(u"File > Connect opened no Schema Explorer"_s);
    QTimer wake; // the worker's completion comes as an event; this bounds each wait
    wake.start(10);
    // The alerts end with the graph page shown and its graph built; its
    // layout then runs in steps.
    while (window && (window->BusyCount() > 0 || window->GraphLayoutRunning()))
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    figures.Alerts = Milliseconds(timer);
    figures.Freeze = meter.Stop();
    if (!window)
      Fail(u"the Schema Explorer went away"_s);
    figures.TreeItems = CountItems(window->ObjectTree());
    WriteObjectTree(window->ObjectTree(), dropCache ? u"fresh.txt"_s : u"cached.txt"_s);
    // A schema cache read moves the window to the file mode.
    if ((window->OpenMode() == efmFile) == dropCache)
      Fail(dropCache ? u"the first connect read a cache"_s : u"the cache was not read"_s);
    figures.Graph = window->Graph() && !window->Graph()->GetIsEmpty();
    if (dropOne) {
      // The last table of the chain, which no other refers to: Objects >
      // Drop, answered Yes; the tree, the alerts and the graph follow.
      QTreeWidgetItem *table = nullptr;
      QString last;
      for (QTreeWidgetItemIterator it(window->ObjectTree()); *it; ++it)
        if (const QString name = (*it)->text(0).section(u'.', -1);
            name.size() == TableName(1).size() && name.startsWith(u't') && name > last) {
          last = name;
          table = *it;
        }
      if (!table)
        Fail(u"no table in the tree to drop"_s);
      window->ObjectTree()->setCurrentItem(table);
      QApplication::processEvents();
      TcPrompt::QueueAnswer(TePromptAnswer::Yes);
      meter.Start();
      timer.restart();
      window->Action(TfrmData::actObjectDrop)->trigger();
      while (!closeAtOnce && window && (window->BusyCount() > 0 || window->GraphLayoutRunning()))
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      figures.Drop = Milliseconds(timer);
      figures.DropFreeze = meter.Stop();
      TcPrompt::ClearRecords();
      if (!window)
        Fail(u"the Schema Explorer went away"_s);
      if (closeAtOnce && closeWindow) {
        if (!frame.Action(TfrmMain::actFileClose)->isEnabled())
          Fail(u"File > Close is not offered for the Schema Explorer"_s);
        meter.Start();
        timer.restart();
        frame.Action(TfrmMain::actFileClose)->trigger();
        // One busy with work that cannot be stopped closes once it has ended.
        while (window && timer.elapsed() < 60000)
          QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (window)
          Fail(u"the Schema Explorer did not close"_s);
        figures.WindowClose = Milliseconds(timer);
        figures.WindowCloseFreeze = meter.Stop();
      }
    }
    meter.Start();
    timer.restart();
    frame.close();
    // A window busy with work that cannot be stopped closes, and the frame
    // with it, once that has ended.
    while (frame.isVisible() && timer.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (frame.isVisible())
      Fail(u"the frame did not close"_s);
    QApplication::processEvents();
    figures.Close = Milliseconds(timer);
    figures.CloseFreeze = meter.Stop();
  }
  TcConnection::SetSelectProfileHook({});
  return figures;
}

void WindowRuns(const QString &connectionString, int runs, const QString &work, bool dropOne,
                bool closeAtOnce, bool closeWindow)
{
  TcRegistry::SetDefaultFileName(work + u"/settings.ini"_s);
  InstallSchemaListLoader();
  TfrmData::Install();

  // The product's own reading of the same schema, alternating with ours.
  QList<double> dumps;
  QList<TsWindowFigures> fresh, cached;
  for (int run = 0; run < runs; ++run) {
    fresh << ConnectWindow(connectionString, true, dropOne, closeAtOnce, closeWindow);
    dumps << PgDumpSchema(connectionString);
    cached << ConnectWindow(connectionString, false, false);
  }
  std::printf("\nThe Schema Explorer window on the same database (File > Connect), median [smallest-largest] "
              "of %d runs\n",
              runs);
  auto spread = [](const QList<TsWindowFigures> &list, double TsWindowFigures::*member) {
    QList<double> values;
    for (const TsWindowFigures &figures : list)
      values << figures.*member;
    return SpreadText(values);
  };
  for (const auto &[label, list] :
       {std::pair{"without a cache", &fresh}, std::pair{"from the cache", &cached}})
    std::printf("  %-16s usable tree %s ms, alerts and graph done %s ms, longest without answering %s ms "
                "(%d tree nodes, graph %s)\n",
                label, qPrintable(spread(*list, &TsWindowFigures::Tree)),
                qPrintable(spread(*list, &TsWindowFigures::Alerts)),
                qPrintable(spread(*list, &TsWindowFigures::Freeze)), list->first().TreeItems,
                list->first().Graph ? "shown" : "empty");
  for (const auto &[label, list] :
       {std::pair{"without a cache", &fresh}, std::pair{"from the cache", &cached}})
    std::printf("  %-16s closing the frame %s ms, longest without answering %s ms\n", label,
                qPrintable(spread(*list, &TsWindowFigures::Close)),
                qPrintable(spread(*list, &TsWindowFigures::CloseFreeze)));
  if (dropOne && closeAtOnce && closeWindow)
    std::printf("  one table dropped (without a cache), the Schema Explorer closed at once: longest without "
                "answering in the drop %s ms, then in its close %s ms (gone after %s ms)\n",
                qPrintable(spread(fresh, &TsWindowFigures::DropFreeze)),
                qPrintable(spread(fresh, &TsWindowFigures::WindowCloseFreeze)),
                qPrintable(spread(fresh, &TsWindowFigures::WindowClose)));
  else if (dropOne && closeAtOnce)
    std::printf("  one table dropped (without a cache), the frame closed at once: longest without answering "
                "in the drop %s ms, then in the close %s ms\n",
                qPrintable(spread(fresh, &TsWindowFigures::DropFreeze)),
                qPrintable(spread(fresh, &TsWindowFigures::CloseFreeze)));
  else if (dropOne)
    std::printf("  one table dropped (without a cache) until idle %s ms, longest without answering %s ms\n",
                qPrintable(spread(fresh, &TsWindowFigures::Drop)),
                qPrintable(spread(fresh, &TsWindowFigures::DropFreeze)));
  std::printf("  pg_dump -s       %s ms\n", qPrintable(SpreadText(dumps)));
  std::fflush(stdout);
  TcRegistry::SetDefaultFileName({});
}

// A PostgreSQL database made by the statements, opened headless and through
// the window as loaded and after ANALYZE (windowOnly: only through the
// window, as loaded), then dropped.
void ExploreDatabase(const QString &base, const QString &name, const QString &description,
                     const QStringList &schema, int runs, const QString &work, bool windowOnly, bool dropOne,
                     bool closeAtOnce, bool closeWindow)
{
  {
    auto admin = Connect(base);
    admin->GetADOConnection()->Execute(u"DROP DATABASE IF EXISTS %1"_s.arg(name));
    admin->GetADOConnection()->Execute(u"CREATE DATABASE %1"_s.arg(name));
  }
  // The connection string the program connects with.
  const QString connectionString = ShippedString(WithDatabase(base, name), true);
  {
    auto pg = Connect(connectionString);
    if (AutovacuumOn(*pg->GetADOConnection()))
      std::printf("\n(the server's autovacuum is on: it may analyze the catalogues meanwhile)\n");
    RunInChunks(*pg->GetADOConnection(), schema);
    for (const bool analyzed : {false, true}) {
      if (windowOnly) {
        WindowRuns(connectionString, runs, work, dropOne, closeAtOnce, closeWindow);
        break;
      }
      if (analyzed)
        pg->GetADOConnection()->Execute(u"ANALYZE"_s);
      const QString state = analyzed ? u"analyzed"_s : u"not analyzed"_s;
      QList<double> dump;
      for (int run = 0; run < runs; ++run)
        dump << PgDumpSchema(WithDatabase(base, name));
      OpenDatabase(*pg, u"%1, %2"_s.arg(description, state), runs, work);
      std::printf("  pg_dump -s of the database     %s ms\n", qPrintable(SpreadText(dump)));
      WindowRuns(connectionString, runs, work, dropOne, closeAtOnce, closeWindow);
    }
  }
  auto admin = Connect(base);
  admin->GetADOConnection()->Execute(u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(name));
}

} // namespace

int main(int argc, char **argv)
{
  std::setlocale(LC_ALL, "");
  // As the program does: the readings on workers reuse the memory freed.
  ShareOneHeap();
  QTemporaryDir temporary;
  bench::PrepareOffscreen(temporary);
  // The window writes settings and schema cache files: never the user's.
  for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
    qputenv(variable, (temporary.path() + u'/' + QLatin1String(variable)).toLocal8Bit());
  QApplication app(argc, argv);
  // The offscreen platform says so for every window shown.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
    if (!message.contains(QLatin1String("propagateSizeHints")))
      std::fprintf(stderr, "%s\n", qPrintable(message));
  });
  QCoreApplication::setOrganizationName(u"Morrowlane Software"_s);
  QCoreApplication::setApplicationName(u"Tabulex"_s);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption(
      {u"nodes"_s, u"Tables of the graphs laid out, comma-separated."_s, u"list"_s, u"200,500,2000"_s});
  parser.addOption(
      {u"tables"_s, u"Tables of the PostgreSQL database opened (0: none)."_s, u"n"_s, u"2000"_s});
  parser.addOption(
      {u"rich"_s, u"Tables of the rich application schema opened (0: none)."_s, u"n"_s, u"380"_s});
  parser.addOption({u"runs"_s, u"Runs of each measurement; the median is shown."_s, u"n"_s, u"3"_s});
  parser.addOption({u"pg"_s, u"ODBC connection string of a PostgreSQL database."_s, u"string"_s});
  parser.addOption({u"work"_s, u"Folder for the files written."_s, u"folder"_s});
  parser.addOption({u"window-only"_s, u"Only the window, on catalogues as loaded."_s});
  parser.addOption({u"drop-one"_s, u"In each window opened without a cache, one table is dropped through "
                                   u"the window (the database loses one table a run)."_s});
  parser.addOption({u"object-tree"_s,
                    u"Folder to write each window's object tree to (its item texts), so "
                    u"that two builds' trees can be compared."_s,
                    u"folder"_s});
  parser.addOption({u"close-at-once"_s, u"With --drop-one: the frame is closed right after the drop."_s});
  parser.addOption({u"close-window"_s, u"With --close-at-once: the Schema Explorer alone is closed (File > "
                                       u"Close) right after the drop, then the frame."_s});
  parser.process(app);
  const bool windowOnly = parser.isSet(u"window-only"_s);
  const bool dropOne = parser.isSet(u"drop-one"_s);
  const bool closeAtOnce = parser.isSet(u"close-at-once"_s);
  const bool closeWindow = parser.isSet(u"close-window"_s);
  ObjectTreeFolder = parser.value(u"object-tree"_s);

  const QString work = parser.isSet(u"work"_s) ? parser.value(u"work"_s) : temporary.path();
  QDir().mkpath(work);
  QList<int> sizes;
  // An empty list skips the layouts.
  for (const QString &size : parser.value(u"nodes"_s).split(u',', Qt::SkipEmptyParts))
    sizes << size.toInt();
  const int runs = std::max(1, parser.value(u"runs"_s).toInt());

  TcPromptTestMode prompts;
  try {
    GraphLayouts(sizes, runs, work);
    if (parser.isSet(u"pg"_s)) {
      const QString base = parser.value(u"pg"_s);
      if (const int tables = parser.value(u"tables"_s).toInt(); tables > 0)
        ExploreDatabase(
            base, u"tabulex_explorer_%1"_s.arg(tables), u"a PostgreSQL database of %1 tables"_s.arg(tables),
            SchemaStatements(tables, shChain), runs, work, windowOnly, dropOne, closeAtOnce, closeWindow);
      if (const int rich = parser.value(u"rich"_s).toInt(); rich > 0)
        ExploreDatabase(base, u"tabulex_explorer_rich"_s,
                        u"a PostgreSQL application schema of %1 tables in three schemas"_s.arg(rich),
                        richschema::Statements(rich), runs, work, windowOnly, false, false, false);
    }
  } catch (const TcException &failure) {
    Fail(failure.Message());
  }
  if (!TcPrompt::Records().isEmpty())
    Fail(u"a message box: %1"_s.arg(TcPrompt::Records().first().Text));
  return 0;
}
