#include "engine/statements/StatementList.h"

#include "foundation/TextRoutines.h"
#include "foundation/TokenStream.h"

using namespace Qt::StringLiterals;

namespace {

enum class BlankMode { AsWritten, Single };

// A statement's text is rebuilt from its tokens, so what the tokenizer skips
// (comments) is not part of it. A quoted token goes in exactly as written: a
// function body or a literal reaches the database unchanged.
void AppendToken(QString &piece, const TcTokenStream &stream, BlankMode blanks)
{
  const TcToken &token = stream.Current();
  if (token.PrecededByBlank)
    piece += blanks == BlankMode::AsWritten ? token.Blanks : u" "_s;
  piece += token.Quoted ? stream.CurrentSource() : token.Text;
}

bool IsSeparator(const TcToken &token, TeTokenKind kind)
{
  return token.Kind == kind && !token.Quoted;
}

// The next piece of the stream up to its separator, which stays the current
// token: the caller keeps the piece before reading on, so a quote or comment
// left open after the separator never takes the statement before it along.
QString ReadPiece(TcTokenStream &stream, TeTokenKind separator, BlankMode blanks)
{
  QString piece;
  while (!stream.AtEnd() && !IsSeparator(stream.Current(), separator)) {
    AppendToken(piece, stream, blanks);
    stream.Match(etkAny);
  }
  return TrimText(piece);
}

QStringList StatementTexts(const TcStatementList &list)
{
  QStringList texts;
  for (int i = 0; i < list.GetCount(); ++i)
    texts.append(list.Statement(i)->GetSQL());
  return texts;
}

} // namespace

TcStatementList::TcStatementList(TcBag *owner) : TcObject(owner) {}

void TcStatementList::Clear()
{
  TcObject::Clear();
  m_separated = false;
}

bool TcStatementList::GetIsEmpty() const
{
  return GetCount() == 0 && !GetValue().isEmpty();
}

bool TcStatementList::Parse(TeSplitMode mode, const QString &text, const TcSqlSyntax &syntax)
{
  Clear();
  SetValue(text);
  if (mode > SplitAtPilcrow || text.isEmpty())
    return false;
  const TeTokenKind separator = mode == SplitAtSemicolon ? etkSemicolon : etkPilcrow;
  TcTokenStream stream(text, syntax);
  while (!stream.AtEnd()) {
    const int start = stream.PrevTokenStart();
    const QString piece = ReadPiece(stream, separator, BlankMode::AsWritten);
    const bool cut = !stream.AtEnd();
    m_separated = m_separated || cut;
    if (!piece.isEmpty()) {
      auto *statement = new TcStatement(this);
      Add(statement);
      statement->SetSQL(piece);
      statement->SetStartOffset(start);
      // The separator's offset, or the last character read before the end.
      statement->SetEndOffset(cut ? stream.TokenStart() : stream.PrevTokenStart() - 1);
    }
    if (cut)
      stream.Match(separator);
  }
  return GetCount() > 0;
}

TcStatement *TcStatementList::FindAtOffset(int offset) const
{
  TcStatement *found = nullptr;
  for (TcBag *item : Items())
    if (auto *statement = dynamic_cast<TcStatement *>(item); statement && statement->StartOffset() <= offset)
      found = statement;
  return found;
}

bool TcStatement::ParseSQL(quint8 flag, const QString &text, const TcSqlSyntax &syntax)
{
  SetValue(text);
  if (flag != 0 || text.isEmpty())
    return false;
  TcTokenStream stream(text, syntax);
  bool result = false;
  while (!stream.AtEnd()) {
    const QString piece = ReadPiece(stream, etkSemicolon, BlankMode::Single);
    result = !piece.isEmpty();
    if (result)
      SetSQLText(piece);
    if (!stream.AtEnd())
      stream.Match(etkSemicolon);
  }
  return result;
}

QStringList SplitScript(const QString &text, const TcSqlSyntax &syntax)
{
  TcStatementList statements;
  if (text.contains(PilcrowChar) && statements.Parse(SplitAtPilcrow, text, syntax) && statements.Separated())
    return StatementTexts(statements);
  statements.Parse(SplitAtSemicolon, text, syntax);
  return StatementTexts(statements);
}

QStringList SplitGeneratedScript(const QString &text, const TcSqlSyntax &syntax)
{
  // The product's syntax only finds the separators the template wrote; each
  // statement is the text between them exactly as written, comments and
  // control characters included: a view's or trigger's stored text keeps
  // them. A piece holding nothing but blanks and comments is no statement.
  QStringList texts;
  if (text.isEmpty())
    return texts;
  TcTokenStream stream(text, syntax);
  qsizetype pieceStart = 0;
  bool hasToken = false;
  const auto take = [&](qsizetype end) {
    const QString piece = TrimText(text.mid(pieceStart, end - pieceStart));
    if (hasToken && !piece.isEmpty())
      texts.append(piece);
  };
  while (!stream.AtEnd()) {
    if (IsSeparator(stream.Current(), etkPilcrow)) {
      take(stream.TokenStart());
      pieceStart = stream.Position();
      hasToken = false;
    } else {
      hasToken = true;
    }
    stream.Match(etkAny);
  }
  take(text.size());
  return texts;
}
