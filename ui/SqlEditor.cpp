#include "ui/SqlEditor.h"

#include "engine/definitions/MetaData.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"

#include <Qsci/qsciscintilla.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

const TcColorPreference HighlightColorPreferences[HighlightClassCount] = {
    PrefSyntaxKeyword, PrefSyntaxDatatype, PrefSyntaxFunction, PrefSyntaxMark, PrefSyntaxComment,
};

TeHighlightClass HighlightClassFromName(const QString &name)
{
  for (int i = 0; i < HighlightClassCount; ++i)
    if (name.compare(HighlightClassNames[i], Qt::CaseInsensitive) == 0)
      return TeHighlightClass(i);
  return ehcKeyword;
}

QColor EditorColor(quint32 color)
{
  if (color == clDefault || color == clNone)
    return {};
  const TColor rgb = ColorToRgb(color);
  return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// ---- TExtendedSQLHighlighter

TExtendedSQLHighlighter::TExtendedSQLHighlighter(QObject *parent) : QObject(parent) {}

void TExtendedSQLHighlighter::BeginUpdate()
{
  ++m_updating;
}

void TExtendedSQLHighlighter::EndUpdate()
{
  if (m_updating > 0 && --m_updating == 0 && m_changed) {
    m_changed = false;
    emit Changed();
  }
}

void TExtendedSQLHighlighter::Touch()
{
  if (m_updating > 0)
    m_changed = true;
  else
    emit Changed();
}

void TExtendedSQLHighlighter::ClearKeywords()
{
  m_keywords.clear();
  for (QColor &color : m_classColors)
    color = QColor();
  Touch();
}

void TExtendedSQLHighlighter::ClearCommentDelimiters()
{
  m_commentStarts.clear();
  Touch();
}

void TExtendedSQLHighlighter::AddKeyword(const QString &word, TeHighlightClass highlightClass,
                                         const QColor &color)
{
  if (word.isEmpty())
    return;
  // Only ASCII letters fold, as the lexer compares them.
  QByteArray key = word.toUtf8();
  for (char &c : key)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  if (!m_keywords.contains(key))
    m_keywords.insert(key, {highlightClass, color});
  m_classColors[highlightClass] = color;
  Touch();
}

void TExtendedSQLHighlighter::AddCommentDelimiter(const QString &start, const QColor &color)
{
  const QByteArray bytes = start.toUtf8();
  if (bytes.isEmpty() || m_commentStarts.contains(bytes))
    return;
  m_commentStarts.append(bytes);
  std::stable_sort(m_commentStarts.begin(), m_commentStarts.end(),
                   [](const QByteArray &a, const QByteArray &b) { return a.size() > b.size(); });
  m_commentColor = color;
  Touch();
}

void TExtendedSQLHighlighter::SetSqlSyntax(const TcSqlSyntax &syntax)
{
  if (syntax == m_syntax)
    return;
  m_syntax = syntax;
  Touch();
}

void TExtendedSQLHighlighter::SetStringColor(const QColor &color)
{
  m_stringColor = color;
  Touch();
}

void TExtendedSQLHighlighter::SetNumberColor(const QColor &color)
{
  m_numberColor = color;
  Touch();
}

void TExtendedSQLHighlighter::SetCommentColor(const QColor &color)
{
  m_commentColor = color;
  Touch();
}

void TExtendedSQLHighlighter::Load(const TcMetaData *definition, TcPreferenceList *preferences)
{
  const bool on = !preferences || preferences->GetPrefSwitch(PrefEnableSyntaxHighlighting);
  const TcMetaData *element = definition ? definition->FindChildByType(ekSyntaxHilighting, {}) : nullptr;
  auto prefColor = [preferences](TeHighlightClass highlightClass) {
    return preferences ? EditorColor(preferences->GetPrefColor(HighlightColorPreferences[highlightClass]))
                       : QColor();
  };

  BeginUpdate();
  SetSqlSyntax(definition ? definition->SqlSyntax() : TcSqlSyntax{});
  ClearKeywords();
  ClearCommentDelimiters();
  if (on && element) {
    for (TcBag *item : element->Items()) {
      const auto *keyword = dynamic_cast<const TcMetaData *>(item);
      if (!keyword || keyword->Kind() != ekKeyword)
        continue;
      const TeHighlightClass highlightClass = HighlightClassFromName(keyword->GetAttributeValue(u"TYPE"_s));
      if (highlightClass == ehcMark)
        continue;
      const QColor color = prefColor(highlightClass);
      const QString list = keyword->GetValue();
      const int count = CountFields(list, u',');
      for (int i = 0; i < count; ++i) {
        const QString piece = ExtractField(list, u',', i).trimmed();
        if (highlightClass == ehcComment)
          AddCommentDelimiter(piece, color);
        else
          AddKeyword(piece, highlightClass, color);
      }
    }
  }
  const QColor mark = on ? prefColor(ehcMark) : QColor();
  SetStringColor(mark);
  SetNumberColor(mark);
  SetCommentColor(on ? prefColor(ehcComment) : QColor());
  EndUpdate();
}

const TExtendedSQLHighlighter::Keyword *
TExtendedSQLHighlighter::FindKeyword(const QByteArray &lowerWord) const
{
  const auto it = m_keywords.constFind(lowerWord);
  return it == m_keywords.cend() ? nullptr : &it.value();
}

QStringList TExtendedSQLHighlighter::Keywords(TeHighlightClass highlightClass) const
{
  QStringList words;
  for (auto it = m_keywords.cbegin(); it != m_keywords.cend(); ++it)
    if (it.value().Class == highlightClass)
      words.append(QString::fromUtf8(it.key()));
  words.sort();
  return words;
}

// ---- TcSqlLexer

namespace {

bool isWordChar(QChar c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c.unicode() >= 0x80;
}

bool isDigit(QChar c)
{
  return c >= u'0' && c <= u'9';
}

// Tabs and other control characters part tokens as blanks do.
bool isBlank(QChar c)
{
  return c.unicode() <= 32;
}

// Styles of the characters of a piece of the editor's text, by QString index.
using TcStyles = QList<quint8>;

void fill(TcStyles &styles, qsizetype from, qsizetype to, int style)
{
  for (qsizetype i = qMax<qsizetype>(from, 0); i < qMin(to, styles.size()); ++i)
    styles[i] = quint8(style);
}

// The comments between two tokens (the gap from..to holds only blanks and
// comments).
void styleGap(const QString &text, qsizetype from, qsizetype to, const TcSqlSyntax &syntax, TcStyles &styles)
{
  const QStringView gap = QStringView(text).first(to);
  for (qsizetype i = from; i < to;) {
    if (isBlank(gap[i])) {
      ++i;
      continue;
    }
    const qsizetype end = SqlCommentEnd(gap, i, syntax);
    if (end <= i) {
      ++i;
      continue;
    }
    const bool block = gap[i] == u'/' && i + 1 < to && gap[i + 1] == u'*';
    fill(styles, i, end, block ? TcSqlLexer::BlockComment : TcSqlLexer::Comment);
    i = end;
  }
}

// A quoted token, or one left open at the end, by the character it opens with.
int quotedStyle(QChar open)
{
  return open == u'\'' || open == u'$' || open == u'E' || open == u'e' ? TcSqlLexer::String
         : open == u'/'                                                ? TcSqlLexer::BlockComment
                                                                       : TcSqlLexer::QuotedName;
}

// A line comment of a delimiter the syntax does not know opens at the token
// at offset at: its length, 0 when none.
qsizetype extraCommentAt(const QString &text, qsizetype at, const TcToken &token,
                         const QStringList &delimiters)
{
  for (const QString &delimiter : delimiters) {
    if (!QStringView(text).sliced(at).startsWith(delimiter))
      continue;
    // A delimiter made of letters ("REM") only counts as a whole word.
    if (isWordChar(delimiter.front()) && token.Text.size() != delimiter.size())
      continue;
    qsizetype end = at;
    while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
      ++end;
    return end - at;
  }
  return 0;
}

// Strings, quoted names and comments, read by the tokenizer in the product's
// syntax as a script is split. What a delimiter of the syntax-highlighting
// list alone makes a comment ends at its line, and reading starts again on the
// next one.
void styleQuotesAndComments(const QString &text, const TcSqlSyntax &syntax, const QStringList &delimiters,
                            TcStyles &styles)
{
  qsizetype base = 0;
  while (base < text.size()) {
    const QString piece = text.mid(base);
    TcStyles pieceStyles(piece.size(), TcSqlLexer::Default);
    TcTokenStream stream(QString(), syntax);
    qsizetype done = 0; // just past the last token
    qsizetype next = -1;
    try {
      stream.SetText(piece);
      while (!stream.AtEnd()) {
        const TcToken &token = stream.Current();
        const qsizetype at = stream.TokenStart();
        if (token.Quoted || !token.Text.isEmpty()) {
          styleGap(piece, done, at, syntax, pieceStyles);
          done = stream.Position();
          if (token.Quoted) {
            fill(pieceStyles, at, done, quotedStyle(token.QuoteChar));
          } else if (const qsizetype length = extraCommentAt(piece, at, token, delimiters)) {
            fill(pieceStyles, at, at + length, TcSqlLexer::Comment);
            next = base + at + length;
            break;
          }
        }
        stream.Match(etkAny);
      }
      if (next < 0)
        styleGap(piece, done, piece.size(), syntax, pieceStyles);
    } catch (const TcException &) {
      // Left open: it runs to the end of what is styled now, and the next
      // styling reads it again from where it opens.
      const qsizetype open = stream.TokenStart();
      styleGap(piece, done, open, syntax, pieceStyles);
      if (open < piece.size())
        fill(pieceStyles, open, piece.size(), quotedStyle(piece[open]));
    }
    std::copy(pieceStyles.cbegin(), pieceStyles.cend(), styles.begin() + base);
    if (next < 0 || next <= base)
      break;
    base = next;
  }
}

// The length of a number at i, 0 when none starts there; it runs over plain
// text only.
qsizetype numberLength(const QString &text, const TcStyles &styles, qsizetype i)
{
  const qsizetype n = text.size();
  auto plain = [&](qsizetype j) { return j < n && styles[j] == TcSqlLexer::Default; };
  qsizetype j = i;
  while (plain(j) && isDigit(text[j]))
    ++j;
  if (plain(j) && text[j] == u'.') {
    ++j;
    while (plain(j) && isDigit(text[j]))
      ++j;
  }
  if (j == i || (j == i + 1 && text[i] == u'.'))
    return 0;
  if (plain(j) && (text[j] == u'e' || text[j] == u'E')) {
    qsizetype k = j + 1;
    if (plain(k) && (text[k] == u'+' || text[k] == u'-'))
      ++k;
    if (plain(k) && isDigit(text[k])) {
      while (plain(k) && isDigit(text[k]))
        ++k;
      j = k;
    }
  }
  // "1abc" is a name, not a number.
  if (plain(j) && isWordChar(text[j]))
    return 0;
  return j - i;
}

// Keywords and numbers in the plain text between quotes and comments.
void styleWords(const QString &text, const TExtendedSQLHighlighter *h, TcStyles &styles)
{
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = text[i];
    if (styles[i] != TcSqlLexer::Default) {
      ++i;
    } else if ((isDigit(c) || c == u'.') && (i == 0 || !isWordChar(text[i - 1])) &&
               numberLength(text, styles, i) > 0) {
      const qsizetype length = numberLength(text, styles, i);
      fill(styles, i, i + length, TcSqlLexer::Number);
      i += length;
    } else if (isWordChar(c)) {
      qsizetype j = i;
      while (j < n && styles[j] == TcSqlLexer::Default && isWordChar(text[j]))
        ++j;
      if (h) {
        QByteArray word = QStringView(text).sliced(i, j - i).toUtf8();
        for (char &b : word)
          if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (const auto *keyword = h->FindKeyword(word))
          fill(styles, i, j,
               keyword->Class == ehcDatatype   ? TcSqlLexer::Datatype
               : keyword->Class == ehcFunction ? TcSqlLexer::Function
                                               : TcSqlLexer::Keyword);
      }
      i = j;
    } else {
      ++i;
    }
  }
}

// The delimiters of the syntax-highlighting list that the syntax does not
// read as comments itself.
QStringList extraCommentDelimiters(const TExtendedSQLHighlighter *h)
{
  QStringList delimiters;
  if (!h)
    return delimiters;
  const TcSqlSyntax &syntax = h->SqlSyntax();
  for (const QByteArray &bytes : h->CommentDelimiters()) {
    const QString delimiter = QString::fromUtf8(bytes);
    const bool read = (syntax.DashComments && delimiter == u"--"_s) ||
                      (syntax.SlashComments && delimiter == u"//"_s) ||
                      (syntax.BlockComments && delimiter == u"/*"_s);
    if (!read)
      delimiters.append(delimiter);
  }
  return delimiters;
}

} // namespace

