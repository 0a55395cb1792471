#include "windows/console/CellValueDialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The memo copies (and drags) the value's own text: without the breaks
// between the pieces of a long line.
class TcValueMemo final : public QPlainTextEdit
{
public:
  TcValueMemo(const TfrmdbListViewEdit *dialog, QWidget *parent) : QPlainTextEdit(parent), m_dialog(dialog) {}

protected:
  QMimeData *createMimeDataFromSelection() const override
  {
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setText(m_dialog->MemoValueText(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
  }

private:
  const TfrmdbListViewEdit *m_dialog;
};

} // namespace

TfrmdbListViewEdit::TfrmdbListViewEdit(QWidget *parent) : QDialog(parent)
{
  setWindowFlag(Qt::Tool);
  setSizeGripEnabled(true);
  m_pages = new QTabWidget(this);
  auto *dataPage = new QWidget(m_pages);
  m_memo = new TcValueMemo(this, dataPage);
  QFont font(u"Courier New"_s);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  m_memo->setFont(font);
  m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_piecesNote = new QLabel(
      u"Lines over %1 characters are shown in pieces of %2; the breaks between pieces are not part of the value."_s
          .arg(LongLine)
          .arg(PieceLength),
      dataPage);
  m_piecesNote->setTextFormat(Qt::PlainText);
  m_piecesNote->setWordWrap(true);
  m_piecesNote->hide();
  auto *dataLayout = new QVBoxLayout(dataPage);
  dataLayout->addWidget(m_memo);
  dataLayout->addWidget(m_piecesNote);
  connect(m_memo->document(), &QTextDocument::contentsChange, this, &TfrmdbListViewEdit::MemoChanged);
  m_pages->addTab(dataPage, u"&Data"_s);

  m_optionsPage = new QWidget(m_pages);
  m_fixCRLF = new QCheckBox(u"Fix Stream CR/LF "_s, m_optionsPage);
  m_hexadecimal = new QCheckBox(u"&Hexadecimal Display"_s, m_optionsPage);
  m_wrap = new QCheckBox(u"&Wrap Display"_s, m_optionsPage);
  auto *optionsLayout = new QVBoxLayout(m_optionsPage);
  optionsLayout->addWidget(m_fixCRLF);
  optionsLayout->addWidget(m_hexadecimal);
  optionsLayout->addWidget(m_wrap);
  optionsLayout->addStretch();
  m_pages->addTab(m_optionsPage, u"&Options"_s);

  m_ok = new QPushButton(u"&OK"_s, this);
  m_ok->setDefault(true);
  m_cancel = new QPushButton(u"&Cancel"_s, this);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addLayout(buttons);

  for (QCheckBox *box : {m_fixCRLF, m_hexadecimal, m_wrap})
    connect(box, &QCheckBox::clicked, this, &TfrmdbListViewEdit::OptionClicked);
}

void TfrmdbListViewEdit::Install()
{
  TDBListView::SetCellValueEditorFactory([](QWidget *parent) -> std::unique_ptr<TcCellValueEditor> {
    return std::make_unique<TfrmdbListViewEdit>(parent);
  });
}

void TfrmdbListViewEdit::SetOptions(quint8 options)
{
  m_options = options;
  m_hexadecimal->setChecked(options & cvoHexadecimal);
  m_fixCRLF->setChecked(options & cvoFixCRLF);
  m_wrap->setChecked(options & cvoWrap);
  m_fixCRLF->setEnabled(!m_hexadecimal->isChecked());
  m_wrap->setEnabled(!m_hexadecimal->isChecked());
  DisplayValue();
}

void TfrmdbListViewEdit::SetValue(const QString &text)
{
  m_value = text;
  DisplayValue();
}

QString TfrmdbListViewEdit::DisplayedText() const
{
  return MemoValueText();
}

QString TfrmdbListViewEdit::MemoValueText(qsizetype from, qsizetype to) const
{
  // The raw text keeps what the plain text would change (a no-break space);
  // only the document's own break characters become LF.
  const QString raw = m_memo->document()->toRawText();
  if (to < 0 || to > raw.size())
    to = raw.size();
  from = qBound<qsizetype>(0, from, to);
  QString text;
  text.reserve(to - from);
  auto soft = std::lower_bound(m_softBreaks.cbegin(), m_softBreaks.cend(), from);
  for (qsizetype i = from; i < to; ++i) {
    const char16_t c = raw[i].unicode();
    const bool isBreak =
        c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == 0xfdd0 || c == 0xfdd1;
    while (soft != m_softBreaks.cend() && *soft < i)
      ++soft;
    if (isBreak && soft != m_softBreaks.cend() && *soft == i)
      continue; // a break between pieces: no part of the value
    text += isBreak ? QChar(u'\n') : raw[i];
  }
  return text;
}

void TfrmdbListViewEdit::MemoChanged(int position, int removed, int added)
{
  if (m_displaying || m_softBreaks.isEmpty())
    return;
  QList<qsizetype> kept;
  kept.reserve(m_softBreaks.size());
  for (const qsizetype at : std::as_const(m_softBreaks)) {
    if (at < position)
      kept.append(at);
    else if (at >= position + removed)
      kept.append(at + added - removed);
  }
  m_softBreaks = kept;
}

QString TfrmdbListViewEdit::GetValue() const
{
  const QString text = MemoValueText();
  if (text == m_shown)
    return m_value;
  // The memo gives every line break as LF: the value's own come back from
  // it, or from the text displayed when a display option changed them.
  return KeepLineBreaks(MemoText(m_value) == m_shown ? m_value : m_displayed, text);
}

namespace {

// The length of the line break at i (CR LF, CR, LF or a Unicode line or
// paragraph separator, each one LF in the memo), 0 when there is none.
qsizetype BreakAt(const QString &text, qsizetype i)
{
  const char16_t c = text[i].unicode();
  if (c == u'\r')
    return i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
  return c == u'\n' || c == 0x2028 || c == 0x2029 ? 1 : 0;
}

} // namespace

QString TfrmdbListViewEdit::PiecesText(const QString &memoText, QList<qsizetype> *softBreaks)
{
  softBreaks->clear();
  QString text;
  qsizetype lineStart = 0;
  while (lineStart <= memoText.size()) {
    qsizetype lineEnd = memoText.indexOf(u'\n', lineStart);
    if (lineEnd < 0)
      lineEnd = memoText.size();
    const QStringView line = QStringView(memoText).mid(lineStart, lineEnd - lineStart);
    if (text.isEmpty() && line.size() > LongLine)
      text.reserve(memoText.size() + memoText.size() / PieceLength + 1);
    if (line.size() <= LongLine) {
      text += line;
    } else {
      for (qsizetype at = 0; at < line.size();) {
        qsizetype end = qMin(at + PieceLength, line.size());
        // A character written as two code units stays in one piece.
        if (end < line.size() && line[end - 1].isHighSurrogate())
          ++end;
        if (at > 0) {
          softBreaks->append(text.size());
          text += u'\n';
        }
        text += line.mid(at, end - at);
        at = end;
      }
    }
    if (lineEnd < memoText.size())
      text += u'\n';
    lineStart = lineEnd + 1;
  }
  return text;
}

QString TfrmdbListViewEdit::MemoText(const QString &text)
{
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype length = BreakAt(text, i);
    shown += length ? QChar(u'\n') : text[i];
    i += length ? length : 1;
  }
  return shown;
}

