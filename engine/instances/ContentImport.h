#pragma once
// Reading an export file (ContentExport.h) into a database: the objects the
// file holds (TcImport), their creation scripts from the file's schema, and
// the import itself, which drops and creates the chosen objects, runs the
// definition's pre- and post-import statements and inserts each chosen
// table's rows between the table's own pre- and post-import statements. The
// content import wizard drives it; everything below the window is here.
//
// The file's schema is read into a tree bound to the target's definition and
// translated into it (value translations, so a file of another product
// creates its tables in the target's own types). A schema the target
// database does not have becomes the definition's OPTION "Default Schema",
// when it names one, so the tables of another product's file land in a
// schema that exists.
//
// A file of the target's own product is taken as it is, without
// translation, so its types stay what they were. A file of another product is
// translated, and what has no counterpart is logged, one line each, when the
// import runs.
//
// With "Create Missing Database Objects" the import brings along what a
// created table needs, by the IMPORT attribute of each object kind's
// definition: before the table, the types and sequences its columns use
// (when the database lacks them); after every table's rows are in, the
// foreign keys of the created tables and the indexes on them, so the order
// of the tables and cycles between them do not matter. Columns the table
// computes itself are left out of the inserts; the definition's table
// statements after the rows set its sequences past the rows.
//
// Tables are filled in the order their foreign keys need, parents first: the
// keys as the file's schema has them and, for a table the database has and
// the import leaves standing, as the database has them. Tables whose checked
// keys refer to each other (or a table to itself) are filled in one
// transaction that begins with the definition's OPTION "Defer Keys", so the
// keys the product lets wait are checked when it commits; the log says so.
//
// The file is outside input and is checked whole before the first statement:
// every stream a chosen object needs (its rows against its Row Count, read
// through without building a value), the object's place in the file's schema
// (a file with a schema holds every object it has rows of), every value of its
// schema that the scripts insert as it is (a FIELD whose MODE holds "sql",
// read as the target product reads SQL) or take from a fixed list (a FIELD
// with VALUES), and every statement made for it, which must be one statement
// as the product reads SQL. An
// object that fails is refused, named in the log with the reason, and nothing
// of it runs. A schema document that is not well formed makes the file
// damaged. A lost connection stops the import where it is.
//
// The log is kept in memory and written whole at the end; each entry ends
// with CR LF.
#include "foundation/ObjectLib.h"
#include "platform/CompoundFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TcConnection;
class TcData;
class TcMetaData;

enum TeImportFlag : quint8 {
  eifHasData = 1, // the row count was read: the object has table data
  eifChosen = 2,  // chosen for import
  eifCreate = 4,  // create the object (drop and create it again with eifExists)
  eifExists = 8,  // an object of that name exists in the database
};

// One object of an export file.
class TcImport final : public TcObject
{
public:
  explicit TcImport(TcBag *owner = nullptr) : TcObject(owner) {}
  TC_DECLARE_CREATE(TcImport)

  int RowCount = 0;
  quint8 Flags = 0;
  QString CreationScript;
  // The matching instance of the file's schema, translated to the target
  // definition; not owned.
  TcData *Instance = nullptr;
  // The storage's own name (Name is the object's caption).
  QString StorageName;
  // What the import did: rows inserted, and the failures met.
  int RowsInserted = 0;
  int Errors = 0;
  bool Imported = false;
  // A statement creating it failed: its rows are not imported.
  bool CreationFailed = false;
  // Why the import refused the object before anything of it ran (a damaged
  // stream, a value that is not one piece of SQL); empty when it was not.
  QString Refusal;
};

class TcContentImport final
{
public:
  // Reported on the UI thread while the import runs.
  struct Hooks
  {
    // The object the import is busy with (empty at the end).
    std::function<void(const QString &name)> ObjectInProgress;
    // A table's data transfer begins / ended.
    std::function<void(TcImport *item)> DataStarted;
    std::function<void(TcImport *item)> DataDone;
    // Rows inserted so far into the current table.
    std::function<void(int rows)> RowsImported;
    // The progress bar's position and end.
    std::function<void(int position, int maximum)> Progress;
    std::function<void()> ProcessEvents;
  };

  TcContentImport();
  ~TcContentImport();
  TcContentImport(const TcContentImport &) = delete;
  TcContentImport &operator=(const TcContentImport &) = delete;

  // A deep copy of the definition becomes the import's own, on the
  // connection set (before or after).
  void SetMetaData(const TcMetaData *definition);
  TcMetaData *MetaData() const { return m_metaData.get(); }
  void SetConnection(TcConnection *connection);
  TcConnection *Connection() const { return m_connection; }
  // The database's instance tree; not owned.
  void SetTargetData(TcData *data) { m_targetData = data; }
  TcData *FileData() const { return m_fileData.get(); }
  TcCollection &Imports() { return m_imports; }
  const TcCollection &Imports() const { return m_imports; }
  TcImport *Import(int index) const { return m_imports.ItemAs<TcImport>(index); }

