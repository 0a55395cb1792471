/*
 * Helpers that build and edit a TcStatement's model from outside the class: quoting and outer-join
 * style taken from a product definition, parts copied from schema columns, parts added, moved or
 * removed together with what depends on them, and checks on whether a statement's rows can be
 * edited. New parts are owned by the statement and put in through TcCustomPart's own Add and
 * Insert, which skips the TcStatement::Add override that would turn a schema object into a new
 * part with a fresh alias. Result positions count a plain column part once and a "*" part as the
 * schema columns it stands for. ResultColumnAt, SingleColumnPartAt and AddSortByResultColumn all
 * use that numbering.
 */
#include "engine/statements/StatementBuild.h"

#include "engine/definitions/MetaData.h"
#include "engine/statements/Schema.h"
#include "foundation/TextRoutines.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The words of the definition's "keyword" highlighting lists.
QString DefinitionKeywords(const TcMetaData *definition)
{
  // Only the first syntax-highlighting child is read. Each keyword element whose TYPE is
  // "keyword", in any case, adds its whole value, which may itself be a list. Joining with commas
  // suits FromOptions, which splits on commas or blanks.
  const TcMetaData *element = definition->FindChildByType(ekSyntaxHilighting, {});
  if (!element)
    return {};
  QStringList lists;
  for (TcBag *item : element->Items())
    if (auto *keyword = dynamic_cast<const TcMetaData *>(item);
        keyword && keyword->Kind() == ekKeyword &&
        keyword->GetAttributeValue(u"TYPE"_s).compare(u"keyword"_s, Qt::CaseInsensitive) == 0)
      lists.append(keyword->GetValue());
  return lists.join(u',');
}

// Follows quoted strings and quoted names character by character: Skip
// answers true for a character inside one, its delimiters included.
class QuoteSkipper
{
public:
  bool Skip(QChar c)
  {
    // Inside a quote, every character up to and including the closing one answers true. A doubled
    // quote such as 'a''b' closes and reopens the quote, so both of its characters still count as
    // quoted.
    if (!m_close.isNull()) {
      if (c == m_close)
        m_close = QChar();
      return true;
    }
    if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
      m_close = c == u'[' ? u']' : c;
      return true;
    }
    return false;
  }

private:
  QChar m_close;
};

// Text outside quoted strings and quoted names, so that a name such as
// "max(" in quotes does not count.
QString Unquoted(const QString &text)
{
  // Quote characters are dropped with the text they enclose: count(x) || 'sum(' becomes count(x)
  // || followed by a blank.
  QString result;
  QuoteSkipper quotes;
  for (QChar c : text)
    if (!quotes.Skip(c))
      result += c;
  return result;
}

// The standard aggregate functions: a column calling one makes the whole
// result one row per group.
bool CallsAggregate(const QString &expression)
{
  // The \b keeps names such as xcount( from matching. Blanks are allowed before the parenthesis,
  // so "SUM (" matches.
  static const QRegularExpression aggregate(u"\\b(count|sum|avg|min|max)\\s*\\("_s,
                                            QRegularExpression::CaseInsensitiveOption);
  return aggregate.match(Unquoted(expression)).hasMatch();
}

QString SourceKindText(quint8 partType)
{
  switch (partType) {
  case eptView:
    return u"a view"_s;
  case eptSynonym:
    return u"a synonym"_s;
  default:
    return u"not a table"_s;
  }
}

} // namespace

TcIdentifierQuoting DefinitionQuoting(const TcMetaData *definition)
{
  // A null or empty definition gives the default-constructed quoting: double quotes, no folding
  // and no product keywords.
  if (!definition || definition->GetIsEmpty())
    return {};
  return TcIdentifierQuoting::FromOptions(
      definition->GetOption(u"Column Name Delimiter"_s), definition->GetOption(u"Table Name Delimiter"_s),
      definition->GetOption(u"Identifier Case"_s), DefinitionKeywords(definition));
}

