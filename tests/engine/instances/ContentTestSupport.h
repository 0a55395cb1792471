#pragma once
// What the content tests share: a database read through its shipped
// definition, the connection strings the shipped definitions build, an
// export of every object and an import of every object of a file, and rows
// read back as text.
#include "ReverseTestSupport.h"

#include "engine/instances/ContentExport.h"
#include "engine/instances/ContentImport.h"
#include "support/ShippedConnection.h"

#include <algorithm>
#include <functional>

namespace contenttest {

using namespace reversetest;

// A database with its definition and schema read.
struct Database
{
  std::unique_ptr<TcConnection> Connection;
  std::unique_ptr<TcMetaData> Definition;
  std::unique_ptr<TcData> Root;

  Database(const QString &connectionString, const QString &definitionFile)
  {
    Connection = Connect(connectionString);
    Definition = ShippedDefinition(definitionFile, Connection.get());
    Root = NewRoot(Definition.get());
    ReverseEngineer(Definition.get(), Root.get());
  }
};

// An SQLite database file as sqlite.xml connects to it.
inline QString SqliteConnection(const QString &path)
{
  return testenv::sqliteConnectionString(path);
}

// A test database of PostgreSQL with the settings postgresql.xml adds.
inline QString PostgresConnection(const PostgresDatabase &pg)
{
  QString text = pg.ConnectionString();
  if (!text.endsWith(u';'))
    text += u';';
  return text + u"UseDeclareFetch=1;Fetch=1000;"_s;
}

// Every exportable object, in the order the schema gives them or by caption.
inline QList<TcExportEntry> ExportEntries(TcMetaData *definition, TcData *root, bool byCaption = false)
{
  QList<TcExportEntry> entries;
  for (TcData *instance : ExportableInstances(definition, root)) {
    TcExportEntry entry;
    entry.Instance = instance;
    entry.Caption = instance->GetDisplayText();
    entries.append(entry);
  }
  if (byCaption)
    std::sort(entries.begin(), entries.end(),
              [](const TcExportEntry &a, const TcExportEntry &b) { return a.Caption < b.Caption; });
  return entries;
}

inline QList<TcExportEntry> ExportEntries(Database &database, bool byCaption = false)
{
  return ExportEntries(database.Definition.get(), database.Root.get(), byCaption);
}

// Every exportable object of the source into a new export file, each
// without failure; the path.
inline QString ExportAll(Database &source, const QString &path, bool byCaption = false)
{
  QList<TcExportEntry> entries = ExportEntries(source, byCaption);
  TcContentExport exporter(source.Root.get(), source.Definition.get(), source.Connection.get());
  QString error;
  EXPECT_EQ(exporter.Run(path, entries, {}, &error), TcContentExport::ecCompleted) << error.toStdString();
  for (const TcExportEntry &entry : entries)
    EXPECT_FALSE(entry.Failed) << entry.Caption.toStdString() << ": " << entry.Error.toStdString();
  return path;
}

// Points the import at the target and reads the file, choosing the objects
// that choose() accepts (every one without it).
inline void ReadForImport(TcContentImport &importer, TcConnection *connection, TcMetaData *definition,
                          TcData *root, const QString &path,
                          const std::function<bool(TcImport *)> &choose = {})
{
  importer.SetConnection(connection);
  importer.SetMetaData(definition);
  importer.SetTargetData(root);
  QString error;
  EXPECT_TRUE(importer.ReadExportFile(path, &error)) << error.toStdString();
  for (int i = 0; i < importer.Imports().GetCount(); ++i)
    if (!choose || choose(importer.Import(i)))
      importer.Import(i)->Flags |= eifChosen;
}

// Imports every object of the file, creating missing ones when asked; the
// import's own result.
inline bool ImportAll(TcConnection *connection, TcMetaData *definition, TcData *root, const QString &path,
                      TcContentImport &importer, bool create = true, const TcContentImport::Hooks &hooks = {})
{
  ReadForImport(importer, connection, definition, root, path);
  QString error;
  return importer.Run(path, u"100"_s, create, hooks, &error);
}

inline bool ImportAll(Database &target, const QString &path, TcContentImport &importer, bool create = true,
                      const TcContentImport::Hooks &hooks = {})
{
  return ImportAll(target.Connection.get(), target.Definition.get(), target.Root.get(), path, importer,
                   create, hooks);
}

// The rows of the query as the driver gives them; a failing query is a test
// failure.
inline QList<QVariantList> QueryRows(TcConnection &connection, const QString &query)
{
  TcExecute runner;
  runner.SetConnection(&connection);
  AdoRecordsetPtr result = runner.OpenQuery(query);
  EXPECT_TRUE(result) << runner.GetErrors().toStdString() << "\n" << query.toStdString();
  if (!result)
    return {};
  const QList<QVariantList> rows = result->GetRows();
  result->Close();
  return rows;
}

// A cell as text: NULL for null, and binary as an x'..' literal when asked.
inline QString CellText(const QVariant &value, bool binaryAsHex = false)
{
  if (value.isNull())
    return u"NULL"_s;
  if (binaryAsHex && value.typeId() == QMetaType::QByteArray)
    return u"x'"_s + QString::fromLatin1(value.toByteArray().toHex()) + u"'"_s;
  return value.toString();
}

// Every row of the query, its cells as text joined by '|'.
inline QStringList RowTexts(TcConnection &connection, const QString &query, bool binaryAsHex = false)
{
  QStringList rows;
  for (const QVariantList &row : QueryRows(connection, query)) {
    QStringList cells;
    for (const QVariant &value : row)
      cells << CellText(value, binaryAsHex);
    rows << cells.join(u'|');
  }
  return rows;
}

} // namespace contenttest
