/*
 * Searches a QScintilla editor's text for plain strings and builds the find and replace dialog
 * whose requests drive those searches. The dialog only collects the text and options and emits
 * FindNextRequested, ReplaceRequested, ReplaceAllRequested and Closed; the free functions at the
 * end do the editor work. SearchEditor and ReplaceAllInEditor search a copy of the editor text
 * with MatchForward or MatchBackward, which add a whole-word test on top of QString's indexOf and
 * lastIndexOf. ReplaceEditorSelection only compares the selection with the searched text.
 */
#include "ui/FindDialog.h"

#include "ui/SqlEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool IsWordChar(QChar c)
{
  // Letters, digits, underscore and combining marks count as word characters, so "a_id" holds no
  // whole word "id".
  return c.isLetterOrNumber() || c == u'_' || c.isMark();
}

bool IsWholeWordAt(const QString &text, qsizetype start, qsizetype length)
{
  const qsizetype end = start + length;
  return (start == 0 || !IsWordChar(text.at(start - 1))) && (end >= text.size() || !IsWordChar(text.at(end)));
}

Qt::CaseSensitivity Sensitivity(const TcFindOptions &options)
{
  return options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// The first match starting at or after from.
qsizetype MatchForward(const QString &text, const QString &what, const TcFindOptions &options, qsizetype from)
{
  // A start past size minus the searched length cannot hold a match, which ends the loop.
  while (from <= text.size() - what.size()) {
    const qsizetype at = text.indexOf(what, from, Sensitivity(options));
    if (at < 0)
      return -1;
    if (!options.wholeWord || IsWholeWordAt(text, at, what.size()))
      return at;
    // A rejected candidate restarts the search one place later. Example: whole word "id" in "idid
    // id": 0 is followed by "i" and 2 is preceded by "d", so 5 is returned.
    from = at + 1;
  }
  return -1;
}

// The last match that ends at or before end.
qsizetype MatchBackward(const QString &text, const QString &what, const TcFindOptions &options, qsizetype end)
{
  // from is the last start whose match still ends by end: end 10 and length 3 give 7; a negative
  // from, when the string is longer than the space, ends with -1.
  qsizetype from = std::min(end, text.size()) - what.size();
  // lastIndexOf reads a negative start as counted from the end.
  while (from >= 0) {
    const qsizetype at = text.lastIndexOf(what, from, Sensitivity(options));
    if (at < 0)
      return -1;
    if (!options.wholeWord || IsWholeWordAt(text, at, what.size()))
      return at;
    // The next candidate must start before the rejected one.
    from = at - 1;
  }
  return -1;
}

void SelectMatch(QsciScintilla *editor, qsizetype start, qsizetype length)
{
  EditorSelectIndexes(editor, int(start), int(start + length));
  editor->ensureCursorVisible();
}

} // namespace

// ---------------------------------------------------------------- TcFindDialog

