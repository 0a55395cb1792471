// A schema read on a worker thread: the same tree as the walk on the calling
// thread, moved into the shown tree with its dependencies; the catalogue
// settings for the read alone, and the workspace's log; schema documents
// whose errors wait for the owner; a cancelled read.
#include "ReverseTestSupport.h"

#include "engine/definitions/MetaDataXml.h"
#include "engine/instances/SchemaExplorer.h"
#include "engine/instances/SchemaExplorerOperations.h"
#include "engine/instances/SchemaReading.h"
#include "engine/running/SchemaLoader.h"
#include "engine/statements/Schema.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

using namespace reversetest;

namespace {

// Fields whose values are the product's object numbers, which differ
// between two databases built alike.
const QSet<QString> Volatile{"OBJECTID",   "TABLEID",      "SCHEMAID", "REFTABLEID", "PRIMARYKEYID",
                             "UNIQUEID",   "FOREIGNKEYID", "INDEXID",  "RELATIONID", "FUNCTIONID",
                             "SEQUENCEID", "PARENTID",     "OWNERID",  "REFID",      "TYPEID",
                             "FILE",       "READ"};

// The tree read on the worker, moved into a root of the caller's, as the
// Schema Explorer takes it.
std::unique_ptr<TcData> ReadOnWorker(TcMetaData *definition, TcConnection *connection, QString *failure)
{
  TcSchemaReading reading;
  reading.StartReverseEngineering(definition, connection);
  std::unique_ptr<TcData> read = reading.Finish();
  *failure = reading.Failure();
  auto root = NewRoot(definition);
  if (read)
    root->AdoptChildren(*read);
  // Log entries of the worker arrive as events, while the reading lives.
  QCoreApplication::processEvents();
  return root;
}

// The schema cache reads its lists through the definition for one test.
struct LoaderScope
{
  LoaderScope() { InstallSchemaListLoader(); }
  ~LoaderScope() { TcSchema::SetListLoader({}); }
};

struct Product
{
  const char *Name;
  const char *Definition;
  bool Postgres;
};

} // namespace

TEST(SchemaReading, TheWorkerReadsWhatTheWalkReads)
{
  for (const Product &product :
       {Product{"SQLite", "sqlite.xml", false}, Product{"PostgreSQL", "postgresql.xml", true}}) {
    SCOPED_TRACE(product.Name);
    std::unique_ptr<PostgresDatabase> postgres;
    std::unique_ptr<TcConnection> connection;
    if (product.Postgres) {
      if (testenv::postgresConnectionString().isEmpty()) {
        EXPECT_FALSE(testenv::postgresRequired()) << "TABULEX_PG_ODBC is not set";
        continue;
      }
      postgres = std::make_unique<PostgresDatabase>();
      Exec(*postgres->connection, schemafixtures::PostgresSchema());
      connection = std::move(postgres->connection);
    } else {
      // Its aux schema is an attached database: only the workspace's own
      // session sees it.
      connection = SqliteFixture(testenv::scratchDir());
    }
    auto definition = ShippedDefinition(QString::fromLatin1(product.Definition), connection.get());

    auto walked = NewRoot(definition.get());
    ReverseEngineer(definition.get(), walked.get());
    const QString walkMessages = definition->GetMessagesText(0);

    QString failure;
    auto read = ReadOnWorker(definition.get(), connection.get(), &failure);
    EXPECT_TEXT(failure, QString());
    EXPECT_TEXT(definition->GetMessagesText(0), walkMessages);
    EXPECT_GT(read->GetCount(), 0);
    EXPECT_TEXT(Dump(read.get(), Volatile), Dump(walked.get(), Volatile));
    // The dependencies came along, resolved among the moved instances.
    EXPECT_TEXT(Links(read.get()), Links(walked.get()));
    EXPECT_FALSE(Links(read.get()).isEmpty());
    EXPECT_TEXT(Alerts(read.get()), Alerts(walked.get()));
    if (!product.Postgres) {
      EXPECT_NE(FindDisplayed(read.get(), u"aux.region"_s), nullptr)
          << Dump(read.get(), Volatile).toStdString();
    }
  }
}

