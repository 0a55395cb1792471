// SQL text of the statement model: the texts of parts and conditions and the
// SELECT statement they make up.
#include "engine/statements/Statement.h"

#include "foundation/TextRoutines.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString LineBreak = u"\r\n"_s;

// Words that no product lets stand as a plain name.
const QSet<QString> &CoreReservedWords()
{
  static const QSet<QString> words = [] {
    QSet<QString> set;
    const QStringList list =
        u"all and any as asc between by case cast check collate column constraint create "
        u"cross current_date current_time current_timestamp current_user default delete "
        u"desc distinct drop else end except exists false fetch for foreign from full grant "
        u"group having in inner insert intersect into is join left like limit natural not "
        u"null offset on or order outer primary references right select session_user set "
        u"some table then to true union unique update user using values when where with"_s.split(
            u' ', Qt::SkipEmptyParts);
    for (const QString &word : list)
      set.insert(word);
    return set;
  }();
  return words;
}

bool IsAsciiLetter(QChar c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

void ParseDelimiters(const QString &option, QString &open, QString &close)
{
  if (TrimText(option).isEmpty())
    return;
  if (!option.contains(u',')) {
    open = close = TrimText(option);
    return;
  }
  open = TrimText(ExtractField(option, u',', 0));
  close = TrimText(ExtractField(option, u',', 1));
  if (open.isEmpty())
    open = close;
  if (close.isEmpty())
    close = open;
  if (open.isEmpty())
    open = close = u"\""_s;
}

QString Quote(const TcIdentifierQuoting &quoting, const QString &name, const QString &open,
              const QString &close)
{
  if (!quoting.NeedsQuoting(name))
    return name;
  QString inner = name;
  inner.replace(close, close + close);
  return open + inner + close;
}

QString OperatorText(quint8 op)
{
  return op < std::size(ConditionOperatorNames) ? ConditionOperatorNames[op] : QString();
}

QString Literal(const QString &value)
{
  if (IsIntegerText(value) || IsRealText(value))
    return value;
  QString inner = value;
  inner.replace(u'\'', u"''"_s);
  return u'\'' + inner + u'\'';
}

bool IsListBlank(QChar c)
{
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The value of an "in" list: literals separated by commas, each a number or
// a text in apostrophes (an apostrophe inside written twice), the whole
// optionally in one pair of parentheses. Each literal comes back as written;
// false when the value is no such list.
bool ReadLiteralList(const QString &value, QStringList &literals)
{
  literals.clear();
  QStringView text = QStringView(value).trimmed();
  if (text.startsWith(u'(') && text.endsWith(u')'))
    text = text.mid(1, text.size() - 2);
  qsizetype i = 0;
  const auto skipBlanks = [&] {
    while (i < text.size() && IsListBlank(text[i]))
      ++i;
  };
  for (;;) {
    skipBlanks();
    if (i >= text.size())
      return false; // nothing where a literal belongs
    const qsizetype start = i;
    if (text[i] == u'\'') {
      for (++i;; ++i) {
        if (i >= text.size())
          return false;
        if (text[i] != u'\'')
          continue;
        if (i + 1 < text.size() && text[i + 1] == u'\'') {
          ++i;
          continue;
        }
        ++i;
        break;
      }
      literals.append(text.mid(start, i - start).toString());
    } else {
      while (i < text.size() && text[i] != u',' && !IsListBlank(text[i]))
        ++i;
      const QString number = text.mid(start, i - start).toString();
      if (!IsIntegerText(number) && !IsRealText(number))
        return false;
      literals.append(number);
    }
    skipBlanks();
    if (i >= text.size())
      return true;
    if (text[i] != u',')
      return false;
    ++i;
  }
}

bool IsListOperator(quint8 op)
{
  return op == ecpIn || op == ecpNotIn;
}

// The table part of the statement a condition side's column reads.
const TcStatementPart *TableOfSide(const TcStatement *statement, const TcStatementPart *side)
{
  const TcStatementPart *table = statement ? statement->FindTableByAlias(side->Prefix()) : nullptr;
  return table && table->SchemaTable() == side->SchemaTable() ? table : nullptr;
}

QString JoinKeyword(const TcStatementPartCondition *condition)
{
  return (condition->Flags() & ConditionLeftOuter) ? u"left outer join"_s : u"right outer join"_s;
}

// Items of one clause, each on its own line after two blanks.
class Clause
{
public:
  void AddPart(const QString &text) { Append(u", "_s, text); }
  void AddCondition(const QString &text) { Append(u" and "_s, text); }
  bool IsEmpty() const { return m_text.isEmpty(); }
  const QString &Text() const { return m_text; }

private:
  void Append(const QString &separator, const QString &text)
  {
    if (!m_text.isEmpty())
      m_text += separator + LineBreak;
    m_text += u"  "_s + text;
  }
  QString m_text;
};

// The from list when outer joins are written as join clauses: each outer
// column condition joins Right's table to Left's table; conditions that join
// the same table share its on clause; a joined table follows the table it is
// joined to, and the tables joined to it follow in turn.
class FromList
{
public:
  FromList(const TcStatement &statement, QString &error) : m_statement(statement), m_error(error) {}

  bool Collect(const QList<const TcStatementPartCondition *> &conditions)
  {
    for (const TcStatementPartCondition *condition : conditions) {
      if (!condition->IsOuterJoin())
        continue;
      const TcStatementPart *anchor = TableOfSide(&m_statement, condition->Left());
      const TcStatementPart *joined = TableOfSide(&m_statement, condition->Right());
      if (!anchor || !joined || anchor == joined) {
        m_error = u"The outer join \"%1\" does not join two tables of the statement."_s.arg(
            condition->WhereText(true));
        return false;
      }
      if (Join *join = FindJoin(joined)) {
        join->On.append(condition->JoinOnText());
        continue;
      }
      m_joins.append({joined, anchor, JoinKeyword(condition), {condition->JoinOnText()}});
    }
    return true;
  }

  bool Build(const QList<const TcStatementPart *> &tables, Clause &clause)
  {
    for (const TcStatementPart *table : tables) {
      if (FindJoin(table))
        continue;
      m_emitted.insert(table);
      clause.AddPart(table->GetText() + Chain(table));
    }
    for (const Join &join : m_joins) {
      if (!m_emitted.contains(join.Table)) {
        m_error = u"The outer joins of the statement join its tables in a circle."_s;
        return false;
      }
    }
    return true;
  }

private:
  struct Join
  {
    const TcStatementPart *Table;
    const TcStatementPart *Anchor;
    QString Keyword;
    QStringList On;
  };

  Join *FindJoin(const TcStatementPart *table)
  {
    for (Join &join : m_joins)
      if (join.Table == table)
        return &join;
    return nullptr;
  }

  QString Chain(const TcStatementPart *anchor)
  {
    QString text;
    for (const Join &join : m_joins) {
      if (join.Anchor != anchor || m_emitted.contains(join.Table))
        continue;
      m_emitted.insert(join.Table);
      text += u' ' + join.Keyword + u' ' + join.Table->GetText() + u" on "_s + join.On.join(u" and "_s) +
              Chain(join.Table);
    }
    return text;
  }

  const TcStatement &m_statement;
  QString &m_error;
  QList<Join> m_joins;
  QSet<const TcStatementPart *> m_emitted;
};

} // namespace

// ---------------------------------------------------------------- quoting

TcIdentifierQuoting TcIdentifierQuoting::FromOptions(const QString &columnDelimiter,
                                                     const QString &tableDelimiter, const QString &folding,
                                                     const QString &keywords)
{
  TcIdentifierQuoting quoting;
  ParseDelimiters(columnDelimiter, quoting.ColumnOpen, quoting.ColumnClose);
  ParseDelimiters(tableDelimiter, quoting.TableOpen, quoting.TableClose);
  const QString fold = TrimText(folding);
  if (fold.compare(u"UPPER"_s, Qt::CaseInsensitive) == 0)
    quoting.Folding = TeIdentifierFolding::Upper;
  else if (fold.compare(u"LOWER"_s, Qt::CaseInsensitive) == 0)
    quoting.Folding = TeIdentifierFolding::Lower;
  static const QRegularExpression separators(u"[\\s,]+"_s);
  for (const QString &word : keywords.split(separators, Qt::SkipEmptyParts))
    quoting.ReservedWords.insert(word.toLower());
  return quoting;
}

bool TcIdentifierQuoting::NeedsQuoting(const QString &name) const
{
  if (name.isEmpty() || name == u"*"_s)
    return false;
  if (!IsAsciiLetter(name[0]) && name[0] != u'_')
    return true;
  bool hasUpper = false;
  bool hasLower = false;
  for (QChar c : name) {
    if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'_')
      return true;
    hasUpper = hasUpper || (c >= u'A' && c <= u'Z');
    hasLower = hasLower || (c >= u'a' && c <= u'z');
  }
  const QString lower = name.toLower();
  if (CoreReservedWords().contains(lower) || ReservedWords.contains(lower))
    return true;
  switch (Folding) {
  case TeIdentifierFolding::Upper:
    return hasLower;
  case TeIdentifierFolding::Lower:
    return hasUpper;
  case TeIdentifierFolding::Unknown:
    break;
  }
  return hasUpper && hasLower;
}

