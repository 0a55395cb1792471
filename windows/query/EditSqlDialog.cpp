/*
 * A modal dialog for editing SQL text in a QScintilla editor, with a line/column status label and
 * OK and Cancel buttons. Install points TcStatement's edit-text hook at EditSQLText. EditSQLText
 * builds the dialog on the stack, loads the text, runs it with exec and, only on Accept, writes
 * back the editor's text with CR LF line breaks. The workspace's SetupSQLEditor supplies the
 * highlighting, and done removes the lexer before the dialog closes.
 */
#include "windows/query/EditSqlDialog.h"

#include "engine/statements/Statement.h"
#include "ui/FormSet.h"
#include "ui/SqlEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmTextEdit::TfrmTextEdit(QWidget *parent) : QDialog(parent)
{
  setObjectName(u"frmTextEdit"_s);
  setWindowTitle(u"Edit SQL"_s);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  resize(480, 300);

  mmoSQL = new QsciScintilla(this);
  mmoSQL->setObjectName(u"mmoSQL"_s);
  mmoSQL->setUtf8(true);
  mmoSQL->setMarginWidth(1, 0);
  mmoSQL->SendScintilla(QsciScintillaBase::SCI_SETVSCROLLBAR, 1UL);
  lblStatus = new QLabel(this);
  lblStatus->setTextFormat(Qt::PlainText);
  btnOK = new QPushButton(u"&OK"_s, this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(u"&Cancel"_s, this);
  btnHelp = new QPushButton(u"&Help"_s, this);
  btnHelp->setEnabled(false);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(lblStatus, 1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(mmoSQL, 1);
  layout->addLayout(buttons);

  mmoSQL->installEventFilter(this);
  // The status follows both caret moves and edits, and the call after the connections sets it to
  // "1/1" for the empty editor.
  connect(mmoSQL, &QsciScintilla::cursorPositionChanged, this, &TfrmTextEdit::onSelMove);
  connect(mmoSQL, &QsciScintilla::textChanged, this, &TfrmTextEdit::onSelMove);
  onSelMove();
}

TfrmTextEdit::~TfrmTextEdit() = default;

void TfrmTextEdit::Install()
{
  TcStatement::SetEditTextHook(
      [](TcFormSet *workspace, QString &text) { return EditSQLText(workspace, text); });
}

void TfrmTextEdit::SetFormSet(TcFormSet *workspace)
{
  m_formSet = workspace;
  // A null workspace skips setup, so the editor keeps its plain defaults.
  if (workspace)
    workspace->SetupSQLEditor(mmoSQL);
}

void TfrmTextEdit::SetSQLText(const QString &text)
{
  mmoSQL->setText(text);
  // The caret goes back to the start, so the status reads "1/1" whatever setText left it at.
  mmoSQL->setCursorPosition(0, 0);
  onSelMove();
}

QString TfrmTextEdit::GetSQLText() const
{
  // The expression is built once. The text is split at any of the three line-break forms, with CR
  // LF listed first so it counts as one break, then joined with CR LF: "a\nb\rc" gives
  // "a\r\nb\r\nc".
  static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
  return mmoSQL->text().split(lineBreak).join(u"\r\n"_s);
}

void TfrmTextEdit::onSelMove()
{
  int line = 0;
  int index = 0;
  mmoSQL->getCursorPosition(&line, &index);
  // The index counts bytes of UTF-8: the column counts characters.
  const int column = EditorIndexFromPosition(mmoSQL, int(mmoSQL->positionFromLineIndex(line, index))) -
                     EditorIndexFromPosition(mmoSQL, int(mmoSQL->positionFromLineIndex(line, 0)));
  lblStatus->setText(u"%1/%2"_s.arg(line + 1).arg(column + 1));
}

bool TfrmTextEdit::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == mmoSQL && event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // An open completion list closes first, as the editor does it.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !mmoSQL->isListActive()) {
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmTextEdit::done(int result)
{
  // The highlighter belongs to the workspace, which may go before the dialog.
  mmoSQL->setLexer(nullptr);
  QDialog::done(result);
}

bool EditSQLText(TcFormSet *workspace, QString &text)
{
  // The active window may be null, and the dialog then has no parent. It is destroyed when the
  // function returns.
  TfrmTextEdit dialog(QApplication::activeWindow());
  dialog.SetFormSet(workspace);
  dialog.SetSQLText(text);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  text = dialog.GetSQLText();
  return true;
}