TcSqlLexer::TcSqlLexer(TExtendedSQLHighlighter *highlighter, QObject *parent)
    : QsciLexerCustom(parent), m_highlighter(highlighter)
{
  if (highlighter)
    connect(highlighter, &TExtendedSQLHighlighter::Changed, this, [this] {
      ApplyColors();
      if (editor())
        editor()->recolor();
    });
  ApplyColors();
}

const char *TcSqlLexer::language() const
{
  return "SQL";
}

QString TcSqlLexer::description(int style) const
{
  static const char *const names[] = {"Default", "Keyword", "Datatype",      "Function",   "Comment",
                                      "String",  "Number",  "Block comment", "Quoted name"};
  return style >= 0 && style < StyleCount ? QString::fromLatin1(names[style]) : QString();
}

QColor TcSqlLexer::defaultColor(int) const
{
  return m_textColor.isValid() ? m_textColor : QColor(Qt::black);
}

void TcSqlLexer::ApplyColors()
{
  const QColor plain = defaultColor(Default);
  auto pick = [&plain](const QColor &color) { return color.isValid() ? color : plain; };
  const TExtendedSQLHighlighter *h = m_highlighter.data();
  setColor(plain, Default);
  setColor(plain, QuotedName);
  setColor(h ? pick(h->ClassColor(ehcKeyword)) : plain, Keyword);
  setColor(h ? pick(h->ClassColor(ehcDatatype)) : plain, Datatype);
  setColor(h ? pick(h->ClassColor(ehcFunction)) : plain, Function);
  setColor(h ? pick(h->CommentColor()) : plain, Comment);
  setColor(h ? pick(h->CommentColor()) : plain, BlockComment);
  setColor(h ? pick(h->StringColor()) : plain, String);
  setColor(h ? pick(h->NumberColor()) : plain, Number);
}

