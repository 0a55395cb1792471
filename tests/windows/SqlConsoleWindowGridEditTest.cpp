// Editing a cell of the SQL Console's grid through the cell value dialog, as
// the user does it (double click, keys, OK): the row shown changes exactly as
// typed, or nothing changes and the user is told. Results are read back over
// a connection of their own.
#include "SqlConsoleWindowTestSupport.h"

#include "CellValueDialogTestSupport.h"

using namespace Qt::StringLiterals;

using namespace consoletest;

namespace {

class GridEditTest : public ConsoleTest
{
protected:
  void SetUp() override
  {
    ConsoleTest::SetUp();
    TfrmdbListViewEdit::Install();
  }

  static TDBListView *Grid(TfrmQuery *console, const QString &select)
  {
    if (console->OutputMode() != eomGrid)
      console->Action(TfrmQuery::actActionReportOutput)->trigger();
    EXPECT_EQ(console->OutputMode(), eomGrid);
    Run(console, select);
    return console->ResultGrid();
  }

  QString UpdateFailures()
  {
    QStringList failures;
    for (const QString &text : PromptTexts())
      if (text.contains(u"Update Failed"_s))
        failures << text;
    return failures.join(u'\n');
  }
};

// A binary value is edited as hexadecimal digits and stored as the bytes
// they give; text that is not such digits is refused, writes nothing and
// comes back in the dialog, where it can be mended.
TEST_F(GridEditTest, ABinaryCellIsEditedAsHexadecimalAndStoredAsBytes)
{
  QString connection;
  TfrmQuery *console = SqliteConsole(&connection);
  ASSERT_TRUE(console);
  Run(console,
      u"create table b (id integer primary key, v blob); insert into b values (1, x'00010203FF41')"_s);
  TDBListView *grid = Grid(console, u"select id, v from b"_s);
  ASSERT_EQ(grid->Model()->rowCount(), 1);
  const QString stored = u"select lower(hex(v)) || ' ' || typeof(v) from b"_s;

  EXPECT_EQ(celltest::EditCell(grid, 1, 0, u"42"_s), u"00010203ff41"_s);
  EXPECT_EQ(UpdateFailures(), QString());
  EXPECT_EQ(Scalar(connection, stored), u"00010203ff4142 blob"_s);
  EXPECT_EQ(grid->Model()->Text(0, 1), QString::fromLatin1(QByteArray::fromHex("00010203ff4142")));

  const struct
  {
    const char *label;
    QString keys;
  } refused[] = {{"an odd number of digits", u"4"_s}, {"no hexadecimal digit", u"zz"_s}};
  for (const auto &c : refused) {
    TcPrompt::ClearRecords();
    const QStringList shown = celltest::EditCellVisits(grid, 1, 0, {{c.keys}, {QString(), false, false}});
    EXPECT_EQ(shown, QStringList({u"00010203ff4142"_s, u"00010203ff4142"_s + c.keys})) << c.label;
    EXPECT_TRUE(UpdateFailures().contains(u"not hexadecimal"_s)) << c.label << UpdateFailures().toStdString();
    EXPECT_EQ(Scalar(connection, stored), u"00010203ff4142 blob"_s) << c.label;
  }

  // The refused text, mended in the dialog that came back, is stored.
  TcPrompt::ClearRecords();
  const QStringList shown =
      celltest::EditCellVisits(grid, 1, 0, {{u"4"_s}, {QString(), false, true}, {u"2"_s}});
  EXPECT_EQ(shown, QStringList({u"00010203ff4142"_s, u"00010203ff41424"_s, u"00010203ff41424"_s}));
  EXPECT_EQ(Scalar(connection, stored), u"00010203ff414242 blob"_s);
}

TEST_F(GridEditTest, ABinaryCellIsStoredAsBytesOnPostgres)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString table = UniqueName(u"gbin_"_s);
  TfrmQuery *console = PostgresConsole();
  ASSERT_TRUE(console);
  console->SetAutoCommit(true);
  Run(console,
      u"create table %1 (id int primary key, v bytea); insert into %1 values (1, '\\x41ff42')"_s.arg(table));
  TDBListView *grid = Grid(console, u"select id, v from %1"_s.arg(table));
  ASSERT_EQ(grid->Model()->rowCount(), 1);
  const QString stored = u"select encode(v, 'hex') from %1"_s.arg(table);

  EXPECT_EQ(celltest::EditCell(grid, 1, 0, u"5a"_s), u"41ff42"_s);
  EXPECT_EQ(UpdateFailures(), QString());
  EXPECT_EQ(Scalar(testenv::postgresConnectionString(), stored), u"41ff425a"_s);

  TcPrompt::ClearRecords();
  EXPECT_EQ(celltest::EditCellVisits(grid, 1, 0, {{u"5"_s}, {QString(), false, false}}),
            QStringList({u"41ff425a"_s, u"41ff425a5"_s}));
  EXPECT_TRUE(UpdateFailures().contains(u"not hexadecimal"_s)) << UpdateFailures().toStdString();
  EXPECT_EQ(Scalar(testenv::postgresConnectionString(), stored), u"41ff425a"_s);
  Run(console, u"drop table %1"_s.arg(table));
}

