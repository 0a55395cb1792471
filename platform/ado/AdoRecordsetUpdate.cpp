// Write-back of a client recordset: an UPDATE of the row's base table keyed
// by the row's primary-key values, built by the layer with quoted identifiers
// and bound values.
#include "platform/ado/AdoRecordset.h"

#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoParams.h"
#include "platform/ado/AdoSchema.h"
#include "platform/ado/AdoStatement.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Types whose value as read compares equal to the stored one, so it can guard
// the update against a row changed since it was read (floats and fractional
// times may come back rounded; "unknown" PostgreSQL types such as json have
// no equality).
bool comparesExactly(const AdoColumn &c)
{
  if (c.ado.isLong || c.typeName.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0)
    return false;
  if (AdoTypeIsInteger(c.ado.type))
    return true;
  switch (c.ado.type) {
  case adBoolean:
  case adDBDate:
  case adNumeric:
  case adGUID:
  case adChar:
  case adVarChar:
  case adWChar:
  case adVarWChar:
    return true;
  default:
    return false;
  }
}

// Types the database can compare with "=": PostgreSQL types the driver does
// not know (json among them) have no equality operator and are compared as
// text.
bool hasEquality(const AdoColumn &c)
{
  return c.typeName.compare(QLatin1String("unknown"), Qt::CaseInsensitive) != 0;
}

void runStatement(const std::shared_ptr<AdoConnectionCore> &core, const QString &sql)
{
  const std::shared_ptr<AdoStatement> statement = core->NewStatement(core);
  const QByteArray text = adoodbc::ToOdbc(sql);
  const AdoExecResult result = statement->Run([&](SQLHSTMT h) {
    return SQLExecDirect(h, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.constData())), SQL_NTS);
  });
  statement->Release();
  if (!result.ok)
    core->Fail(result.errors, u"The statement failed: %1"_s.arg(sql));
}

// One write that is kept whole or undone: a transaction of its own when the
// connection has none open, else a savepoint inside the caller's
// transaction, which stays open either way.
class WriteUnit final
{
public:
  explicit WriteUnit(std::shared_ptr<AdoConnectionCore> core) : m_core(std::move(core))
  {
    m_own = !m_core->inTransaction;
    if (m_own) {
      if (!m_core->owner)
        m_core->Fail({AdoConnectionCore::MakeError(u"08003"_s, u"The connection is closed."_s)}, {});
      m_core->owner->BeginTrans();
    } else {
      runStatement(m_core, u"SAVEPOINT "_s + Savepoint);
    }
  }
  ~WriteUnit()
  {
    if (!m_done)
      Undo();
  }
  Q_DISABLE_COPY_MOVE(WriteUnit)

  void Keep()
  {
    m_done = true;
    try {
      if (m_own)
        m_core->owner->CommitTrans();
      else
        runStatement(m_core, u"RELEASE SAVEPOINT "_s + Savepoint);
    } catch (...) {
      m_done = false;
      Undo();
      throw;
    }
  }

  // Never throws: the failure that led here is the one to report.
  void Undo() noexcept
  {
    if (m_done)
      return;
    m_done = true;
    try {
      if (m_own) {
        if (m_core->owner && m_core->inTransaction)
          m_core->owner->RollbackTrans();
      } else {
        runStatement(m_core, u"ROLLBACK TO SAVEPOINT "_s + Savepoint);
        runStatement(m_core, u"RELEASE SAVEPOINT "_s + Savepoint);
      }
    } catch (...) {
      // A connection that broke meanwhile took the write with it.
    }
  }

private:
  static inline const QString Savepoint = u"tabulex_row_update"_s;
  std::shared_ptr<AdoConnectionCore> m_core;
  bool m_own = false;
  bool m_done = false;
};

QString baseColumnOf(const AdoColumn &c)
{
  return c.baseColumn.isEmpty() ? c.name : c.baseColumn;
}

} // namespace

