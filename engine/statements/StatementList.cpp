#include "engine/statements/StatementList.h"

#include "foundation/TextRoutines.h"
#include "foundation/TokenStream.h"
#include "platform/Exception.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A log entry shows its statement on one line, rebuilt from its tokens: every
// run of blanks and comments becomes one blank, and a quoted token goes in
// exactly as written.
void AppendTokenOnOneLine(QString &piece, const TcTokenStream &stream)
{
  const TcToken &token = stream.Current();
  if (token.PrecededByBlank)
    piece += u' ';
  piece += token.Quoted ? stream.CurrentSource() : token.Text;
}

// A token the statement is made of: not the empty token the end of the text
// (or a blank that ends it) gives.
bool IsStatementToken(const TcToken &token)
{
  return token.Quoted || !token.Text.isEmpty();
}

bool IsSeparator(const TcToken &token, TeTokenKind kind)
{
  return token.Kind == kind && !token.Quoted;
}

bool IsWord(const TcToken &token, const QStringList &words)
{
  if (token.Quoted)
    return false;
  for (const QString &word : words)
    if (EqualsIgnoringAsciiCase(token.Text, word))
      return true;
  return false;
}

// Where the product's own client ends a statement that a semicolon alone does
// not: inside parentheses, or in a body a TcSqlBodyRule describes. Fed the
// statement's tokens in order; asked at each separator whether it ends it.
class TcStatementEnd final
{
public:
  explicit TcStatementEnd(const TcSqlSyntax &syntax) : m_syntax(syntax)
  {
    for (const TcSqlBodyRule &rule : m_syntax.Bodies)
      m_heads.append(Closure(rule, QList<bool>(rule.Head.size() + 1, false), 0));
  }

  // The tokens fed so far opened a body rule's region: what follows is in it.
  bool InBody() const { return m_rule != nullptr; }

  bool SeparatorEnds() const
  {
    if (m_syntax.ParenthesisDepth && m_parentheses > 0)
      return false;
    if (!m_rule)
      return true;
    if (m_rule->Kind == TcSqlBodyRule::TeKind::UntilWord)
      return m_until == TeUntil::AfterWord;
    return m_blocks == 0;
  }

  // A separator that did not end the statement.
  void Separator()
  {
    if (m_rule) {
      if (m_rule->Kind == TcSqlBodyRule::TeKind::UntilWord)
        m_until = TeUntil::AfterSeparator;
      return;
    }
    FeedHeads(nullptr);
  }

  void Token(const TcToken &token)
  {
    if (!token.Quoted && token.Text.isEmpty())
      return; // the end of the text
    if (!token.Quoted && token.Text == u"("_s)
      ++m_parentheses;
    else if (!token.Quoted && token.Text == u")"_s)
      m_parentheses = qMax(0, m_parentheses - 1);
    if (!m_rule) {
      if (!m_syntax.HeadsCountNamesOnly || IsSqlNameToken(token))
        FeedHeads(&token);
    } else if (m_rule->Kind == TcSqlBodyRule::TeKind::UntilWord) {
      m_until = m_until == TeUntil::AfterSeparator && IsWord(token, m_rule->Close) ? TeUntil::AfterWord
                                                                                   : TeUntil::Body;
    } else if (m_parentheses == 0) {
      if (IsWord(token, m_rule->Open))
        ++m_blocks;
      else if (m_blocks > 0 && IsWord(token, m_rule->Inner))
        ++m_blocks;
      else if (m_blocks > 0 && IsWord(token, m_rule->Close))
        --m_blocks;
    }
  }

private:
  enum class TeUntil : quint8 { Body, AfterSeparator, AfterWord };
  using TeRepeat = TcSqlBodyRule::TcElement::TeRepeat;

  static bool AnyOfRule(const TcSqlBodyRule &rule, const TcToken &token)
  {
    for (const TcSqlBodyRule::TcElement &element : rule.Head)
      if (IsWord(token, element.Words))
        return true;
    return IsWord(token, rule.Open) || IsWord(token, rule.Inner) || IsWord(token, rule.Close);
  }

  // The head positions reached from those set, past elements that may stand
  // no times.
  static QList<bool> Closure(const TcSqlBodyRule &rule, QList<bool> states, qsizetype from)
  {
    states[from] = true;
    for (qsizetype i = 0; i < rule.Head.size(); ++i)
      if (states[i] && rule.Head[i].Repeat != TeRepeat::One)
        states[i + 1] = true;
    return states;
  }