void ApplyDefinitionSyntax(TcStatement &statement, const TcMetaData *definition)
{
  statement.SetQuoting(DefinitionQuoting(definition));
  // The style goes through SetOuterJoinStyle rather than being stored alone, so every condition
  // also gets the bits. Without a definition, neither style bit is set.
  statement.SetOuterJoinStyle(definition && !definition->GetIsEmpty()
                                  ? OuterJoinStyleFromOption(definition->GetOption(u"Outer Join"_s))
                                  : TeOuterJoinStyle(0));
}

QList<TcStatementPart *> ObjectColumnParts(const TcStatement &statement, TcObject &scratch, bool withAsterisk,
                                           quint8 partType)
{
  // The new parts are held by scratch, not by the statement. Each table-like part that has a
  // schema link gives one part per schema column, in the object's item order, prefixed with that
  // table's alias. Tables without a link give nothing, and the "*" item is skipped unless
  // withAsterisk is set.
  QList<TcStatementPart *> parts;
  for (TcBag *item : statement.Items()) {
    auto *table = dynamic_cast<const TcStatementPart *>(item);
    if (!table || !table->IsTableLike() || !table->SchemaObject())
      continue;
    for (TcBag *child : table->SchemaObject()->Items()) {
      auto *column = dynamic_cast<const TcSchemaObject *>(child);
      if (!column || (!withAsterisk && column->Name() == u"*"_s))
        continue;
      auto *part = new TcStatementPart(&scratch);
      scratch.Add(part);
      part->Assign(column);
      part->SetPrefix(table->Alias());
      part->SetPartType(partType);
      parts.append(part);
    }
  }
  return parts;
}

TcStatementPart *AddPartCopy(TcStatement &statement, const TcObject *source, quint8 partType,
                             const QString &prefix, const TcStatementPart *before)
{
  auto *part = new TcStatementPart(&statement);
  // When before is null or not an item, the part is appended at the end.
  const int at = before ? statement.IndexOf(before) : -1;
  if (at >= 0)
    statement.Insert(at, part);
  else
    statement.TcCustomPart::Add(part);
  part->Assign(source);
  part->SetPartType(partType);
  // An empty prefix keeps whatever prefix Assign copied from a part source.
  if (!prefix.isEmpty())
    part->SetPrefix(prefix);
  return part;
}

void RemoveTablePart(TcStatement &statement, TcStatementPart *table)
{
  if (!table || statement.IndexOf(table) < 0)
    return;
  const QString alias = table->Alias();
  // Walks backwards so that Delete(i) never shifts an item that has not been visited yet. The
  // dependents are the column and sort parts with the table's alias as prefix, and the conditions
  // whose left side, or whose column right side, has that prefix. A value condition's right side
  // is not checked.
  for (int i = statement.GetCount() - 1; i >= 0; --i) {
    TcBag *item = statement.GetItem(i);
    bool dependent = false;
    if (auto *part = dynamic_cast<TcStatementPart *>(item))
      dependent = (part->IsColumn() || part->PartType() == eptOrderBy) && part->Prefix() == alias;
    else if (auto *condition = dynamic_cast<TcStatementPartCondition *>(item))
      dependent = condition->Left()->Prefix() == alias ||
                  (condition->RightKind() == OperandColumn && condition->Right()->Prefix() == alias);
    if (dependent)
      statement.Delete(i);
  }
  statement.TcCustomPart::Remove(table);
}

bool MovePart(TcStatement &statement, TcStatementPart *part, int step)
{
  // Only steps of -1 and 1 are allowed. The part swaps with the nearest item of its own type in
  // that direction, passing over other items. For [column A, table T, column B], moving B by -1
  // passes T and gives [column B, table T, column A].
  const int from = part ? statement.IndexOf(part) : -1;
  if (from < 0 || (step != -1 && step != 1))
    return false;
  for (int i = from + step; i >= 0 && i < statement.GetCount(); i += step)
    if (auto *other = statement.ItemAs<TcStatementPart>(i); other && other->PartType() == part->PartType()) {
      statement.Exchange(from, i);
      return true;
    }
  return false;
}

