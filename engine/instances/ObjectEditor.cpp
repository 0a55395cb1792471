#include "engine/instances/ObjectEditor.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "engine/statements/StatementList.h"
#include "foundation/TextRoutines.h"
#include "foundation/Vocabulary.h"
#include "platform/ado/AdoRecordset.h"

using namespace Qt::StringLiterals;

QString NormalizeLineBreaks(const QString &text)
{
  constexpr QChar Mark(0x1F);
  QString marked = text;
  marked.replace(u"\r\n"_s, QString(Mark));
  marked.replace(u'\r', Mark);
  marked.replace(u'\n', Mark);
  marked.replace(Mark, u"\r\n"_s);
  return marked;
}

QStringList EditorStatements(const TcData *instance, const QString &scriptType)
{
  QStringList statements;
  if (!instance)
    return statements;
  // The scripts' own escapes were expanded as they were evaluated; the
  // values they inserted are the user's and the database's text.
  const TcSqlSyntax syntax =
      instance->MetaData() ? instance->MetaData()->MetaRoot()->SqlSyntax() : TcSqlSyntax{};
  for (const QString &statement :
       SplitGeneratedScript(instance->EvaluateScripts(ScriptKinds, scriptType), syntax))
    if (!TrimText(statement).isEmpty())
      statements.append(statement);
  return statements;
}

namespace {

// Runs one statement (logged like every statement on the connection); its
// errors, or empty. A statement that hands over statements puts them into
// generated.
QString RunStatement(TcConnection *connection, const QString &statement, QStringList *generated)
{
  QStringList handed;
  const QString errors = RunSingleStatement(connection, statement, [&](AdoRecordset &result) {
    const bool hands =
        generated && result.Fields().Count() == 1 &&
        result.Fields().Item(0).Name().compare(GeneratedStatementColumn, Qt::CaseInsensitive) == 0;
    if (!hands)
      return false;
    const QVariant value = result.Fields().Item(0).Value();
    if (!value.isNull() && !TrimText(value.toString()).isEmpty())
      handed.append(value.toString());
    return true;
  });
  if (errors.isEmpty() && generated)
    generated->append(handed);
  return errors;
}

} // namespace

bool DeclaresTransactions(const TcMetaData *definition)
{
  if (!definition)
    return false;
  const TcMetaData *feature =
      definition->MetaRoot()->FindChildByType(ekFeature, FeatureNames[FeatureTransaction]);
  return feature && TrimText(feature->GetValue()).compare(u"TRUE", Qt::CaseInsensitive) == 0;
}

TcEditorRun RunEditorStatements(TcConnection *connection, const QStringList &statements, bool oneTransaction)
{
  TcEditorRun run;
  if (statements.isEmpty())
    return run;
  if (!connection) {
    run.Failures.append({statements.first(), u"Not connected."_s});
    return run;
  }
  // A transaction someone else opened is not ours to end.
  run.Transaction = oneTransaction && !connection->InTransaction();
  if (run.Transaction && !connection->BeginTrans()) {
    run.Transaction = false;
    run.Failures.append({u"BEGIN TRANSACTION"_s, connection->LastError()});
    return run;
  }
  for (const QString &statement : statements) {
    QStringList generated;
    QString errors = RunStatement(connection, statement, &generated);
    if (errors.isEmpty()) {
      ++run.Succeeded;
      for (const QString &next : std::as_const(generated)) {
        errors = RunStatement(connection, next, nullptr);
        if (errors.isEmpty()) {
          ++run.Succeeded;
          continue;
        }
        run.Failures.append({TrimText(next), errors});
        if (run.Transaction)
          break;
      }
      if (errors.isEmpty())
        continue;
    } else {
      run.Failures.append({TrimText(statement), errors});
    }
    if (run.Transaction)
      break;
  }
  if (!run.Transaction)
    return run;
  if (run.Failures.isEmpty()) {
    if (connection->CommitTrans())
      return run;
    run.Failures.append({u"COMMIT"_s, connection->LastError()});
  }
  run.Succeeded = 0;
  if (connection->RollbackTrans())
    run.RolledBack = true;
  else
    run.Failures.append({u"ROLLBACK"_s, connection->LastError()});
  return run;
}

// ---- values the editor refuses