// SQLite's statements read the words of a table's text from a table of the
// session's temporary schema, filled once per reading: no reading leaves it
// behind, neither on the worker over a database opened read-only, beside a
// table of the same name in main and after a stopped reading left one, nor
// when one table is read again before an edit (its text changed by an ALTER
// since) or one category is refreshed.
TEST(SchemaReading, SqliteLeavesNoTableOfWordsBehind)
{
  const QString folder = testenv::scratchDir();
  const QString aux = folder + u"/aux.db"_s;
  {
    auto setup = NewSqlite(folder + u"/main.db"_s);
    Exec(*setup, uR"(ATTACH DATABASE '%1' AS aux
--
CREATE TABLE main.tabulex_tokens (word text CONSTRAINT ck_word CHECK (word != ''))
--
INSERT INTO main.tabulex_tokens VALUES ('kept')
--
CREATE TABLE aux.parent (id integer CONSTRAINT pk_parent PRIMARY KEY)
--
CREATE TABLE aux.item (id integer, qty integer, parent integer, CONSTRAINT uq_item UNIQUE (id),
  CONSTRAINT fk_item FOREIGN KEY (parent) REFERENCES parent (id), CONSTRAINT ck_qty CHECK (qty > 0)))"_s.arg(
                     aux));
  }
  const auto wordTables = [](TcConnection &connection) {
    return RowsOf(connection, u"SELECT name FROM temp.sqlite_master WHERE name = 'tabulex_tokens'"_s);
  };
  const auto constraints = [](TcData *table) {
    QStringList found;
    for (TcBag *item : table->Items())
      if (auto *child = dynamic_cast<TcData *>(item); child && child->Kind() == ekObject)
        if (const QString name = Field(child, u"NAME"_s); child->Name() != u"COLUMN"_s && !name.isEmpty())
          found << child->Name() + u' ' + name + u' ' + Field(child, u"EXPRESSION"_s);
    found.sort();
    return found;
  };

  {
    auto connection = Connect(u"Driver=SQLite3;Database=file:%1/main.db?mode=ro;NoCreat=1;"_s.arg(folder));
    Exec(*connection, u"ATTACH DATABASE 'file:%1?mode=ro' AS aux"_s.arg(aux));
    Exec(*connection,
         u"CREATE TABLE temp.tabulex_tokens /* tabulex: words of a reading */ (left_by_a_stopped_reading)"_s);
    auto definition = ShippedDefinition(u"sqlite.xml"_s, connection.get());
    QString failure;
    auto read = ReadOnWorker(definition.get(), connection.get(), &failure);
    EXPECT_TEXT(failure, QString());
    EXPECT_TEXT(definition->GetMessagesText(0), QString());
    TcData *item = FindDisplayed(read.get(), u"aux.item"_s);
    TcData *own = FindDisplayed(read.get(), u"main.tabulex_tokens"_s);
    ASSERT_TRUE(item && own) << Dump(read.get(), Volatile).toStdString();
    EXPECT_TEXT(constraints(item),
                QStringList({u"CHECK ck_qty qty > 0"_s, u"FOREIGNKEY fk_item "_s, u"UNIQUE uq_item "_s}));
    EXPECT_TEXT(constraints(own), QStringList({u"CHECK ck_word word != ''"_s}));
    EXPECT_TEXT(wordTables(*connection), QStringList());
    EXPECT_TEXT(RowsOf(*connection, u"SELECT word FROM main.tabulex_tokens"_s), QStringList({u"kept"_s}));
  }

  auto connection = NewSqlite(folder + u"/main.db"_s);
  Exec(*connection, u"ATTACH DATABASE '%1' AS aux"_s.arg(aux));
  Schema schema(std::move(connection), u"sqlite.xml"_s);
  TcData *item = FindDisplayed(schema.root.get(), u"aux.item"_s);
  ASSERT_NE(item, nullptr);
  Exec(*schema.connection, u"ALTER TABLE aux.item RENAME COLUMN qty TO amount"_s);
  ASSERT_TRUE(ReloadObject(item));
  EXPECT_TEXT(constraints(item),
              QStringList({u"CHECK ck_qty amount > 0"_s, u"FOREIGNKEY fk_item "_s, u"UNIQUE uq_item "_s}));
  EXPECT_TEXT(wordTables(*schema.connection), QStringList());
  auto *foreignKey = dynamic_cast<TcMetaData *>(schema.definition->FindByName(u"FOREIGNKEY"_s));
  ASSERT_NE(foreignKey, nullptr);
  QString error;
  Exec(
      *schema.connection,
      u"CREATE TABLE temp.tabulex_tokens /* tabulex: words of the foreign keys */ (left_by_a_stopped_refresh)"_s);
  EXPECT_TRUE(RefreshCategory(foreignKey, schema.root.get(), &error)) << error.toStdString();
  EXPECT_TEXT(constraints(item),
              QStringList({u"CHECK ck_qty amount > 0"_s, u"FOREIGNKEY fk_item "_s, u"UNIQUE uq_item "_s}));
  EXPECT_TEXT(wordTables(*schema.connection), QStringList());
  EXPECT_TEXT(schema.Messages(), QString());

  // A temporary table of that name that the reading did not make is the
  // user's: a reading and a refresh of the foreign keys fail and say why, and
  // leave it as it was, also when it has the columns of the reading's own.
  const QString theirs = u"is not the catalogue reading's own"_s;
  for (const QString &columns :
       {u"(word text)"_s,
        u"(sch TEXT, id INTEGER, tn INTEGER, p0 INTEGER, p1 INTEGER, lv INTEGER, t TEXT, u TEXT, "
        u"t1 TEXT, u1 TEXT, u2 TEXT, b1 TEXT, bt1 TEXT, b2 TEXT, n1 INTEGER, n2 INTEGER, "
        u"piece INTEGER, refs INTEGER)"_s}) {
    SCOPED_TRACE(columns.toStdString());
    TcConnection &session = *schema.connection;
    auto reading = ShippedDefinition(u"sqlite.xml"_s, &session);
    auto refreshing = ShippedDefinition(u"sqlite.xml"_s, &session);
    auto tree = NewRoot(refreshing.get());
    ReverseEngineer(refreshing.get(), tree.get());
    ASSERT_EQ(refreshing->GetMessagesText(0), QString());
    TcData *refreshedItem = FindDisplayed(tree.get(), u"aux.item"_s);
    ASSERT_NE(refreshedItem, nullptr);
    const QStringList held = constraints(refreshedItem);

    Exec(session, u"CREATE TEMP TABLE tabulex_tokens %1"_s.arg(columns));
    Exec(session, columns.startsWith(u"(word"_s)
                      ? u"INSERT INTO temp.tabulex_tokens VALUES ('mine')"_s
                      : u"INSERT INTO temp.tabulex_tokens (sch) VALUES ('mine')"_s);
    const QString rows = u"SELECT * FROM temp.tabulex_tokens"_s;
    const QStringList before = RowsOf(session, rows);
    ASSERT_EQ(before.size(), 1);

    QString failure;
    auto read = ReadOnWorker(reading.get(), &session, &failure);
    EXPECT_TRUE(reading->GetMessagesText(0).contains(theirs)) << reading->GetMessagesText(0).toStdString();
    EXPECT_TEXT(RowsOf(session, rows), before);
    EXPECT_TEXT(wordTables(session), QStringList({u"tabulex_tokens"_s}));

    auto *keys = dynamic_cast<TcMetaData *>(refreshing->FindByName(u"FOREIGNKEY"_s));
    ASSERT_NE(keys, nullptr);
    EXPECT_FALSE(RefreshCategory(keys, tree.get(), &error));
    EXPECT_TRUE(refreshing->GetMessagesText(0).contains(theirs))
        << refreshing->GetMessagesText(0).toStdString();
    EXPECT_TEXT(RowsOf(session, rows), before);
    // The tree keeps what it held.
    EXPECT_TEXT(constraints(refreshedItem), held);
    Exec(session, u"DROP TABLE temp.tabulex_tokens"_s);
  }
}

