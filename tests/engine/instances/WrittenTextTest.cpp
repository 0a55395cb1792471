// What the program writes carries the text it was given. Names, defaults,
// comments, function bodies and view queries holding backslash sequences,
// tabs, line breaks, pilcrows, comment starts, separators, quotes, dollar
// quotes, brackets and non-ASCII text reach SQLite and PostgreSQL byte for
// byte through every writing path: the object editor's CREATE and modify
// statements, the Schema Explorer's drop and actions, and the import's
// creation. Everything is read back on a new connection. An export whose
// values hide a statement runs nothing more, and an object whose export
// failed is neither written as complete nor emptied by an import.
#include "ContentTestSupport.h"

#include "engine/instances/ObjectEditor.h"
#include "engine/instances/SchemaExplorerOperations.h"
#include "engine/running/ConnectionString.h"
#include "platform/CompoundFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace reversetest;

namespace {

struct Awkward
{
  const char *label;
  QString text;
};

// Each text is one case: it goes into the names and the values of objects of
// its own, numbered by its position.
const QList<Awkward> &AwkwardTexts()
{
  static const QList<Awkward> texts{
      {"backslash sequences", uR"(C:\new\table\p1 \t \n)"_s},
      {"tab", u"a\tb"_s},
      {"CR LF and a lone CR", u"a\r\nb\rc"_s},
      {"pilcrow", u"imp\u00b6x"_s},
      {"comment at a line start", u"x\n-- y"_s},
      {"hidden statement", u"\n;DROP TABLE victim;select 1 where 1=0\n"_s},
      {"quotes", u"it's \"q\""_s},
      {"dollar quotes", u"$$ $a$ b"_s},
      {"brackets", u"a]b[c"_s},
      {"non-ASCII", u"K\u00e4se \u65e5\u672c \u00e9"_s},
  };
  return texts;
}

QString Lit(const QString &text)
{
  return u'\'' + QString(text).replace(u"'"_s, u"''"_s) + u'\'';
}

struct Product
{
  const char *name;
  bool postgres;
};

void PrintTo(const Product &product, std::ostream *os)
{
  *os << product.name;
}

// The name of the case's object of a kind ("t" table, "c" column, "v" view,
// "g" trigger, "f" function).
QString NameOf(const char *kind, int index, const QString &text)
{
  return QString::fromLatin1(kind) + QString::number(index) + u' ' + text;
}

QStringList SourceStatements(bool postgres)
{
  QStringList statements{u"CREATE TABLE victim (id integer)"_s};
  for (int i = 0; i < AwkwardTexts().size(); ++i) {
    const QString text = AwkwardTexts().at(i).text;
    const QString table = Quoted(NameOf("t", i, text));
    const QString column = Quoted(NameOf("c", i, text));
    if (postgres) {
      statements << u"CREATE TABLE public.%1 (%2 text DEFAULT %3, id integer)"_s.arg(table, column, Lit(text))
                 << u"COMMENT ON TABLE public.%1 IS %2"_s.arg(table, Lit(text))
                 << u"COMMENT ON COLUMN public.%1.%2 IS %3"_s.arg(table, column, Lit(text))
                 << u"CREATE VIEW public.%1 AS SELECT %2::text AS %3"_s.arg(Quoted(NameOf("v", i, text)),
                                                                            Lit(text), column)
                 << u"CREATE FUNCTION public.%1(x text) RETURNS text LANGUAGE sql AS $q$select "
                    u"regexp_replace(x, '\\n|\\t', '|', 'g') || '\t' || %2 || 'v1'$q$"_s.arg(
                        Quoted(NameOf("f", i, text)), Lit(text))
                 << u"COMMENT ON FUNCTION public.%1(text) IS %2"_s.arg(Quoted(NameOf("f", i, text)),
                                                                       Lit(text));
    } else {
      statements << u"CREATE TABLE %1 (%2 TEXT DEFAULT %3, id INTEGER)"_s.arg(table, column, Lit(text))
                 << u"CREATE VIEW %1 AS\r\nSELECT %2 AS %3"_s.arg(Quoted(NameOf("v", i, text)), Lit(text),
                                                                  column)
                 << u"CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN SELECT %3, '\\n\t'; END"_s.arg(
                        Quoted(NameOf("g", i, text)), table, Lit(text));
    }
  }
  return statements;
}

// Every name, default, comment, body and query of the database as lines, in
// the database's own text.
const QString SqliteCatalogue = uR"(
SELECT m.type || '|' || m.name || '|' || c.name || '|' || ifnull(c.dflt_value, 'NULL')
FROM sqlite_master m JOIN pragma_table_info(m.name) c WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%'
UNION ALL SELECT type || '|' || name || '|' || sql FROM sqlite_master WHERE type IN ('view', 'trigger')
ORDER BY 1)"_s;

