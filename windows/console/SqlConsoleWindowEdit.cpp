// The SQL Console's editing commands: clipboard, find and replace, case
// changes and the paragraph mark; its saved queries, spooling and the
// keyboard and pop-up handling of its editors and grid.
#include "windows/console/SqlConsoleWindow.h"
#include "windows/console/SqlConsoleWindowParts.h"

#include "engine/statements/Favorite.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"
#include "ui/ResultGrid.h"
#include "ui/SqlEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace {

// Only the letters a to z and A to Z change.
QString AsciiCase(const QString &text, bool upper)
{
  // Copies the text and shifts only the code units a to z or A to Z by 32, so other letters stay
  // as they are and the length never changes: "select ä" in upper case gives "SELECT ä".
  QString result = text;
  for (QChar &c : result) {
    const char16_t u = c.unicode();
    if (upper && u >= u'a' && u <= u'z')
      c = QChar(char16_t(u - 32));
    else if (!upper && u >= u'A' && u <= u'Z')
      c = QChar(char16_t(u + 32));
  }
  return result;
}

} // namespace

// ---------------------------------------------------------------- controls

QsciScintilla *TfrmQuery::ActiveEditor() const
{
  // Null when the active control is the grid, or when the QPointer was cleared because that
  // control was destroyed.
  return qobject_cast<QsciScintilla *>(m_activeControl.data());
}

QString TfrmQuery::ResultText() const
{
  // The output gathers lines in blocks, so without this flush the text would lack the lines
  // printed since the last timed append.
  m_output->Flush();
  return mmoQueryResult->text();
}

QAction *TfrmQuery::ShortcutAction(const QKeyEvent *key) const
{
  // Keys that Qt cannot identify carry 0 or Key_unknown, and no command may match them.
  if (key->key() == 0 || key->key() == Qt::Key_unknown)
    return nullptr;
  // The key and its modifiers are compared with each action's shortcut, and the first match in the
  // table's order wins, whether or not that action is enabled; actions without a shortcut are
  // skipped so that an empty sequence never matches.
  const QKeySequence pressed(key->keyCombination());
  for (QAction *action : m_actions.All())
    if (!action->shortcut().isEmpty() && action->shortcut() == pressed)
      return action;
  return nullptr;
}

