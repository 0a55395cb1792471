// An import fills tables in the order their foreign keys need: a parent
// before its child, whether the import creates the tables or they exist
// (their keys then read from the database); tables that refer to each other,
// and a table that refers to itself, go in one transaction whose key checks
// wait for its commit, and the log says so.
#include "ContentTestSupport.h"

using namespace contenttest;

namespace {

struct Product
{
  const char *label;
  QString definition;
  std::function<QString(const QString &name)> connection;
  // How the keys of existing tables are declared: PostgreSQL lets only
  // DEFERRABLE keys wait for the commit.
  QString deferrable;
  // Before an import: SQLite checks keys only when asked to.
  QString checkKeys;
  // The keys are part of the table's own statement (SQLite): a table the
  // import creates has them while its rows go in.
  bool keysInTable;
};

// The tables, with their keys: big's rows need dept's; emp's rows need rows
// of emp after them; ping's and pong's need each other's.
QString Tables(const Product &product)
{
  const QString keys =
      product.keysInTable
          ? u"create table ping (id integer primary key, pong integer references pong (id))\n--\n"
            "create table pong (id integer primary key, ping integer references ping (id))"_s
          : u"create table ping (id integer primary key, pong integer)\n--\n"
            "create table pong (id integer primary key, ping integer)\n--\n"
            "alter table ping add constraint ping_pong foreign key (pong) references pong (id)%1\n--\n"
            "alter table pong add constraint pong_ping foreign key (ping) references ping (id)%1"_s.arg(
                product.deferrable);
  return u"create table dept (id integer primary key, name text)\n--\n"
         "create table big (id integer primary key, dept integer not null references dept (id), label "
         "text)\n--\n"
         "create table emp (id integer primary key, manager integer, "
         "constraint emp_manager foreign key (manager) references emp (id)%1)\n--\n"_s.arg(
             product.deferrable) +
         keys;
}

const QString Rows = u"select 'dept', count(*), sum(id) from dept union all "
                     "select 'big', count(*), sum(dept) from big union all "
                     "select 'emp', count(*), sum(coalesce(manager, 0)) from emp union all "
                     "select 'ping', count(*), sum(pong) from ping union all "
                     "select 'pong', count(*), sum(ping) from pong"_s;
const QStringList ExpectedRows{u"dept|2|3"_s, u"big|10|15"_s, u"emp|3|5"_s, u"ping|2|3"_s, u"pong|2|3"_s};

TEST(ContentKeyOrder, TablesAreFilledInTheOrderTheirKeysNeed)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  std::list<PostgresDatabase> databases;
  const QList<Product> products{
      {"SQLite", u"sqlite.xml"_s,
       [&](const QString &name) { return SqliteConnection(folder + u"/"_s + name + u".db"_s); }, QString(),
       u"PRAGMA foreign_keys = ON"_s, true},
      {"PostgreSQL", u"postgresql.xml"_s,
       [&](const QString &) { return PostgresConnection(databases.emplace_back()); },
       u" deferrable initially immediate"_s, QString(), false},
  };
  for (const Product &product : products) {
    SCOPED_TRACE(product.label);
    const QString source = product.connection(u"keys-source"_s);
    // The source's rows: emp 1 before the manager it names, ping and pong
    // each naming the other.
    Exec(*Connect(source),
         Tables(product) +
             u"\n--\ninsert into dept values (2, 'second'), (1, 'first')\n--\n"
             "insert into big select i, 1 + i % 2, 'row ' || i from (select 1 as i union all select 2 union "
             "all "
             "select 3 union all select 4 union all select 5 union all select 6 union all select 7 union all "
             "select 8 union all select 9 union all select 10) n\n--\n"
             "insert into emp values (3, null), (1, null), (2, 3)\n--\n"
             "update emp set manager = 2 where id = 1\n--\n"
             "insert into ping values (1, null), (2, null)\n--\n"
             "insert into pong values (1, 2), (2, 1)\n--\n"
             "update ping set pong = id"_s);
    const QString path = folder + u"/keys-%1.export"_s.arg(QString::fromLatin1(product.label));
    {
      Database database(source, product.definition);
      // By caption: the children (big, emp) come before what they need.
      ExportAll(database, path, true);
    }

    const struct
    {
      const char *label;
      bool existing; // the tables are there, empty
      bool create;   // "Create Missing Database Objects"
    } cases[] = {
        {"into existing tables", true, false},
        {"into existing tables, creating what is missing", true, true},
        {"into tables the import creates", false, true},
    };
    int number = 0;
    for (const auto &c : cases) {
      SCOPED_TRACE(c.label);
      const QString target = product.connection(u"keys-target-%1"_s.arg(++number));
      if (c.existing)
        Exec(*Connect(target), Tables(product));
      {
        Database database(target, product.definition);
        if (!product.checkKeys.isEmpty())
          Exec(*database.Connection, product.checkKeys);
        TcContentImport importer;
        const bool imported = ImportAll(database, path, importer, c.create);
        const QString log = QString::fromUtf8(importer.Log());
        // The log speaks of the tables that need each other where their keys
        // are checked while the rows go in.
        const bool cycles = c.existing || product.keysInTable;
        EXPECT_TRUE(imported) << log.toStdString();
        EXPECT_TRUE(log.contains(u"Import was Successful."_s)) << log.toStdString();
        EXPECT_EQ(log.contains(u"emp refers to itself through a foreign key"_s), cycles) << log.toStdString();
        EXPECT_EQ(log.contains(u"ping, "_s) && log.contains(u"pong refer to each other"_s), cycles)
            << log.toStdString();
        // Parents before children.
        QStringList order;
        for (const TcImport *item : importer.OrderedImports(c.create))
          order << item->Name().section(u'.', -1);
        EXPECT_LT(order.indexOf(u"dept"_s), order.indexOf(u"big"_s)) << order.join(u',').toStdString();
      }
      // Read back over a new connection.
      std::unique_ptr<TcConnection> check = Connect(target);
      EXPECT_EQ(RowTexts(*check, Rows), ExpectedRows);
      // The keys hold in the target.
      EXPECT_ANY_THROW(
          Exec(*check, (product.checkKeys.isEmpty() ? QString() : product.checkKeys + u"\n--\n"_s) +
                           u"insert into big values (99, 7, 'no such dept')"_s));
    }
  }
}

} // namespace