TEST(SchemaReading, TheCatalogueSettingsLastForTheReadAndTheLogGetsItsStatements)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  TcConnection &workspace = *database.connection;
  workspace.GetADOConnection()->Execute(u"SET jit = on"_s);
  workspace.GetADOConnection()->Execute(u"SET application_name = 'the user''s'"_s);
  QStringList logged;
  bool offThread = false;
  workspace.SetOnLog([&](const QString &text, quint8, double) {
    offThread = offThread || QThread::currentThread() != QCoreApplication::instance()->thread();
    logged << text;
    return 0;
  });

  auto definition = Definition(uR"(<DEFINITION RDBMS="Test">
  <FEATURE TYPE="CATALOGUE"><SQL>'SET LOCAL jit = off'</SQL><SQL>'SET LOCAL application_name = ''tabulex catalogue'''</SQL></FEATURE>
  <OBJECT NAME="SETTING" Description="Setting" ID="NAME">
    <SQL>'SELECT name AS "NAME", setting AS "VALUE" FROM pg_settings WHERE name IN (''jit'', ''application_name'') ORDER BY name'</SQL>
    <FIELD NAME="NAME"/><FIELD NAME="VALUE"/>
    <DISPLAY>[NAME] '=' [VALUE]</DISPLAY>
  </OBJECT>
</DEFINITION>)"_s,
                               &workspace);
  QString failure;
  auto read = ReadOnWorker(definition.get(), &workspace, &failure);
  EXPECT_TEXT(failure, QString());
  QStringList settings;
  for (TcBag *item : read->Items())
    if (auto *setting = dynamic_cast<TcData *>(item))
      settings << setting->GetDisplayText();
  EXPECT_TEXT(settings, (QStringList{u"application_name=tabulex catalogue"_s, u"jit=off"_s}));

  // The session keeps the user's settings, and no transaction.
  EXPECT_FALSE(workspace.InTransaction());
  for (const auto &[name, value] :
       {std::pair{u"jit"_s, u"on"_s}, std::pair{u"application_name"_s, u"the user's"_s}}) {
    AdoRecordsetPtr shown =
        workspace.GetADOConnection()->Execute(u"SELECT current_setting('%1')"_s.arg(name));
    EXPECT_TEXT(shown->Fields().Item(0).Value().toString(), value);
  }
  // The catalogue statement reached the workspace's log on this thread.
  EXPECT_FALSE(offThread);
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const QString &text) {
    return text.contains(u"FROM pg_settings"_s);
  })) << Text(logged);
  workspace.SetOnLog({});
}