bool TfrmQuery::eventFilter(QObject *watched, QEvent *event)
{
  QWidget *control = nullptr;
  // A control matches either itself or its viewport, since a scroll area delivers its mouse and
  // context-menu events to the viewport.
  for (QWidget *candidate : {static_cast<QWidget *>(mmoSQL), static_cast<QWidget *>(mmoQueryResult),
                             static_cast<QWidget *>(dbListView)})
    if (watched == candidate || watched == static_cast<QAbstractScrollArea *>(candidate)->viewport())
      control = candidate;
  // Events of any other object go to the base filter unchanged.
  if (!control)
    return TcFormWindow::eventFilter(watched, event);

  switch (event->type()) {
  case QEvent::FocusIn:
    // Focus records which control the editing commands act on, and SetState then enables the
    // commands for it, such as Paste only in the SQL editor.
    m_activeControl = control;
    SetState();
    break;
  case QEvent::ShortcutOverride:
    // The editors bind some of the console's keys themselves (Ctrl+U lowers
    // the case there, Ctrl+D duplicates a line, Ctrl+L cuts it): the
    // console's commands come first. Left unclaimed, the key goes to the
    // console's shortcut.
    if (ShortcutAction(static_cast<QKeyEvent *>(event))) {
      // The control and the state are set before the shortcut fires, so the command acts on this
      // control and sees its enabled state; ignore() leaves the key to the shortcut, and true
      // keeps the editor from claiming it.
      m_activeControl = control;
      SetState();
      event->ignore();
      return true;
    }
    break;
  case QEvent::KeyPress:
    // A console key whose command is disabled reaches the editor as a key
    // press: the editor's own binding must not act on it either.
    if (ShortcutAction(static_cast<QKeyEvent *>(event)))
      return true;
    break;
  case QEvent::ContextMenu: {
    // Only the two editors have a console pop-up; for the grid the event goes on to the base
    // filter.
    QMenu *popup = control == mmoSQL ? popSQL : control == mmoQueryResult ? popQueryResult : nullptr;
    if (!popup)
      break;
    // The control is made active and the state refreshed before the menu shows, so its items fit
    // the control that was clicked; popup() returns at once.
    m_activeControl = control;
    SetState();
    popup->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
    return true;
  }
  default:
    break;
  }
  return TcFormWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- clipboard

void TfrmQuery::ClipboardAction(TeAction command)
{
  SetState();
  if (QsciScintilla *editor = ActiveEditor()) {
    // Copy and Select All work in either editor and Cut in any writable one, while Paste, Undo and
    // Redo act only on the SQL editor.
    if (command == actEditCopy)
      editor->copy();
    else if (command == actEditCut && !editor->isReadOnly())
      editor->cut();
    else if (command == actEditPaste && editor == mmoSQL)
      editor->paste();
    else if (command == actEditUndo && editor == mmoSQL)
      editor->undo();
    else if (command == actEditRedo && editor == mmoSQL)
      editor->redo();
    else if (command == actEditSelectAll)
      editor->selectAll(true);
  } else if (m_activeControl == dbListView && command == actEditCopy) {
    // From the grid only Copy works, and it copies the text the grid gives for its cell.
    QApplication::clipboard()->setText(dbListView->GetCellText());
  }
  // Cut, paste, undo and redo change what can be undone or copied, so the state is computed again.
  SetState();
}

// ---------------------------------------------------------------- find and replace

void TfrmQuery::onFind(TeAction command)
{
  // Find and Replace are separate dialogs, so each keeps its own text and options.
  TcFindDialog *dialog = command == actEditReplace ? dlgReplace : dlgFind;
  // Marking the dialog unsearched makes its next onFindNext a first search.
  dialog->SetSearched(false);
  // A selection in the active editor becomes the text to find; without one, the dialog keeps its
  // last text.
  if (QsciScintilla *editor = ActiveEditor(); EditorHasSelection(editor))
    dialog->SetFindText(editor->selectedText());
  // Raising and activating the dialog brings forward one that is already open behind the window.
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

bool TfrmQuery::onFindNext(TcFindDialog *dialog)
{
  bool firstSearch = false;
  // A dialog's text and options become the stored ones, and Find Next from the action (dialog
  // null) reuses them later.
  if (dialog) {
    m_findText = dialog->FindText();
    m_findOptions = dialog->Options();
    firstSearch = !dialog->Searched();
    dialog->SetSearched(true);
  }
  bool found = false;
  // Empty find text gives false without searching.
  if (QsciScintilla *editor = ActiveEditor(); editor && !m_findText.isEmpty()) {
    found = SearchEditor(editor, m_findText, m_findOptions, firstSearch);
    // On a miss the caret moves to the start of the text.
    if (!found)
      editor->setCursorPosition(0, 0);
  }
  SetState();
  return found;
}

void TfrmQuery::onReplace(bool all)
{
  const TcBusyCursor cursor(TcBusyCursor::Kind::AppStart);
  // Replacing is for the SQL editor whatever had the focus last.
  m_activeControl = mmoSQL;
  const QString text = dlgReplace->FindText();
  const QString replacement = dlgReplace->ReplaceText();
  const TcFindOptions options = dlgReplace->Options();
  int count = 0;
  // Replace All is one undo action, so a single Undo reverts every replacement.
  if (all)
    mmoSQL->beginUndoAction();
  int previous = -1;
  for (;;) {
    // The current selection is replaced if it matches, and then the next match is found; the loop
    // ends after one pass without all, at no further match, or when nothing is selected.
    if (ReplaceEditorSelection(mmoSQL, text, replacement, options))
      ++count;
    if (!all || !onFindNext(dlgReplace) || !EditorHasSelection(mmoSQL))
      break;
    // Each match lies past the last one: a replacement that holds the text
    // is never searched again.
    int start = 0;
    int end = 0;
    EditorSelectionIndexes(mmoSQL, start, end);
    // Searching down, a match at 5 after one at 40 has wrapped and ends the loop; searching up,
    // one at 30 after 20 does the same; previous starts at -1, so the first upward match is never
    // taken as wrapped.
    if (options.down ? start <= previous : (previous >= 0 && start >= previous))
      break;
    previous = start;
  }
  if (all) {
    mmoSQL->endUndoAction();
    SetStatusText(u"Replaced %1 instance%2"_s.arg(count).arg(PluralSuffix(count)));
    // Keeps the caret's own position from replacing the count in the status bar until the caret
    // moves.
    m_statusHeldAt = CaretOf(mmoSQL);
  }
  SetState();
}

// ---------------------------------------------------------------- text commands

void TfrmQuery::ChangeCase(bool upper)
{
  QsciScintilla *editor = ActiveEditor();
  // Only a writable active editor with a selection changes; otherwise nothing happens.
  if (!editor || editor->isReadOnly() || !EditorHasSelection(editor))
    return;
  int start = 0;
  int end = 0;
  // The start is read before the replacement, since replacing moves the selection.
  EditorSelectionIndexes(editor, start, end);
  const QString changed = AsciiCase(editor->selectedText(), upper);
  editor->replaceSelectedText(changed);
  // The changed text is selected again, so a second case change acts on the same range; AsciiCase
  // keeps the length, and a selection from 12 to 18 stays from 12 to 18.
  EditorSelectIndexes(editor, start, start + int(changed.size()));
  SetState();
}

void TfrmQuery::onUpperCase()
{
  ChangeCase(true);
}

void TfrmQuery::onLowerCase()
{
  ChangeCase(false);
}

void TfrmQuery::OnInsertParagraphMark()
{
  QsciScintilla *editor = ActiveEditor();
  if (!editor || editor->isReadOnly())
    return;
  // The selection stays and the mark follows it; with no selection the mark goes in at the caret.
  editor->replaceSelectedText(editor->selectedText() + PilcrowChar);
  SetState();
}

// ---------------------------------------------------------------- saved queries

void TfrmQuery::mnuFavoritesClick()
{
  // The menu is filled again each time it opens, so it shows every saved query the form set holds.
  if (TcFormSet *formSet = FormSet())
    formSet->FillFavoritesMenu(mnuFavorites);
  QString statement;
  // A statement that does not tokenize leaves the text empty, and Add is then disabled.
  try {
    statement = GetCurrentStatement(SplitAtSemicolon);
  } catch (const TcException &) {
    // Nothing to save while the text does not read.
  }
  m_actions[actFavoritesAdd]->setEnabled(!XmlEncode(statement).isEmpty());
}

void TfrmQuery::mnuFavoritesAddClick()
{
  TcFormSet *formSet = FormSet();
  if (!formSet)
    return;
  // Tested after the prompt: the window may have closed while the prompt was open.
  const TcLifeGuard self(this);
  const std::optional<QString> heading =
      TcPrompt::Input(u"Add Saved Query"_s, u"Please specify a 'Saved Query' heading"_s, {}, false, this);
  // A cancelled or blank heading saves nothing.
  if (!self || !heading || TrimText(*heading).isEmpty())
    return;
  QString statement;
  try {
    statement = XmlEncode(GetCurrentStatement(SplitAtSemicolon));
  } catch (const TcException &error) {
    TcPrompt::Exception(error.Message(), TePromptIcon::Error, this);
    return;
  }
  if (statement.isEmpty())
    return;
  TcFavorite *favorites = formSet->Favorites();
  // The query is stored encoded under its heading and written to file at once.
  favorites->AddSQL(*heading, statement);
  favorites->SaveToFile();
}

void TfrmQuery::actFavoritesEditClick()
{
  if (TcFormSet *formSet = FormSet())
    formSet->Favorites()->Manage();
}

// ---------------------------------------------------------------- spool

void TfrmQuery::onSpool()
{
  // A toggle: with no spool file it asks for one, and with one it turns spooling off.
  if (m_spoolFileName.isEmpty()) {
    const TcLifeGuard self(this);
    QString fileName = TcPrompt::SaveFileName(u"Spool SQL Console Output"_s, {},
                                              u"Text Files (*.txt);;All Files (*.*)"_s, this);
    // The window went away during the dialog.
    if (!self)
      return;
    if (!fileName.isEmpty()) {
      // A name without a suffix gets ".txt": "out" becomes "out.txt", while "out.log" stays as it
      // is.
      if (QFileInfo(fileName).suffix().isEmpty())
        fileName += u".txt"_s;
      // Only a file in an existing folder turns spooling on; a cancelled or unusable choice leaves
      // it off.
      if (QFileInfo(fileName).absoluteDir().exists()) {
        m_spoolFileName = fileName;
        SetState();
        return;
      }
    }
  }
  m_spoolFileName.clear();
  SetState();
}

void TfrmQuery::Spool(const QString &statement)
{
  // Each run adds a block: the trimmed statement, a blank line, the pane's whole text and a final
  // newline.
  const QString text = TrimText(statement) + u"\n\n"_s + ResultText() + u'\n';
  QFile file(m_spoolFileName);
  QString failure;
  // Append mode keeps the earlier runs in the file and creates it when it is missing.
  if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) {
    failure = file.errorString();
  } else {
    const QByteArray bytes = text.toUtf8();
    // A short write or a failed flush counts as a failure.
    if (file.write(bytes) != bytes.size() || !file.flush())
      failure = file.errorString();
    file.close();
  }
  // A failure is shown as a warning, and spooling stays on for the next run.
  if (!failure.isEmpty())
    TcPrompt::Message(u"Spooling failed: %1"_s.arg(failure), TcPrompt::CaptionInformation,
                      TePromptIcon::Warning, this);
}