const QString PostgresCatalogue = uR"(
SELECT 'relation|' || c.relkind::text || '|' || c.relname || '|' || a.attname || '|'
  || coalesce(pg_get_expr(d.adbin, d.adrelid), 'NULL') || '|' || coalesce(col_description(c.oid, a.attnum), 'NULL')
  || '|' || coalesce(obj_description(c.oid, 'pg_class'), 'NULL')
FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum
WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v')
UNION ALL SELECT 'view|' || c.relname || '|' || pg_get_viewdef(c.oid)
FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'public' AND c.relkind = 'v'
UNION ALL SELECT 'function|' || p.proname || '|' || p.prosrc || '|' || coalesce(obj_description(p.oid, 'pg_proc'), 'NULL')
FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'public'
ORDER BY 1)"_s;

// The first column of every row of the query.
QStringList Column(TcConnection &connection, const QString &sql)
{
  QStringList values;
  for (const QVariantList &row : contenttest::QueryRows(connection, sql))
    values << contenttest::CellText(row.value(0));
  return values;
}

// One test database of a product, with the connection strings the shipped
// definitions build.
class Database
{
public:
  Database(const Product &product, const QString &file) : m_postgres(product.postgres)
  {
    if (m_postgres) {
      m_server = std::make_unique<PostgresDatabase>();
      m_connectionString = contenttest::PostgresConnection(*m_server);
    } else {
      m_path = testenv::scratchDir() + u'/' + file;
      m_connectionString = contenttest::SqliteConnection(m_path);
    }
    Reconnect();
  }

  void Reconnect()
  {
    root.reset();
    definition.reset();
    connection = Connect(m_connectionString);
  }
  void Run(const QStringList &statements)
  {
    for (const QString &statement : statements)
      connection->GetADOConnection()->Execute(statement);
  }
  // The schema read with the shipped definition on a new connection.
  void Read()
  {
    Reconnect();
    definition = ShippedDefinition(m_postgres ? u"postgresql.xml"_s : u"sqlite.xml"_s, connection.get());
    root = NewRoot(definition.get());
    ReverseEngineer(definition.get(), root.get());
    EXPECT_TEXT(definition->GetMessagesText(0), QString());
  }
  // The catalogue read on a new connection.
  QStringList Catalogue()
  {
    Reconnect();
    return Column(*connection, m_postgres ? PostgresCatalogue : SqliteCatalogue);
  }
  QString Schema() const { return m_postgres ? u"public"_s : u"main"_s; }
  // The SQLite file.
  const QString &Path() const { return m_path; }
  TcData *Object(const QString &name) const { return FindDisplayed(root.get(), Schema() + u'.' + name); }

  std::unique_ptr<TcConnection> connection;
  std::unique_ptr<TcMetaData> definition;
  std::unique_ptr<TcData> root;

private:
  bool m_postgres;
  std::unique_ptr<PostgresDatabase> m_server;
  QString m_path;
  QString m_connectionString;
};

// The statements' failures as "statement: errors".
QStringList Failures(const TcEditorRun &run)
{
  QStringList failures;
  for (const TcStatementFailure &failure : run.Failures)
    failures << failure.Statement + u": "_s + failure.Errors;
  return failures;
}

// The object that holds the field and the field, found by the object's
// definition name and NAME below top.
TcData *ChildObject(TcData *top, const QString &kind, const QString &name)
{
  std::vector<TcData *> pending{top};
  while (!pending.empty()) {
    TcData *node = pending.back();
    pending.pop_back();
    if (node->Kind() == ekObject && node->MetaData() && node->MetaData()->Name() == kind &&
        Field(node, u"NAME"_s) == name)
      return node;
    for (TcBag *item : node->Items())
      if (auto *child = dynamic_cast<TcData *>(item))
        pending.push_back(child);
  }
  return nullptr;
}