namespace {

enum class TeSqlReading { Sqlite, Postgres };

bool IsWordChar(QChar c)
{
  return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Where the quoted text opening at start ends (just past it), or -1 when it
// never closes. A doubled closing character stays inside.
qsizetype QuotedEnd(const QString &text, qsizetype start, QChar close, bool backslashEscapes)
{
  for (qsizetype i = start + 1; i < text.size(); ++i) {
    if (backslashEscapes && text.at(i) == u'\\') {
      ++i;
      continue;
    }
    if (text.at(i) != close)
      continue;
    if (close != u']' && i + 1 < text.size() && text.at(i + 1) == close) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return -1;
}

// PostgreSQL's dollar quote opening at start ($$ or $tag$): its tag, or
// empty when none opens there.
QString DollarTag(const QString &text, qsizetype start)
{
  if (start > 0 && IsWordChar(text.at(start - 1)))
    return {};
  qsizetype i = start + 1;
  while (i < text.size() && text.at(i) != u'$') {
    const QChar c = text.at(i);
    if (!(c.isLetter() || c == u'_' || (i > start + 1 && c.isDigit())))
      return {};
    ++i;
  }
  return i < text.size() ? text.mid(start, i - start + 1) : QString();
}

// Where the comment opening at start ends (just past it), or -1 when it
// runs to the end of the text. A -- comment ends with the line feed on
// SQLite, also at a carriage return on PostgreSQL; only PostgreSQL nests
// block comments.
qsizetype CommentEnd(const QString &text, qsizetype start, TeSqlReading reading)
{
  const bool postgres = reading == TeSqlReading::Postgres;
  if (text.at(start) == u'-') {
    for (qsizetype i = start + 2; i < text.size(); ++i)
      if (text.at(i) == u'\n' || (postgres && text.at(i) == u'\r'))
        return i + 1;
    return -1;
  }
  int depth = 1;
  for (qsizetype i = start + 2; i + 1 < text.size(); ++i) {
    if (postgres && text.at(i) == u'/' && text.at(i + 1) == u'*') {
      ++depth;
      ++i;
    } else if (text.at(i) == u'*' && text.at(i + 1) == u'/') {
      ++i;
      if (--depth == 0)
        return i + 1;
    }
  }
  return -1;
}

QString PieceProblem(const QString &text, TeSqlReading reading, TeSqlComments comments)
{
  const bool postgres = reading == TeSqlReading::Postgres;
  int depth = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text.at(i);
    const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
    QChar close;
    bool escapes = false;
    if (c == u'\'') {
      close = c;
      // E'...' takes backslash escapes on PostgreSQL.
      escapes = postgres && i > 0 && (text.at(i - 1) == u'E' || text.at(i - 1) == u'e') &&
                (i < 2 || !IsWordChar(text.at(i - 2)));
    } else if (c == u'"' || (!postgres && c == u'`')) {
      close = c;
    } else if (!postgres && c == u'[') {
      close = u']';
    }
    if (!close.isNull()) {
      const qsizetype end = QuotedEnd(text, i, close, escapes);
      if (end < 0)
        return u"the quote %1 is not closed"_s.arg(c);
      i = end;
      continue;
    }
    if (postgres && c == u'$') {
      const QString tag = DollarTag(text, i);
      if (!tag.isEmpty()) {
        const qsizetype end = text.indexOf(tag, i + tag.size());
        if (end < 0)
          return u"the quote %1 is not closed"_s.arg(tag);
        i = end + tag.size();
        continue;
      }
    }
    if (c == u';' || c == QChar(0xB6))
      return u"%1 outside quotes would end the statement"_s.arg(c);
    if ((c == u'-' && next == u'-') || (c == u'/' && next == u'*')) {
      const QString opening = QString(c) + next;
      if (comments == TeSqlComments::Refused)
        return u"%1 outside quotes would start a comment"_s.arg(opening);
      // A comment the value closes itself ends before whatever a script
      // puts after the value; one left open would take that in.
      const qsizetype end = CommentEnd(text, i, reading);
      if (end < 0)
        return c == u'-' ? u"%1 outside quotes would start a comment that no line feed ends"_s.arg(opening)
                         : u"%1 outside quotes would start a comment that is not closed"_s.arg(opening);
      // A driver that reads comments as SQL would find a separator or a
      // parameter marker in one.
      for (qsizetype k = i + 2; k < end; ++k)
        if (const QChar d = text.at(k); d == u';' || d == QChar(0xB6) || d == u'?')
          return u"the comment %1 holds %2"_s.arg(text.mid(i, end - i).trimmed(), d);
      i = end;
      continue;
    }
    if (c == u'(')
      ++depth;
    if (c == u')' && --depth < 0)
      return u"a ) closes no parenthesis"_s;
    ++i;
  }
  return depth > 0 ? u"a parenthesis is not closed"_s : QString();
}

} // namespace

QString SqlPieceProblem(const QString &text, TeSqlComments comments)
{
  for (const TeSqlReading reading : {TeSqlReading::Sqlite, TeSqlReading::Postgres}) {
    const QString problem = PieceProblem(text, reading, comments);
    if (!problem.isEmpty())
      return problem;
  }
  return {};
}

int NameByteLimit(const TcMetaData *definition)
{
  if (!definition)
    return 0;
  bool ok = false;
  const int limit = TrimText(definition->MetaRoot()->GetOption(u"Name Length"_s)).toInt(&ok);
  return ok && limit > 0 ? limit : 0;
}