QString TfrmdbListViewEdit::KeepLineBreaks(const QString &original, const QString &edited)
{
  // Where each character the memo shows begins in the original, and the
  // original's breaks: one kind throughout is the kind new breaks get.
  QList<qsizetype> starts;
  QString shown;
  QString kind;
  bool oneKind = true;
  for (qsizetype i = 0; i < original.size();) {
    starts.append(i);
    const qsizetype length = BreakAt(original, i);
    if (length) {
      const QString breakText = original.mid(i, length);
      if (kind.isEmpty())
        kind = breakText;
      else if (kind != breakText)
        oneKind = false;
    }
    shown += length ? QChar(u'\n') : original[i];
    i += length ? length : 1;
  }
  starts.append(original.size());
  if (shown == edited)
    return original;
  const QString newBreak = oneKind && !kind.isEmpty() ? kind : u"\n"_s;

  // The parts before the first and after the last change keep the original
  // text; the changed part between them is the user's.
  qsizetype prefix = 0;
  const qsizetype most = qMin(shown.size(), edited.size());
  while (prefix < most && shown[prefix] == edited[prefix])
    ++prefix;
  qsizetype suffix = 0;
  while (suffix < most - prefix && shown[shown.size() - 1 - suffix] == edited[edited.size() - 1 - suffix])
    ++suffix;
  QString changed = edited.mid(prefix, edited.size() - prefix - suffix);
  changed.replace(u'\n', newBreak);
  return original.left(starts[prefix]) + changed + original.mid(starts[shown.size() - suffix]);
}

