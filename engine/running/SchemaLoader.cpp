/*
 * Loads a schema's table, column, primary key and foreign key lists from its connection into the
 * TcSchema, in that order. Each list comes from a definition query of the matching type, or else
 * from the provider's schema rowset. LoadSchemaLists drives one local runner over the four steps:
 * OpenList opens a list's recordset, ListFields checks up front that the fields the reader needs
 * exist, and each reader walks the rows and hands them to the schema's row methods. A list that
 * cannot be opened is recorded as a load error and the rest still load, while a lost connection
 * ends loading at once.
 */
#include "engine/running/SchemaLoader.h"

#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "engine/statements/Schema.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "platform/ado/AdoTypes.h"

using namespace Qt::StringLiterals;

namespace {

// Pairs the definition query type that may replace a list with the ADO schema rowset used when no
// such query is given.
struct ListKind
{
  const char *type;
  int rowset;
  QString Type() const { return QString::fromLatin1(type); }
};

// The type text also names the list in the missing-column error that Required throws.
constexpr ListKind TableList{"TABLELIST", adSchemaTables};
constexpr ListKind ColumnList{"COLUMNLIST", adSchemaColumns};
constexpr ListKind PrimaryKeyList{"PRIMARYKEYLIST", adSchemaPrimaryKeys};
constexpr ListKind ForeignKeyList{"FOREIGNKEYLIST", adSchemaForeignKeys};

// The fields of one list's rows, looked up once so that a list lacking a
// field fails even when it returns no rows.
class ListFields
{
public:
  ListFields(AdoRecordset &recordset, const ListKind &list) : m_fields(recordset.Fields()), m_list(list) {}

  // Throws a TcException naming the list and the column, so a list without a needed field fails
  // instead of reading empty values.
  AdoField &Required(const QString &name) const
  {
    if (AdoField *field = m_fields.Find(name))
      return *field;
    throw TcException(u"The %1 list returns no column %2."_s.arg(m_list.Type(), name));
  }
  // Null when the list has no such field; Text reads null as empty.
  AdoField *Optional(const QString &name) const { return m_fields.Find(name); }

private:
  AdoFields &m_fields;
  const ListKind &m_list;
};

// Null reads as the empty text.
QString Text(AdoField *field)
{
  return field && !FieldIsNull(*field) ? FieldValueText(*field) : QString();
}

// A list's table by catalogue, schema and name, when the list names them.
struct TableFields
{
  AdoField *catalog = nullptr;
  AdoField *schema = nullptr;
  AdoField *name = nullptr;