void TcSqlLexer::SetEditorFont(const QFont &font, const QColor &textColor)
{
  setDefaultFont(font);
  setFont(font, -1);
  if (textColor.isValid() && textColor != m_textColor) {
    m_textColor = textColor;
    setDefaultColor(textColor);
    ApplyColors();
  }
}

void TcSqlLexer::styleText(int start, int end)
{
  QsciScintilla *ed = editor();
  if (!ed || end <= start)
    return;
  auto styleAt = [ed](int position) {
    return int(ed->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, long(position)));
  };
  // A quoted text or comment styled before start may go on past it: read it
  // again from where it opens, which the styles before start still show.
  int from = start;
  if (from > 0) {
    const int previous = styleAt(from - 1);
    if (previous == String || previous == QuotedName || previous == BlockComment || previous == Comment)
      while (from > 0 && styleAt(from - 1) == previous)
        --from;
  }
  QByteArray bytes = ed->bytes(from, end);
  // bytes() appends a terminating zero.
  bytes.truncate(end - from);
  const QString text = QString::fromUtf8(bytes);
  const TExtendedSQLHighlighter *h = m_highlighter.data();

  TcStyles styles(text.size(), Default);
  styleQuotesAndComments(text, h ? h->SqlSyntax() : TcSqlSyntax{}, extraCommentDelimiters(h), styles);
  styleWords(text, h, styles);

  startStyling(from);
  qsizetype left = bytes.size();
  for (qsizetype i = 0; i < text.size() && left > 0;) {
    qsizetype j = i;
    while (j < text.size() && styles[j] == styles[i])
      ++j;
    const qsizetype length = qMin<qsizetype>(QStringView(text).sliced(i, j - i).toUtf8().size(), left);
    setStyling(int(length), styles[i]);
    left -= length;
    i = j;
  }
  if (left > 0)
    setStyling(int(left), Default);
}