class WrittenText : public ::testing::TestWithParam<Product>
{
protected:
  void SetUp() override
  {
    if (GetParam().postgres)
      TABULEX_REQUIRE_POSTGRES();
  }
  bool Postgres() const { return GetParam().postgres; }
  // Objects of every case, made by hand; the tree read from it.
  std::unique_ptr<Database> Source()
  {
    auto source = std::make_unique<Database>(GetParam(), u"written-source.db"_s);
    source->Run(SourceStatements(Postgres()));
    source->Read();
    return source;
  }
  std::unique_ptr<Database> EmptyTarget(const QString &file)
  {
    auto target = std::make_unique<Database>(GetParam(), file);
    target->Run({u"CREATE TABLE victim (id integer)"_s});
    return target;
  }
  // The objects of the cases in the order their scripts must run.
  QList<TcData *> CaseObjects(Database &database)
  {
    QList<TcData *> objects;
    for (TcData *object : ScriptOrder(database.root.get()))
      if (object->DataOwner() && object->DataOwner() != database.root.get() &&
          Field(object, u"NAME"_s) != u"victim"_s && Field(object, u"NAME"_s).contains(u' '))
        objects << object;
    return objects;
  }
};

INSTANTIATE_TEST_SUITE_P(Products, WrittenText,
                         ::testing::Values(Product{"SQLite", false}, Product{"PostgreSQL", true}),
                         [](const ::testing::TestParamInfo<Product> &info) {
                           return std::string(info.param.postgres ? "PostgreSQL" : "SQLite");
                         });

TEST_P(WrittenText, EditorCreateStatementsRebuildEveryObjectExactly)
{
  auto source = Source();
  auto target = EmptyTarget(u"written-created.db"_s);
  const QList<TcData *> objects = CaseObjects(*source);
  // Three or four kinds of object per case.
  ASSERT_EQ(objects.size(), AwkwardTexts().size() * (Postgres() ? 3 : 3)) << Text(source->Catalogue());
  for (TcData *object : objects) {
    const QStringList statements = EditorStatements(object, u"CREATE"_s);
    ASSERT_FALSE(statements.isEmpty()) << object->GetDisplayText().toStdString();
    const TcEditorRun run = RunEditorStatements(target->connection.get(), statements,
                                                DeclaresTransactions(source->definition.get()));
    EXPECT_TEXT(Failures(run), QStringList()) << object->GetDisplayText().toStdString();
  }
  EXPECT_TEXT(target->Catalogue(), source->Catalogue());
}