TEST(SchemaReading, DocumentsAreReadOnTheWorkerAndTheirErrorsReportedByTheOwner)
{
  const QString folder = testenv::scratchDir();
  Schema schema(SqliteFixture(folder), u"sqlite.xml"_s);
  // The document names its definition, as the workspace's does.
  schema.connection->SetMetaFile(QCoreApplication::applicationDirPath() + u"/sqlite.xml"_s);
  const QString good = folder + u"/good.xml"_s;
  const QString damaged = folder + u"/damaged.xml"_s;
  const QString text = schema.root->GetXML();
  ASSERT_TRUE(SaveTextFile(good, text));
  ASSERT_TRUE(SaveTextFile(damaged, text.left(text.size() / 2)));

  QStringList reported;
  SetXmlErrorReporter([&](const QString &message) { reported << message; });
  // What a read on this thread reports at once.
  QStringList reportedHere;
  {
    TcData here;
    QString error;
    EXPECT_FALSE(LoadInstanceXML(LoadTextFile(damaged), *schema.definition, here, &error));
    EXPECT_FALSE(error.isEmpty());
    reportedHere = reported;
  }
  struct Case
  {
    QString File;
    bool Reads;
  };
  for (const Case &test : {Case{good, true}, Case{damaged, false}}) {
    SCOPED_TRACE(test.File.toStdString());
    reported.clear();
    TcSchemaReading reading;
    // The end is told once, from the worker, when Done already says so.
    std::atomic<int> ends = 0;
    std::atomic<bool> toldDone = false;
    std::atomic<bool> toldHere = false;
    const std::thread::id owner = std::this_thread::get_id();
    reading.SetOnDone([&] {
      ++ends;
      toldDone = reading.Done();
      toldHere = std::this_thread::get_id() == owner;
    });
    reading.StartDocument(schema.definition.get(), test.File);
    std::unique_ptr<TcData> read = reading.Finish();
    EXPECT_EQ(ends.load(), 1);
    EXPECT_TRUE(toldDone.load());
    EXPECT_FALSE(toldHere.load());
    // Nothing was shown from the worker: the owner shows what it kept.
    EXPECT_TRUE(reported.isEmpty()) << Text(reported);
    EXPECT_EQ(reading.Succeeded(), test.Reads) << reading.Failure().toStdString();
    ASSERT_TRUE(read);
    if (test.Reads) {
      EXPECT_TEXT(Dump(read.get()), Dump(schema.root.get()));
      EXPECT_TEXT(Links(read.get()), Links(schema.root.get()));
      EXPECT_TRUE(reading.XmlErrors().isEmpty());
    } else {
      EXPECT_FALSE(reading.Failure().isEmpty());
      // Kept for the owner: what this thread would have reported.
      EXPECT_TEXT(reading.XmlErrors(), reportedHere);
      EXPECT_EQ(read->GetCount(), 0);
    }
  }
  SetXmlErrorReporter({});
}

TEST(SchemaReading, ACancelledReadHandsOverNothing)
{
  auto connection = SqliteFixture(testenv::scratchDir());
  auto definition = ShippedDefinition(u"sqlite.xml"_s, connection.get());
  TcSchemaReading reading;
  std::atomic<int> ends = 0;
  reading.SetOnDone([&ends] { ++ends; });
  reading.StartReverseEngineering(definition.get(), connection.get());
  reading.Cancel();
  EXPECT_EQ(reading.Finish(), nullptr);
  // A stopped walk's end is told too: its owner waits for it.
  EXPECT_EQ(ends.load(), 1);
  EXPECT_FALSE(reading.Succeeded());
  EXPECT_FALSE(reading.Failure().isEmpty());
  // The walk ended there, without blaming a statement.
  EXPECT_TEXT(definition->GetMessagesText(0), QString());
  // The session is usable afterwards.
  EXPECT_NO_THROW(connection->GetADOConnection()->Execute(u"SELECT 1"_s));
}

