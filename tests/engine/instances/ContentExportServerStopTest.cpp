// The PostgreSQL server stops while an export file is written over again:
// the export stops, says the connection was lost, and the earlier file stays
// byte for byte as it was. These tests stop the shared server and so run
// alone ("ServerStop" in their names).
#include "ContentTestSupport.h"
#include "support/ServerStop.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace contenttest;

namespace {

QByteArray FileChecksum(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return hash.result().toHex();
}

TEST(ContentExportServerStop, ALostServerLeavesTheEarlierFileAsItWas)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  const QString path = folder + u"/stopped.export"_s;
  PostgresDatabase pg;
  testenv::ResumePostgresAtEnd resume;
  for (const QString &table : {u"a_first"_s, u"b_second"_s})
    Exec(*pg.connection, u"create table %1 (id integer primary key, word text)\n--\n"
                         "insert into %1 select i, 'a word of some length for row ' || i "
                         "from generate_series(1, 30000) i"_s.arg(table));
  Database source(PostgresConnection(pg), u"postgresql.xml"_s);
  ExportAll(source, path, true);
  const QByteArray before = FileChecksum(path);
  ASSERT_FALSE(before.isEmpty());

  QList<TcExportEntry> entries = ExportEntries(source, true);
  ASSERT_EQ(entries.size(), 2);
  TcContentExport::Hooks hooks;
  hooks.Rows = [&](int, int) {
    if (resume.paused)
      return;
    const QString failure = testenv::pausePostgres();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    resume.paused = true;
  };
  TcContentExport exporter(source.Root.get(), source.Definition.get(), source.Connection.get());
  QString error;
  EXPECT_EQ(exporter.Run(path, entries, hooks, &error), TcContentExport::ecConnectionLost);
  ASSERT_TRUE(resume.paused);
  EXPECT_EQ(error, ConnectionLostMessage);
  EXPECT_TRUE(entries[0].Failed);
  EXPECT_FALSE(entries[0].Written);

  EXPECT_EQ(FileChecksum(path), before);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"stopped.export"_s});

  // The file still reads as the export it was.
  const QString failure = testenv::resumePostgres();
  resume.paused = false;
  ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
  Database target(PostgresConnection(pg), u"postgresql.xml"_s);
  TcContentImport importer;
  ReadForImport(importer, target.Connection.get(), target.Definition.get(), target.Root.get(), path);
  ASSERT_EQ(importer.Imports().GetCount(), 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(importer.Import(i)->RowCount, 30000);
}

} // namespace