  // One token of the statement's opening (nullptr: a separator) moves every
  // rule still in play; the first whose head is complete rules the rest.
  void FeedHeads(const TcToken *token)
  {
    for (qsizetype r = 0; r < m_heads.size(); ++r) {
      const TcSqlBodyRule &rule = m_syntax.Bodies[r];
      const QList<bool> &states = m_heads[r];
      QList<bool> next(states.size(), false);
      bool alive = false;
      for (qsizetype i = 0; i < rule.Head.size(); ++i) {
        if (!states[i] || !token)
          continue;
        const TcSqlBodyRule::TcElement &element = rule.Head[i];
        if (element.Repeat == TeRepeat::Any) {
          if (!AnyOfRule(rule, *token)) {
            next = Closure(rule, next, i);
            alive = true;
          }
        } else if (IsWord(*token, element.Words)) {
          next = Closure(rule, next, element.Repeat == TeRepeat::Many ? i : i + 1);
          alive = true;
        }
      }
      m_heads[r] = next;
      if (alive && next.last()) {
        m_rule = &rule;
        return;
      }
    }
  }

  const TcSqlSyntax &m_syntax;
  QList<QList<bool>> m_heads; // per rule, the head positions still possible
  const TcSqlBodyRule *m_rule = nullptr;
  int m_parentheses = 0;
  TeUntil m_until = TeUntil::Body;
  int m_blocks = 0;
};

// Blanks and comments between two tokens, a comment holding a character of
// misread left out: a blank stands for it, so the tokens around stay apart.
void AppendGap(QString &out, QStringView gap, const TcSqlSyntax &syntax, const QString &misread)
{
  for (qsizetype i = 0; i < gap.size();) {
    const qsizetype end = SqlCommentEnd(gap, i, syntax);
    if (end < 0) {
      out += gap[i++];
      continue;
    }
    const QStringView comment = gap.sliced(i, end - i);
    const bool misreadHere =
        std::any_of(comment.begin(), comment.end(), [&](QChar c) { return misread.contains(c); });
    if (misreadHere)
      out += u' ';
    else
      out += comment;
    i = end;
  }
}

// The statement as the product's driver can take it: the driver scans the
// text itself, comments as SQL, so a comment holding a character it misreads
// there (TcSqlSyntax::MisreadInComments, and outside a body rule's region
// MisreadInCommentsOutsideBodies) is left out; every other comment and all
// the rest go byte for byte.
QString LeaveOutMisreadComments(const QString &statement, const TcSqlSyntax &syntax)
{
  if (syntax.MisreadInComments.isEmpty() && syntax.MisreadInCommentsOutsideBodies.isEmpty())
    return statement;
  const QString everywhere = syntax.MisreadInComments;
  const QString outside = everywhere + syntax.MisreadInCommentsOutsideBodies;
  const QStringView text(statement);
  TcTokenStream stream(statement, syntax);
  TcStatementEnd end(syntax);
  QString sent;
  sent.reserve(statement.size());
  qsizetype done = 0;
  while (!stream.AtEnd()) {
    const TcToken &token = stream.Current();
    if (IsStatementToken(token)) {
      const qsizetype start = stream.TokenStart();
      AppendGap(sent, text.sliced(done, start - done), syntax, end.InBody() ? everywhere : outside);
      done = stream.Position();
      sent += text.sliced(start, done - start);
      if (IsSeparator(token, etkSemicolon))
        end.Separator();
      else
        end.Token(token);
    }
    stream.Match(etkAny);
  }
  AppendGap(sent, text.sliced(done), syntax, end.InBody() ? everywhere : outside);
  return sent;
}

enum class PieceForm { AsWritten, OneLine };