// SQLite's reading stopped while it fills its words' table: the session is
// out of any transaction and usable, what the reading may have left is its
// own, the schema cache does not list it, and the next reading drops it.
TEST(SchemaReading, ASqliteReadingStoppedAmongItsWordsLeavesTheSessionAsItWas)
{
  LoaderScope loader;
  const QString folder = testenv::scratchDir();
  auto connection = NewSqlite(folder + u"/stopped.db"_s);
  ASSERT_TRUE(connection->BeginTrans());
  for (int i = 0; i < 1000; ++i)
    Exec(*connection, u"CREATE TABLE t%1 (id integer CONSTRAINT pk_t%1 PRIMARY KEY, a text COLLATE NOCASE "
                      u"CONSTRAINT ck_a%1 "
                      u"CHECK (length(a) < 100), b integer CONSTRAINT fk_b%1 REFERENCES t0 (id) DEFERRABLE "
                      u"INITIALLY DEFERRED, "
                      u"c real CHECK (c > 0), d text DEFAULT 'x', CONSTRAINT uq_t%1 UNIQUE (a, b))"_s.arg(i));
  ASSERT_TRUE(connection->CommitTrans());
  auto definition = ShippedDefinition(u"sqlite.xml"_s, connection.get());
  const QString ours = u"SELECT name FROM temp.sqlite_master WHERE name = 'tabulex_tokens' AND instr(sql, "
                       u"'/* tabulex: words of a reading */') > 0"_s;

  TcSchemaReading reading;
  reading.StartReverseEngineering(definition.get(), connection.get());
  QElapsedTimer waited;
  waited.start();
  while (!reading.Hint().contains(u"Column"_s) && !reading.Done() && waited.elapsed() < 60000)
    QThread::msleep(5);
  ASSERT_FALSE(reading.Done()) << "the reading ended before its columns";
  QThread::msleep(300);
  reading.Cancel();
  EXPECT_EQ(reading.Finish(), nullptr);
  EXPECT_TEXT(reading.Failure(), u"The schema reading was cancelled."_s);
  EXPECT_TEXT(definition->GetMessagesText(0), QString());
  EXPECT_FALSE(connection->InTransaction());
  EXPECT_TEXT(RowsOf(*connection, u"SELECT count(*) FROM sqlite_master WHERE type = 'table'"_s),
              QStringList({u"1000"_s}));
  // Stopped among its words, it left its table, marked as its own.
  EXPECT_TEXT(RowsOf(*connection, ours), QStringList({u"tabulex_tokens"_s}));
  TcSchema cache;
  cache.SetConnection(connection.get());
  cache.SetMetaData(definition.get());
  ASSERT_TRUE(cache.Load());
  EXPECT_EQ(cache.GetCount(), 1000);
  for (int i = 0; i < cache.GetCount(); ++i)
    EXPECT_NE(cache.Object(i)->Name(), u"tabulex_tokens"_s);

  QString failure;
  auto read = ReadOnWorker(definition.get(), connection.get(), &failure);
  EXPECT_TEXT(failure, QString());
  EXPECT_TEXT(definition->GetMessagesText(0), QString());
  TcData *last = FindDisplayed(read.get(), u"main.t999"_s);
  ASSERT_NE(last, nullptr);
  EXPECT_TEXT(RowsOf(*connection, u"SELECT name FROM temp.sqlite_master"_s), QStringList());
}

// A catalogue statement the server plans badly may run for minutes: Cancel,
// and the reading's end with its window, stop it on the server at once, in
// its catalogue transaction (a dependency statement) or in a plain one.
TEST(SchemaReading, ACancelEndsTheRunningCatalogueStatement)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  TcConnection &workspace = *database.connection;
  struct Case
  {
    const char *Name;
    const char *Xml;
    bool Destroy; // the reading goes with its window instead of Cancel
  };
  const char *const listing = R"(<DEFINITION RDBMS="Test">
  <FEATURE TYPE="CATALOGUE"><SQL>'SET LOCAL jit = off'</SQL></FEATURE>
  <OBJECT NAME="SLOW" Description="Slow" ID="NAME">
    <SQL>'SELECT CAST(pg_sleep(60) AS text) AS "NAME"'</SQL><FIELD NAME="NAME"/><DISPLAY>[NAME]</DISPLAY>
  </OBJECT>
</DEFINITION>)";
  const char *const dependency = R"(<DEFINITION RDBMS="Test">
  <OBJECT NAME="THING" Description="Thing" ID="NAME">
    <SQL>'SELECT ''a'' AS "NAME"'</SQL><FIELD NAME="NAME"/><DISPLAY>[NAME]</DISPLAY>
    <OBJECT NAME="USES" Description="Uses">
      <SQL>'SELECT ''a'' AS "OWNER", CAST(pg_sleep(60) AS text) AS "REF"'</SQL>
      <FIELD NAME="OWNER" MTOK="THING.NAME"/><FIELD NAME="REF" DEPENDENCY="THING.NAME"/>
    </OBJECT>
  </OBJECT>
</DEFINITION>)";
  for (const Case &test :
       {Case{"listing, cancelled", listing, false}, Case{"dependency, cancelled", dependency, false},
        Case{"listing, window gone", listing, true}}) {
    SCOPED_TRACE(test.Name);
    auto definition = Definition(QString::fromUtf8(test.Xml), &workspace);
    auto reading = std::make_unique<TcSchemaReading>();
    reading->StartReverseEngineering(definition.get(), &workspace);
    // Until the server runs the statement.
    auto watcher = Connect(database.ConnectionString());
    QElapsedTimer waited;
    waited.start();
    for (bool running = false; !running && waited.elapsed() < 10000; QThread::msleep(20))
      running = watcher->GetADOConnection()
                    ->Execute(u"SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(60)%' "
                              "AND state = 'active' AND pid != pg_backend_pid()"_s)
                    ->Fields()
                    .Item(0)
                    .Value()
                    .toInt() > 0;
    ASSERT_FALSE(reading->Done());
    QElapsedTimer timer;
    timer.start();
    if (test.Destroy) {
      reading.reset();
    } else {
      reading->Cancel();
      EXPECT_EQ(reading->Finish(), nullptr);
      EXPECT_FALSE(reading->Succeeded());
      EXPECT_TEXT(reading->Failure(), u"The schema reading was cancelled."_s);
    }
    EXPECT_LT(timer.elapsed(), 5000);
    // The statement is not blamed, and the session is usable and out of the
    // walk's transaction.
    EXPECT_TEXT(definition->GetMessagesText(0), QString());
    EXPECT_FALSE(workspace.InTransaction());
    EXPECT_TEXT(workspace.GetADOConnection()
                    ->Execute(u"SELECT current_setting('jit')"_s)
                    ->Fields()
                    .Item(0)
                    .Value()
                    .toString(),
                u"on"_s);
  }
}