void AdoRecordset::ComputeUpdatable()
{
  if (m_updatable != -1)
    return;
  m_updatable = 0;
  m_updateTargets.clear();
  m_fieldTarget.assign(m_columns.size(), -1);
  m_updateRefusal = u"The connection is closed."_s;
  if (!m_core || !m_core->open || m_columns.empty())
    return;

  // The base tables of the columns, in the order they first appear.
  struct BaseTable
  {
    QString Catalog;
    QString Schema;
    QString Name;
    std::vector<size_t> Columns;
  };
  std::vector<BaseTable> tables;
  for (size_t i = 0; i < m_columns.size(); ++i) {
    const AdoColumn &c = m_columns[i];
    if (c.baseTable.isEmpty())
      continue;
    auto found = std::find_if(tables.begin(), tables.end(), [&c](const BaseTable &t) {
      return t.Name == c.baseTable && t.Schema == c.baseSchema && t.Catalog == c.baseCatalog;
    });
    if (found == tables.end())
      found = tables.insert(tables.end(), BaseTable{c.baseCatalog, c.baseSchema, c.baseTable, {}});
    found->Columns.push_back(i);
  }
  if (tables.empty()) {
    m_updateRefusal = u"No column of the result comes from a table."_s;
    return;
  }

  std::vector<UpdateTarget> targets;
  std::vector<int> fieldTarget(m_columns.size(), -1);
  try {
    for (const BaseTable &table : tables) {
      const QString shown = table.Schema.isEmpty() ? table.Name : table.Schema + u'.' + table.Name;
      // A driver may report a column's label as its base column (the SQLite
      // driver does for aliases): only names the table really has count.
      const AdoCatalogArg schemaPattern = AdoPatternArg(table.Schema, m_core->escape);
      const AdoCatalogArg tablePattern = AdoPatternArg(table.Name, m_core->escape);
      const std::vector<QVariantList> columns = AdoCatalogRows(m_core, [&](SQLHSTMT h) {
        return SQLColumns(h, nullptr, 0, schemaPattern.Pointer(), schemaPattern.Length(),
                          tablePattern.Pointer(), tablePattern.Length(), nullptr, 0);
      });
      QSet<QString> names;
      for (const QVariantList &row : columns)
        if (row.value(2).toString() == table.Name &&
            (table.Schema.isEmpty() || row.value(1).toString() == table.Schema))
          names.insert(row.value(3).toString());

      const AdoCatalogArg schemaArg = AdoLiteralArg(table.Schema);
      const AdoCatalogArg tableArg = AdoLiteralArg(table.Name);
      std::vector<QVariantList> keys = AdoCatalogRows(m_core, [&](SQLHSTMT h) {
        return SQLPrimaryKeys(h, nullptr, 0, schemaArg.Pointer(), schemaArg.Length(), tableArg.Pointer(),
                              tableArg.Length());
      });
      std::sort(keys.begin(), keys.end(), [](const QVariantList &a, const QVariantList &b) {
        return a.value(4).toInt() < b.value(4).toInt();
      });
      if (keys.empty()) {
        m_updateRefusal = u"Table %1 has no primary key."_s.arg(shown);
        return;
      }

      // The table's own columns; one of them twice means the table may be
      // read twice (a self-join), and its rows could be mixed up. A missing
      // key is the plainer reason, so it is told first.
      QSet<QString> seen;
      QString twice;
      std::vector<size_t> own;
      for (size_t i : table.Columns) {
        const QString column = baseColumnOf(m_columns[i]);
        if (!names.contains(column))
          continue;
        if (seen.contains(column) && twice.isEmpty())
          twice = column;
        seen.insert(column);
        own.push_back(i);
      }
      UpdateTarget target;
      for (const QVariantList &key : keys) {
        const QString keyColumn = key.value(3).toString();
        auto found = std::find_if(own.begin(), own.end(),
                                  [&](size_t i) { return baseColumnOf(m_columns[i]) == keyColumn; });
        if (found == own.end()) {
          m_updateRefusal =
              u"The key column %1 of table %2 is not among the result columns."_s.arg(keyColumn, shown);
          return;
        }
        target.KeyFields.push_back(int(*found));
      }
      if (!twice.isEmpty()) {
        // The key tells the rows apart; what is unknown is which of the two
        // readings of the table (a self-join, or one column chosen twice) an
        // edit of that column belongs to.
        m_updateRefusal =
            u"Column %1 of table %2 appears twice in the result, so a change to it could not be "
            u"matched to one row of %2."_s.arg(twice, shown);
        return;
      }
      target.Table =
          (table.Schema.isEmpty() ? QString() : AdoQuoteIdentifier(table.Schema, m_core->quote) + u'.') +
          AdoQuoteIdentifier(table.Name, m_core->quote);
      for (size_t i : own)
        fieldTarget[i] = int(targets.size());
      targets.push_back(std::move(target));
    }
  } catch (const TcException &failure) {
    m_updateRefusal = failure.Message();
    return;
  }
  m_updateTargets = std::move(targets);
  m_fieldTarget = std::move(fieldTarget);
  m_updateRefusal.clear();
  m_updatable = 1;
}