// The next piece of the stream up to its separator, which stays the current
// token: the caller keeps the piece before reading on, so a quote or comment
// left open after the separator never takes the statement before it along.
// At semicolons the product's own rules say which one ends the statement.
//
// As written, the piece is the script's own text from its first token to the
// end of its last, byte for byte: comments, line breaks and control
// characters inside it stay, so a trigger's or a function's stored text keeps
// them, unless the product's driver would misread one (LeaveOutMisreadComments).
// Comments before the first token and after the last belong to no
// statement: a piece of only comments and blanks is none, and no statement
// ends inside a line comment that would swallow what a driver or the grid puts
// after it.
QString ReadPiece(TcTokenStream &stream, TeTokenKind separator, PieceForm form)
{
  QString piece;
  qsizetype first = -1;
  qsizetype last = -1;
  const bool ruled = separator == etkSemicolon;
  TcStatementEnd end(stream.SqlSyntax());
  while (!stream.AtEnd()) {
    const TcToken &token = stream.Current();
    if (IsSeparator(token, separator)) {
      if (!ruled || end.SeparatorEnds())
        break;
      end.Separator();
    } else if (ruled) {
      end.Token(token);
    }
    if (form == PieceForm::OneLine) {
      AppendTokenOnOneLine(piece, stream);
    } else if (IsStatementToken(token)) {
      if (first < 0)
        first = stream.TokenStart();
      last = stream.Position();
    }
    stream.Match(etkAny);
  }
  if (form == PieceForm::AsWritten)
    return first < 0 ? QString()
                     : LeaveOutMisreadComments(stream.Text().mid(first, last - first), stream.SqlSyntax());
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
    const QString piece = ReadPiece(stream, separator, PieceForm::AsWritten);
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
    const QString piece = ReadPiece(stream, etkSemicolon, PieceForm::OneLine);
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

namespace {

bool IsBlankOrControl(QChar c)
{
  return c.unicode() <= 32;
}

// Why blanks and comments between two tokens of a piece make it more than one
// piece, or empty. closed: the text goes on after the gap, so every comment in
// it ended.
QString GapProblem(QStringView gap, const TcSqlSyntax &syntax, TeSqlComments comments, bool closed)
{
  // What a driver that reads comments as SQL would act on: a separator, a
  // parameter marker.
  const QString misread = u";?"_s + PilcrowChar;
  for (qsizetype i = 0; i < gap.size();) {
    if (IsBlankOrControl(gap[i])) {
      ++i;
      continue;
    }
    const QString opening = gap.sliced(i, qMin<qsizetype>(2, gap.size() - i)).toString();
    if (comments == TeSqlComments::Refused)
      return u"%1 outside quotes would start a comment"_s.arg(opening);
    const qsizetype end = SqlCommentEnd(gap, i, syntax);
    if (end < 0)
      return u"%1 outside quotes would start a comment"_s.arg(opening);
    // A comment left open would take in whatever a script puts after the value.
    if (!closed && end >= gap.size())
      return opening == u"/*"_s
                 ? u"%1 outside quotes would start a comment that is not closed"_s.arg(opening)
                 : u"%1 outside quotes would start a comment that no line feed ends"_s.arg(opening);
    const QStringView comment = gap.sliced(i, end - i);
    for (QChar c : comment)
      if (misread.contains(c))
        return u"the comment %1 holds %2"_s.arg(comment.trimmed().toString(), c);
    i = end;
  }
  return {};
}

} // namespace

QString SqlPieceProblem(const QString &text, const TcSqlSyntax &syntax, TeSqlComments comments)
{
  // The value followed by a token, as a script puts one after it: a quote or
  // a comment the value leaves open takes that token in.
  const QString probe = text + u' ' + PilcrowChar;
  const qsizetype probeAt = text.size() + 1;
  TcTokenStream stream(QString(), syntax);
  int depth = 0;
  try {
    stream.SetText(probe);
    qsizetype done = 0;
    while (!stream.AtEnd()) {
      const TcToken &token = stream.Current();
      if (IsStatementToken(token)) {
        const qsizetype start = stream.TokenStart();
        if (const QString problem =
                GapProblem(QStringView(probe).sliced(done, start - done), syntax, comments, true);
            !problem.isEmpty())
          return problem;
        done = stream.Position();
        if (start == probeAt)
          return depth > 0 ? u"a parenthesis is not closed"_s : QString();
        if (IsSeparator(token, etkSemicolon) || IsSeparator(token, etkPilcrow))
          return u"%1 outside quotes would end the statement"_s.arg(token.Text);
        if (!token.Quoted && token.Text == u"("_s)
          ++depth;
        else if (!token.Quoted && token.Text == u")"_s && --depth < 0)
          return u"a ) closes no parenthesis"_s;
      }
      stream.Match(etkAny);
    }
    // The probe went into a comment that runs to the end of the text.
    const QString problem = GapProblem(QStringView(probe).sliced(done), syntax, comments, false);
    return problem.isEmpty() ? u"/* outside quotes would start a comment that is not closed"_s : problem;
  } catch (const TcException &failure) {
    if (failure.Message().endsWith(u"Comment"_s))
      return u"/* outside quotes would start a comment that is not closed"_s;
    const qsizetype start = stream.TokenStart();
    QString quote = start < probe.size() ? QString(probe.at(start)) : QString();
    if (syntax.EscapeStrings && (quote == u"E"_s || quote == u"e"_s))
      quote += u'\'';
    return u"the quote %1 is not closed"_s.arg(quote);
  }
}
