#pragma once
// Export files: a compound file holding the schema of a database as an
// instance-data document and, per exported object, its rows as a table data
// stream. The content export wizard writes them through TcContentExport and
// the content import wizard reads them (ContentImport.h).
//
// Layout. The root holds the stream U+0001 "Application" (the program
// version, one string value), the stream U+0001 "Definition" (the instance
// tree's document, one string value) and one storage per object, named by
// the object's caption, with the streams "Reference" (the instance's tag,
// one integer), "Data" (the table data stream of the object's EXPORT query)
// and "Row Count" (the rows in "Data", one integer). An object whose query
// fails has no storage: a reader never mistakes it for a table without rows.
// The stream U+0001 "Product" (one string value) names the product whose
// definition read the schema (its RDBMS attribute), so an import into the
// same product takes the schema as it is instead of translating it.
//
// Captions the format cannot carry as element names (longer than 31
// characters, holding "/", "\", ":" or "!", or equal but for case to one
// already written) get a valid unique storage name of our own, and the
// storage holds the real caption in the stream U+0001 "Caption" (one string
// value); readers take that caption as the object's name. Plain captions are
// written as they are, without that stream.
//
// The export writes a temporary file beside the target and renames it at
// the end, so the target is either untouched or a complete export file; a
// cancelled export, one whose connection was lost and one in which every
// object failed leave no file, and the temporary file of one that was
// killed goes at the next export into that folder. The first write that
// fails (a full disk) stops the export there, before the rows of any further
// object are read.
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class TcConnection;
class TcData;
class TcMetaData;

using namespace Qt::StringLiterals;

inline const QString ApplicationStreamName = u"\u0001Application"_s;
inline const QString DefinitionStreamName = u"\u0001Definition"_s;
inline const QString ProductStreamName = u"\u0001Product"_s;
inline const QString CaptionStreamName = u"\u0001Caption"_s;
inline const QString ReferenceStreamName = u"Reference"_s;
inline const QString DataStreamName = u"Data"_s;
inline const QString RowCountStreamName = u"Row Count"_s;

// The storage name for a caption: the caption itself when it is a valid name
// not yet in used (upper-case names), else a valid name made from it that is
// not. The name returned is added to used.
QString ExportStorageName(const QString &caption, QSet<QString> &used);

// The instances of every OBJECT with an SQL child of TYPE "EXPORT", walking
// the definition depth first from its root; not sorted.
QList<TcData *> ExportableInstances(TcMetaData *definition, TcData *data);

// One object of an export, with what became of it.
struct TcExportEntry
{
  TcData *Instance = nullptr;
  QString Caption;
  QString StorageName;
  // The storage was written.
  bool Written = false;
  // The object's definition has an EXPORT query: "Data" was written unless
  // the object failed.
  bool HasData = false;
  int Rows = 0;
  // The EXPORT query failed or the storage could not be written; Error says
  // why.
  bool Failed = false;
  QString Error;
};

class TcContentExport final
{
public:
  // ecObjectsFailed: the file was written without the objects whose entries
  // say Failed (their query or their storage failed). ecConnectionLost: the
  // connection was lost and the export stopped there; ecAllObjectsFailed:
  // every object failed. Neither writes the file: a file there before stays
  // as it was, as with ecCancelled and ecFileFailed.
  enum TeOutcome {
    ecCompleted,
    ecCancelled,
    ecFileFailed,
    ecObjectsFailed,
    ecConnectionLost,
    ecAllObjectsFailed
  };

  // Called on the thread running the export. ObjectStarted before each
  // object (index into the entries), Rows per batch of rows written, and
  // ObjectDone after it; Cancelled is asked with each of them: true stops
  // the export between batches, and no file is left.
  struct Hooks
  {
    std::function<void(int index)> ObjectStarted;
    std::function<void(int index, int rows)> Rows;
    std::function<void(int index)> ObjectDone;
    std::function<bool()> Cancelled;
  };

  // data may be null (no "Definition" stream then); none is owned.
  TcContentExport(TcData *data, TcMetaData *definition, TcConnection *connection);

  // Writes the export file of the entries (Instance and Caption set; the
  // rest is filled in). ecFileFailed, with *error, when the file could not be
  // created or a write failed; the entry it stopped at says Failed.
  TeOutcome Run(const QString &path, QList<TcExportEntry> &entries, const Hooks &hooks = {},
                QString *error = nullptr);

private:
  TcData *m_data;
  TcMetaData *m_definition;
  TcConnection *m_connection;
};