  // Why ReadExportFile failed.
  enum TeReadFailure {
    erfNone,
    erfUnreadable,    // the file cannot be opened (missing, locked, no right to read)
    erfNotExportFile, // not a compound file, or one without an export's "Application" stream
    erfDamaged,       // "The file is damaged: ...": cut, or a header, directory or stream is broken
  };

  // Reads the objects of the file. False with *error when the file does not
  // exist (empty message), cannot be opened as a compound file, is no export
  // file, or its schema or an object's streams are damaged; ReadFailure()
  // tells which.
  bool ReadExportFile(const QString &fileName, QString *error = nullptr);
  TeReadFailure ReadFailure() const { return m_readFailure; }

  // The imports in the order they are created and filled: each after the
  // tables its foreign keys refer to (as the file's schema has them, and as
  // the database has them for a table it has), tables that refer to each
  // other together; those without instance last.
  QList<TcImport *> OrderedImports(bool createObjects = true) const;
  // The chosen objects an import would drop (create with an existing object
  // of that name), by name.
  QStringList ObjectsToDrop(bool createObjects) const;

  // Imports the chosen objects from the file. commitText is the commit
  // interval as typed. True when every chosen table's rows were inserted.
  // False with *error, and nothing done, when the file cannot be opened.
  bool Run(const QString &fileName, const QString &commitText, bool createObjects, const Hooks &hooks = {},
           QString *error = nullptr);
  // Objects whose import met a failure (a statement, a row or the transfer).
  int FailedObjects() const;
  // A drop or create statement of the last run succeeded: the database's
  // schema is no longer the one the explorer read.
  bool ChangedSchema() const { return m_changedSchema; }

  const QByteArray &Log() const { return m_log; }
  // Writes the log whole, replacing the file.
  bool WriteLog(const QString &fileName, QString *error = nullptr) const;

  // "Tabulex yyyymmddhhnnsszzz.log" in the per-user data folder.
  static QString DefaultLogFileName(const QDateTime &created);

private:
  friend class TcImportRun;

  // The foreign keys between the imports. Needs: by import, the imports whose
  // rows its rows refer to; Enforced: those the database checks while the
  // rows go in (keys of a table the import makes come after every row).
  // Cycles: groups of imports that need each other through enforced keys,
  // or one that needs itself.
  struct TcKeyGraph
  {
    QList<TcImport *> Imports;
    QList<QSet<int>> Needs;
    QList<QSet<int>> Enforced;
    QList<TcImport *> Ordered;
    QList<QList<TcImport *>> Cycles;
  };
  TcKeyGraph KeyGraph(bool createObjects) const;
  // The file's schema, translated into the target's definition when another
  // product wrote it, into FileData; by instance read, its translation, and
  // the display texts of the objects read.
  void ReadSchema(const TcStorageReader &root, QHash<const TcData *, TcData *> &translated,
                  QList<std::pair<QString, TcData *>> &fileNames);
  void MoveToDefaultSchema();
  // The object of the file's storage, with its instance of the schema.
  void ReadImport(const TcStorageReader &root, const TcStorageReader::Element &element,
                  const QList<std::pair<QString, TcData *>> &fileNames,
                  const QHash<const TcData *, TcData *> &translated);
  void AddLog(const QString &message);
  // A line of text as it is, without escape expansion.
  void AddLogLine(const QString &text);
  // Creates the objects the table needs before it can be made (sequences
  // its columns draw on) that neither the database (unless the table was
  // dropped here, with what it owned) nor this run has made. The statements
  // that failed.
  int CreateRequired(TcImport *item, QSet<const TcData *> &made, bool dropped);
  // Creates the foreign keys and indexes of the tables this run created.
  void CreateAfterRows(const QList<TcImport *> &created);
  // The foreign keys of the table and the indexes on it.
  QList<TcData *> AfterRowsObjects(const TcImport *item) const;
  // Why the chosen object cannot be imported as the file has it, or empty.
  QString CheckImport(const TcStorageReader &root, const TcImport *item, bool createObjects,
                      const std::function<void()> &processEvents) const;
  // The statements that failed.
  int RunScript(const QString &script, const QString &name, bool drop);
  QStringList TableName(const TcImport *item) const;

  TcCollection m_imports;
  std::unique_ptr<TcMetaData> m_metaData;
  // The file's schema as read, and its translation (FileData).
  std::unique_ptr<TcData> m_readData;
  std::unique_ptr<TcData> m_fileData;
  TcConnection *m_connection = nullptr;
  TcData *m_targetData = nullptr;
  QByteArray m_log;
  bool m_changedSchema = false;
  // The names of the database's objects when the file was read.
  QStringList m_databaseNames;
  // What the translation of the file's schema could not carry over.
  QStringList m_translationNotes;
  TeReadFailure m_readFailure = erfNone;
};
