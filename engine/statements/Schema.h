#pragma once
// The schema cache of a workspace: the database's tables, views and synonyms
// with their columns, primary-key marks and foreign-key references, as the
// query-building windows and the statement model read them.
//
// This unit holds the data model and the in-memory steps of loading (one call
// per catalogue row). Reading the four catalogue lists through the SQL runner
// is a loader installed with TcSchema::SetListLoader by the unit that owns the
// runner; without one, Load reads nothing.
#include "engine/statements/CustomPart.h"

#include <functional>

class TcConnection;
class TcMetaData;
class TcSchema;

// A table as the catalogue names it: its catalogue and schema (empty when the
// catalogue gives none) and its name. Tables of the same name in different
// schemas are told apart by it.
struct TcSchemaTableKey
{
  QString Catalog;
  QString Schema;
  QString Name;
};

// One table-like object (PartType 5 table, 6 view, 8 synonym, 0 another table
// type) or one column (PartType 1). A table's first item is the column object
// named "*", then its columns in catalogue order.
class TcSchemaObject final : public TcCustomPart
{
public:
  explicit TcSchemaObject(TcBag *owner = nullptr);

  TC_DECLARE_CREATE(TcSchemaObject)
  void Clear() override;
  // 1 primary-key column, else 0 foreign-key column, else -1 (an image index).
  int32_t GetTag() const override;
  QString GetText() const override;

  const QString &OwnerName() const { return m_ownerName; }
  void SetOwnerName(const QString &name) { m_ownerName = name; }
  // A table's catalogue and schema as read; empty for columns and for tables
  // added by name only.
  const QString &CatalogName() const { return m_catalogName; }
  const QString &SchemaName() const { return m_schemaName; }
  // The primary-key column this foreign-key column references; none when it
  // references none or belongs to more than one foreign key.
  TcSchemaObject *Reference() const { return m_reference; }
  void SetReference(TcSchemaObject *reference) { m_reference = reference; }
  // The foreign key the column belongs to, so that the columns of a composite
  // key are joined together. Empty when the catalogue gave no name.
  const QString &ForeignKeyName() const { return m_foreignKeyName; }
  void SetForeignKeyName(const QString &name) { m_foreignKeyName = name; }

  TcSchemaObject *Column(int index) const { return ItemAs<TcSchemaObject>(index); }

private:
  friend class TcSchema;

  QString m_ownerName;
  QString m_catalogName;
  QString m_schemaName;
  TcSchemaObject *m_reference = nullptr;
  QString m_foreignKeyName;
};

class TcSchema final : public TcCustomPart
{
public:
  // Reads the catalogue lists into the schema through its Add... calls; true
  // when all four lists were read to their end. May throw: Load then keeps
  // what was read and answers false.
  using ListLoader = std::function<bool(TcSchema &schema)>;

  explicit TcSchema(TcBag *owner = nullptr);

  TC_DECLARE_CREATE(TcSchema)
  // Frees all objects; the next access loads again.
  void Clear() override;

  void SetConnection(TcConnection *connection) { m_connection = connection; }
  TcConnection *Connection() const { return m_connection; }
  void SetMetaData(TcMetaData *metaData) { m_metaData = metaData; }
  TcMetaData *MetaData() const { return m_metaData; }
  bool Loaded() const { return m_loaded; }

  // Fills the cache through the installed loader. Without connection,
  // definition or loader the cache stays empty. Marks the cache loaded in
  // every case. False when a list could not be read to its end; LoadErrors
  // then says why, for the caller to report once (the cache is not read
  // again until it is cleared).
  bool Load();
  static void SetListLoader(ListLoader loader);
  // Why the last Load fell short; empty after a complete load and after Clear.
  const QString &LoadErrors() const { return m_loadErrors; }
  // Where a load that fell short is reported, once per load: the windows
  // install a handler that shows the text; by default nothing is shown.
  using LoadReporter = std::function<void(const QString &message)>;
  static void SetLoadReporter(LoadReporter reporter);
  // Appended by the loader: one text per failure, each ending in a line break.
  void AddLoadError(const QString &text);
  // Said by the loader when the connection broke while the lists were read:
  // the text replaces the errors gathered (each list's failure says no more),
  // and the cache is read again once the connection is back
  // (TcFormSet::GetSchema). Clear forgets it.
  void SetConnectionLost(const QString &text);
  bool ConnectionLost() const { return m_connectionLost; }

  // The in-memory steps of loading, one per catalogue row.
  // Table list: a new object with its "*" column. TABLE and SYSTEM TABLE give
  // a table, VIEW and SYSTEM VIEW a view, SYNONYM a synonym (exact texts);
  // any other type gives PartType 0.
  TcSchemaObject *AddTableRow(const QString &ownerName, const QString &tableName, const QString &tableType);
  // Column list: a column of a table-like object already read; null when
  // there is no such table.
  TcSchemaObject *AddColumnRow(const QString &tableName, const QString &columnName);
  // Primary-key list.
  void AddPrimaryKeyRow(const QString &tableName, const QString &columnName);
  // Foreign-key list. A column met in a second foreign key keeps its mark but
  // references nothing. When the catalogue names no foreign key, the loader
  // passes a name it makes up per key (a key sequence starting again at 1
  // starts a new key), or an empty name.
  void AddForeignKeyRow(const QString &fkTable, const QString &fkColumn, const QString &pkTable,
                        const QString &pkColumn, const QString &foreignKeyName = {});

  // The same steps for rows that name their table's catalogue and schema:
  // rows attach to the table of that catalogue, schema and name (the name
  // matched exactly, else ignoring case), never to a namesake elsewhere.
  TcSchemaObject *AddTableRow(const TcSchemaTableKey &table, const QString &tableType);
  TcSchemaObject *AddColumnRow(const TcSchemaTableKey &table, const QString &columnName);
  void AddPrimaryKeyRow(const TcSchemaTableKey &table, const QString &columnName);
  void AddForeignKeyRow(const TcSchemaTableKey &fkTable, const QString &fkColumn,
                        const TcSchemaTableKey &pkTable, const QString &pkColumn,
                        const QString &foreignKeyName = {});
  // The table-like object of that catalogue, schema and name; null when none.
  TcSchemaObject *FindTable(const TcSchemaTableKey &table) const;
  // The table-like object of that schema (in any catalogue) and name, the
  // name matched exactly, else ignoring case; null when none.
  TcSchemaObject *FindTable(const QString &schemaName, const QString &tableName) const;
  // The table's column by name, matched exactly, else ignoring case.
  static TcSchemaObject *FindColumn(const TcSchemaObject *table, const QString &columnName);

  TcSchemaObject *Object(int index) const { return ItemAs<TcSchemaObject>(index); }

private:
  static ListLoader &Loader();
  static LoadReporter &Reporter();
  TcSchemaObject *AddColumnTo(TcSchemaObject *table, const QString &columnName);
  // The table-like object of that name (exact, else ignoring case) among
  // those inPlace accepts.
  TcSchemaObject *FindTableWhere(const QString &name,
                                 const std::function<bool(const TcSchemaObject *)> &inPlace) const;
  static void MarkForeignKey(TcSchemaObject *column, TcSchemaObject *referenced,
                             const QString &foreignKeyName);

  TcConnection *m_connection = nullptr;
  TcMetaData *m_metaData = nullptr;
  bool m_loaded = false;
  bool m_connectionLost = false;
  QString m_loadErrors;
};