void AdoRecordset::Update(const QString &field, const QVariant &value)
{
  Update(QStringList{field}, QVariantList{value});
}

void AdoRecordset::Update(int field, const QVariant &value)
{
  Update(QStringList{m_fields.Item(field).Name()}, QVariantList{value});
}

void AdoRecordset::Update(const QStringList &fields, const QVariantList &values)
{
  EnsureOpen();
  if (!Supports(adUpdate))
    Fail(u"HYC00"_s, u"Current Recordset does not support updating. This may be a "
                     "limitation of the provider, or of the selected locktype."_s);
  if (fields.size() != values.size() || fields.isEmpty())
    Fail(u"HY009"_s, u"Arguments are of the wrong type, are out of acceptable range, "
                     "or are in conflict with one another."_s);
  const QVariantList *row = CurrentRow();
  if (!row)
    Fail(u"HY109"_s, u"Either BOF or EOF is True, or the current record has been "
                     "deleted. Requested operation requires a current record."_s);
  m_core->EnsureUsable();

  std::vector<int> indexes;
  int targetIndex = -1;
  for (const QString &name : fields) {
    const AdoField *field = m_fields.Find(name);
    if (!field)
      Fail(u"42S22"_s, u"Item cannot be found in the collection corresponding to the "
                       "requested name or ordinal."_s);
    const int fieldTarget = m_fieldTarget[size_t(field->Index())];
    if (fieldTarget < 0)
      Fail(u"HY092"_s, u"Field '%1' cannot be updated."_s.arg(name));
    if (targetIndex >= 0 && fieldTarget != targetIndex)
      Fail(u"HY092"_s, u"Fields of different tables cannot be updated together."_s);
    targetIndex = fieldTarget;
    indexes.push_back(field->Index());
  }
  for (size_t i = 0; i < indexes.size(); ++i) {
    const QVariant &value = values[qsizetype(i)];
    if (AdoTypeIsBinary(m_columns[size_t(indexes[i])].ado.type) && !value.isNull() &&
        value.metaType().id() != QMetaType::QByteArray)
      Fail(u"HY105"_s, u"Field '%1' holds binary data: its new value must be given as bytes."_s.arg(
                           m_fields.Item(indexes[i]).Name()));
  }
  const UpdateTarget &target = m_updateTargets[size_t(targetIndex)];

  QStringList sets, conditions;
  QVariantList setValues, conditionValues;
  std::vector<int> setTypes, conditionTypes;
  for (size_t i = 0; i < indexes.size(); ++i) {
    const AdoColumn &c = m_columns[size_t(indexes[i])];
    sets << AdoQuoteIdentifier(baseColumnOf(c), m_core->quote) + u" = ?"_s;
    setValues << values[qsizetype(i)];
    setTypes.push_back(c.ado.type);
  }
  std::vector<int> guarded = target.KeyFields;
  for (int index : indexes)
    if (comparesExactly(m_columns[size_t(index)]) &&
        std::find(guarded.begin(), guarded.end(), index) == guarded.end())
      guarded.push_back(index);
  for (int index : guarded) {
    const AdoColumn &c = m_columns[size_t(index)];
    const QVariant original = row->value(index);
    const QString column = AdoQuoteIdentifier(baseColumnOf(c), m_core->quote);
    if (original.isNull()) {
      conditions << column + u" IS NULL"_s;
      continue;
    }
    conditions << column + u" = ?"_s;
    conditionValues << original;
    conditionTypes.push_back(c.ado.type);
  }
  const QString sql =
      u"UPDATE %1 SET %2 WHERE %3"_s.arg(target.Table, sets.join(u", "_s), conditions.join(u" AND "_s));

  std::vector<AdoParamBuffer> setParams;
  for (qsizetype i = 0; i < setValues.size(); ++i)
    setParams.push_back(AdoMakeParam(setValues[i], setTypes[size_t(i)], adParamInput, 0));
  auto params = std::make_shared<std::vector<AdoParamBuffer>>(setParams);
  for (qsizetype i = 0; i < conditionValues.size(); ++i)
    params->push_back(AdoMakeParam(conditionValues[i], conditionTypes[size_t(i)], adParamInput, 0));

  // The row as it must read after the update: the guarded columns hold
  // their new values where they were written, and every written column
  // compares equal to what was written, as the database judges it (a type
  // without equality, such as json, as text).
  QStringList afterConditions, checks;
  std::vector<AdoParamBuffer> afterParams, checkParams;
  for (int index : guarded) {
    const AdoColumn &c = m_columns[size_t(index)];
    const auto written = std::find(indexes.begin(), indexes.end(), index);
    const QVariant value = written == indexes.end() ? row->value(index) : values[written - indexes.begin()];
    const QString column = AdoQuoteIdentifier(baseColumnOf(c), m_core->quote);
    if (value.isNull()) {
      afterConditions << column + u" IS NULL"_s;
      continue;
    }
    afterConditions << column + u" = ?"_s;
    afterParams.push_back(AdoMakeParam(value, c.ado.type, adParamInput, 0));
  }
  QStringList readBack;
  for (size_t i = 0; i < indexes.size(); ++i) {
    const AdoColumn &c = m_columns[size_t(indexes[i])];
    const QString column = AdoQuoteIdentifier(baseColumnOf(c), m_core->quote);
    readBack << column;
    if (setValues[qsizetype(i)].isNull()) {
      checks << column + u" IS NULL"_s;
      continue;
    }
    checks << (hasEquality(c) ? column + u" = ?"_s
                              : u"CAST(%1 AS VARCHAR) = CAST(? AS VARCHAR)"_s.arg(column));
    checkParams.push_back(setParams[i]);
  }
  const QString check = u"SELECT %1, CASE WHEN %2 THEN 1 ELSE 0 END FROM %3 WHERE %4"_s.arg(
      readBack.join(u", "_s), checks.join(u" AND "_s), target.Table, afterConditions.join(u" AND "_s));
  auto checkAll = std::make_shared<std::vector<AdoParamBuffer>>(checkParams);
  checkAll->insert(checkAll->end(), afterParams.begin(), afterParams.end());

  // The update, its count and the read-back are one unit: a transaction of
  // its own, or a savepoint inside the caller's, so a wrong count or value is
  // undone before anything is committed and a caller's transaction stays as
  // it was.
  WriteUnit unit(m_core);
  std::vector<QVariantList> stored;
  try {
    const std::shared_ptr<AdoStatement> statement = m_core->NewStatement(m_core);
    const QByteArray text = adoodbc::ToOdbc(sql);
    const AdoExecResult result = statement->Run([&](SQLHSTMT h) {
      const SQLRETURN bound = AdoBindParams(h, *params);
      if (!adoodbc::Succeeded(bound))
        return bound;
      return SQLExecDirect(h, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.constData())), SQL_NTS);
    });
    statement->Release();
    if (!result.ok)
      m_core->Fail(result.errors, u"The update failed."_s);
    if (result.rowsAffected == 0)
      Fail(u"HY000"_s, u"Row cannot be located for updating. Some values may have been "
                       "changed since it was last read."_s);
    if (result.rowsAffected != 1)
      Fail(u"HY000"_s, u"The update would change %1 rows instead of one: the row cannot be told apart "
                       "from others with the same values. Nothing was changed."_s.arg(result.rowsAffected));

    const std::shared_ptr<AdoStatement> reader = m_core->NewStatement(m_core);
    const QByteArray checkText = adoodbc::ToOdbc(check);
    const AdoExecResult read = reader->Run([&](SQLHSTMT h) {
      const SQLRETURN bound = AdoBindParams(h, *checkAll);
      if (!adoodbc::Succeeded(bound))
        return bound;
      return SQLExecDirect(h, reinterpret_cast<SQLCHAR *>(const_cast<char *>(checkText.constData())),
                           SQL_NTS);
    });
    if (!read.ok) {
      reader->Release();
      m_core->Fail(read.errors, u"The updated row could not be read back."_s);
    }
    try {
      while (read.hasRows && stored.size() < 2 && reader->Fetch(stored, 2)) {
      }
    } catch (...) {
      reader->Release();
      throw;
    }
    reader->Release();
    const int flag = int(indexes.size());
    if (stored.size() > 1)
      Fail(u"HY000"_s, u"The updated row cannot be told apart from others with the same values. "
                       "Nothing was changed."_s);
    if (stored.empty() || stored.front().value(flag).toInt() != 1)
      Fail(u"HY000"_s, u"The value read back after the update differs from the value written. "
                       "Nothing was changed."_s);
  } catch (...) {
    unit.Undo();
    throw;
  }
  unit.Keep();

  // The row keeps what the database stored.
  QVariantList &cached = m_rows[size_t(m_pos - m_base)];
  for (size_t i = 0; i < indexes.size(); ++i)
    cached[indexes[i]] = stored.front().value(int(i));
}
