#include "windows/console/CellValueDialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmdbListViewEdit::TfrmdbListViewEdit(QWidget *parent) : QDialog(parent)
{
  setWindowFlag(Qt::Tool);
  setSizeGripEnabled(true);
  m_pages = new QTabWidget(this);
  auto *dataPage = new QWidget(m_pages);
  m_memo = new QPlainTextEdit(dataPage);
  QFont font(u"Courier New"_s);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  m_memo->setFont(font);
  m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto *dataLayout = new QVBoxLayout(dataPage);
  dataLayout->addWidget(m_memo);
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
  return m_memo->toPlainText();
}

QString TfrmdbListViewEdit::GetValue() const
{
  const QString text = m_memo->toPlainText();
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

bool TfrmdbListViewEdit::WrapsDisplay(quint8 options, qsizetype length)
{
  return (options & cvoWrap) && length <= WrapLimit;
}

void TfrmdbListViewEdit::DisplayValue()
{
  QString text;
  if ((m_options & cvoReadOnly) && (m_options & cvoHexadecimal)) {
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    text = HexDump(m_value);
  } else {
    text = m_options & cvoFixCRLF ? FixLineBreaks(m_value) : m_value;
    m_memo->setLineWrapMode(WrapsDisplay(m_options, text.size()) ? QPlainTextEdit::WidgetWidth
                                                                 : QPlainTextEdit::NoWrap);
  }
  m_memo->setPlainText(text);
  m_displayed = text;
  m_shown = m_memo->toPlainText();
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
