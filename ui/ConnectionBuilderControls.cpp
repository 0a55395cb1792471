/*
 * Implements the controls that a connection dialog's parameter page builds: labels, line edits,
 * combo boxes, check boxes, radio buttons, memos, buttons, bevels and a file-or-folder chooser,
 * each a TParameterWidget of one TeParameterKind. Edits made by the user reach the owner through
 * NotifyChange, and a combo box entered by the keyboard or mouse also calls NotifyEnter. The
 * SetText and SetChecked setters block signals, so a value filled in from code is not reported
 * back as a change. TParameterPage creates the controls by kind on its page widget, grows the form
 * below its designed height, and rebuilds the tab chain by order key as controls are placed.
 */
#include "ui/ConnectionBuilderControls.h"

#include "ui/Prompt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// The browse button's fixed width in pixels, which is also the chooser's minimum height, and the
// gap between the edit and the button.
constexpr int ChooserButtonWidth = 21;
constexpr int ChooserSpacing = 2;

} // namespace

// ------------------------------------------------------------- TParameterLabel

TParameterLabel::TParameterLabel(TeParameterKind kind, QWidget *parent) : TParameterWidget(kind, parent)
{
  // Plain text, so parameter text that contains markup characters shows as typed.
  setTextFormat(Qt::PlainText);
  switch (kind) {
  case epaCaption:
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    break;
  case epaDescription: {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette colors = palette();
    // Descriptions take the active palette's highlight colour as their text colour, which sets
    // them apart from captions.
    colors.setColor(QPalette::WindowText, colors.color(QPalette::Active, QPalette::Highlight));
    setPalette(colors);
    break;
  }
  default:
    break;
  }
}

int TParameterLabel::Height() const
{
  return fontMetrics().height();
}

int TParameterLabel::HeightForWidth(int width) const
{
  if (!wordWrap())
    return Height();
  // Measures the text wrapped inside a very tall rectangle of the given width. The width is
  // clamped to at least 1 so that a zero or negative width still measures, and the result is never
  // less than one line.
  const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, qMax(1, width), 0x10000),
                                                  Qt::TextWordWrap | Qt::AlignLeft, text());
  return qMax(Height(), bounds.height());
}

// -------------------------------------------------------------- TParameterEdit

TParameterEdit::TParameterEdit(TeParameterKind kind, QWidget *parent) : TParameterWidget(kind, parent)
{
  // Both textEdited and editingFinished notify the owner, once for each keystroke and again when
  // editing ends.
  if (kind == epaPassword)
    setEchoMode(QLineEdit::Password);
  connect(this, &QLineEdit::textEdited, this, [this] { NotifyChange(); });
  connect(this, &QLineEdit::editingFinished, this, [this] { NotifyChange(); });
}

void TParameterEdit::SetText(const QString &text)
{
  // Blocks the edit's signals so that a value set from code is not reported as a user change.
  const QSignalBlocker blocker(this);
  setText(text);
}

void TParameterEdit::SetColor(TColor color)
{
  QPalette colors = palette();
  // Only clBtnFace is told apart: it gives the palette's button colour. Any other colour resets
  // Base to the default palette's base colour.
  colors.setColor(QPalette::Base,
                  color == clBtnFace ? colors.color(QPalette::Button) : QPalette().color(QPalette::Base));
  setPalette(colors);
}

// ---------------------------------------------------------- TParameterComboBox

TParameterComboBox::TParameterComboBox(QWidget *parent, bool extended)
    : TParameterWidget(epaComboBox, parent), m_extended(extended)
{
  // Extended combos are fixed lists and the others are editable. NoInsert keeps typed text from
  // being added as a new item.
  setEditable(!extended);
  setInsertPolicy(QComboBox::NoInsert);
  connect(this, &QComboBox::activated, this, [this] { NotifyChange(); });
  // A line edit exists only when the combo is editable, so extended combos notify through
  // activated alone.
  if (QLineEdit *edit = lineEdit()) {
    connect(edit, &QLineEdit::textEdited, this, [this] { NotifyChange(); });
    connect(edit, &QLineEdit::editingFinished, this, [this] { NotifyChange(); });
  }
}

void TParameterComboBox::SetText(const QString &text)
{
  const QSignalBlocker blocker(this);
  // An editable combo takes any text. A fixed list selects the matching item, and a text not in
  // the list makes findText return -1, which leaves no item selected.
  if (isEditable())
    setEditText(text);
  else
    setCurrentIndex(findText(text));
}