TEST(SchemaReading, TheGraphDocumentMadeOnTheWorkerIsTheOneTheAdoptingTreeWrites)
{
  const QString folder = testenv::scratchDir();
  Schema schema(SqliteFixture(folder), u"sqlite.xml"_s);
  schema.connection->SetMetaFile(QCoreApplication::applicationDirPath() + u"/sqlite.xml"_s);
  // The document's root has a position of its own, which the owner takes.
  schema.root->SetX(11);
  schema.root->SetY(13);
  const QString file = folder + u"/schema.xml"_s;
  ASSERT_TRUE(SaveTextFile(file, schema.root->GetXML()));

  const auto attributes = [](const TcData &root) {
    return TcGraphRootAttributes{root.GetTag(), root.X(), root.Y(), root.Icon()};
  };
  struct Case
  {
    const char *Name;
    bool Document;
    bool Asked;
    // The owner's root changed after it asked.
    bool Changed;
  };
  for (const Case &test :
       {Case{"reverse engineering", false, true, false}, Case{"document", true, true, false},
        Case{"not asked", false, false, false}, Case{"root changed", true, true, true}}) {
    SCOPED_TRACE(test.Name);
    // The owner's root differs from the worker's in every attribute the
    // document's root element carries.
    auto owner = NewRoot(schema.definition.get());
    owner->SetX(5);
    owner->SetY(7);
    owner->SetIcon(2);
    TcSchemaReading reading;
    if (test.Asked)
      reading.PrepareGraph(attributes(*owner));
    if (test.Document)
      reading.StartDocument(schema.definition.get(), file);
    else
      reading.StartReverseEngineering(schema.definition.get(), schema.connection.get());
    std::unique_ptr<TcData> read = reading.Finish();
    ASSERT_TRUE(read && reading.Succeeded()) << reading.Failure().toStdString();
    if (test.Document) {
      owner->SetX(read->X());
      owner->SetY(read->Y());
    }
    owner->AdoptChildren(*read);
    // A document's graph was made on the worker; this makes none.
    reading.StartDocuments(*owner);
    if (test.Changed)
      owner->SetIcon(3);

    const std::optional<TcGraphDocument> taken = reading.TakeGraphDocument(attributes(*owner));
    const std::optional<QString> made = taken ? std::optional<QString>(taken->Text) : std::nullopt;
    if (!test.Asked || test.Changed) {
      EXPECT_FALSE(made.has_value());
      continue;
    }
    ASSERT_TRUE(made.has_value());
    EXPECT_TEXT(*made, owner->GetGraphXML());
    EXPECT_TRUE(made->contains(u"<link "_s)) << made->toStdString();
    // The instance of every node element but the root's comes along.
    QStringList written;
    for (const QRegularExpressionMatch &node :
         QRegularExpression(u"<node code=\"(\\d+)\""_s).globalMatch(*made))
      written << node.captured(1);
    ASSERT_FALSE(written.isEmpty());
    written.removeFirst();
    QStringList listed;
    for (const TcData *node : taken->Nodes)
      listed << QString::number(node->GetTag());
    written.sort();
    listed.sort();
    EXPECT_EQ(listed, written);
    EXPECT_GT(listed.size(), 1);
    const QString root =
        test.Document ? u" X=\"11\" Y=\"13\" icon=\"2\""_s : u" X=\"5\" Y=\"7\" icon=\"2\""_s;
    EXPECT_TRUE(made->left(made->indexOf(u'>')).contains(root)) << made->left(400).toStdString();
    // Handed over once.
    EXPECT_FALSE(reading.TakeGraphDocument(attributes(*owner)).has_value());
  }
}