TcStatementPartCondition *AddColumnJoin(TcStatement &statement, const TcObject *leftColumn,
                                        const QString &leftAlias, const TcObject *rightColumn,
                                        const QString &rightAlias)
{
  TcStatementPartCondition *condition = statement.AddColumnCondition(leftColumn, ecpEqual, rightColumn);
  // The condition's sides are its own parts, so the aliases are set on them after the condition is
  // added. RemoveTablePart matches these prefixes.
  condition->Left()->SetPrefix(leftAlias);
  condition->Right()->SetPrefix(rightAlias);
  return condition;
}

TcStatementPart *ColumnPartAt(const TcStatement &statement, int position)
{
  // Unlike ResultColumnAt, a "*" part counts here as one position.
  return position < 0 ? nullptr : statement.GetPart(ColumnPartTypes, position);
}

namespace {

// The statement's table part that a schema column of a "*" belongs to: the
// one of the "*"'s own prefix, else the first made from the column's table.
const TcStatementPart *TableOfSchemaColumn(const TcStatement &statement, const TcSchemaObject *column,
                                           const QString &prefix)
{
  // A non-empty prefix decides alone, even when no table has that alias, which gives null.
  if (!prefix.isEmpty())
    return statement.FindTableByAlias(prefix);
  for (TcBag *item : statement.Items())
    if (auto *table = dynamic_cast<const TcStatementPart *>(item);
        table && table->IsTableLike() && table->SchemaObject() == column->Owner())
      return table;
  return nullptr;
}

bool IsAsterisk(const TcStatementPart *part)
{
  // A "*" with RenamedAs set is an expression and counts as a single column.
  return part->RenamedAs().isEmpty() && part->Name() == u"*"_s;
}

// The schema columns a "*" part stands for, in result order; false when
// they are not known.
bool AsteriskColumns(const TcStatement &statement, const TcStatementPart *asterisk,
                     QList<TcSchemaObject *> &columns)
{
  // The tables are taken from the first source that applies, in this order: the "*"'s own schema
  // link (the owner when the link is a column), then the table its prefix names, then every
  // table-like part in item order. The columns are unknown when the prefix names no table or a
  // table without a schema link, or, in the last case, when any table lacks one.
  QList<const TcCustomPart *> tables;
  const TcCustomPart *linked = asterisk->SchemaObject();
  if (linked && linked->IsColumn())
    linked = dynamic_cast<const TcCustomPart *>(linked->Owner());
  if (linked && linked->IsTableLike()) {
    tables << linked;
  } else if (!asterisk->Prefix().isEmpty()) {
    const TcStatementPart *table = statement.FindTableByAlias(asterisk->Prefix());
    if (!table || !table->SchemaObject())
      return false;
    tables << table->SchemaObject();
  } else {
    for (TcBag *item : statement.Items())
      if (auto *table = dynamic_cast<const TcStatementPart *>(item); table && table->IsTableLike()) {
        if (!table->SchemaObject())
          return false;
        tables << table->SchemaObject();
      }
  }
  for (const TcCustomPart *table : std::as_const(tables))
    for (TcBag *item : table->Items())
      if (auto *column = dynamic_cast<TcSchemaObject *>(item); column && column->Name() != u"*"_s)
        columns << column;
  return true;
}

} // namespace

