#pragma once
// The find and replace dialog every editor window shares, and the plain-text
// search of a QScintilla editor it drives.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QsciScintilla;

struct TcFindOptions
{
  bool down = true;
  bool matchCase = false;
  bool wholeWord = false;
};

// Modeless find or replace dialog: non-modal, stays on top of its parent
// window. The owner answers its requests; the dialog searches nothing itself.
class TcFindDialog final : public QDialog
{
  Q_OBJECT

public:
  enum Mode { FindMode, ReplaceMode };

  explicit TcFindDialog(Mode mode, QWidget *parent = nullptr);

  Mode GetMode() const { return m_mode; }
  QString FindText() const;
  void SetFindText(const QString &text);
  QString ReplaceText() const;
  void SetReplaceText(const QString &text);
  TcFindOptions Options() const;
  void SetOptions(const TcFindOptions &options);
  // "Not yet searched": false makes the next search a first search (from the
  // top, or from the bottom when searching up). The owner keeps it.
  bool Searched() const { return m_searched; }
  void SetSearched(bool searched) { m_searched = searched; }

  QPushButton *FindNextButton() const { return m_findNext; }
  QPushButton *ReplaceButton() const { return m_replace; }
  QPushButton *ReplaceAllButton() const { return m_replaceAll; }

signals:
  void FindNextRequested();
  void ReplaceRequested();    // replace mode only
  void ReplaceAllRequested(); // replace mode only
  void Closed();              // closed or hidden by the user

protected:
  // Cancel, Escape and the close button all end here.
  void done(int result) override;

private:
  void UpdateButtons();

  Mode m_mode;
  bool m_searched = false;
  QLineEdit *m_findEdit = nullptr;
  QLineEdit *m_replaceEdit = nullptr;
  QCheckBox *m_wholeWord = nullptr;
  QCheckBox *m_matchCase = nullptr;
  QRadioButton *m_up = nullptr;
  QRadioButton *m_down = nullptr;
  QPushButton *m_findNext = nullptr;
  QPushButton *m_replace = nullptr;
  QPushButton *m_replaceAll = nullptr;
  QPushButton *m_cancel = nullptr;
};

// Searches a QScintilla editor for text with the options. firstSearch starts
// at the top (at the end when searching up), else from the caret or
// selection: down from the selection's end, up from its start. A match is
// selected and scrolled into view. Plain text, never a pattern. Returns
// whether found; when not, the selection is left as it was.
bool SearchEditor(QsciScintilla *editor, const QString &text, const TcFindOptions &options, bool firstSearch);

// Replaces the selection with replacement when it is a match of text with the
// options (so Replace after Find Next replaces what was found); returns
// whether it did.
bool ReplaceEditorSelection(QsciScintilla *editor, const QString &text, const QString &replacement,
                            const TcFindOptions &options);

// Replaces every match in the whole editor as one undo step; returns the
// count.
int ReplaceAllInEditor(QsciScintilla *editor, const QString &text, const QString &replacement,
                       const TcFindOptions &options);