TEST(SchemaReading, TheCacheIsWrittenBesideTheGraphDocumentAndHoldsWhatTheAdoptingTreeWrites)
{
  const QString folder = testenv::scratchDir();
  Schema schema(SqliteFixture(folder), u"sqlite.xml"_s);
  const auto withoutDate = [](QString text) {
    return text.remove(QRegularExpression(u" DATE=\"[^\"]*\""_s));
  };
  struct Case
  {
    const char *Name;
    QString File;
    bool Written;
  };
  for (const Case &test : {Case{"written", folder + u"/cache.xcf"_s, true},
                           Case{"no such folder", folder + u"/missing/cache.xcf"_s, false}}) {
    SCOPED_TRACE(test.Name);
    auto owner = NewRoot(schema.definition.get());
    TcSchemaReading reading;
    reading.PrepareGraph(TcGraphRootAttributes{owner->GetTag(), owner->X(), owner->Y(), owner->Icon()});
    reading.StartReverseEngineering(schema.definition.get(), schema.connection.get(), test.File);
    std::unique_ptr<TcData> read = reading.Finish();
    ASSERT_TRUE(read && reading.Succeeded()) << reading.Failure().toStdString();
    owner->AdoptChildren(*read);
    reading.StartDocuments(*owner);
    // The graph document was made while the cache document was.
    const std::optional<TcGraphDocument> graph = reading.TakeGraphDocument(
        TcGraphRootAttributes{owner->GetTag(), owner->X(), owner->Y(), owner->Icon()});
    ASSERT_TRUE(graph.has_value());
    EXPECT_TEXT(graph->Text, owner->GetGraphXML());
    EXPECT_EQ(reading.CacheWritten(), test.Written);
    if (test.Written) {
      EXPECT_TEXT(reading.CacheFailure(), QString());
      EXPECT_TEXT(withoutDate(LoadTextFile(test.File)), withoutDate(owner->GetXML()));
    } else {
      EXPECT_TRUE(reading.CacheFailure().contains(test.File)) << reading.CacheFailure().toStdString();
      EXPECT_FALSE(QFileInfo::exists(test.File));
    }
    // A graph's document made before the owner took the failure (its
    // alerts still running) keeps it; it is handed over once.
    const TcGraphRootAttributes root{owner->GetTag(), owner->X(), owner->Y(), owner->Icon()};
    reading.StartGraphDocument(*owner, root);
    ASSERT_TRUE(reading.TakeGraphDocument(root).has_value());
    EXPECT_FALSE(reading.CacheWritten());
    const QString failure = reading.TakeCacheFailure();
    EXPECT_EQ(failure.contains(test.File), !test.Written) << failure.toStdString();
    EXPECT_TEXT(reading.TakeCacheFailure(), QString());

    // A window that closes abandons the graph document: the cache is
    // written as before, and no document is handed over.
    auto closing = NewRoot(schema.definition.get());
    reading.PrepareGraph(
        TcGraphRootAttributes{closing->GetTag(), closing->X(), closing->Y(), closing->Icon()});
    reading.StartReverseEngineering(schema.definition.get(), schema.connection.get(), test.File);
    read = reading.Finish();
    ASSERT_TRUE(read && reading.Succeeded()) << reading.Failure().toStdString();
    closing->AdoptChildren(*read);
    QFile::remove(test.File);
    reading.StartDocuments(*closing);
    reading.AbandonGraphDocument();
    EXPECT_EQ(reading.CacheWritten(), test.Written);
    if (test.Written) {
      EXPECT_TEXT(withoutDate(LoadTextFile(test.File)), withoutDate(closing->GetXML()));
    }
    EXPECT_EQ(reading.TakeCacheFailure().contains(test.File), !test.Written);
    EXPECT_FALSE(reading
                     .TakeGraphDocument(TcGraphRootAttributes{closing->GetTag(), closing->X(), closing->Y(),
                                                              closing->Icon()})
                     .has_value());
    // The next one asked for is made.
    const TcGraphRootAttributes again{closing->GetTag(), closing->X(), closing->Y(), closing->Icon()};
    reading.StartGraphDocument(*closing, again);
    const std::optional<TcGraphDocument> made = reading.TakeGraphDocument(again);
    ASSERT_TRUE(made.has_value());
    EXPECT_TEXT(made->Text, closing->GetGraphXML());
  }
}