TEST_P(WrittenText, EditorModifyStoresTheTypedDefaultCommentAndBody)
{
  auto source = Source();
  for (int i = 0; i < AwkwardTexts().size(); ++i) {
    const Awkward &c = AwkwardTexts().at(i);
    const QString typed = c.text + u" v2\\n"_s;
    SCOPED_TRACE(c.label);
    source->Read();
    const QStringList before = source->Catalogue();
    source->Read();
    TcData *table = source->Object(NameOf("t", i, c.text));
    ASSERT_NE(table, nullptr);
    TcData copy(table->Owner());
    copy.Assign(table);
    TcData *column = ChildObject(&copy, u"COLUMN"_s, NameOf("c", i, c.text));
    ASSERT_NE(column, nullptr);
    ASSERT_NE(column->FindItemByName(u"DEFAULT"_s), nullptr);
    column->FindItemByName(u"DEFAULT"_s)->SetValue(Lit(typed));
    if (Postgres()) {
      ASSERT_NE(copy.FindItemByName(u"COMMENT"_s), nullptr);
      copy.FindItemByName(u"COMMENT"_s)->SetValue(typed);
    }
    QStringList statements = EditorStatements(&copy, u"modify"_s);
    ASSERT_FALSE(statements.isEmpty());

    // A function edited only where 'v1' becomes 'v2'.
    std::unique_ptr<TcData> function;
    if (Postgres()) {
      TcData *original = ChildObject(source->root.get(), u"FUNCTION"_s, NameOf("f", i, c.text));
      ASSERT_NE(original, nullptr);
      function = std::make_unique<TcData>(original->Owner());
      function->Assign(original);
      TcData *body = function->FindItemByName(u"DEFINITION"_s);
      ASSERT_NE(body, nullptr);
      ASSERT_EQ(body->GetValue().count(u"'v1'"_s), 1) << body->GetValue().toStdString();
      body->SetValue(QString(body->GetValue()).replace(u"'v1'"_s, u"'v2'"_s));
      statements += EditorStatements(function.get(), u"modify"_s);
    }
    const TcEditorRun run = RunEditorStatements(source->connection.get(), statements,
                                                DeclaresTransactions(source->definition.get()));
    EXPECT_TEXT(Failures(run), QStringList());

    // The stored default gives the typed text; nothing else changed but
    // what was edited.
    source->Reconnect();
    const QString table_ = Quoted(NameOf("t", i, c.text));
    const QString column_ = NameOf("c", i, c.text);
    const QString stored =
        Postgres() ? Column(*source->connection, u"SELECT pg_get_expr(d.adbin, d.adrelid) FROM pg_attrdef d "
                                                 u"JOIN pg_attribute a ON a.attrelid "
                                                 u"= d.adrelid AND a.attnum = d.adnum WHERE d.adrelid = "
                                                 u"%1::regclass AND a.attname = "
                                                 u"%2"_s.arg(Lit(u"public."_s + table_), Lit(column_)))
                         .value(0)
                   : Column(*source->connection,
                            u"SELECT dflt_value FROM pragma_table_info(%1) WHERE name = %2"_s.arg(
                                Lit(NameOf("t", i, c.text)), Lit(column_)))
                         .value(0);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_TEXT(Column(*source->connection, u"SELECT "_s + stored).value(0), typed);
    QStringList expected;
    for (QString line : before) {
      const QString head = Postgres() ? u"relation|r|%1|%2|"_s.arg(NameOf("t", i, c.text), column_)
                                      : u"table|%1|%2|"_s.arg(NameOf("t", i, c.text), column_);
      if (line.startsWith(head)) {
        // SQLite's default ends the line; PostgreSQL's comments follow it.
        const qsizetype rest = Postgres() ? line.indexOf(u"|"_s + c.text, head.size()) : line.size();
        line = head + stored + line.mid(rest);
      }
      if (Postgres() && line.startsWith(u"relation|r|%1|"_s.arg(NameOf("t", i, c.text))))
        line = line.left(line.lastIndexOf(u'|') + 1) + typed;
      if (Postgres() && line.startsWith(u"function|%1|"_s.arg(NameOf("f", i, c.text))))
        line.replace(u"'v1'"_s, u"'v2'"_s);
      expected << line;
    }
    expected.sort();
    QStringList after = source->Catalogue();
    after.sort();
    EXPECT_TEXT(after, expected);
  }
}

TEST_P(WrittenText, ExplorerDropAndActionsNameEachObjectExactly)
{
  auto source = Source();
  const QString schema = source->Schema();
  for (int i = 0; i < AwkwardTexts().size(); ++i) {
    const Awkward &c = AwkwardTexts().at(i);
    SCOPED_TRACE(c.label);
    TcData *table = source->Object(NameOf("t", i, c.text));
    ASSERT_NE(table, nullptr);
    // Every action of the table runs on it, and its message names it.
    const QList<TcDefinitionAction> actions = DefinitionActions(table);
    ASSERT_FALSE(actions.isEmpty());
    for (const TcDefinitionAction &action : actions) {
      bool ok = false;
      const QStringList statements = ActionStatements(action.Item, table, &ok);
      ASSERT_TRUE(ok);
      for (const QString &statement : statements) {
        EXPECT_TRUE(statement.contains(Quoted(NameOf("t", i, c.text)))) << statement.toStdString();
        const TcActionRun run = RunActionStatement(source->connection.get(), statement);
        EXPECT_TRUE(run.Ok) << statement.toStdString() << ": " << run.Errors.toStdString();
      }
      const QString message = ActionMessage(action.Item, table, {});
      if (message != ActionSucceeded) {
        EXPECT_TRUE(message.contains(schema + u'.' + NameOf("t", i, c.text))) << message.toStdString();
      }
    }
  }
  // Views and functions go first; the table takes its trigger with it.
  QList<TcData *> objects = CaseObjects(*source);
  std::reverse(objects.begin(), objects.end());
  for (TcData *object : objects) {
    if (object->MetaData()->Name() == u"TRIGGER"_s)
      continue;
    const TcEditorRun run =
        RunEditorStatements(source->connection.get(), EditorStatements(object, u"DROP"_s), false);
    EXPECT_TEXT(Failures(run), QStringList()) << object->GetDisplayText().toStdString();
  }
  EXPECT_TEXT(source->Catalogue(), Postgres() ? QStringList{u"relation|r|victim|id|NULL|NULL|NULL"_s}
                                              : QStringList{u"table|victim|id|NULL"_s});
}