// ---- UTF-8 offsets

namespace {

// Bytes of the character (or surrogate pair) at index; 0 past the end.
int utf8Width(const QString &text, qsizetype index, qsizetype *units)
{
  const char16_t c = text.at(index).unicode();
  *units = 1;
  if (QChar::isHighSurrogate(c) && index + 1 < text.size() &&
      QChar::isLowSurrogate(text.at(index + 1).unicode())) {
    *units = 2;
    return 4;
  }
  if (c < 0x80)
    return 1;
  if (c < 0x800)
    return 2;
  return 3; // a lone surrogate is written as the 3-byte replacement character
}

} // namespace

int Utf8OffsetToIndex(const QString &text, int byteOffset)
{
  qsizetype index = 0;
  int bytes = 0;
  while (index < text.size()) {
    qsizetype units = 1;
    const int width = utf8Width(text, index, &units);
    if (bytes + width > byteOffset)
      break;
    bytes += width;
    index += units;
  }
  return int(index);
}

int IndexToUtf8Offset(const QString &text, int index)
{
  const qsizetype end = std::clamp<qsizetype>(index, 0, text.size());
  qsizetype i = 0;
  int bytes = 0;
  while (i < end) {
    qsizetype units = 1;
    const int width = utf8Width(text, i, &units);
    // An index between the halves of a surrogate pair counts as its start.
    if (i + units > end)
      break;
    bytes += width;
    i += units;
  }
  return bytes;
}