void TParameterComboBox::BeginUpdateItems()
{
  // Saves the earlier blocked state so that EndUpdateItems restores it instead of simply
  // unblocking. The two calls must come in pairs.
  m_signalsWereBlocked = blockSignals(true);
  setUpdatesEnabled(false);
}

void TParameterComboBox::EndUpdateItems()
{
  setUpdatesEnabled(true);
  blockSignals(m_signalsWereBlocked);
}

void TParameterComboBox::focusInEvent(QFocusEvent *event)
{
  QComboBox::focusInEvent(event);
  // Coming back from the combo's own drop-down list is no entering.
  if (m_extended || event->reason() == Qt::PopupFocusReason)
    return;
  // An hourglass cursor is held while NotifyEnter runs. Extended combos never notify on entering.
  TcBusyCursor busy(TcBusyCursor::Kind::Hourglass);
  NotifyEnter();
}

// ---------------------------------------------------------- TParameterCheckBox

TParameterCheckBox::TParameterCheckBox(QWidget *parent) : TParameterWidget(epaCheckBox, parent)
{
  // The clicked signal comes from the user, not from setChecked, so SetChecked needs its blocker
  // only for the other signals.
  connect(this, &QCheckBox::clicked, this, [this] { NotifyChange(); });
}

void TParameterCheckBox::SetChecked(bool checked)
{
  const QSignalBlocker blocker(this);
  setChecked(checked);
}

// ------------------------------------------------------------- TParameterRadio

TParameterRadio::TParameterRadio(QWidget *parent) : TParameterWidget(epaRadio, parent)
{
  connect(this, &QRadioButton::clicked, this, [this] { NotifyChange(); });
}

void TParameterRadio::SetChecked(bool checked)
{
  const QSignalBlocker blocker(this);
  setChecked(checked);
}

// -------------------------------------------------------------- TParameterMemo

TParameterMemo::TParameterMemo(QWidget *parent) : TParameterWidget(epaMemo, parent)
{
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TParameterMemo::SetText(const QString &text)
{
  const QSignalBlocker blocker(this);
  setPlainText(text);
}

int TParameterMemo::Height() const
{
  // Four lines plus the frame on both sides plus 8 pixels. For example, a line spacing of 16 and a
  // frame of 1 gives 64 + 2 + 8 = 74.
  return fontMetrics().lineSpacing() * 4 + 2 * frameWidth() + 8;
}

// ------------------------------------------------------------ TParameterButton

TParameterButton::TParameterButton(QWidget *parent) : TParameterWidget(epaButton, parent) {}

// ------------------------------------------------------------- TParameterBevel

TParameterBevel::TParameterBevel(QWidget *parent) : TParameterWidget(epaBevel, parent)
{
  setFrameShape(QFrame::HLine);
  setFrameShadow(QFrame::Sunken);
}

// -------------------------------------------------------------------- TChooser

TChooser::TChooser(QWidget *parent, TeParameterKind kind)
    : TParameterWidget(kind, parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
  // A typed path counts as well as a chosen one: a new file is named here.
  m_edit->setFocusPolicy(Qt::StrongFocus);
  m_button->setFocusPolicy(Qt::StrongFocus);
  // Focusing the chooser puts the keyboard focus in its edit.
  setFocusProxy(m_edit);
  connect(m_edit, &QLineEdit::textEdited, this, [this] { NotifyChange(); });
  connect(m_edit, &QLineEdit::editingFinished, this, [this] { NotifyChange(); });
  // Starts 144 pixels wide; resizeEvent lays out the edit and the button.
  resize(144, Height());
  connect(m_button, &QToolButton::clicked, this, [this] { BrowseClick(); });
  SetKind(kind);
}

void TChooser::SetKind(TeParameterKind kind)
{
  // Any kind other than epaFolder is treated as a file chooser.
  m_chooserKind = kind == epaFolder ? epaFolder : epaFile;
  m_button->setToolTip(m_chooserKind == epaFolder ? u"Select a Directory"_s : u"Select a File"_s);
  UpdateGlyph();
}

void TChooser::SetImages(const QList<QPixmap> *images)
{
  m_images = images;
  UpdateGlyph();
}

void TChooser::UpdateGlyph()
{
  // Image 0 is the file icon and image 1 the folder icon. With no list, or a list too short for
  // the index, the button shows "..." instead.
  const int index = m_chooserKind == epaFolder ? 1 : 0;
  if (m_images && index < m_images->size()) {
    m_button->setIcon(QIcon(m_images->at(index)));
    m_button->setText({});
  } else {
    m_button->setIcon({});
    m_button->setText(u"..."_s);
  }
}

void TChooser::SetText(const QString &text)
{
  const QSignalBlocker blocker(m_edit);
  m_edit->setText(text);
}

int TChooser::Height() const
{
  // Never lower than the button is wide.
  return qMax(m_edit->sizeHint().height(), ChooserButtonWidth);
}

void TChooser::BrowseClick()
{
  const QString chosen =
      m_chooserKind == epaFolder
          ? TcPrompt::DirectoryName(u"Select a Directory"_s, Text(), this)
          : TcPrompt::FileNameToOpenOrCreate(u"Select a File"_s, Text(), u"All Files (*)"_s, this);
  // A cancelled dialog returns an empty string, which leaves the current text unchanged.
  if (chosen.isEmpty())
    return;
  // SetText blocks the edit's signals, so the chosen path is reported by DoExit and not by
  // textEdited.
  SetText(chosen);
  DoExit();
}

void TChooser::resizeEvent(QResizeEvent *event)
{
  QWidget::resizeEvent(event);
  // The button sits at the right edge and the edit takes the rest less the gap, clamped at 0. At a
  // width of 144 the button starts at 123 and the edit is 121 wide.
  const int buttonLeft = width() - ChooserButtonWidth;
  m_edit->setGeometry(0, 0, qMax(0, buttonLeft - ChooserSpacing), height());
  m_button->setGeometry(buttonLeft, 0, ChooserButtonWidth, height());
}

// -------------------------------------------------------------- TParameterPage

TParameterPage::TParameterPage(QWidget *page, QWidget *form) : m_page(page), m_form(form)
{
  // Uses the page's style, or the application's style when there is no page.
  QStyle *style = page ? page->style() : QApplication::style();
  m_styleImages = {style->standardIcon(QStyle::SP_FileIcon).pixmap(16),
                   style->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16)};
  // Choosers are given a pointer to this list, not a copy of it.
  m_images = &m_styleImages;
}