// The rows each case's table holds: its own text, and the text with a line
// break and a separator in the id's place.
void InsertCaseRows(Database &database)
{
  QStringList statements;
  for (int i = 0; i < AwkwardTexts().size(); ++i) {
    const QString text = AwkwardTexts().at(i).text;
    statements << u"INSERT INTO %1 (%2, id) VALUES (%3, 1), (%4, 2)"_s.arg(
        Quoted(NameOf("t", i, text)), Quoted(NameOf("c", i, text)), Lit(text), Lit(text + u";\r\n-- z"_s));
  }
  database.Run(statements);
}

QStringList CaseRows(Database &database)
{
  QStringList rows;
  database.Reconnect();
  for (int i = 0; i < AwkwardTexts().size(); ++i) {
    const QString text = AwkwardTexts().at(i).text;
    for (const QString &row :
         Column(*database.connection, u"SELECT id || '|' || %1 FROM %2 ORDER BY id"_s.arg(
                                          Quoted(NameOf("c", i, text)), Quoted(NameOf("t", i, text)))))
      rows << NameOf("t", i, text) + u'|' + row;
  }
  return rows;
}

// Every table of the file, chosen, imported with creation on.
bool ImportAll(Database &target, const QString &path, TcContentImport &importer)
{
  return contenttest::ImportAll(target.connection.get(), target.definition.get(), target.root.get(), path,
                                importer);
}

QList<TcExportEntry> Entries(Database &database)
{
  return contenttest::ExportEntries(database.definition.get(), database.root.get());
}

TEST_P(WrittenText, ImportCreatesTablesWithTheirNamesDefaultsAndRowsExactly)
{
  auto source = Source();
  InsertCaseRows(*source);
  const QString path = testenv::scratchDir() + u"/written.export"_s;
  QList<TcExportEntry> entries = Entries(*source);
  TcContentExport exporter(source->root.get(), source->definition.get(), source->connection.get());
  QString error;
  ASSERT_EQ(exporter.Run(path, entries, {}, &error), TcContentExport::ecCompleted) << error.toStdString();

  auto target = EmptyTarget(u"written-imported.db"_s);
  target->Read();
  TcContentImport importer;
  const bool imported = ImportAll(*target, path, importer);
  EXPECT_TRUE(imported) << importer.Log().toStdString();

  // The tables' lines of the catalogue: names, defaults and comments.
  const auto tables = [&](Database &database) {
    QStringList lines;
    for (const QString &line : database.Catalogue())
      if (line.startsWith(u"table|"_s) || line.startsWith(u"relation|r|"_s))
        lines << line;
    return lines;
  };
  EXPECT_TEXT(tables(*target), tables(*source));
  EXPECT_TEXT(CaseRows(*target), CaseRows(*source));
  // The log quotes the names as they are.
  for (int i = 0; i < AwkwardTexts().size(); ++i)
    EXPECT_TRUE(QString::fromUtf8(importer.Log())
                    .contains(u"Created object %1.%2"_s.arg(target->Schema(),
                                                            NameOf("t", i, AwkwardTexts()[i].text))))
        << AwkwardTexts()[i].label;

  // Imported again with every table recreated: each drop names its table
  // exactly, and the rows are there once.
  target->Read();
  TcContentImport again;
  again.SetConnection(target->connection.get());
  again.SetMetaData(target->definition.get());
  again.SetTargetData(target->root.get());
  ASSERT_TRUE(again.ReadExportFile(path, &error)) << error.toStdString();
  for (int i = 0; i < again.Imports().GetCount(); ++i)
    again.Import(i)->Flags |= eifChosen | eifCreate;
  EXPECT_TRUE(again.Run(path, u"100"_s, true, {}, &error)) << again.Log().toStdString();
  for (int i = 0; i < AwkwardTexts().size(); ++i)
    EXPECT_TRUE(QString::fromUtf8(again.Log())
                    .contains(u"Dropped object %1.%2"_s.arg(target->Schema(),
                                                            NameOf("t", i, AwkwardTexts()[i].text))))
        << AwkwardTexts()[i].label;
  EXPECT_TEXT(tables(*target), tables(*source));
  EXPECT_TEXT(CaseRows(*target), CaseRows(*source));
}

