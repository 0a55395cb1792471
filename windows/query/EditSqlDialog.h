#pragma once
// "Edit SQL": a modal editor with the workspace's SQL highlighting for a
// piece of SQL text: a whole statement typed by hand in the Query Builder,
// or the expression of one result column in the Query Wizard. The text
// comes back only when the user closes the dialog with OK.
#include <QDialog>

class QLabel;
class QPushButton;
class QsciScintilla;
class TcFormSet;

class TfrmTextEdit final : public QDialog
{
  Q_OBJECT

public:
  explicit TfrmTextEdit(QWidget *parent = nullptr);
  ~TfrmTextEdit() override;

  // Makes TcStatement::EditSQLText show this dialog.
  static void Install();

  // Not owned; none leaves the editor without highlighting.
  void SetFormSet(TcFormSet *workspace);
  TcFormSet *FormSet() const { return m_formSet; }
  // The caret goes to the start and the status follows.
  void SetSQLText(const QString &text);
  // The lines joined by CR LF.
  QString GetSQLText() const;
  // The caret's line and column from 1, as "%d/%d".
  void onSelMove();

  QsciScintilla *Editor() const { return mmoSQL; }
  QLabel *Status() const { return lblStatus; }
  QPushButton *OkButton() const { return btnOK; }
  QPushButton *CancelButton() const { return btnCancel; }
  QPushButton *HelpButton() const { return btnHelp; }

protected:
  void done(int result) override;
  // Escape in the editor cancels the dialog: the editor would take it.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  TcFormSet *m_formSet = nullptr;
  QsciScintilla *mmoSQL = nullptr;
  QLabel *lblStatus = nullptr;
  QPushButton *btnOK = nullptr;
  QPushButton *btnCancel = nullptr;
  QPushButton *btnHelp = nullptr;
};

// Edits text in the dialog, centred on the active window; true (and text
// changed to the editor's text) only on OK.
bool EditSQLText(TcFormSet *workspace, QString &text);
