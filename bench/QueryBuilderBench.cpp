// Measures the Query Builder and the Query Wizard:
//  - with a schema cache of 2,000 related tables (a SQLite database, each
//    table referring to table i / 2, every tenth also to the first): opening
//    the wizard's object page, adding ten related tables at once with the
//    joins their foreign keys give, and rebuilding the builder's diagram of
//    those ten tables;
//  - Auto Refresh over a 1,000,000-row table: the time from switching Auto
//    Refresh on to the first page of rows in the builder's grid, against the
//    SQL Console's grid output of the same table in the same run, on SQLite
//    and PostgreSQL with the connection strings the shipped definitions build.
// Every figure is the median of the runs.
//
//   tabulex_query_bench [--tables N] [--rows N] [--runs N] [--pg ODBC-STRING] [--work FOLDER] [--reuse]
#include "engine/running/Connection.h"
#include "engine/running/SchemaLoader.h"
#include "engine/statements/Schema.h"
#include "engine/statements/Statement.h"
#include "engine/statements/StatementBuild.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "platform/ado/AdoConnection.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"
#include "ui/ResultGrid.h"
#include "windows/console/SqlConsoleWindow.h"
#include "windows/query/QueryBuilderWindow.h"
#include "windows/query/QueryWizard.h"

#include "BenchSupport.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace bench;

// A workspace on the database, connected, with its definition and schema
// cache read; no frame.
std::unique_ptr<TcFormSet> Workspace(const QString &definition, const QString &connectionString)
{
  auto workspace = std::make_unique<TcFormSet>();
  TcConnection *connection = workspace->Connection();
  connection->SetMetaFile(ProgramFolder() + definition);
  connection->SetConnectionString(connectionString);
  connection->SetLoginPrompt(false);
  connection->Connect();
  workspace->GetMetaData();
  workspace->Schema()->SetConnection(connection);
  workspace->Schema()->SetMetaData(workspace->MetaData());
  workspace->LoadHighlighting();
  return workspace;
}

// ---------------------------------------------------------------- the wizard and the diagram

struct TsBuildFigures
{
  double Cache = 0;   // reading the schema cache
  double Page = 0;    // the wizard's object page shown
  double Add = 0;     // ten tables added at once, with their joins
  double Diagram = 0; // the builder's diagram of the ten tables rebuilt
  int Pool = 0;
  int Joins = 0;
  int Boxes = 0;
};

TsBuildFigures MeasureBuilding(const QString &connectionString)
{
  TsBuildFigures figures;
  auto workspace = Workspace(u"sqlite.xml"_s, connectionString);
  QElapsedTimer timer;
  timer.start();
  workspace->GetSchema();
  figures.Cache = Milliseconds(timer);

  TcStatement statement;
  ApplyDefinitionSyntax(statement, workspace->MetaData());
  {
    timer.restart();
    TfrmStatementBuild wizard;
    wizard.SetFormSet(workspace.get());
    wizard.SetStatement(&statement);
    wizard.show();
    QApplication::processEvents();
    figures.Page = Milliseconds(timer);
    figures.Pool = wizard.Pool()->count();

    QStringList tables;
    for (int i = 1; i <= 10; ++i)
      tables << TableName(i);
    for (int i = 0; i < wizard.Pool()->count(); ++i)
      wizard.Pool()->item(i)->setSelected(tables.contains(wizard.Pool()->item(i)->text()));
    timer.restart();
    wizard.Button(TfrmStatementBuild::wbAddObjects)->click();
    QApplication::processEvents();
    figures.Add = Milliseconds(timer);
    figures.Joins = wizard.WorkingStatement()->GetCount() - 10;
    // Every column of every table, so that the statement is whole.
    wizard.NextButton()->click();
    wizard.Button(TfrmStatementBuild::wbAddAllColumns)->click();
    for (int page = 0; page < 3; ++page)
      wizard.NextButton()->click();
    if (statement.CountParts(TableLikePartTypes) != 10)
      Fail(u"the wizard gave %1 tables"_s.arg(statement.CountParts(TableLikePartTypes)));
  }

  TfrmGrid builder(nullptr);
  builder.resize(1200, 800);
  builder.SetFormSet(workspace.get());
  builder.Action(TfrmGrid::actShowAutoRefresh)->setChecked(false);
  builder.InitializeForm(efmInternal, {});
  builder.show();
  builder.Statement()->Assign(&statement);
  builder.Statement()->BindSchema(workspace->GetSchema());
  builder.RebuildDiagram();
  QApplication::processEvents();
  timer.restart();
  builder.RebuildDiagram();
  QApplication::processEvents();
  figures.Diagram = Milliseconds(timer);
  figures.Boxes = builder.Boxes().size();
  builder.SetFormSet(nullptr);
  return figures;
}

