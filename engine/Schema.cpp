/*
 * Holds a schema cache of tables, views and synonyms as TcSchemaObject parts, each with a "*"
 * child followed by its columns. The cache is filled by a loader function, shared by every
 * TcSchema, that Load calls with the schema. The row methods find tables and columns through
 * FindTableOrColumn, so a table must be added before its columns, and columns before the key rows
 * that flag them. Rows that name an unknown table or column are dropped. GetTag ranks a column as
 * 1 for a primary key, 0 for a foreign key and -1 otherwise.
 */
#include "engine/Schema.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- TcSchemaObject

TcSchemaObject::TcSchemaObject(TcBag *owner) : TcCustomPart(owner) {}

void TcSchemaObject::Clear()
{
  TcCustomPart::Clear();
  m_ownerName.clear();
  m_reference = nullptr;
  m_foreignKeyName.clear();
}

// A column flagged as both primary and foreign key reports 1, because the primary-key test comes
// first.
int32_t TcSchemaObject::GetTag() const
{
  if (HasFlag(PartFlagPrimaryKey))
    return 1;
  return HasFlag(PartFlagForeignKey) ? 0 : -1;
}

QString TcSchemaObject::GetText() const
{
  return Name();
}

// ---------------------------------------------------------------- TcSchema

TcSchema::TcSchema(TcBag *owner) : TcCustomPart(owner) {}

void TcSchema::Clear()
{
  TcCustomPart::Clear();
  m_loaded = false;
}

TcSchema::ListLoader &TcSchema::Loader()
{
  // One loader shared by every TcSchema, so SetListLoader replaces it for all of them at once.
  static ListLoader loader;
  return loader;
}

void TcSchema::SetListLoader(ListLoader loader)
{
  Loader() = std::move(loader);
}

bool TcSchema::Load()
{
  bool result = false;
  // Without a connection, metadata or a loader, nothing is read and false is returned, yet
  // m_loaded is still set below.
  if (m_connection && m_metaData && Loader()) {
    try {
      result = Loader()(*this);
    } catch (...) {
      // What was read stays; the cache counts as loaded until it is cleared.
      result = false;
    }
  }
  m_loaded = true;
  return result;
}

TcSchemaObject *TcSchema::AddTableRow(const QString &ownerName, const QString &tableName,
                                      const QString &tableType)
{
  auto *table = new TcSchemaObject(this);
  Add(table);
  table->SetOwnerName(ownerName);
  table->SetSchemaTable(tableName);
  table->SetName(tableName);
  // Any other type text leaves the part type untouched here.
  if (tableType == u"TABLE"_s || tableType == u"SYSTEM TABLE"_s)
    table->SetPartType(eptTable);
  else if (tableType == u"VIEW"_s || tableType == u"SYSTEM VIEW"_s)
    table->SetPartType(eptView);
  else if (tableType == u"SYNONYM"_s)
    table->SetPartType(eptSynonym);

  // Each table gets its "*" column before any real column is added.
  auto *all = new TcSchemaObject(table);
  table->Add(all);
  all->SetName(u"*"_s);
  all->SetSchemaTable(tableName);
  all->SetSchemaColumn(u"*"_s);
  all->SetPartType(eptColumn);
  return table;
}

TcSchemaObject *TcSchema::AddColumnRow(const QString &tableName, const QString &columnName)
{
  auto *table = dynamic_cast<TcSchemaObject *>(FindTableOrColumn(tableName, {}));
  if (!table)
    return nullptr;
  auto *column = new TcSchemaObject(table);
  table->Add(column);
  column->SetSchemaTable(tableName);
  column->SetSchemaColumn(columnName);
  column->SetName(columnName);
  column->SetPartType(eptColumn);
  return column;
}

void TcSchema::AddPrimaryKeyRow(const QString &tableName, const QString &columnName)
{
  if (TcCustomPart *column = FindTableOrColumn(tableName, columnName); column && column->IsColumn())
    column->SetFlag(PartFlagPrimaryKey, true);
}

void TcSchema::AddForeignKeyRow(const QString &fkTable, const QString &fkColumn, const QString &pkTable,
                                const QString &pkColumn, const QString &foreignKeyName)
{
  auto *column = dynamic_cast<TcSchemaObject *>(FindTableOrColumn(fkTable, fkColumn));
  if (!column)
    return;
  auto *referenced = dynamic_cast<TcSchemaObject *>(FindTableOrColumn(pkTable, pkColumn));
  if (!referenced)
    return;
  // A second foreign-key row for the same column drops the reference but keeps the flag and the
  // first key's name.
  if (column->HasFlag(PartFlagForeignKey)) {
    column->SetReference(nullptr);
    return;
  }
  column->SetFlag(PartFlagForeignKey, true);
  column->SetReference(referenced);
  column->SetForeignKeyName(foreignKeyName);
}