// SQLite lets a text key hold NULL in several rows: an edit that would
// change two rows changes none and says so. (Grid output runs outside the
// console's transaction, so the edit runs in one of its own.)
TEST_F(GridEditTest, AnEditThatWouldChangeTwoRowsChangesNone)
{
  QString connection;
  TfrmQuery *console = SqliteConsole(&connection);
  ASSERT_TRUE(console);
  TDBListView *grid = Grid(
      console, u"create table n (k varchar(10) primary key, v text); insert into n values (null, 'same'); "
               "insert into n values (null, 'same'); insert into n values ('a', 'alone')"_s);
  Run(console, u"select k, v from n order by k"_s);
  ASSERT_EQ(grid->Model()->rowCount(), 3);
  ASSERT_TRUE(grid->Model()->IsNull(0, 0));
  ASSERT_EQ(grid->Model()->Text(2, 0), u"a"_s);

  TcPrompt::ClearRecords();
  EXPECT_EQ(celltest::EditCell(grid, 1, 0, u"changed"_s, true), u"same"_s);
  EXPECT_TRUE(UpdateFailures().contains(u"2 rows"_s)) << UpdateFailures().toStdString();
  EXPECT_EQ(Scalar(connection, u"select group_concat(v, ',') from n where k is null"_s), u"same,same"_s);
  EXPECT_EQ(grid->Model()->Text(0, 1), u"same"_s);
  EXPECT_FALSE(console->Session()->InTransaction());

  // A row that can be told apart is written.
  TcPrompt::ClearRecords();
  EXPECT_EQ(celltest::EditCell(grid, 1, 2, u"edited"_s, true), u"alone"_s);
  EXPECT_EQ(UpdateFailures(), QString());
  EXPECT_EQ(Scalar(connection, u"select v from n where k = 'a'"_s), u"edited"_s);
  EXPECT_EQ(Scalar(connection, u"select group_concat(v, ',') from n where k is null"_s), u"same,same"_s);
}

// A single line of 30,000 characters opens in pieces: keys typed at its end
// are stored with the line whole, without the breaks between pieces, and a
// value opened and closed with OK untouched is not written at all.
TEST_F(GridEditTest, ALongSingleLineIsStoredWholeAsTyped)
{
  QString connection;
  TfrmQuery *console = SqliteConsole(&connection);
  ASSERT_TRUE(console);
  Run(console, u"create table l (id integer primary key, v text); create table w (n integer); "
               "create trigger lw after update on l begin insert into w values (1); end; "
               "insert into l values (1, lower(hex(randomblob(15000))))"_s);
  const QString line = Scalar(connection, u"select v from l"_s);
  ASSERT_EQ(line.size(), 30000);
  TDBListView *grid = Grid(console, u"select id, v from l"_s);
  ASSERT_EQ(grid->Model()->rowCount(), 1);

  const QString shown = celltest::EditCell(grid, 1, 0, QString());
  EXPECT_GT(shown.count(u'\n'), 0);
  EXPECT_EQ(QString(shown).remove(u'\n'), line);
  EXPECT_EQ(Scalar(connection, u"select count(*) from w"_s), u"0"_s);

  celltest::EditCell(grid, 1, 0, u"xyz"_s);
  EXPECT_EQ(UpdateFailures(), QString());
  EXPECT_EQ(Scalar(connection, u"select v from l"_s), line + u"xyz"_s);
  EXPECT_EQ(Scalar(connection, u"select count(*) from w"_s), u"1"_s);
  EXPECT_EQ(grid->Model()->Text(0, 1), line + u"xyz"_s);
}

// Two rows equal apart from their key: editing one leaves the other as it
// was.
TEST_F(GridEditTest, ARowEqualToAnotherApartFromItsKeyIsEditedAlone)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString table = UniqueName(u"gtwin_"_s);
  TfrmQuery *console = PostgresConsole();
  ASSERT_TRUE(console);
  console->SetAutoCommit(true);
  Run(console, u"create table %1 (id int primary key, v text, n int); insert into %1 values (1, 'x', 5); "
               "insert into %1 values (2, 'x', 5)"_s.arg(table));
  TDBListView *grid = Grid(console, u"select id, v, n from %1 order by id"_s.arg(table));
  ASSERT_EQ(grid->Model()->rowCount(), 2);
  EXPECT_EQ(celltest::EditCell(grid, 1, 1, u"y"_s, true), u"x"_s);
  EXPECT_EQ(UpdateFailures(), QString());
  EXPECT_EQ(Scalar(testenv::postgresConnectionString(),
                   u"select string_agg(id || ':' || v || ':' || n, ',' order by id) from %1"_s.arg(table)),
            u"1:x:5,2:y:5"_s);
  Run(console, u"drop table %1"_s.arg(table));
}

} // namespace