void BuildingRuns(int tables, int runs, const QString &work)
{
  const QString file = work + u"/query-%1.db"_s.arg(tables);
  QFile::remove(file);
  const QString connectionString = u"Driver=SQLite3;Database=%1;"_s.arg(file);
  {
    auto connection = Connect(connectionString);
    AdoConnection &ado = *connection->GetADOConnection();
    ado.BeginTrans();
    for (const QString &statement : SchemaStatements(tables, shHubTree))
      ado.Execute(statement);
    ado.CommitTrans();
  }
  QList<TsBuildFigures> measured;
  for (int run = 0; run < runs; ++run)
    measured << MeasureBuilding(connectionString);
  const auto spread = [&measured](double TsBuildFigures::*member) {
    QList<double> values;
    for (const TsBuildFigures &figures : std::as_const(measured))
      values << figures.*member;
    return SpreadText(values).toLocal8Bit();
  };
  std::printf("Query Wizard and diagram with a schema cache of %d tables (SQLite), median [smallest-largest] "
              "of %d runs\n",
              tables, runs);
  std::printf("  schema cache read                            %s ms\n",
              spread(&TsBuildFigures::Cache).constData());
  std::printf("  wizard object page shown (%d objects)      %s ms\n", measured.first().Pool,
              spread(&TsBuildFigures::Page).constData());
  std::printf("  ten tables added with %2d joins               %s ms\n", measured.first().Joins,
              spread(&TsBuildFigures::Add).constData());
  std::printf("  diagram of %2d boxes rebuilt                  %s ms\n", measured.first().Boxes,
              spread(&TsBuildFigures::Diagram).constData());
  std::fflush(stdout);
}

// ---------------------------------------------------------------- Auto Refresh

// The console's grid output of the table: Start to the first page.
double ConsoleFirstPage(TcFormSet *workspace, const QString &table)
{
  TfrmQuery console(nullptr);
  console.resize(1200, 800);
  console.SetFormSet(workspace);
  console.InitializeForm(efmInternal, {});
  console.show();
  console.SetOutputMode(eomGrid);
  QApplication::processEvents();
  QElapsedTimer timer;
  timer.start();
  console.LoadSQL(u"select * from %1"_s.arg(table), false);
  const double first = Milliseconds(timer);
  if (console.ResultGrid()->Model()->rowCount() == 0)
    Fail(u"the console's grid shows no rows of %1"_s.arg(table));
  console.CloseForm();
  console.SetFormSet(nullptr);
  return first;
}

// The builder on the table's every column: switching Auto Refresh on to the
// first page.
double BuilderFirstPage(TcFormSet *workspace, const QString &table, bool *updatable)
{
  TfrmGrid builder(nullptr);
  builder.resize(1200, 800);
  builder.SetFormSet(workspace);
  builder.Action(TfrmGrid::actShowAutoRefresh)->setChecked(false);
  builder.InitializeForm(efmInternal, {});
  builder.show();
  TcStatement *statement = builder.Statement();
  auto *object = dynamic_cast<TcSchemaObject *>(workspace->GetSchema()->FindTableOrColumn(table, {}));
  if (!object)
    Fail(u"%1 is not in the schema cache"_s.arg(table));
  auto *part = statement->ItemAs<TcStatementPart>(statement->Add(object));
  AddPartCopy(*statement, object->Column(0), eptColumn, part->Alias());
  statement->ExpandAsterisks();
  builder.RebuildDiagram();
  QApplication::processEvents();
  QElapsedTimer timer;
  timer.start();
  builder.Action(TfrmGrid::actShowAutoRefresh)->trigger();
  const double first = Milliseconds(timer);
  if (builder.Grid()->Model()->rowCount() == 0)
    Fail(u"the builder's grid shows no rows of %1: %2"_s.arg(table, builder.GridStatus()->text()));
  *updatable = builder.Grid()->IsUpdatable();
  builder.ClearParts(TfrmGrid::cpGridColumns);
  builder.SetFormSet(nullptr);
  return first;
}