TsResultColumn ResultColumnAt(const TcStatement &statement, int position)
{
  // With items [column ID, t0.* over A, B and C, column X], position 0 gives {ID, null}, position
  // 2 gives {"*", B} (first is 1 and 2 < 1 + 3), and position 4 gives X. A "*" with unknown
  // columns met before the position gives an empty result, because later positions cannot be
  // counted.
  if (position < 0)
    return {};
  int first = 0;
  for (TcBag *item : statement.Items()) {
    auto *part = dynamic_cast<TcStatementPart *>(item);
    if (!part || !part->IsColumn())
      continue;
    if (!IsAsterisk(part)) {
      if (first == position)
        return {part, nullptr};
      ++first;
      continue;
    }
    QList<TcSchemaObject *> columns;
    if (!AsteriskColumns(statement, part, columns))
      return {};
    if (position < first + columns.size())
      return {part, columns.at(position - first)};
    first += int(columns.size());
  }
  return {};
}

TcStatementPart *SingleColumnPartAt(TcStatement &statement, int position)
{
  // A plain column part is returned as it is, or null when there is none.
  const TsResultColumn source = ResultColumnAt(statement, position);
  if (!source.Column)
    return source.Part;
  QList<TcSchemaObject *> columns;
  // This cannot fail here, since ResultColumnAt already found these columns in the same statement.
  AsteriskColumns(statement, source.Part, columns);
  TcStatementPart *result = nullptr;
  for (const TcSchemaObject *column : std::as_const(columns)) {
    // Each copy is inserted before the "*", so the result order stays the same once the "*" is
    // removed.
    TcStatementPart *expanded = AddPartCopy(statement, column, eptColumn, {}, source.Part);
    // A "*" naming no table reads every table: each column keeps its own.
    if (const TcStatementPart *table = TableOfSchemaColumn(statement, column, source.Part->Prefix()))
      expanded->SetPrefix(table->Alias());
    if (column == source.Column)
      result = expanded;
  }
  statement.TcCustomPart::Remove(source.Part);
  return result;
}

QString ExpressionAlias(const QString &expression)
{
  // "sum(t0.A) as Total" gives Total. "cast(x as int)" gives empty, because its "as" is inside
  // parentheses. "t0.as" is not counted, because of the dot. An "as" that opens the text or ends
  // it is never counted.
  const QString text = expression.trimmed();
  // The last "as" outside parentheses, quotes and names.
  qsizetype lastAs = -1;
  int depth = 0;
  QuoteSkipper quotes;
  const auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (quotes.Skip(c))
      continue;
    if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      --depth;
    } else if (depth == 0 && i > 0 && i + 2 < text.size() && !wordChar(text.at(i - 1)) &&
               text.mid(i, 2).compare(u"as"_s, Qt::CaseInsensitive) == 0 && !wordChar(text.at(i + 2)) &&
               text.at(i - 1) != u'.') {
      lastAs = i;
    }
  }
  if (lastAs < 0)
    return {};
  const QString alias = text.mid(lastAs + 2).trimmed();
  // One plain name starting with a letter or underscore, or one quoted name in double quotes
  // (doubled quotes allowed), backticks or brackets. "b c" fails, and an alias that fails gives
  // empty.
  static const QRegularExpression oneName(
      u"^(?:[\\p{L}_][\\p{L}\\p{N}_$]*|\"(?:[^\"]|\"\")+\"|`[^`]+`|\\[[^\\]]+\\])$"_s);
  return oneName.match(alias).hasMatch() ? alias : QString();
}

TcStatementPart *AddSortByResultColumn(TcStatement &statement, int position)
{
  const TsResultColumn source = ResultColumnAt(statement, position);
  if (!source.Part)
    return nullptr;
  TcStatementPart *sort = nullptr;
  // A column inside a "*" is sorted as a copy of the schema column, prefixed with the alias of the
  // table it belongs to.
  if (source.Column) {
    const TcStatementPart *table = TableOfSchemaColumn(statement, source.Column, source.Part->Prefix());
    sort = AddPartCopy(statement, source.Column, eptOrderBy, table ? table->Alias() : QString());
  } else {
    // A plain column drops its alias. When its expression ends in a single-name alias, the sort
    // uses that alias instead: "sum(t0.A) as Total" sorts by Total.
    sort = AddPartCopy(statement, source.Part, eptOrderBy);
    sort->SetAlias({});
    if (const QString alias = ExpressionAlias(sort->RenamedAs()); !alias.isEmpty())
      sort->SetRenamedAs(alias);
  }
  // A copied part may carry the descending flag, so new sorts always start ascending.
  sort->SetFlag(PartFlagDescending, false);
  return sort;
}

