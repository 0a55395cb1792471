#pragma once
// A SQL script split into its statements, and a workspace's SQL log: both are
// lists of TcStatement in script (or logging) order. Splitting reads the text
// in the product's SQL syntax (TcMetaData::SqlSyntax; standard SQL unless
// given), so no separator inside a comment, a quoted text (dollar-quoted
// bodies and E'...' strings where the product has them) or a quoted name ever
// cuts a statement, and nothing the product reads as SQL is taken for a
// comment or a quote. At semicolons the product's own client decides where a
// statement ends (TcSqlSyntax: parentheses, a trigger's or function's body),
// so a body's semicolons never cut it; at pilcrows the separator the template
// or the log wrote always ends one. Text that cannot be read (a quote or
// comment left open) is reported by an exception, never dropped.
#include "engine/statements/Statement.h"

#include <QStringList>

// TeSplitMode: the separator of TcStatementList::Parse.
using TeSplitMode = quint8;
inline constexpr TeSplitMode SplitAtSemicolon = 0;
inline constexpr TeSplitMode SplitAtPilcrow = 1;
// 2 and above: nothing is split.

class TcStatementList final : public TcObject
{
public:
  explicit TcStatementList(TcBag *owner = nullptr);

  TC_DECLARE_CREATE(TcStatementList)
  // Frees the statements and forgets the text.
  void Clear() override;
  // The last text parsed gave no statement.
  bool GetIsEmpty() const override;

  // Replaces the list by the statements of the text, cut at the unquoted
  // separator tokens that end a statement in the product's syntax. Each statement's region runs from just
  // after the separator before it to its own separator, offsets being QString indexes. Its text is the
  // script's own, from its first token to the end of its last, comments and line breaks inside included,
  // but for a comment the product's driver would misread (TcSqlSyntax::MisreadInComments), left out;
  // a region holding only blanks and comments gives no statement. Tokenizer errors (an unterminated string)
  // reach the caller; the list then holds the statements found before. True when a statement was found.
  bool Parse(TeSplitMode mode, const QString &text, const TcSqlSyntax &syntax = {});
  // The last statement whose region begins at or before the offset.
  TcStatement *FindAtOffset(int offset) const;
  // The last Parse met a separator (a pilcrow in a comment or a quoted text
  // is none).
  bool Separated() const { return m_separated; }

  TcStatement *Statement(int index) const { return ItemAs<TcStatement>(index); }

private:
  bool m_separated = false;
};

// The statements of a script typed or handed over as text, as the SQL runner
// runs them: at the pilcrows when the text holds a pilcrow separator, else at
// the semicolons. Tokenizer errors reach the caller.
QStringList SplitScript(const QString &text, const TcSqlSyntax &syntax = {});
// A script the program generated from a definition: its statements are the
// pieces the definition's pilcrows part; semicolons never cut it, so a body
// such as a trigger's stays whole, and a text without a pilcrow is one
// statement. Split once, the statements then run as they are (the runner's
// ExecuteStatements), never split again.
QStringList SplitGeneratedScript(const QString &text, const TcSqlSyntax &syntax = {});

// Why the text is not one piece of SQL (a type, a default, a condition) that
// a script can insert as it is, or empty when it is one, read in the target
// product's syntax by the tokenizer that splits its scripts: a statement
// separator (";" or the pilcrow) or a comment start outside quotes, a quote or
// a parenthesis left open, a ")" that closes nothing.
//
// With comments Allowed (a value as a database stored it, which may hold
// comments), a comment the text itself ends is part of the piece: a block
// comment closed, a line comment ended by a line break. It may hold no
// separator and no "?", which a driver that reads comments as SQL would act
// on.
enum class TeSqlComments { Refused, Allowed };
QString SqlPieceProblem(const QString &text, const TcSqlSyntax &syntax,
                        TeSqlComments comments = TeSqlComments::Refused);