// A file whose values hide statements (a default with a comment line, a
// comment holding a DROP) creates its table and nothing more.
TEST_P(WrittenText, AHostileExportFileRunsNothingItHides)
{
  auto source = std::make_unique<Database>(GetParam(), u"hostile-source.db"_s);
  const QString hidden = u"\n;DROP TABLE other.victim;select 1 where 1=0\n"_s;
  const QString drop = u"x\n-- y\n;DROP TABLE other.victim;"_s;
  // The SQLite driver reads a column name up to its last period as a table's
  // name, so this one has none.
  const QString hiddenName = u"\n;DROP TABLE victim;select 1 where 1=0\n"_s;
  if (Postgres())
    source->Run({u"CREATE TABLE public.carrier (id integer, note text DEFAULT %1)"_s.arg(Lit(drop)),
                 u"COMMENT ON TABLE public.carrier IS %1"_s.arg(Lit(hidden)),
                 u"COMMENT ON COLUMN public.carrier.note IS %1"_s.arg(Lit(hidden)),
                 u"INSERT INTO public.carrier VALUES (1, 'a')"_s});
  else
    source->Run({u"CREATE TABLE carrier (id integer, note text DEFAULT %1, %2 text)"_s.arg(
                     Lit(drop), Quoted(hiddenName)),
                 u"INSERT INTO carrier (id, note) VALUES (1, 'a')"_s});
  source->Read();
  const QString path = testenv::scratchDir() + u"/hostile.export"_s;
  QList<TcExportEntry> entries = Entries(*source);
  TcContentExport exporter(source->root.get(), source->definition.get(), source->connection.get());
  ASSERT_EQ(exporter.Run(path, entries), TcContentExport::ecCompleted);

  auto target = std::make_unique<Database>(GetParam(), u"hostile-target.db"_s);
  const QString otherFile = target->Path() + u".other"_s;
  if (Postgres())
    target->Run({u"CREATE SCHEMA other"_s, u"CREATE TABLE other.victim (id integer)"_s,
                 u"INSERT INTO other.victim VALUES (7)"_s});
  else
    target->Run({u"ATTACH DATABASE %1 AS other"_s.arg(Lit(otherFile)),
                 u"CREATE TABLE other.victim (id integer)"_s, u"INSERT INTO other.victim VALUES (7)"_s});
  target->definition =
      ShippedDefinition(Postgres() ? u"postgresql.xml"_s : u"sqlite.xml"_s, target->connection.get());
  target->root = NewRoot(target->definition.get());
  ReverseEngineer(target->definition.get(), target->root.get());
  TcContentImport importer;
  EXPECT_TRUE(ImportAll(*target, path, importer)) << importer.Log().toStdString();
  EXPECT_EQ(QString::fromUtf8(importer.Log()).count(u"Created object"_s), Postgres() ? 3 : 1)
      << importer.Log().toStdString();

  target->Reconnect();
  if (!Postgres())
    target->Run({u"ATTACH DATABASE %1 AS other"_s.arg(Lit(otherFile))});
  EXPECT_TEXT(Column(*target->connection, u"SELECT id FROM other.victim"_s), QStringList{u"7"_s});
  const QString column = Postgres()
                             ? u"SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef WHERE adrelid = "
                               u"'public.carrier'::regclass"_s
                             : u"SELECT dflt_value FROM pragma_table_info('carrier') WHERE name = 'note'"_s;
  const QString stored = Column(*target->connection, column).value(0);
  EXPECT_TEXT(Column(*target->connection, u"SELECT "_s + stored), QStringList{drop});
  if (Postgres())
    EXPECT_TEXT(Column(*target->connection,
                       u"SELECT obj_description('public.carrier'::regclass, 'pg_class') || "
                       u"'|' || col_description('public.carrier'::regclass, 2)"_s),
                QStringList{hidden + u'|' + hidden});
  else
    EXPECT_TEXT(Column(*target->connection, u"SELECT name FROM pragma_table_info('carrier') WHERE cid = 2"_s),
                QStringList{hiddenName});
}

} // namespace