// The window closes a large schema's window while the graph places are
// stored and the cache written on the reading's thread. Both coordinates or
// none; a place whose code no instance has is ignored; an instance without
// a graph node loses an old place. Reading the cache back says whether it
// holds places, which decides whether its graph is laid out anew.
TEST(SchemaReading, ACacheSaveStoresTheGraphPlacesOnItsThreadAndTheReadingBackFindsThem)
{
  const QString folder = testenv::scratchDir();
  Schema schema(SqliteFixture(folder), u"sqlite.xml"_s);
  schema.connection->SetMetaFile(QCoreApplication::applicationDirPath() + u"/sqlite.xml"_s);
  TcData &owner = *schema.root;
  const QList<TcData *> tables = TcDisplayObjectWalk(&owner).Next(3);
  ASSERT_EQ(tables.size(), 3);
  tables[2]->SetX(99);
  tables[2]->SetY(98);
  const QHash<int32_t, QPoint> places{
      {tables[0]->GetTag(), QPoint(10, 20)}, {tables[1]->GetTag(), QPoint(30, -1)}, {-5, QPoint(1, 2)}};

  struct Case
  {
    const char *Name;
    std::optional<QHash<int32_t, QPoint>> Places;
    bool Held;
  };
  for (const Case &test : {Case{"places", places, true}, Case{"none given", std::nullopt, false}}) {
    SCOPED_TRACE(test.Name);
    const QString file = folder + u"/cache-%1.xcf"_s.arg(test.Held);
    if (!test.Places) {
      // A cache written before its graph was laid out.
      StoreGraphPositions(owner, {});
      ASSERT_FALSE(HoldsGraphPositions(owner));
    }
    TcSchemaReading reading;
    reading.StartCacheSave(owner, file, test.Places);
    ASSERT_TRUE(reading.CacheWritten()) << reading.CacheFailure().toStdString();
    if (test.Places) {
      EXPECT_EQ(QPoint(tables[0]->X(), tables[0]->Y()), QPoint(10, 20));
      EXPECT_EQ(QPoint(tables[1]->X(), tables[1]->Y()), QPoint(-1, -1));
      EXPECT_EQ(QPoint(tables[2]->X(), tables[2]->Y()), QPoint(-1, -1));
    }
    EXPECT_EQ(HoldsGraphPositions(owner), test.Held);
    EXPECT_TEXT(LoadTextFile(file).remove(QRegularExpression(u" DATE=\"[^\"]*\""_s)),
                owner.GetXML().remove(QRegularExpression(u" DATE=\"[^\"]*\""_s)));

    TcSchemaReading back;
    back.StartDocument(schema.definition.get(), file);
    std::unique_ptr<TcData> read = back.Finish();
    ASSERT_TRUE(read && back.Succeeded()) << back.Failure().toStdString();
    EXPECT_EQ(back.HoldsGraphPositions(), test.Held);
    EXPECT_EQ(HoldsGraphPositions(*read), test.Held);
  }
}

// A reading that leaves the ERROR templates to StartDocuments: the tree is
// handed over without their warnings, and once the documents are made the
// definition holds what the walk alone gives, in the same order, with what
// others added meanwhile after them (a text the templates give is not added
// twice).
TEST(SchemaReading, ErrorTemplatesLeftToTheDocumentsWarnWhereTheWalkWarns)
{
  const QString folder = testenv::scratchDir();
  auto connection = NewSqlite(folder + u"/templates.db"_s);
  Exec(*connection,
       u"CREATE TABLE emp(id INTEGER PRIMARY KEY, name TEXT, note TEXT)\n--\n"
       "INSERT INTO emp VALUES (1, 'Ann', NULL), (2, 'Bob', 'x'), (3, 'Cid', 'y'), (4, 'Dee', 'x')"_s);
  const QString document = uR"(<DEFINITION>
  <OBJECT NAME="EMP" Description="Employee">
    <SQL>'SELECT name AS NAME, note AS NOTE FROM emp ORDER BY id'</SQL>
    <SQL>'SELECT nothing FROM nowhere'</SQL>
    <FIELD NAME="NAME"/>
    <FIELD NAME="NOTE"/>
    <ERROR>[[NOTE] != '' ? 'Employee ' [NAME] ' has a note.' : '']</ERROR>
    <ERROR>[[NOTE] = 'x' ? 'A note of x.' : '']</ERROR>
  </OBJECT>
</DEFINITION>)"_s;

  auto walkedDefinition = Definition(document, connection.get());
  auto walked = NewRoot(walkedDefinition.get());
  ReverseEngineer(walkedDefinition.get(), walked.get());
  const QString walkMessages = walkedDefinition->GetMessagesText(0);
  ASSERT_TRUE(walkMessages.contains(u"Employee Bob has a note."_s)) << walkMessages.toStdString();
  ASSERT_TRUE(walkMessages.contains(u"nowhere"_s)) << walkMessages.toStdString();

  const QString later = u"Said after the walk."_s;
  for (const bool meanwhile : {false, true}) {
    SCOPED_TRACE(meanwhile ? "messages added meanwhile" : "nothing added meanwhile");
    auto definition = Definition(document, connection.get());
    TcSchemaReading reading;
    reading.LeaveErrorTemplates();
    reading.StartReverseEngineering(definition.get(), connection.get());
    std::unique_ptr<TcData> read = reading.Finish();
    ASSERT_TRUE(read && reading.Succeeded()) << reading.Failure().toStdString();
    EXPECT_FALSE(definition->GetMessagesText(0).contains(u"has a note"_s));
    auto root = NewRoot(definition.get());
    root->AdoptChildren(*read);
    TcMetaData *emp = definition->FindByPath(u"EMP"_s);
    ASSERT_NE(emp, nullptr);
    if (meanwhile) {
      emp->AddMessage(emlWarning, later, {});
      emp->AddMessage(emlWarning, u"A note of x."_s, {});
    }
    reading.StartDocuments(*root);
    reading.WaitForCache();
    EXPECT_TEXT(definition->GetMessagesText(0),
                meanwhile ? walkMessages + u"[Warning] "_s + later + u"\\n"_s : walkMessages);
    EXPECT_TEXT(Dump(root.get()), Dump(walked.get()));
  }
}