TcFindDialog::TcFindDialog(Mode mode, QWidget *parent) : QDialog(parent), m_mode(mode)
{
  const bool replacing = mode == ReplaceMode;
  setObjectName(replacing ? u"dlgReplace"_s : u"dlgFind"_s);
  setWindowTitle(replacing ? u"Replace"_s : u"Find"_s);
  // Modeless, so the editor stays usable while the dialog is open.
  setModal(false);
  setSizeGripEnabled(false);

  m_findEdit = new QLineEdit(this);
  m_findEdit->setObjectName(u"edtFind"_s);
  auto *findLabel = new QLabel(u"Find what:"_s, this);
  findLabel->setBuddy(m_findEdit);

  auto *fields = new QGridLayout;
  fields->addWidget(findLabel, 0, 0);
  fields->addWidget(m_findEdit, 0, 1);
  if (replacing) {
    m_replaceEdit = new QLineEdit(this);
    m_replaceEdit->setObjectName(u"edtReplace"_s);
    auto *replaceLabel = new QLabel(u"Replace with:"_s, this);
    replaceLabel->setBuddy(m_replaceEdit);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(m_replaceEdit, 1, 1);
  }

  m_wholeWord = new QCheckBox(u"Match &whole word only"_s, this);
  m_wholeWord->setObjectName(u"chkWholeWord"_s);
  m_matchCase = new QCheckBox(u"Match &case"_s, this);
  m_matchCase->setObjectName(u"chkMatchCase"_s);
  auto *checks = new QVBoxLayout;
  checks->addWidget(m_wholeWord);
  checks->addWidget(m_matchCase);

  // The replace dialog searches down and shows no direction; the radios still
  // hold it, so that the options read back as they were set.
  auto *direction = new QGroupBox(u"Direction"_s, this);
  m_up = new QRadioButton(u"&Up"_s, direction);
  m_up->setObjectName(u"rbUp"_s);
  m_down = new QRadioButton(u"&Down"_s, direction);
  m_down->setObjectName(u"rbDown"_s);
  m_down->setChecked(true);
  auto *directionLayout = new QHBoxLayout(direction);
  directionLayout->addWidget(m_up);
  directionLayout->addWidget(m_down);
  direction->setVisible(!replacing);

  auto *options = new QHBoxLayout;
  options->addLayout(checks);
  options->addWidget(direction);
  options->addStretch();

  auto *left = new QVBoxLayout;
  left->addLayout(fields);
  left->addLayout(options);
  left->addStretch();

  m_findNext = new QPushButton(u"&Find Next"_s, this);
  m_findNext->setObjectName(u"btnFindNext"_s);
  // As the default button, Find Next is pressed by Enter in either edit box.
  m_findNext->setDefault(true);
  m_cancel = new QPushButton(u"Cancel"_s, this);
  m_cancel->setObjectName(u"btnCancel"_s);
  auto *buttons = new QVBoxLayout;
  buttons->addWidget(m_findNext);
  if (replacing) {
    m_replace = new QPushButton(u"&Replace"_s, this);
    m_replace->setObjectName(u"btnReplace"_s);
    m_replaceAll = new QPushButton(u"Replace &All"_s, this);
    m_replaceAll->setObjectName(u"btnReplaceAll"_s);
    buttons->addWidget(m_replace);
    buttons->addWidget(m_replaceAll);
    connect(m_replace, &QPushButton::clicked, this, &TcFindDialog::ReplaceRequested);
    connect(m_replaceAll, &QPushButton::clicked, this, &TcFindDialog::ReplaceAllRequested);
  }
  buttons->addWidget(m_cancel);
  buttons->addStretch();

  auto *layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);

  connect(m_findNext, &QPushButton::clicked, this, &TcFindDialog::FindNextRequested);
  // Cancel rejects, which goes through done and so emits Closed.
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_findEdit, &QLineEdit::textChanged, this, &TcFindDialog::UpdateButtons);
  // Run once for the empty find text, so all action buttons start disabled.
  UpdateButtons();
}

QString TcFindDialog::FindText() const
{
  return m_findEdit->text();
}

void TcFindDialog::SetFindText(const QString &text)
{
  m_findEdit->setText(text);
  m_findEdit->selectAll();
}

QString TcFindDialog::ReplaceText() const
{
  // Find mode has no replace box and reads back an empty string.
  return m_replaceEdit ? m_replaceEdit->text() : QString();
}

void TcFindDialog::SetReplaceText(const QString &text)
{
  if (m_replaceEdit)
    m_replaceEdit->setText(text);
}

TcFindOptions TcFindDialog::Options() const
{
  TcFindOptions options;
  // down is read from the Up radio, so it is true unless Up is checked.
  options.down = !m_up->isChecked();
  options.matchCase = m_matchCase->isChecked();
  options.wholeWord = m_wholeWord->isChecked();
  return options;
}

void TcFindDialog::SetOptions(const TcFindOptions &options)
{
  (options.down ? m_down : m_up)->setChecked(true);
  m_matchCase->setChecked(options.matchCase);
  m_wholeWord->setChecked(options.wholeWord);
}