int EditorIndexFromPosition(const QsciScintilla *editor, int position)
{
  if (!editor || position <= 0)
    return 0;
  // Decode the document's bytes exactly as text() does, so the index matches.
  const int length = int(editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
  QByteArray bytes = editor->bytes(0, std::min(position, length));
  bytes.chop(1); // bytes() appends a terminating zero
  return int(QString::fromUtf8(bytes).size());
}

int EditorPositionFromIndex(const QsciScintilla *editor, int index)
{
  return editor ? IndexToUtf8Offset(editor->text(), index) : 0;
}

int EditorCaretIndex(const QsciScintilla *editor)
{
  if (!editor)
    return 0;
  return EditorIndexFromPosition(editor, int(editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)));
}

void EditorSelectionIndexes(const QsciScintilla *editor, int &start, int &end)
{
  start = end = 0;
  if (!editor)
    return;
  start =
      EditorIndexFromPosition(editor, int(editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART)));
  end = EditorIndexFromPosition(editor, int(editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)));
}

bool EditorHasSelection(const QsciScintilla *editor)
{
  return editor && editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART) !=
                       editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
}

void EditorSelectIndexes(QsciScintilla *editor, int start, int end)
{
  if (!editor)
    return;
  const QString text = editor->text();
  editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, long(IndexToUtf8Offset(text, start)),
                        long(IndexToUtf8Offset(text, end)));
}

// ---- set-up

namespace {

// What the editor's keys and mouse do beyond Scintilla's own handling: the
// caret turns into a block while Insert has switched to overwriting, and the
// blanks the user left at the end of a line go when the caret leaves that
// line. A line is the user's once a key changed it or Enter ended it; text
// set by the program is never trimmed. Blanks inside a quoted string or name
// that runs on to the next line are part of its value and stay.
class TcEditorBehaviour final : public QObject
{
public:
  static constexpr int EditedLineMarker = 20;
  static inline const QString Name = u"tcEditorBehaviour"_s;

  explicit TcEditorBehaviour(QsciScintilla *editor)
      : QObject(editor), m_editor(editor), m_viewport(editor->viewport())
  {
    setObjectName(Name);
    m_editor->markerDefine(QsciScintilla::Invisible, EditedLineMarker);
    m_editor->installEventFilter(this);
    m_viewport->installEventFilter(this);
    connect(m_editor, &QsciScintilla::textChanged, this, [this] { TextChanged(); });
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override
  {
    if (watched == m_editor && event->type() == QEvent::KeyPress && !m_dispatching) {
      auto *key = static_cast<QKeyEvent *>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        MarkLine(CaretLine());
      // Let the editor act on the key first, then look at what it did.
      m_changed = false;
      m_dispatching = true;
      QCoreApplication::sendEvent(m_editor, event);
      m_dispatching = false;
      LeaveLine();
      if (m_changed)
        MarkLine(CaretLine());
      if (key->key() == Qt::Key_Insert)
        ShowOverwrite();
      return true;
    }
    // A click moved the caret when the button went down.
    if (watched == m_viewport && event->type() == QEvent::MouseButtonRelease)
      LeaveLine();
    return false;
  }

private:
  void TextChanged()
  {
    if (m_dispatching) {
      m_changed = true;
    } else if (!m_trimming && m_marker >= 0) {
      // Text the program set (or a drop) makes the mark meaningless.
      m_editor->markerDeleteHandle(m_marker);
      m_marker = -1;
    }
  }

  int CaretLine() const
  {
    const long position = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    return int(m_editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position));
  }

  int MarkedLine() const
  {
    return m_marker < 0
               ? -1
               : int(m_editor->SendScintilla(QsciScintillaBase::SCI_MARKERLINEFROMHANDLE, long(m_marker)));
  }

  // The line the user works on; the marker follows it when lines above come
  // or go.
  void MarkLine(int line)
  {
    if (MarkedLine() == line)
      return;
    if (m_marker >= 0)
      m_editor->markerDeleteHandle(m_marker);
    m_marker = int(m_editor->markerAdd(line, EditedLineMarker));
  }

