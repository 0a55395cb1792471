// Reading a column's distinct values off the UI thread: sorted, NULL as its
// own entry, bounded, stoppable, failures as text, and logged.
#include "ExecuteTestSupport.h"

#include "engine/running/DistinctValues.h"

using namespace Qt::StringLiterals;

namespace {

class DistinctValuesTest : public ProductTest
{
protected:
  // Starts the read and processes events until it has finished.
  bool ReadAll(TcDistinctValues &reader, const QString &sql, int milliseconds = 30000)
  {
    // Set by the callback given to Start. If Start refuses, ReadAll returns false at once and
    // never waits.
    bool finished = false;
    if (!reader.Start(db->connection.get(), sql, [&finished] { finished = true; }))
      return false;
    // Returns false when the time runs out before the callback has set finished. The default is 30
    // seconds.
    return WaitFor([&finished] { return finished; }, milliseconds);
  }
};
BOTH_PRODUCTS(Distinct, DistinctValuesTest);

TEST_P(DistinctValuesTest, SortedWithNullAndLogged)
{
  // Five rows with a repeated 'beta' and a NULL give four distinct values: Abc, alpha, beta and
  // NULL.
  const QString table = TestDatabase::UniqueName(u"dv_"_s);
  db->Table(table, u"(id integer primary key, name varchar(20))"_s);
  for (const char *row : {"1, 'beta'", "2, 'alpha'", "3, null", "4, 'beta'", "5, 'Abc'"})
    db->Exec(u"insert into %1 values (%2)"_s.arg(table, QString::fromLatin1(row)));
  const QString sql = u"select distinct name from %1 order by name"_s.arg(table);
  // Cleared after the setup statements, so the log holds only the reader's one statement.
  db->log.clear();

  TcDistinctValues reader;
  // The statement runs on a worker: Start returns before any value is read.
  bool finished = false;
  ASSERT_TRUE(reader.Start(db->connection.get(), sql, [&finished] { finished = true; }));
  // Right after Start the reader is still running and holds no values yet.
  EXPECT_TRUE(reader.Running());
  EXPECT_TRUE(reader.Values().isEmpty());
  ASSERT_TRUE(WaitFor([&finished] { return finished; }));

  // SQLite sorts NULL first, PostgreSQL last.
  const QStringList expected = IsPostgres() ? QStringList{"Abc", "alpha", "beta", "NULL"}
                                            : QStringList{"NULL", "Abc", "alpha", "beta"};
  EXPECT_EQ(reader.Values(), expected);
  // NullIndex is the position of the NULL entry in Values: 3 of 4 on PostgreSQL, 0 on SQLite.
  EXPECT_EQ(reader.NullIndex(), IsPostgres() ? 3 : 0);
  EXPECT_FALSE(reader.Truncated());
  EXPECT_FALSE(reader.Stopped());
  EXPECT_EQ(reader.ErrorText(), QString());
  ASSERT_EQ(db->log.size(), 1);
  EXPECT_EQ(db->log[0].Text, sql);
  // Flag 1 is the mark a completed statement gets in the other tests' log checks too.
  EXPECT_EQ(db->log[0].Flag, 1);
}

TEST_P(DistinctValuesTest, AtMostTheLimitIsRead)
{
  const QString sql = IsPostgres()
                          ? u"select distinct g from generate_series(1, %1) g order by g"_s
                          : u"with recursive g(x) as (select 1 union all select x + 1 from g where x < %1) "
                            "select distinct x from g order by x"_s;
  TcDistinctValues reader;
  // The statement yields Limit + 500 rows; only the first Limit are kept, and Truncated reports
  // the cut.
  ASSERT_TRUE(ReadAll(reader, sql.arg(TcDistinctValues::Limit + 500)));
  EXPECT_EQ(reader.Values().size(), TcDistinctValues::Limit);
  EXPECT_TRUE(reader.Truncated());
  // Values come back as text in the statement's order, so the last kept one is the number equal to
  // Limit.
  EXPECT_EQ(reader.Values().first(), u"1"_s);
  EXPECT_EQ(reader.Values().last(), QString::number(TcDistinctValues::Limit));
  // The connection is free again.
  EXPECT_EQ(db->Ado().Execute(u"select 7"_s)->Fields().Item(0).Value().toInt(), 7);
}

TEST_P(DistinctValuesTest, StopEndsALongReadAndKeepsTheConnection)
{
  // Far more work than the test waits for.
  const QString sql =
      IsPostgres() ? u"select distinct g % 1000003 from generate_series(1, 500000000) g order by 1"_s
                   : u"with recursive g(x) as (select 1 union all select x + 1 from g where x < 500000000) "
                     "select distinct x % 1000003 from g order by 1"_s;
  TcDistinctValues reader;
  bool finished = false;
  ASSERT_TRUE(reader.Start(db->connection.get(), sql, [&finished] { finished = true; }));
  // The event loop keeps running meanwhile.
  int ticks = 0;
  // The predicate is only asked while events are processed, so reaching eleven asks shows the loop
  // was not blocked by the read.
  WaitFor([&ticks] { return ++ticks > 10; });
  EXPECT_FALSE(finished);
  QElapsedTimer timer;
  timer.start();
  reader.Stop();
  ASSERT_TRUE(WaitFor([&finished] { return finished; }, 5000));
  // Five seconds are waited for, but the stop must take effect within three.
  EXPECT_LT(timer.elapsed(), 3000);
  EXPECT_TRUE(reader.Stopped());
  // A stopped read keeps none of the values it may have read.
  EXPECT_TRUE(reader.Values().isEmpty());
  EXPECT_EQ(db->Ado().Execute(u"select 8"_s)->Fields().Item(0).Value().toInt(), 8);
}

TEST_P(DistinctValuesTest, FailuresAreText)
{
  TcDistinctValues reader;
  ASSERT_TRUE(ReadAll(reader, u"select distinct nope from no_such_table_dv order by nope"_s));
  EXPECT_TRUE(reader.Values().isEmpty());
  EXPECT_TRUE(reader.ErrorText().contains(u"no_such_table_dv"_s)) << reader.ErrorText().toStdString();

  // Destroying a reader while it runs stops it and waits for its worker.
  {
    TcDistinctValues running;
    const QString slow =
        IsPostgres() ? u"select distinct g from generate_series(1, 300000000) g order by 1"_s
                     : u"with recursive g(x) as (select 1 union all select x + 1 from g where x < 300000000) "
                       "select distinct x from g order by 1"_s;
    // If the callback ran after the reader was destroyed at the end of the block, the test would
    // fail.
    ASSERT_TRUE(running.Start(db->connection.get(), slow, [] { ADD_FAILURE() << "finished after its end"; }));
  }
  // Lets any callback queued by the destroyed reader run now, so a late one would show as a
  // failure.
  QCoreApplication::processEvents();
  EXPECT_EQ(db->Ado().Execute(u"select 9"_s)->Fields().Item(0).Value().toInt(), 9);

  db->connection->Disconnect();
  TcDistinctValues closed;
  // On a closed connection Start refuses synchronously and sets a fixed error text instead of
  // starting a worker.
  EXPECT_FALSE(closed.Start(db->connection.get(), u"select 1"_s, [] {}));
  EXPECT_EQ(closed.ErrorText(), u"The connection is closed."_s);
}

} // namespace
