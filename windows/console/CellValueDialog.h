#pragma once
// The cell value dialog: one grid cell's value in a larger text box, editable
// when the grid is updatable; a read-only value can be shown as a hexadecimal
// dump or with its line breaks repaired.
#include "ui/ResultGrid.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TfrmdbListViewEdit final : public QDialog, public TcCellValueEditor
{
public:
  explicit TfrmdbListViewEdit(QWidget *parent = nullptr);

  // Makes every result grid use this dialog.
  static void Install();

  void SetOptions(quint8 options) override;
  quint8 Options() const override { return m_options; }
  void SetValue(const QString &text) override;
  // The memo's text (without the breaks between pieces of a long line); the
  // value as given while the user has not edited it, so
  // a display option never changes what is written back. After an edit the
  // value keeps its own line breaks (CR LF, CR, LF) wherever the user did
  // not change the text (KeepLineBreaks).
  QString GetValue() const override;
  void SetCaption(const QString &caption) override { setWindowTitle(caption); }
  void SetBounds(const QRect &bounds, bool place) override;
  QRect Bounds() const override;
  bool Execute() override { return exec() == QDialog::Accepted; }

  QString Value() const { return m_value; }
  QString DisplayedText() const;
  void DisplayValue();

  // Qt lays a block out whole, in time that grows faster than its length: a
  // single line of a million characters took seconds to show and seconds
  // for every key. A line longer than LongLine is shown in pieces of
  // PieceLength characters, a block each. The breaks between the pieces are
  // no part of the value: they are left out of what is written back and of
  // what is copied, so the value is the text the user sees without them.
  // With every block this short, Wrap Display holds for any value.
  static constexpr qsizetype LongLine = 10000;
  static constexpr qsizetype PieceLength = 1000;
  // The memo text (breaks as LF) with its long lines in pieces; softBreaks
  // gets the offsets of the breaks put between pieces.
  static QString PiecesText(const QString &memoText, QList<qsizetype> *softBreaks);
  // The memo's text between two document positions (all of it by default),
  // each line break one LF, without the breaks between pieces.
  QString MemoValueText(qsizetype from = 0, qsizetype to = -1) const;
  // Document positions of the breaks between pieces, as edits move them.
  const QList<qsizetype> &SoftBreaks() const { return m_softBreaks; }

  // The hexadecimal dump of a value, lines joined by CR LF.
  static QString HexDump(const QString &value);
  // Every CR LF, lone CR and lone LF (and every #31) becomes CR LF.
  static QString FixLineBreaks(const QString &value);
  // The text as the memo shows it: every line break one LF.
  static QString MemoText(const QString &text);
  // The edited memo text with the original's line breaks where the text
  // before the first and after the last change is unchanged; line breaks in
  // the changed part are of the original's one kind, or LF when it has
  // several or none.
  static QString KeepLineBreaks(const QString &original, const QString &edited);

  QPlainTextEdit *Memo() const { return m_memo; }
  QCheckBox *FixCRLFBox() const { return m_fixCRLF; }
  QCheckBox *HexadecimalBox() const { return m_hexadecimal; }
  QCheckBox *WrapBox() const { return m_wrap; }
  QLabel *PiecesNote() const { return m_piecesNote; }
  QPushButton *OkButton() const { return m_ok; }
  QPushButton *CancelButton() const { return m_cancel; }
  QTabWidget *Pages() const { return m_pages; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  void OptionClicked();
  // A change of the memo's text moves the breaks between pieces after it; a
  // break it removed is gone.
  void MemoChanged(int position, int removed, int added);

  QString m_value;
  quint8 m_options = 0;
  QString m_displayed; // the text last given to the memo
  QString m_shown;     // the memo's text as last displayed
  QList<qsizetype> m_softBreaks;
  bool m_displaying = false;
  QTabWidget *m_pages;
  QWidget *m_optionsPage;
  QPlainTextEdit *m_memo;
  QLabel *m_piecesNote;
  QCheckBox *m_fixCRLF;
  QCheckBox *m_hexadecimal;
  QCheckBox *m_wrap;
  QPushButton *m_ok;
  QPushButton *m_cancel;
};