TcParameterControl *TParameterPage::CreateControl(TeParameterKind kind)
{
  // Without a page no control is made. epaNone also ends with a null control.
  if (!m_page)
    return nullptr;
  TcParameterControl *control = nullptr;
  QWidget *widget = nullptr;
  // Records the new object both as the control interface and as the widget that must be shown.
  auto make = [&](auto *created) {
    control = created;
    widget = created;
  };
  switch (kind) {
  case epaCaption:
  case epaDescription:
  case epaLabel:
    make(new TParameterLabel(kind, m_page));
    break;
  case epaEdit:
  case epaPassword:
    make(new TParameterEdit(kind, m_page));
    break;
  case epaComboBox:
    make(new TParameterComboBox(m_page));
    break;
  case epaCheckBox:
    make(new TParameterCheckBox(m_page));
    break;
  case epaFile:
  case epaFolder: {
    auto *chooser = new TChooser(m_page, kind);
    chooser->SetImages(m_images);
    make(chooser);
    break;
  }
  case epaMemo:
    make(new TParameterMemo(m_page));
    break;
  case epaButton:
    make(new TParameterButton(m_page));
    break;
  case epaRadio:
    make(new TParameterRadio(m_page));
    break;
  case epaBevel:
    make(new TParameterBevel(m_page));
    break;
  case epaNone:
    break;
  }
  if (widget)
    widget->show();
  return control;
}

int TParameterPage::Width() const
{
  return m_page ? m_page->width() : 0;
}

void TParameterPage::SetFormGrowth(int pixels)
{
  if (!m_form)
    return;
  // The first call records the designed height and later calls measure from it, so growth does not
  // add up across calls. A negative growth gives the designed height.
  if (m_designedHeight < 0)
    m_designedHeight = m_form->height();
  m_form->resize(m_form->width(), m_designedHeight + qMax(0, pixels));
}

void TParameterPage::SetTabPosition(TcParameterControl *control, int order)
{
  auto *widget = dynamic_cast<QWidget *>(control);
  if (!widget)
    return;
  m_tabOrder.insert(order, widget);
  QWidget *previous = nullptr;
  // Rebuilds the whole chain each time in order-key order. Deleted (null) or hidden widgets are
  // skipped, so their neighbours are linked directly.
  for (const QPointer<QWidget> &next : std::as_const(m_tabOrder)) {
    if (!next || next->isHidden())
      continue;
    if (previous)
      QWidget::setTabOrder(previous, next);
    previous = next;
  }
}