  // The prefix picks the FK_ or PK_ side of a foreign key row, and an empty prefix reads the plain
  // TABLE_ fields; only the name field is required.
  TableFields(const ListFields &fields, const QString &prefix)
      : catalog(fields.Optional(prefix + u"TABLE_CATALOG"_s)),
        schema(fields.Optional(prefix + u"TABLE_SCHEMA"_s)), name(&fields.Required(prefix + u"TABLE_NAME"_s))
  {
  }
  // Decided by which fields the list has, not by their values: a TABLE_SCHEMA field whose values
  // are all null still makes rows keyed by the full triple.
  bool Qualified() const { return catalog || schema; }
  TcSchemaTableKey Key() const { return {Text(catalog), Text(schema), Text(name)}; }
};

// The list's recordset: the definition's query when it has one, else the
// schema rowset. Null when the query failed or could not be evaluated; the
// reason is added to the schema's errors.
AdoRecordsetPtr OpenList(TcExecute &runner, TcMetaData &definition, TcSchema &schema, const ListKind &list)
{
  const QString type = list.Type();
  TcMetaData *query = definition.FindChildByType(ekQuery, type);
  // A missing or blank query falls back to the provider's rowset, whose failures raise instead of
  // being collected.
  if (!query || TrimText(query->GetValue()).isEmpty())
    return runner.OpenSchema(list.rowset);
  const TcExpressionResult sql = query->Evaluate(query->GetValue(), nullptr, query);
  if (!sql.ok) {
    schema.AddLoadError(u"The definition's %1 query could not be evaluated."_s.arg(type));
    return nullptr;
  }
  // OpenQuery collects a failure instead of raising, so the reason is read from the runner's
  // errors; with none collected, the message says the query returned no rows.
  AdoRecordsetPtr recordset = runner.OpenQuery(ExpandEscapes(sql.text));
  if (!recordset) {
    const QString errors = runner.ErrorText();
    schema.AddLoadError(errors.isEmpty() ? u"The definition's %1 query returned no rows."_s.arg(type)
                                         : errors);
  }
  return recordset;
}

template <class RowFn> void ReadRows(AdoRecordset &recordset, RowFn row)
{
  // Eof is checked before the first row, so an empty list calls row never.
  while (!recordset.Eof()) {
    row();
    recordset.MoveNext();
  }
}

void ReadTables(AdoRecordset &recordset, TcSchema &schema)
{
  // All four fields are required here, so tables are always keyed by catalogue, schema and name,
  // with null values read as empty.
  const ListFields fields(recordset, TableList);
  AdoField &catalog = fields.Required(u"TABLE_CATALOG"_s);
  AdoField &schemaName = fields.Required(u"TABLE_SCHEMA"_s);
  AdoField &name = fields.Required(u"TABLE_NAME"_s);
  AdoField &type = fields.Required(u"TABLE_TYPE"_s);
  ReadRows(recordset, [&] {
    schema.AddTableRow(TcSchemaTableKey{Text(&catalog), Text(&schemaName), Text(&name)}, Text(&type));
  });
}

void ReadColumns(AdoRecordset &recordset, TcSchema &schema)
{
  const ListFields fields(recordset, ColumnList);
  const TableFields table(fields, {});
  AdoField &column = fields.Required(u"COLUMN_NAME"_s);
  ReadRows(recordset, [&] {
    // A qualified list keys each column by its table's full triple; otherwise by the bare table
    // name.
    if (table.Qualified())
      schema.AddColumnRow(table.Key(), Text(&column));
    else
      schema.AddColumnRow(Text(table.name), Text(&column));
  });
}

void ReadPrimaryKeys(AdoRecordset &recordset, TcSchema &schema)
{
  const ListFields fields(recordset, PrimaryKeyList);
  const TableFields table(fields, {});
  AdoField &column = fields.Required(u"COLUMN_NAME"_s);
  ReadRows(recordset, [&] {
    if (table.Qualified())
      schema.AddPrimaryKeyRow(table.Key(), Text(&column));
    else
      schema.AddPrimaryKeyRow(Text(table.name), Text(&column));
  });
}

void ReadForeignKeys(AdoRecordset &recordset, TcSchema &schema)
{
  const ListFields fields(recordset, ForeignKeyList);
  const TableFields fkTable(fields, u"FK_"_s);
  AdoField &fkColumn = fields.Required(u"FK_COLUMN_NAME"_s);
  const TableFields pkTable(fields, u"PK_"_s);
  AdoField &pkColumn = fields.Required(u"PK_COLUMN_NAME"_s);
  AdoField *keyName = fields.Optional(u"FK_NAME"_s);
  AdoField *ordinal = fields.Optional(u"ORDINAL"_s);
  // One qualified side makes both sides use full keys for every row.
  const bool qualified = fkTable.Qualified() || pkTable.Qualified();

  // A catalogue that names no foreign key still numbers the columns of each
  // key from 1: a number that does not go up, or another pair of tables,
  // starts the next key.
  int madeUp = 0;
  int previousOrdinal = 0;
  QString previousTables;
  ReadRows(recordset, [&] {
    QString name = Text(keyName);
    // The six parts are joined with a separator character so that neighbouring parts cannot run
    // together.
    const QString tables = Text(fkTable.catalog) + u'\x1f' + Text(fkTable.schema) + u'\x1f' +
                           Text(fkTable.name) + u'\x1f' + Text(pkTable.catalog) + u'\x1f' +
                           Text(pkTable.schema) + u'\x1f' + Text(pkTable.name);
    bool numbered = false;
    const int position = Text(ordinal).toInt(&numbered);
    // Example: three unnamed rows of one table pair with ordinals 1, 2, 1 give #1 (first key), #1
    // (2 goes up) and #2 (1 does not).
    if (name.isEmpty() && numbered) {
      if (madeUp == 0 || position <= previousOrdinal || tables != previousTables)
        ++madeUp;
      name = u"#%1"_s.arg(madeUp);
    }
    // A row without a readable ordinal resets this to 0, so a following row with a positive
    // ordinal and the same tables stays in the current made-up key.
    previousOrdinal = numbered ? position : 0;
    previousTables = tables;
    if (qualified)
      schema.AddForeignKeyRow(fkTable.Key(), Text(&fkColumn), pkTable.Key(), Text(&pkColumn), name);
    else
      schema.AddForeignKeyRow(Text(fkTable.name), Text(&fkColumn), Text(pkTable.name), Text(&pkColumn), name);
  });
}

} // namespace

bool LoadSchemaLists(TcSchema &schema)
{
  TcMetaData *definition = schema.MetaData();
  // Without a connection or a definition nothing is loaded and the load counts as incomplete.
  if (!schema.Connection() || !definition)
    return false;
  // One runner serves all four lists and ends with this call.
  TcExecute runner;
  runner.SetConnection(schema.Connection());

  const struct
  {
    const ListKind &list;
    void (*read)(AdoRecordset &, TcSchema &);
  } steps[] = {
      {TableList, ReadTables},
      {ColumnList, ReadColumns},
      {PrimaryKeyList, ReadPrimaryKeys},
      {ForeignKeyList, ReadForeignKeys},
  };
  bool complete = true;
  TcConnection *connection = schema.Connection();
  for (const auto &step : steps) {
    try {
      const AdoRecordsetPtr recordset = OpenList(runner, *definition, schema, step.list);
      if (recordset) {
        step.read(*recordset, schema);
        recordset->Close();
      } else {
        // This list did not open, so the load is incomplete, but the later lists still load.
        complete = false;
      }
    } catch (const TcException &) {
      // A failure after the connection was lost is handled below; any other, such as a missing
      // required field, reaches the caller.
      if (!connection->ConnectionLost())
        throw;
    }
    if (connection->ConnectionLost()) {
      // Nothing more can be read, and the lists' own failures (their queries
      // and the driver's texts) say no more than this.
      schema.SetConnectionLost(ConnectionLostMessage);
      return false;
    }
  }
  // True only when all four lists opened; rows were still added from the lists that did.
  return complete;
}

void InstallSchemaListLoader()
{
  // Makes this function the one TcSchema calls to load its lists.
  TcSchema::SetListLoader(LoadSchemaLists);
}