QString TcIdentifierQuoting::QuoteColumn(const QString &name) const
{
  return Quote(*this, name, ColumnOpen, ColumnClose);
}

QString TcIdentifierQuoting::QuoteTable(const QString &name) const
{
  return Quote(*this, name, TableOpen, TableClose);
}

// ---------------------------------------------------------------- texts

QString TcStatementPart::GetText() const
{
  if (!m_renamedAs.isEmpty())
    return m_renamedAs;
  const TcIdentifierQuoting &quoting = TcStatement::QuotingFor(this);
  const bool tableLike = IsTableLike();
  QString text;
  if (!m_prefix.isEmpty())
    text += quoting.QuoteTable(m_prefix) + u'.';
  // A table is read from its own schema, never from whichever namesake the
  // search path finds first.
  if (tableLike && !m_schemaName.isEmpty())
    text += quoting.QuoteTable(m_schemaName) + u'.';
  text += tableLike ? quoting.QuoteTable(Name()) : quoting.QuoteColumn(Name());
  if (!m_alias.isEmpty()) {
    if (IsColumn())
      text += u" as"_s;
    text += u' ' + (tableLike ? quoting.QuoteTable(m_alias) : quoting.QuoteColumn(m_alias));
  }
  return text;
}

QString TcStatementPartCondition::ValueText() const
{
  if (!IsListOperator(m_operator))
    return Literal(m_rightValue);
  QStringList literals;
  // A list that cannot be read is shown as typed; GetSQL refuses it.
  if (!ReadLiteralList(m_rightValue, literals))
    return u'(' + TrimText(m_rightValue) + u')';
  return u'(' + literals.join(u", "_s) + u')';
}