void TfrmdbListViewEdit::SetBounds(const QRect &bounds, bool place)
{
  resize(bounds.size());
  if (place) {
    move(bounds.topLeft());
  } else if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr) {
    move(main->geometry().center() - rect().center());
  }
}

QRect TfrmdbListViewEdit::Bounds() const
{
  return QRect(pos(), size());
}

QString TfrmdbListViewEdit::HexDump(const QString &value)
{
  // One byte per character where the value fits (binary shows that way),
  // else its UTF-8 bytes: nothing is dropped.
  bool latin = true;
  for (QChar c : value)
    if (c.unicode() > 255) {
      latin = false;
      break;
    }
  const QByteArray bytes = latin ? value.toLatin1() : value.toUtf8();
  QStringList lines;
  const qsizetype lineCount = bytes.size() / 16 + 1;
  for (qsizetype n = 0; n < lineCount; ++n) {
    const qsizetype o = n * 16;
    QString line =
        QString::asprintf("%02x%02x%02x  ", int((o >> 16) & 255), int((o >> 8) & 255), int(o & 255));
    QString digits;
    QString chars;
    for (qsizetype i = o; i < std::min(o + 16, bytes.size()); ++i) {
      const auto b = quint8(bytes.at(i));
      digits += QString::asprintf("%02x ", b);
      chars += b >= 32 && b <= 127 ? QChar(b) : QLatin1Char('.');
    }
    lines.append(line + digits.leftJustified(50, QLatin1Char(' ')) + chars);
  }
  return lines.join(u"\r\n"_s);
}

QString TfrmdbListViewEdit::FixLineBreaks(const QString &value)
{
  QString text = value;
  const QChar mark(31);
  text.replace(u"\r\n"_s, mark);
  text.replace(QLatin1Char('\r'), mark);
  text.replace(QLatin1Char('\n'), mark);
  text.replace(mark, u"\r\n"_s);
  return text;
}

void TfrmdbListViewEdit::DisplayValue()
{
  QString text;
  if ((m_options & cvoReadOnly) && (m_options & cvoHexadecimal)) {
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    text = HexDump(m_value);
  } else {
    text = m_options & cvoFixCRLF ? FixLineBreaks(m_value) : m_value;
    m_memo->setLineWrapMode(m_options & cvoWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  }
  QList<qsizetype> softBreaks;
  const QString pieces = PiecesText(MemoText(text), &softBreaks);
  m_displaying = true;
  m_memo->setPlainText(pieces);
  m_displaying = false;
  m_softBreaks = softBreaks;
  // Undoing the removal of a break between pieces would bring it back as
  // a line break of the value's own: a value shown in pieces has no undo.
  // A drop that moves text is reported as one change from the one place to
  // the other, which would lose the breaks between them: nor does it take
  // drops.
  m_memo->setUndoRedoEnabled(m_softBreaks.isEmpty());
  m_memo->setAcceptDrops(m_softBreaks.isEmpty());
  m_memo->viewport()->setAcceptDrops(m_softBreaks.isEmpty());
  m_piecesNote->setVisible(!m_softBreaks.isEmpty());
  m_displayed = text;
  m_shown = MemoValueText();
}

void TfrmdbListViewEdit::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  m_pages->setCurrentIndex(0);
  const bool readOnly = m_options & cvoReadOnly;
  m_memo->setReadOnly(readOnly);
  m_pages->setTabVisible(1, readOnly);
  m_ok->setVisible(!readOnly);
  if (readOnly) {
    m_cancel->setText(u"&Close"_s);
    m_cancel->setDefault(true);
  } else {
    m_memo->setFocus();
  }
}

void TfrmdbListViewEdit::OptionClicked()
{
  m_fixCRLF->setEnabled(!m_hexadecimal->isChecked());
  m_wrap->setEnabled(!m_hexadecimal->isChecked());
  quint8 options = m_options & cvoReadOnly;
  if (m_hexadecimal->isChecked())
    options |= cvoHexadecimal;
  if (m_fixCRLF->isChecked())
    options |= cvoFixCRLF;
  if (m_wrap->isChecked())
    options |= cvoWrap;
  m_options = options;
  DisplayValue();
}