void TcFindDialog::done(int result)
{
  // Closed is emitted only when the dialog was visible, so done on an already hidden dialog stays
  // silent.
  const bool wasVisible = isVisible();
  QDialog::done(result);
  if (wasVisible)
    emit Closed();
}

void TcFindDialog::UpdateButtons()
{
  // Find Next, Replace and Replace All are enabled only while there is text to find; the last two
  // exist only in replace mode.
  const bool any = !m_findEdit->text().isEmpty();
  m_findNext->setEnabled(any);
  if (m_replace)
    m_replace->setEnabled(any);
  if (m_replaceAll)
    m_replaceAll->setEnabled(any);
}

// ---------------------------------------------------------------- editor search

bool SearchEditor(QsciScintilla *editor, const QString &text, const TcFindOptions &options, bool firstSearch)
{
  if (!editor || text.isEmpty())
    return false;
  const QString content = editor->text();
  int selStart = 0;
  int selEnd = 0;
  EditorSelectionIndexes(editor, selStart, selEnd);

  qsizetype at = -1;
  // Down starts at the selection's end and up at its start, so a repeated Find Next skips the
  // match just selected: with "ab ab" and 0..2 selected, down finds 3.
  if (options.down)
    at = MatchForward(content, text, options, firstSearch ? 0 : selEnd);
  else
    at = MatchBackward(content, text, options, firstSearch ? content.size() : selStart);
  if (at < 0)
    return false;
  SelectMatch(editor, at, text.size());
  return true;
}

bool ReplaceEditorSelection(QsciScintilla *editor, const QString &text, const QString &replacement,
                            const TcFindOptions &options)
{
  if (!editor || text.isEmpty() || !EditorHasSelection(editor))
    return false;
  // Only the text and its case are compared, not whole-word bounds; where the selection lies is
  // taken as it is.
  if (editor->selectedText().compare(text, Sensitivity(options)) != 0)
    return false;
  editor->replaceSelectedText(replacement);
  return true;
}

int ReplaceAllInEditor(QsciScintilla *editor, const QString &text, const QString &replacement,
                       const TcFindOptions &options)
{
  // Nothing is replaced in a read-only editor, and the count is 0.
  if (!editor || text.isEmpty() || editor->isReadOnly())
    return 0;
  // All matches are found in the text as it was, so a replacement that holds
  // the searched text is never searched again.
  const QString content = editor->text();
  QList<qsizetype> matches;
  // Each search starts at the previous match's end, so matches never overlap: "aa" in "aaa" is
  // found once, at 0.
  for (qsizetype at = MatchForward(content, text, options, 0); at >= 0;
       at = MatchForward(content, text, options, at + text.size()))
    matches.append(at);
  if (matches.isEmpty())
    return 0;

  // Byte offsets in the document, one pass over the text.
  QList<qsizetype> offsets;
  qsizetype bytes = 0;
  qsizetype previous = 0;
  for (qsizetype at : matches) {
    // Each step adds the UTF-8 length of the text from the previous match start to this one; for
    // "é x" with a match at index 2 the offset is 3 bytes.
    bytes += QStringView(content).sliced(previous, at - previous).toUtf8().size();
    offsets.append(bytes);
    previous = at;
  }
  const qsizetype matchBytes = text.toUtf8().size();
  const QByteArray replacementBytes = replacement.toUtf8();

  editor->beginUndoAction();
  // From the last, so the earlier offsets stay valid.
  for (qsizetype i = offsets.size() - 1; i >= 0; --i) {
    // The target covers the match's bytes and is replaced by the replacement's bytes, whose length
    // is passed explicitly.
    editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(offsets.at(i)),
                          static_cast<long>(offsets.at(i) + matchBytes));
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET,
                          static_cast<unsigned long>(replacementBytes.size()), replacementBytes.constData());
  }
  editor->endUndoAction();
  // The count is the number of matches found, each replaced once.
  return int(matches.size());
}