  void LeaveLine()
  {
    const int marked = MarkedLine();
    if (marked == CaretLine())
      return;
    if (m_marker >= 0)
      m_editor->markerDeleteHandle(m_marker);
    m_marker = -1;
    if (marked >= 0)
      DiscardTrailingBlanks(marked);
  }

  void DiscardTrailingBlanks(int line)
  {
    const long start = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, long(line));
    const long end = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, long(line));
    long first = end;
    while (first > start) {
      const int ch = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, first - 1));
      if (ch != ' ' && ch != '\t')
        break;
      --first;
    }
    if (first == end)
      return;
    m_editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, start, end);
    const int style = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, first));
    if (qobject_cast<TcSqlLexer *>(m_editor->lexer()) &&
        (style == TcSqlLexer::String || style == TcSqlLexer::QuotedName))
      return;
    m_trimming = true;
    m_editor->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, first, end - first);
    m_trimming = false;
  }

  void ShowOverwrite()
  {
    const bool overwriting = m_editor->SendScintilla(QsciScintillaBase::SCI_GETOVERTYPE) != 0;
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETCARETSTYLE, overwriting
                                                                      ? QsciScintillaBase::CARETSTYLE_BLOCK
                                                                      : QsciScintillaBase::CARETSTYLE_LINE);
  }

  QsciScintilla *m_editor;
  QWidget *m_viewport; // looked up once: the editor may be half destroyed when it sends events
  int m_marker = -1;
  bool m_changed = false;
  bool m_dispatching = false;
  bool m_trimming = false;
};

} // namespace

TcSqlLexer *SetupSQLEditor(QsciScintilla *editor, TExtendedSQLHighlighter *highlighter)
{
  if (!editor)
    return nullptr;
  editor->setUtf8(true);
  // The editor's previous lexer, when it was ours, goes.
  if (auto *old = qobject_cast<TcSqlLexer *>(editor->lexer()); old && old->parent() == editor)
    old->deleteLater();
  auto *lexer = new TcSqlLexer(highlighter, editor);
  editor->setLexer(lexer);
  editor->setMarginWidth(0, 0);
  editor->setMarginWidth(1, 0);
  editor->SendScintilla(QsciScintillaBase::SCI_SETMARGINLEFT, 0UL, 2L);
  editor->SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, 1UL);
  editor->SendScintilla(QsciScintillaBase::SCI_SETVSCROLLBAR, 1UL);
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1UL);
  editor->SendScintilla(QsciScintillaBase::SCI_SETSELEOLFILLED, 0UL);
  editor->SendScintilla(QsciScintillaBase::SCI_SETCARETSTICKY, 1UL);
  editor->SendScintilla(QsciScintillaBase::SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 1UL);
  editor->setAutoIndent(true);
  editor->setBackspaceUnindents(true);
  editor->setTabIndents(true);
  editor->setIndentationsUseTabs(false);
  editor->setWrapMode(QsciScintilla::WrapNone);
  // The caret may stand beyond a line's end; typing there fills the gap
  // with spaces.
  editor->SendScintilla(QsciScintillaBase::SCI_SETVIRTUALSPACEOPTIONS,
                        QsciScintillaBase::SCVS_RECTANGULARSELECTION |
                            QsciScintillaBase::SCVS_USERACCESSIBLE);
  if (!editor->findChild<QObject *>(TcEditorBehaviour::Name, Qt::FindDirectChildrenOnly))
    new TcEditorBehaviour(editor);
  return lexer;
}

void FillToolComboBox(QComboBox *comboBox, const TcMetaData *definition, int selectedKind,
                      const QList<QPixmap> *images)
{
  if (!comboBox)
    return;
  comboBox->clear();
  int selected = -1;
  for (int kind = etlSchemaExplorer; kind <= etlSessionManager; ++kind) {
    if (!ToolKindVisible[kind] || (definition && !definition->SupportsFeature(kind)))
      continue;
    QIcon icon;
    if (images && ToolKindImages[kind] >= 0 && ToolKindImages[kind] < images->size())
      icon = QIcon(images->at(ToolKindImages[kind]));
    comboBox->addItem(icon, QString(ToolKindCaptions[kind]).remove(u'&'), kind);
    if (kind == selectedKind)
      selected = comboBox->count() - 1;
  }
  if (selected < 0 && comboBox->count() > 0)
    selected = 0;
  comboBox->setCurrentIndex(selected);
}
