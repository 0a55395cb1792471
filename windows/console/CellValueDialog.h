#pragma once
// The cell value dialog: one grid cell's value in a larger text box, editable
// when the grid is updatable; a read-only value can be shown as a hexadecimal
// dump or with its line breaks repaired.
#include "ui/ResultGrid.h"

#include <QDialog>

class QCheckBox;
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
  // The memo's text; the value as given while the user has not edited it, so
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

  // Word wrapping lays a line out again for every break it looks for, so a
  // long line without blanks costs time that grows with its square (a
  // million characters took minutes with the program frozen). Above this
  // many characters the memo does not wrap, whatever the option says; the
  // option itself is kept for the next value.
  static constexpr qsizetype WrapLimit = 20000;
  static bool WrapsDisplay(quint8 options, qsizetype length);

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
  QPushButton *OkButton() const { return m_ok; }
  QPushButton *CancelButton() const { return m_cancel; }
  QTabWidget *Pages() const { return m_pages; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  void OptionClicked();

  QString m_value;
  quint8 m_options = 0;
  QString m_displayed; // the text last given to the memo
  QString m_shown;     // the memo's text as last displayed
  QTabWidget *m_pages;
  QWidget *m_optionsPage;
  QPlainTextEdit *m_memo;
  QCheckBox *m_fixCRLF;
  QCheckBox *m_hexadecimal;
  QCheckBox *m_wrap;
  QPushButton *m_ok;
  QPushButton *m_cancel;
};
