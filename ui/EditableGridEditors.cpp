/*
 * Supplies the grid's in-place editors: a drop-down combo made of a line edit, a painted arrow
 * button and a list widget, and a picture check box. The combo filters the edit's, the list's and
 * the list viewport's events itself. The arrow's Clicked signal and Alt+Down both call DropDown,
 * which toggles the list beside the cell and moves the focus between the list and the edit box.
 * The check box paints one of two indexed pictures and hands its clicks and keys to the grid.
 */
#include "ui/EditableGridEditors.h"

#include "ui/EditableGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The text in the edit box's character case.
QString InCase(const QString &text, quint8 charCase)
{
  // Value 1 gives upper case and 2 gives lower case; any other value leaves the text as typed.
  switch (charCase) {
  case 1:
    return text.toUpper();
  case 2:
    return text.toLower();
  default:
    return text;
  }
}

} // namespace

// ---------------------------------------------------------------- TGridComboBoxButton

TGridComboBoxButton::TGridComboBoxButton(QWidget *parent) : QWidget(parent)
{
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
}

void TGridComboBoxButton::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  QStyleOptionButton option;
  option.initFrom(this);
  option.state |= QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
  // A black arrow pointing down: strokes of 5, 3 and 1 pixels.
  painter.setPen(Qt::black);
  const int cx = width() / 2;
  const int cy = height() / 2;
  // Row i runs from cx-2+i to cx+2-i; with width 11 (cx 5) the rows cover x 3..7, 4..6 and 5,
  // centred on cy.
  for (int i = 0; i < 3; ++i) {
    const int y = cy - 1 + i;
    const int from = cx - 2 + i;
    const int to = cx + 3 - i; // not included
    if (to - 1 >= from)
      painter.drawLine(from, y, to - 1, y);
  }
}

void TGridComboBoxButton::mousePressEvent(QMouseEvent *event)
{
  // Every press is accepted so none reaches the grid under the button; only the left one opens the
  // list.
  if (event->button() == Qt::LeftButton)
    emit Clicked();
  event->accept();
}

// ---------------------------------------------------------------- TGridComboBox

TGridComboBox::TGridComboBox(QWidget *parent)
    : QFrame(parent), m_button(new TGridComboBoxButton(this)), m_edit(new QLineEdit(this)),
      m_list(new QListWidget(parent ? parent : this))
{
  // The list is a child of the combo's parent, so it is not clipped to the combo's one-row height
  // and can cover other cells.
  setFrameShape(QFrame::NoFrame);
  resize(147, 16);
  m_edit->setFrame(false);
  m_edit->setGeometry(0, 0, 135, 16);
  m_button->setGeometry(135, 0, 11, 16);
  m_list->hide();
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setMouseTracking(true);
  m_list->viewport()->setMouseTracking(true);
  m_list->installEventFilter(this);
  m_listViewport = m_list->viewport();
  m_listViewport->installEventFilter(this);
  m_edit->installEventFilter(this);
  connect(m_button, &TGridComboBoxButton::Clicked, this, &TGridComboBox::DropDown);
  // textEdited is not emitted by setText, so re-casing does not trigger itself; the cursor is
  // restored because setText moves it to the end.
  connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
    const QString cased = InCase(text, m_charCase);
    if (cased != text) {
      const int cursor = m_edit->cursorPosition();
      m_edit->setText(cased);
      m_edit->setCursorPosition(cursor);
    }
  });
}

void TGridComboBox::resizeEvent(QResizeEvent *event)
{
  QFrame::resizeEvent(event);
  // The button keeps its width at the right; the edit box takes the rest.
  const int buttonWidth = 11;
  m_button->setGeometry(width() - buttonWidth, 0, buttonWidth, height());
  // With width 147 the button sits at x 136 and the edit box is 136 wide; max stops a negative
  // width when the combo is narrower than the button.
  m_edit->setGeometry(0, 0, std::max(0, width() - buttonWidth), height());
}

bool TGridComboBox::IsDroppedDown() const
{
  return m_list->isVisible();
}

void TGridComboBox::SetColor(const QColor &color)
{
  QPalette palette = m_edit->palette();
  palette.setColor(QPalette::Base, color);
  m_edit->setPalette(palette);
}

void TGridComboBox::SetFocus()
{
  m_edit->setFocus();
}

QString TGridComboBox::GetText() const
{
  return m_edit->text();
}

void TGridComboBox::SetText(const QString &text)
{
  m_edit->setText(text);
}

QStringList TGridComboBox::Items() const
{
  QStringList items;
  for (int i = 0; i < m_list->count(); ++i)
    items.append(m_list->item(i)->text());
  return items;
}

void TGridComboBox::SetItems(const QStringList &items)
{
  m_list->clear();
  m_list->addItems(items);
}

void TGridComboBox::SetCharCase(quint8 charCase)
{
  // Only later typing is re-cased; the text already in the box stays as it is.
  m_charCase = charCase;
}