QString StatementReadOnlyReason(const TcStatement &statement)
{
  // Returns the first reason found in item order, and empty when there is none. Only an eptTable
  // part can pass the first check. The second check catches the same SchemaTable read under two
  // aliases, and the third catches a column expression that calls an aggregate.
  QList<const TcStatementPart *> tables;
  for (TcBag *item : statement.Items()) {
    auto *part = dynamic_cast<const TcStatementPart *>(item);
    if (!part)
      continue;
    if (part->IsTableLike()) {
      if (part->PartType() != eptTable)
        return u"%1 is %2, whose rows have no key to be found by."_s.arg(part->Name(),
                                                                         SourceKindText(part->PartType()));
      for (const TcStatementPart *other : std::as_const(tables))
        if (other->SchemaTable() == part->SchemaTable())
          return u"Table %1 is read twice (as %2 and %3), so its rows cannot be told apart."_s.arg(
              part->Name(), other->Alias(), part->Alias());
      tables.append(part);
    } else if (part->IsColumn() && CallsAggregate(part->RenamedAs())) {
      return u"The column %1 aggregates rows."_s.arg(part->RenamedAs());
    }
  }
  return {};
}

std::unique_ptr<TcStatement> DistinctValuesStatement(const TcStatement *statement,
                                                     const TcStatementPart &column)
{
  // Null when the column has neither a SchemaTable name nor a schema link. The result is a new
  // statement with no owner. It holds one table part, the column with its alias and RenamedAs
  // cleared, an ascending sort on that column, and Distinct set.
  if (column.SchemaTable().isEmpty() && !column.SchemaObject())
    return nullptr;
  auto result = std::make_unique<TcStatement>();
  if (statement)
    result->SetQuoting(statement->Quoting());

  const TcStatementPart *table = statement ? statement->FindTableByAlias(column.Prefix()) : nullptr;
  auto *schemaTable =
      column.SchemaObject() ? dynamic_cast<TcSchemaObject *>(column.SchemaObject()->Owner()) : nullptr;
  QString alias;
  // The statement's own table part is copied, keeping its alias, only when it reads the column's
  // SchemaTable. Otherwise the linked schema table goes through the Add override and gets the next
  // free alias. As a last resort, a bare table part is made with the column's prefix as alias, or
  // t0 when the prefix is empty.
  if (table && table->SchemaTable() == column.SchemaTable()) {
    alias = AddPartCopy(*result, table, table->PartType())->Alias();
  } else if (schemaTable && schemaTable->IsTableLike()) {
    alias = result->ItemAs<TcStatementPart>(result->Add(schemaTable))->Alias();
  } else {
    auto *part = new TcStatementPart(result.get());
    result->TcCustomPart::Add(part);
    part->SetName(column.SchemaTable());
    part->SetSchemaTable(column.SchemaTable());
    part->SetPartType(eptTable);
    alias = column.Prefix().isEmpty() ? u"t0"_s : column.Prefix();
    part->SetAlias(alias);
  }

  // The column takes the chosen alias as its prefix, so it reads the one table of the result.
  TcStatementPart *value = AddPartCopy(*result, &column, eptColumn, alias);
  value->SetAlias({});
  value->SetRenamedAs({});
  TcStatementPart *order = AddPartCopy(*result, value, eptOrderBy);
  order->SetFlag(PartFlagDescending, false);
  result->SetDistinct(true);
  return result;
}
