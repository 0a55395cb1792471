#pragma once
// SQL editors: the workspace's highlighting configuration, the lexer each
// editor gets from it, the fixed editor set-up, the start-tool chooser, and
// the conversion between QScintilla's positions (UTF-8 byte offsets) and
// QString indexes.
//
// One TExtendedSQLHighlighter per workspace holds what the definition's
// SYNTAXHILIGHTING element and the preference colours say; every editor has a
// TcSqlLexer of its own that reads it, and restyles when it changes. What is
// a string, a quoted name or a comment the lexer reads with the tokenizer in
// the definition's SQL syntax, as scripts are split, so the colours never
// disagree with where a statement ends.
#include "foundation/PreferenceLib.h"
#include "foundation/TokenStream.h"
#include "foundation/Vocabulary.h"

#include <Qsci/qscilexercustom.h>

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QComboBox;
class QsciScintilla;
class TcMetaData;

// The highlighting classes of KEYWORD elements, as HighlightClassNames.
enum TeHighlightClass : quint8 { ehcKeyword, ehcDatatype, ehcFunction, ehcMark, ehcComment };
inline constexpr int HighlightClassCount = 5;

// "Syntax Hilighting: ..." by highlighting class.
extern const TcColorPreference HighlightColorPreferences[HighlightClassCount];

// Ignoring case; an unknown name gives ehcKeyword.
TeHighlightClass HighlightClassFromName(const QString &name);

// A preference colour for the editor; invalid (the editor's default) for
// clDefault and clNone.
QColor EditorColor(quint32 color);

class TExtendedSQLHighlighter final : public QObject
{
  Q_OBJECT

public:
  struct Keyword
  {
    TeHighlightClass Class = ehcKeyword;
    QColor Color;
  };

  explicit TExtendedSQLHighlighter(QObject *parent = nullptr);

  // Changes between these are announced once, at the end.
  void BeginUpdate();
  void EndUpdate();

  void ClearKeywords();
  void ClearCommentDelimiters();
  // Matched ignoring ASCII case; the first entry of a word wins.
  void AddKeyword(const QString &word, TeHighlightClass highlightClass, const QColor &color);
  // The comment colour; a delimiter the SQL syntax does not read as a
  // comment ("REM", "#") also makes one that runs to the end of the line
  // where a token begins with it.
  void AddCommentDelimiter(const QString &start, const QColor &color);
  // The quoting and comments of the product, as its scripts are split.
  void SetSqlSyntax(const TcSqlSyntax &syntax);
  const TcSqlSyntax &SqlSyntax() const { return m_syntax; }
  void SetStringColor(const QColor &color);
  void SetNumberColor(const QColor &color);
  void SetCommentColor(const QColor &color);

  // Fills the configuration from the definition's first SYNTAXHILIGHTING
  // element, its SQL syntax and the preferences (either may be null).
  void Load(const TcMetaData *definition, TcPreferenceList *preferences);

  // The word in lower case (UTF-8); null when it is no keyword.
  const Keyword *FindKeyword(const QByteArray &lowerWord) const;
  int KeywordCount() const { return m_keywords.size(); }
  QStringList Keywords(TeHighlightClass highlightClass) const;
  // UTF-8, longest first.
  const QList<QByteArray> &CommentDelimiters() const { return m_commentStarts; }
  QColor ClassColor(TeHighlightClass highlightClass) const { return m_classColors[highlightClass]; }
  QColor StringColor() const { return m_stringColor; }
  QColor NumberColor() const { return m_numberColor; }
  QColor CommentColor() const { return m_commentColor; }

signals:
  void Changed();

private:
  void Touch();

  QHash<QByteArray, Keyword> m_keywords;
  QList<QByteArray> m_commentStarts;
  TcSqlSyntax m_syntax;
  QColor m_classColors[HighlightClassCount];
  QColor m_stringColor;
  QColor m_numberColor;
  QColor m_commentColor;
  int m_updating = 0;
  bool m_changed = false;
};

// One editor's lexer over its workspace's configuration. The configuration
// may go first: the lexer then highlights nothing.
class TcSqlLexer final : public QsciLexerCustom
{
  Q_OBJECT

public:
  enum Style {
    Default,
    Keyword,
    Datatype,
    Function,
    Comment,
    String,
    Number,
    BlockComment,
    QuotedName,
    StyleCount
  };

  explicit TcSqlLexer(TExtendedSQLHighlighter *highlighter, QObject *parent = nullptr);

  const char *language() const override;
  QString description(int style) const override;
  void styleText(int start, int end) override;
  QColor defaultColor(int style) const override;

  // The font of every style (the window's editor font preference) and, when
  // valid, the colour of plain text and of whatever highlighting leaves
  // uncoloured.
  void SetEditorFont(const QFont &font, const QColor &textColor = {});
  TExtendedSQLHighlighter *Highlighter() const { return m_highlighter.data(); }

private:
  void ApplyColors();

  QPointer<TExtendedSQLHighlighter> m_highlighter;
  QColor m_textColor;
};

// ---- UTF-8 byte offsets and QString indexes
// An offset inside a character's bytes counts as that character's start;
// offsets beyond the end give the text's length.
int Utf8OffsetToIndex(const QString &text, int byteOffset);
int IndexToUtf8Offset(const QString &text, int index);
// The same at the editor boundary: a QScintilla position and the index into
// editor->text().
int EditorIndexFromPosition(const QsciScintilla *editor, int position);
int EditorPositionFromIndex(const QsciScintilla *editor, int index);
int EditorCaretIndex(const QsciScintilla *editor);
// Start and end of the selection as indexes into editor->text(); equal when
// nothing is selected.
void EditorSelectionIndexes(const QsciScintilla *editor, int &start, int &end);
void EditorSelectIndexes(QsciScintilla *editor, int start, int end);
// Whether text is selected, read from the editor's positions:
// QsciScintilla::hasSelectedText still answers true after the selection was
// typed over.
bool EditorHasSelection(const QsciScintilla *editor);

// The fixed set-up of every SQL editor: its own lexer over the highlighter,
// UTF-8, both scroll bars, a left margin of 2 pixels and no line numbers,
// auto indent, backspace unindents, rectangular selection with Alt, the
// caret free beyond line ends, a block caret while overwriting, and blanks
// the user leaves at a line's end discarded when the caret leaves the line.
TcSqlLexer *SetupSQLEditor(QsciScintilla *editor, TExtendedSQLHighlighter *highlighter);

// The start-tool chooser: tool kinds 0 to 3 the definition offers (all
// without one), each with its image and its kind as item data; selectedKind
// is selected when listed, else the first item.
void FillToolComboBox(QComboBox *comboBox, const TcMetaData *definition, int selectedKind,
                      const QList<QPixmap> *images = nullptr);