void RefreshRuns(const QList<TsProduct> &products, int rows, int runs, bool reuse)
{
  std::printf("\nAuto Refresh of select * over %d rows against the console's grid output, median "
              "[smallest-largest] of %d runs\n",
              rows, runs);
  std::printf("%-10s %24s %24s %18s %10s\n", "product", "console ms", "builder ms", "ratio", "updatable");
  for (const TsProduct &product : products) {
    {
      auto connection = Connect(product.ConnectionString);
      const double made = MakeGridTable(*connection, product.Postgres, rows, reuse);
      if (made >= 0)
        std::printf("%-10s %d rows made in %.1f s\n", qPrintable(product.Name), rows, made / 1000.0);
    }
    auto workspace = Workspace(product.Definition, product.ConnectionString);
    workspace->GetSchema();
    QList<double> console, builder;
    bool updatable = false;
    for (int run = 0; run < runs; ++run) {
      console << ConsoleFirstPage(workspace.get(), GridTableName(rows));
      builder << BuilderFirstPage(workspace.get(), GridTableName(rows), &updatable);
    }
    QList<double> ratios;
    for (int run = 0; run < runs; ++run)
      if (console[run] > 0)
        ratios << builder[run] / console[run];
    std::printf("%-10s %24s %24s %18s %10s\n", qPrintable(product.Name), qPrintable(SpreadText(console)),
                qPrintable(SpreadText(builder)), qPrintable(SpreadText(ratios, 2)), updatable ? "yes" : "no");
    std::fflush(stdout);
  }
}

} // namespace

int main(int argc, char **argv)
{
  std::setlocale(LC_ALL, "");
  QTemporaryDir temporary;
  PrepareOffscreen(temporary);
  QApplication app(argc, argv);

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({u"tables"_s, u"Tables of the schema cache."_s, u"n"_s, u"2000"_s});
  parser.addOption({u"rows"_s, u"Rows of the Auto Refresh table."_s, u"n"_s, u"1000000"_s});
  parser.addOption({u"runs"_s, u"Runs of each measurement; the median is shown."_s, u"n"_s, u"5"_s});
  parser.addOption({u"pg"_s, u"ODBC connection string of a PostgreSQL database."_s, u"string"_s});
  parser.addOption({u"work"_s, u"Folder for the SQLite databases."_s, u"folder"_s});
  parser.addOption({u"reuse"_s, u"Keep a table of the right size from an earlier run."_s});
  parser.process(app);

  const QString work = parser.isSet(u"work"_s) ? parser.value(u"work"_s) : temporary.path();
  QDir().mkpath(work);
  TcRegistry::SetDefaultFileName(work + u"/settings.ini"_s);
  TcPromptTestMode prompts;
  InstallSchemaListLoader();
  const int runs = std::max(1, parser.value(u"runs"_s).toInt());
  try {
    BuildingRuns(std::max(10, parser.value(u"tables"_s).toInt()), runs, work);
    QList<TsProduct> products = Products(work + u"/grid.db"_s, parser.value(u"pg"_s));
    for (TsProduct &product : products)
      product.ConnectionString = ProgramConnectionString(product);
    RefreshRuns(products, parser.value(u"rows"_s).toInt(), runs, parser.isSet(u"reuse"_s));
  } catch (const TcException &failure) {
    Fail(failure.Message());
  }
  if (!TcPrompt::Records().isEmpty())
    Fail(u"a prompt was shown: %1"_s.arg(TcPrompt::Records().first().Text));
  return 0;
}