// An object whose rows could not be read is left out of the export file and
// the run says it failed; an import of that file with creation on leaves the
// target's table and rows alone.
TEST(WrittenTextExport, AnObjectWhoseQueryFailsIsNotWrittenAndNotEmptiedByTheImport)
{
  Database source(Product{"SQLite", false}, u"failing-source.db"_s);
  source.Run({u"CREATE TABLE kept (id integer)"_s, u"INSERT INTO kept VALUES (1)"_s,
              u"CREATE TABLE lost (id integer)"_s, u"INSERT INTO lost VALUES (1), (2)"_s});
  source.Read();
  // The table goes after the schema was read: its export query fails.
  {
    auto other = Connect(contenttest::SqliteConnection(source.Path()));
    other->GetADOConnection()->Execute(u"DROP TABLE lost"_s);
  }
  const QString path = testenv::scratchDir() + u"/failing.export"_s;
  QList<TcExportEntry> entries = Entries(source);
  ASSERT_EQ(entries.size(), 2);
  TcContentExport exporter(source.root.get(), source.definition.get(), source.connection.get());
  QString error;
  EXPECT_EQ(exporter.Run(path, entries, {}, &error), TcContentExport::ecObjectsFailed);
  QStringList outcome;
  for (const TcExportEntry &entry : entries)
    outcome << entry.Caption + (entry.Failed ? u" failed"_s : u" written"_s) +
                   (entry.Written ? u", stored"_s : u""_s);
  outcome.sort();
  EXPECT_TEXT(outcome, (QStringList{u"main.kept written, stored"_s, u"main.lost failed"_s}));

  std::unique_ptr<TcCompoundReader> reader = TcCompoundReader::Open(path, &error);
  ASSERT_TRUE(reader) << error.toStdString();
  QStringList storages;
  for (const TcStorageReader::Element &element : reader->Root().Elements())
    if (element.IsStorage)
      storages << element.Name;
  EXPECT_TEXT(storages, QStringList{u"main.kept"_s});

  // The target's own table of that name keeps its rows.
  Database target(Product{"SQLite", false}, u"failing-target.db"_s);
  target.Run({u"CREATE TABLE lost (id integer)"_s, u"INSERT INTO lost VALUES (5), (6), (7)"_s});
  target.Read();
  TcContentImport importer;
  EXPECT_TRUE(ImportAll(target, path, importer)) << importer.Log().toStdString();
  target.Reconnect();
  EXPECT_TEXT(Column(*target.connection, u"SELECT id FROM lost ORDER BY id"_s),
              (QStringList{u"5"_s, u"6"_s, u"7"_s}));
  EXPECT_TEXT(Column(*target.connection, u"SELECT id FROM kept"_s), QStringList{u"1"_s});
}

// When every object fails, the export writes no file: one there before
// stays byte for byte as it was.
TEST(WrittenTextExport, AnExportInWhichEveryObjectFailsLeavesTheEarlierFile)
{
  Database source(Product{"SQLite", false}, u"all-failing-source.db"_s);
  source.Run({u"CREATE TABLE first (id integer)"_s, u"INSERT INTO first VALUES (1)"_s,
              u"CREATE TABLE second (id integer)"_s, u"INSERT INTO second VALUES (1), (2)"_s});
  source.Read();
  const QString path = testenv::scratchDir() + u"/all-failing.export"_s;
  QList<TcExportEntry> entries = Entries(source);
  ASSERT_EQ(entries.size(), 2);
  TcContentExport exporter(source.root.get(), source.definition.get(), source.connection.get());
  ASSERT_EQ(exporter.Run(path, entries), TcContentExport::ecCompleted);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  {
    auto other = Connect(contenttest::SqliteConnection(source.Path()));
    other->GetADOConnection()->Execute(u"DROP TABLE first"_s);
    other->GetADOConnection()->Execute(u"DROP TABLE second"_s);
  }
  QString error;
  EXPECT_EQ(exporter.Run(path, entries, {}, &error), TcContentExport::ecAllObjectsFailed);
  for (const TcExportEntry &entry : entries)
    EXPECT_TRUE(entry.Failed) << entry.Caption.toStdString();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  EXPECT_EQ(QFileInfo(path).dir().entryList({u"all-failing.export*"_s, u".all-failing*"_s},
                                            QDir::Files | QDir::Hidden),
            QStringList{u"all-failing.export"_s});
}