void TGridComboBox::DropDown()
{
  // Opening needs a hidden list, a parent and at least one entry; otherwise the list is hidden and
  // the edit box focused.
  if (m_list->isHidden() && parentWidget() && m_list->count() > 0) {
    QWidget *parent = parentWidget();
    if (m_list->parentWidget() != parent)
      m_list->setParent(parent);
    const TGrid *grid = TGrid::GridOf(parent);
    const QRect area = grid ? grid->GetRowsArea() : QRect(pos(), size());
    const int areaTop = area.top();
    const int areaBottom = area.top() + area.height();
    const int entries = std::min(8, m_list->count());
    const int itemHeight = std::max(1, m_list->sizeHintForRow(0));
    const int top = y();
    const int bottom = y() + height();
    // Example, rows area 0..200, row height 16, eight entries: a combo at y 150, height 16, has 34
    // below and 128 above, so the list opens above at y 22; at y 20 there are 20 above and 128
    // below, so it opens below at y 36. A tie goes above.
    int below = entries * itemHeight;
    if (bottom + below > areaBottom)
      below = areaBottom - bottom;
    const int c = top - entries * itemHeight;
    const int above = c < areaTop ? top - areaTop : entries * itemHeight;
    if (above < below)
      m_list->setGeometry(x(), bottom, width(), below);
    else
      m_list->setGeometry(x(), std::max(c, areaTop), width(), above);
    const QString text = m_edit->text();
    // The entry whose text equals the edit's, ignoring case, becomes current; with no such entry
    // none is.
    m_list->setCurrentRow(-1);
    for (int i = 0; i < m_list->count(); ++i)
      if (m_list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) {
        m_list->setCurrentRow(i);
        break;
      }
    m_list->setPalette(m_edit->palette());
    m_list->raise();
    m_list->show();
    m_list->setFocus();
  } else {
    m_list->hide();
    m_edit->setFocus();
  }
}

void TGridComboBox::CloseList(bool takeSelection)
{
  // Only a current item that is also selected is taken; otherwise the edit box keeps its text.
  if (takeSelection)
    if (QListWidgetItem *item = m_list->currentItem(); item && item->isSelected())
      m_edit->setText(item->text());
  if (m_list->isVisible())
    DropDown();
}

bool TGridComboBox::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == m_edit) {
    if (event->type() == QEvent::KeyPress) {
      auto *key = static_cast<QKeyEvent *>(event);
      // Alt+Down toggles the list; other keys go first to OnKeyDown, and a key it uses never
      // reaches OnKeyPress.
      if (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
        DropDown();
        return true;
      }
      if (OnKeyDown && OnKeyDown(key->key(), key->modifiers()))
        return true;
      const QString text = key->text();
      // Only printable text (first code at least 32) is offered to OnKeyPress; false swallows the
      // key so it is not typed.
      if (!text.isEmpty() && text.at(0).unicode() >= 32 && OnKeyPress && !OnKeyPress(text))
        return true;
    }
    return QFrame::eventFilter(watched, event);
  }
  // Compared by the pointers kept: the list may be half destroyed here.
  if (watched == m_listViewport) {
    if (event->type() == QEvent::MouseMove) {
      auto *mouse = static_cast<QMouseEvent *>(event);
      if (QListWidgetItem *item = m_list->itemAt(mouse->position().toPoint()))
        m_list->setCurrentItem(item);
    } else if (event->type() == QEvent::MouseButtonRelease) {
      auto *mouse = static_cast<QMouseEvent *>(event);
      QListWidgetItem *item = m_list->itemAt(mouse->position().toPoint());
      // A release over a selected entry copies it and closes the list; other releases pass on to
      // the list.
      if (item && item->isSelected()) {
        m_edit->setText(item->text());
        DropDown();
        return true;
      }
    }
    return QFrame::eventFilter(watched, event);
  }
  if (watched == m_list) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent *>(event)->key();
      // Enter and Esc act on release; their presses must not reach the
      // dialog, which would take them as OK or Cancel.
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        return true;
    } else if (event->type() == QEvent::KeyRelease) {
      const int key = static_cast<QKeyEvent *>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        CloseList(true);
        return true;
      }
      if (key == Qt::Key_Escape) {
        CloseList(false);
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Leaving the list closes it; the focus stays where the user put it.
      if (m_list->isVisible()) {
        // The new focus widget is read before hiding; when there is none, or it is still the list,
        // the edit box takes the focus.
        QWidget *now = QApplication::focusWidget();
        m_list->hide();
        if (!now || now == m_list)
          m_edit->setFocus();
      }
    }
  }
  return QFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------- TGridCheckBox

TGridCheckBox::TGridCheckBox(QWidget *parent) : QWidget(parent)
{
  setFocusPolicy(Qt::NoFocus);
}

void TGridCheckBox::SetState(bool state)
{
  m_state = state;
  update();
}

void TGridCheckBox::SetStateImages(int unticked, int ticked)
{
  // Indexes into the images list; -1, the default, draws no picture.
  m_stateImages[0] = unticked;
  m_stateImages[1] = ticked;
  update();
}

void TGridCheckBox::SetColor(const QColor &color)
{
  m_color = color;
  update();
}

void TGridCheckBox::paintEvent(QPaintEvent *)
{
  if (!parentWidget())
    return;
  QPainter painter(this);
  const int index = m_stateImages[m_state ? 1 : 0];
  // A missing image list or an index out of range gives a null pixmap, so only the colour is
  // drawn.
  const QPixmap picture =
      m_images && index >= 0 && index < m_images->size() ? m_images->at(index) : QPixmap();
  const QRect target((width() - picture.width()) / 2, (height() - picture.height()) / 2, picture.width(),
                     picture.height());
  if (m_color.isValid())
    painter.fillRect(rect(), m_color);
  if (!picture.isNull())
    painter.drawPixmap(target.topLeft(), picture);
}

void TGridCheckBox::mousePressEvent(QMouseEvent *event)
{
  if (TGrid *grid = TGrid::GridOf(parentWidget())) {
    // The click is moved into the parent's coordinates by adding pos(), so the grid handles it as
    // a click on the cell under the box.
    grid->GridMouseDown(event->button(), event->position().toPoint() + pos());
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void TGridCheckBox::keyPressEvent(QKeyEvent *event)
{
  if (TGrid *grid = TGrid::GridOf(parentWidget()); grid && grid->GridKeyDown(event->key())) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}
