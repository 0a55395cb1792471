#include "ui/SqlEditor.h"

#include "engine/definitions/MetaData.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"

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

bool isWordByte(unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

bool isDigit(unsigned char c)
{
  return c >= '0' && c <= '9';
}

// The length of a number at i, 0 when none starts there.
qsizetype numberLength(const QByteArray &text, qsizetype i)
{
  const qsizetype n = text.size();
  qsizetype j = i;
  while (j < n && isDigit(text[j]))
    ++j;
  if (j < n && text[j] == '.') {
    ++j;
    while (j < n && isDigit(text[j]))
      ++j;
  }
  if (j == i || (j == i + 1 && text[i] == '.'))
    return 0;
  if (j < n && (text[j] == 'e' || text[j] == 'E')) {
    qsizetype k = j + 1;
    if (k < n && (text[k] == '+' || text[k] == '-'))
      ++k;
    if (k < n && isDigit(text[k])) {
      while (k < n && isDigit(text[k]))
        ++k;
      j = k;
    }
  }
  // "1abc" is a name, not a number.
  if (j < n && isWordByte(text[j]))
    return 0;
  return j - i;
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
  const QByteArray text = ed->bytes(start, end);
  // bytes() appends a terminating zero.
  const qsizetype n = std::min<qsizetype>(text.size(), end - start);
  const QByteArrayView view(text.constData(), n);
  const TExtendedSQLHighlighter *h = m_highlighter.data();

  // A string, quoted name or block comment open at the end of the previous
  // line goes on.
  int state = Default;
  if (start > 0) {
    const int previous = int(ed->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, long(start - 1)));
    if (previous == String || previous == QuotedName || previous == BlockComment)
      state = previous;
  }

  startStyling(start);
  qsizetype i = 0;
  auto emitRun = [this, &i](qsizetype length, int style) {
    if (length > 0)
      setStyling(int(length), style);
    i += length;
  };
  auto runUntil = [&](const char *terminator, bool doubledEscapes) -> qsizetype {
    // The length up to and including the terminator, or to the end.
    const qsizetype termLength = qsizetype(qstrlen(terminator));
    qsizetype j = i;
    while (j < n) {
      if (view.sliced(j).startsWith(terminator)) {
        if (doubledEscapes && j + termLength < n && view.sliced(j + termLength).startsWith(terminator)) {
          j += 2 * termLength;
          continue;
        }
        return j + termLength - i;
      }
      ++j;
    }
    return -1;
  };

  while (i < n) {
    if (state != Default) {
      const char *terminator = state == String ? "'" : state == QuotedName ? "\"" : "*/";
      const qsizetype length = runUntil(terminator, state != BlockComment);
      if (length < 0) {
        emitRun(n - i, state);
        break;
      }
      emitRun(length, state);
      state = Default;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    bool matched = false;
    if (h) {
      for (const QByteArray &delimiter : h->CommentDelimiters()) {
        if (!view.sliced(i).startsWith(delimiter))
          continue;
        // A delimiter made of letters ("REM") only counts as a whole word.
        const bool wordLike = isWordByte(static_cast<unsigned char>(delimiter.front()));
        if (wordLike && ((i > 0 && isWordByte(text[i - 1])) ||
                         (i + delimiter.size() < n && isWordByte(text[i + delimiter.size()]))))
          continue;
        matched = true;
        if (delimiter == "/*") {
          emitRun(delimiter.size(), BlockComment);
          state = BlockComment;
        } else {
          qsizetype j = i;
          while (j < n && text[j] != '\n' && text[j] != '\r')
            ++j;
          emitRun(j - i, Comment);
        }
        break;
      }
    }
    if (matched)
      continue;
    if (c == '\'') {
      emitRun(1, String);
      state = String;
    } else if (c == '"') {
      emitRun(1, QuotedName);
      state = QuotedName;
    } else if ((isDigit(c) || c == '.') && (i == 0 || !isWordByte(text[i - 1])) &&
               numberLength(text, i) > 0) {
      emitRun(numberLength(text, i), Number);
    } else if (isWordByte(c)) {
      qsizetype j = i;
      while (j < n && isWordByte(text[j]))
        ++j;
      int style = Default;
      if (h) {
        QByteArray word = view.sliced(i, j - i).toByteArray();
        for (char &b : word)
          if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (const auto *keyword = h->FindKeyword(word))
          style = keyword->Class == ehcDatatype   ? Datatype
                  : keyword->Class == ehcFunction ? Function
                                                  : Keyword;
      }
      emitRun(j - i, style);
    } else {
      emitRun(1, Default);
    }
  }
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