QString TcStatementPartCondition::ValueError() const
{
  QStringList literals;
  if (m_rightKind != OperandValue || !IsListOperator(m_operator) || ReadLiteralList(m_rightValue, literals))
    return {};
  return u"The values of \"%1 %2\" are no list: write numbers and texts in apostrophes, separated by "
         u"commas, such as 1, 2 or 'a', 'b'."_s.arg(m_left->GetText(), OperatorText(m_operator));
}

QString TcStatementPartCondition::WhereText(bool marks) const
{
  QString text = m_left->GetText();
  if (marks && (m_flags & ConditionLeftOuter))
    text += u" (+)"_s;
  text += u' ' + OperatorText(m_operator) + u' ';
  if (m_rightKind == OperandColumn) {
    text += m_right->GetText();
    if (marks && (m_flags & ConditionRightOuter))
      text += u" (+)"_s;
  } else if (m_rightKind == OperandValue && m_operator != ecpIsNull && m_operator != ecpIsNotNull) {
    text += ValueText();
  }
  return text;
}

QString TcStatementPartCondition::JoinOnText() const
{
  return WhereText(false);
}

QString TcStatementPartCondition::GetText() const
{
  if (!IsOuterJoin() || (m_flags & ConditionWhereStyle))
    return WhereText((m_flags & ConditionWhereStyle) != 0);
  const TcStatementPart *table = TableOfSide(TcStatement::OwningStatement(this), m_right.get());
  QString tableText;
  if (table) {
    tableText = table->GetText();
  } else {
    const TcIdentifierQuoting &quoting = TcStatement::QuotingFor(this);
    if (!m_right->SchemaName().isEmpty())
      tableText = quoting.QuoteTable(m_right->SchemaName()) + u'.';
    tableText += quoting.QuoteTable(m_right->SchemaTable()) + u' ' + quoting.QuoteTable(m_right->Prefix());
  }
  return u' ' + JoinKeyword(this) + u' ' + tableText + u" on "_s + JoinOnText();
}

// ---------------------------------------------------------------- the statement

QString TcStatement::GetSQL() const
{
  m_generationError.clear();
  if (GetCount() == 0)
    return m_sqlText;
  return GenerateSelect();
}

QString TcStatement::GenerateSelect() const
{
  const bool whereStyle = (m_outerJoinStyle & OuterJoinWhere) != 0;
  QList<const TcStatementPart *> tables;
  QList<const TcStatementPartCondition *> conditions;
  Clause columns;
  Clause order;
  for (TcBag *item : Items()) {
    if (auto *part = dynamic_cast<const TcStatementPart *>(item)) {
      if (part->IsColumn())
        columns.AddPart(part->GetText());
      else if (part->IsTableLike())
        tables.append(part);
      else if (part->PartType() == eptOrderBy)
        order.AddPart(part->GetText() + (part->HasFlag(PartFlagDescending) ? u" desc"_s : u" asc"_s));
    } else if (auto *condition = dynamic_cast<const TcStatementPartCondition *>(item)) {
      conditions.append(condition);
    }
  }

  Clause from;
  if (whereStyle) {
    for (const TcStatementPart *table : tables)
      from.AddPart(table->GetText());
  } else {
    // Without the WHERE style outer joins are join clauses, also when the
    // product named no style: an outer join is never left out.
    FromList list(*this, m_generationError);
    if (!list.Collect(conditions) || !list.Build(tables, from))
      return {};
  }
  if (columns.IsEmpty() || from.IsEmpty())
    return {};

  Clause where;
  for (const TcStatementPartCondition *condition : conditions) {
    if (!whereStyle && condition->IsOuterJoin())
      continue;
    if (const QString error = condition->ValueError(); !error.isEmpty()) {
      m_generationError = error;
      return {};
    }
    where.AddCondition(condition->WhereText(whereStyle));
  }

  QString sql = u"select"_s;
  if (m_distinct)
    sql += u" distinct"_s;
  sql += LineBreak + columns.Text() + LineBreak + u"from "_s + LineBreak + from.Text();
  if (!where.IsEmpty())
    sql += LineBreak + u"where"_s + LineBreak + where.Text();
  if (!order.IsEmpty())
    sql += LineBreak + u"order by"_s + LineBreak + order.Text();
  return sql;
}