// A file that names a table but holds no rows for it (written by a run that
// failed there) makes the import leave that table alone, even when told to
// recreate it; the import says it failed.
TEST(WrittenTextExport, AnImportLeavesATableAloneWhenTheFileHasNoRowsForIt)
{
  Database source(Product{"SQLite", false}, u"rowless-source.db"_s);
  source.Run({u"CREATE TABLE lost (id integer)"_s, u"INSERT INTO lost VALUES (1)"_s});
  source.Read();
  const QString exported = source.Path() + u".export"_s;
  QList<TcExportEntry> entries = Entries(source);
  TcContentExport exporter(source.root.get(), source.definition.get(), source.connection.get());
  ASSERT_EQ(exporter.Run(exported, entries), TcContentExport::ecCompleted);

  // The same file with the table's storage but neither "Data" nor "Row Count".
  QString error;
  std::unique_ptr<TcCompoundReader> reader = TcCompoundReader::Open(exported, &error);
  ASSERT_TRUE(reader) << error.toStdString();
  const QString path = source.Path() + u".rowless"_s;
  {
    std::unique_ptr<TcCompoundWriter> writer = TcCompoundWriter::Create(path, &error);
    ASSERT_TRUE(writer) << error.toStdString();
    const auto copyStream = [&](const TcStorageReader &from, TcStorageWriter &to, const QString &name) {
      std::unique_ptr<QIODevice> in = from.OpenStream(name, &error);
      ASSERT_TRUE(in) << error.toStdString();
      std::unique_ptr<QIODevice> out = to.CreateStream(name, &error);
      ASSERT_TRUE(out) << error.toStdString();
      out->write(in->readAll());
      out->close();
    };
    copyStream(reader->Root(), writer->Root(), ApplicationStreamName);
    copyStream(reader->Root(), writer->Root(), DefinitionStreamName);
    std::unique_ptr<TcStorageReader> table = reader->Root().OpenStorage(u"main.lost"_s, &error);
    ASSERT_TRUE(table) << error.toStdString();
    std::unique_ptr<TcStorageWriter> storage = writer->Root().CreateStorage(u"main.lost"_s, &error);
    ASSERT_TRUE(storage) << error.toStdString();
    copyStream(*table, *storage, ReferenceStreamName);
    ASSERT_TRUE(storage->Close(&error)) << error.toStdString();
    ASSERT_TRUE(writer->Commit(&error)) << error.toStdString();
  }

  Database target(Product{"SQLite", false}, u"rowless-target.db"_s);
  target.Run({u"CREATE TABLE lost (id integer)"_s, u"INSERT INTO lost VALUES (5), (6)"_s});
  target.Read();
  TcContentImport importer;
  importer.SetConnection(target.connection.get());
  importer.SetMetaData(target.definition.get());
  importer.SetTargetData(target.root.get());
  ASSERT_TRUE(importer.ReadExportFile(path, &error)) << error.toStdString();
  ASSERT_EQ(importer.Imports().GetCount(), 1);
  importer.Import(0)->Flags |= eifChosen | eifCreate;
  EXPECT_FALSE(importer.Run(path, u"100"_s, true, {}, &error)) << importer.Log().toStdString();
  EXPECT_FALSE(QString::fromUtf8(importer.Log()).contains(u"Dropped object"_s))
      << importer.Log().toStdString();
  target.Reconnect();
  EXPECT_TEXT(Column(*target.connection, u"SELECT id FROM lost ORDER BY id"_s),
              (QStringList{u"5"_s, u"6"_s}));
}

// A failed statement's error text quotes it as it was sent, in the console's
// run and in a single statement's errors.
TEST(WrittenTextRunner, ErrorTextsQuoteTheStatementAsItWasSent)
{
  auto connection = Connect(contenttest::SqliteConnection(testenv::scratchDir() + u"/runner-errors.db"_s));
  for (const Awkward &c : AwkwardTexts()) {
    SCOPED_TRACE(c.label);
    const QString statement = u"SELECT %1 FROM no_such_table"_s.arg(Lit(c.text));
    TcExecute runner;
    runner.SetConnection(connection.get());
    // The pieces as printed, not cut into lines.
    struct Pieces final : TcTextOutput
    {
      QString Text;
      void Clear() override { Text.clear(); }
      void Print(const QString &piece) override { Text += piece + u'\n'; }
    } output;
    EXPECT_FALSE(runner.ExecuteStatements({statement}, &output));
    EXPECT_TRUE(output.Text.contains(u"Error Executing ["_s + statement + u"]\r\n"_s))
        << output.Text.toStdString();
    EXPECT_FALSE(runner.OpenQuery(statement));
    EXPECT_TRUE(runner.GetErrors().startsWith(u'[' + statement + u"]\r\n"_s));
  }
}
