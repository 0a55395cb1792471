/*
 * Implements the query diagram's widgets: boxes that show a title over a list of entries, the
 * elbow lines that join rows of two boxes, and dragging entries between widgets. A column drag
 * keeps its state in one process-wide DragState instead of in the MIME data.
 * TImageListBox::BeginDrag calls TcColumnDrag::Begin and runs QDrag::exec. While exec runs, a
 * TcColumnDropTarget's filter asks its accept handler about each move, and on a drop calls
 * TcColumnDrag::Dropped. Once exec returns, BeginDrag reads DropTarget and DropPoint, calls End
 * and hands the result to OnEndDrag. TvEdge places itself using the boxes' geometry and
 * TvPanel::GetItemCenterY.
 */
#include "ui/QueryDiagram.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Drop targets only react to drags carrying this format. The payload stays empty, because the
// source is read from DragState.
const QString ColumnMimeType = u"application/x-tabulex-column"_s;

// The state of the single column drag that can run at a time. The QPointers turn null if the
// source or the target is destroyed while the drag runs.
struct DragState
{
  QPointer<QObject> Source;
  QPointer<QWidget> Target;
  QPoint Point;
  bool Active = false;
};

// A function-local static, so it is created on first use.
DragState &State()
{
  static DragState state;
  return state;
}

// Halves to even, as the resize zones' limits are rounded.
int RoundHalfEven(double value)
{
  // In the default rounding mode std::nearbyint rounds ties to even, so 2.5 gives 2 and 3.5 gives
  // 4.
  return int(std::nearbyint(value));
}

// Draws an entry: the fill, the image of its object's tag, the text after
// the image's room.
class TcImageItemDelegate final : public QStyledItemDelegate
{
public:
  // The delegate is parented to the list, so it is deleted with it; m_list is only a back-pointer.
  explicit TcImageItemDelegate(TImageListBox *list) : QStyledItemDelegate(list), m_list(list) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
  {
    const QRect rect = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    painter->save();
    // The whole cell is filled here and the base class paint is never called, so the style draws
    // no focus frame or selection decoration.
    painter->fillRect(rect, selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
    const int imageWidth = m_list->ImageWidth();
    // Without an image list no image is drawn, and ImageWidth is then 0, so the text starts 3 px
    // in.
    if (const QList<QPixmap> *images = m_list->ImageList()) {
      const TcObject *object = m_list->ItemObject(index.row());
      const int tag = object ? object->GetTag() : -1;
      // The tag is used as an index into the images. A missing object gives -1, and any tag
      // outside the list draws nothing. The image sits 1 px from the left and is centred
      // vertically.
      if (tag >= 0 && tag < images->size())
        painter->drawPixmap(rect.left() + 1, rect.top() + (rect.height() - images->at(tag).height()) / 2,
                            images->at(tag));
    }
    // Clipping keeps long text from running into the neighbouring rows.
    painter->setClipRect(rect);
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // The text starts 3 px after the image room: with 16 px wide images it begins at rect.left() +
    // 19.
    painter->drawText(rect.adjusted(imageWidth + 3, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    // Undoes the clip and pen set above.
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
  {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Every row takes RowHeight, so TvPanel::LayoutChildren can fit whole rows. The width comes
    // from the base class.
    size.setHeight(m_list->RowHeight());
    return size;
  }

private:
  TImageListBox *m_list;
};

} // namespace

// ---------------------------------------------------------------- drag

QObject *TcColumnDrag::Source()
{
  // Null when no drag is running, or when the source has been destroyed.
  return State().Active ? State().Source.data() : nullptr;
}

void TcColumnDrag::Begin(QObject *source)
{
  // Begin also clears the target and point, so a drag that nobody accepts cannot pick up the drop
  // of an earlier drag.
  State() = DragState{source, nullptr, {}, true};
}

void TcColumnDrag::Dropped(QWidget *target, QPoint position)
{
  // Dropped does not check Active; it only stores where the drop landed.
  State().Target = target;
  State().Point = position;
}

QWidget *TcColumnDrag::DropTarget()
{
  // Stays null if no target accepted the drop.
  return State().Target.data();
}

QPoint TcColumnDrag::DropPoint()
{
  return State().Point;
}

void TcColumnDrag::End()
{
  // After End, Source() returns null, so drag events that arrive late are refused.
  State() = DragState{};
}

// The filter is a child of the target and is deleted with it.
TcColumnDropTarget::TcColumnDropTarget(QWidget *target, AcceptHandler accept)
    : QObject(target), m_target(target), m_accept(std::move(accept))
{
  // Scroll areas get their drag events on the viewport.
  QWidget *receiver = target;
  if (auto *area = qobject_cast<QAbstractScrollArea *>(target))
    receiver = area->viewport();
  receiver->setAcceptDrops(true);
  // The filter sits on the receiver (the viewport of a scroll area), while the handler is always
  // passed m_target.
  receiver->installEventFilter(this);
}

bool TcColumnDropTarget::DragMove(QPoint position)
{
  QObject *source = TcColumnDrag::Source();
  // Accepting needs a running drag, a handler, and the handler's consent. The position is in
  // receiver coordinates.
  return source && m_accept && m_accept(m_target, source, position);
}

bool TcColumnDropTarget::Drop(QPoint position)
{
  if (!DragMove(position))
    return false;
  // Stored so that BeginDrag can read it once QDrag::exec returns.
  TcColumnDrag::Dropped(m_target, position);
  return true;
}

bool TcColumnDropTarget::eventFilter(QObject *watched, QEvent *event)
{
  switch (event->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    auto *move = static_cast<QDragMoveEvent *>(event);
    // Drags without the column format fall through to the widget's own handling.
    if (!move->mimeData()->hasFormat(ColumnMimeType))
      return false;
    // An enter is accepted so that moves follow; each move decides.
    if (event->type() == QEvent::DragEnter || DragMove(move->position().toPoint()))
      move->acceptProposedAction();
    else
      move->ignore();
    // Column drags are consumed here, so the widget never sees them.
    return true;
  }
  case QEvent::Drop: {
    auto *drop = static_cast<QDropEvent *>(event);
    if (!drop->mimeData()->hasFormat(ColumnMimeType))
      return false;
    if (Drop(drop->position().toPoint()))
      drop->acceptProposedAction();
    else
      drop->ignore();
    return true;
  }
  default:
    // All other events pass through unchanged.
    return QObject::eventFilter(watched, event);
  }
}

// ---------------------------------------------------------------- TImageListBox

TImageListBox::TImageListBox(QWidget *parent) : QListWidget(parent)
{
  setItemDelegate(new TcImageItemDelegate(this));
  // Matches the delegate, which gives every row the same height.
  setUniformItemSizes(true);
  // Each scroll step is a whole row, as LayoutChildren shows only whole rows.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // actionTriggered fires before the valueChanged it causes, so the action is kept here for the
  // next valueChanged. It is reset there, so changes made by code report SliderNoAction.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { m_scrollCode = action; });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    Scroll(value, m_scrollCode);
    m_scrollCode = QAbstractSlider::SliderNoAction;
  });
  // The drop target is a child of the list. It passes the list itself to OnDragOver, and accepts
  // nothing while OnDragOver is unset.
  new TcColumnDropTarget(this, [this](QWidget *, QObject *source, QPoint position) {
    return OnDragOver && OnDragOver(this, source, position);
  });
}

int TImageListBox::RowHeight() const
{
  // The font height plus 2, raised to the height of the first image: a 13 px font gives 15, and
  // with 16 px images the row is 16.
  int height = fontMetrics().height() + 2;
  if (m_imageList && !m_imageList->isEmpty())
    height = std::max(height, m_imageList->first().height());
  return height;
}

void TImageListBox::SetImageList(const QList<QPixmap> *images)
{
  // Only the pointer is kept, so the list of images must stay alive while it is set.
  m_imageList = images;
  // Lays the items out again, since RowHeight may have changed.
  doItemsLayout();
  viewport()->update();
}

int TImageListBox::ImageWidth() const
{
  // Only the first image's width is used.
  return m_imageList && !m_imageList->isEmpty() ? m_imageList->first().width() : 0;
}

void TImageListBox::AddItem(const QString &text, TcObject *object)
{
  auto *item = new QListWidgetItem(text, this);
  // The object is stored as a plain void pointer in UserRole; the item does not own it.
  item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(object)));
}

TcObject *TImageListBox::ItemObject(int row) const
{
  const QListWidgetItem *entry = item(row);
  // Null for a row that does not exist.
  return entry ? static_cast<TcObject *>(entry->data(Qt::UserRole).value<void *>()) : nullptr;
}

TcObject *TImageListBox::SelectedObject() const
{
  const QListWidgetItem *entry = currentItem();
  // The current item counts only while it is selected.
  return entry && entry->isSelected() ? ItemObject(row(entry)) : nullptr;
}

QList<TcObject *> TImageListBox::Selections() const
{
  // Objects come out in row order.
  QList<TcObject *> objects;
  for (int i = 0; i < count(); ++i)
    if (item(i)->isSelected())
      objects.append(ItemObject(i));
  return objects;
}

void TImageListBox::SetSelections(const QList<TcObject *> &objects)
{
  // Adds to the existing selection without clearing it. Each object selects only its first
  // matching row, and objects not found in the list are ignored.
  for (TcObject *object : objects)
    for (int i = 0; i < count(); ++i)
      if (ItemObject(i) == object) {
        item(i)->setSelected(true);
        break;
      }
}

void TImageListBox::Scroll(int position, int code)
{
  // The handler receives the parent widget, not the list.
  if (onVerticalScroll)
    onVerticalScroll(parentWidget(), position, code);
}

void TImageListBox::BeginDrag()
{
  // exec runs a nested event loop during which the list may be deleted; the guard is checked
  // afterwards.
  const QPointer<TImageListBox> self(this);
  TcColumnDrag::Begin(this);
  auto *drag = new QDrag(this);
  auto *data = new QMimeData;
  data->setData(ColumnMimeType, QByteArray());
  drag->setMimeData(data);
  // Blocks until the drop or the cancel; copy is the default action.
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  // Read before End clears them.
  QWidget *target = TcColumnDrag::DropTarget();
  const QPoint point = TcColumnDrag::DropPoint();
  TcColumnDrag::End();
  // Called on a cancel too, with a null target; it is skipped if the list is gone.
  if (self && OnEndDrag)
    OnEndDrag(this, target, point);
}

void TImageListBox::mousePressEvent(QMouseEvent *event)
{
  // The base class runs first, so the selection is already updated when OnMouseDown selects the
  // box. Only a left press arms a drag.
  QListWidget::mousePressEvent(event);
  m_pressed = event->button() == Qt::LeftButton;
  m_pressPoint = event->position().toPoint();
  if (OnMouseDown)
    OnMouseDown();
}

void TImageListBox::mouseMoveEvent(QMouseEvent *event)
{
  // A drag starts only on a drag-source list, after a left press, once the pointer has moved at
  // least startDragDistance (Manhattan). Clearing m_pressed allows one drag per press, and the
  // early return skips the base class's move handling.
  if (m_dragSource && m_pressed && (event->buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
    m_pressed = false;
    BeginDrag();
    return;
  }
  QListWidget::mouseMoveEvent(event);
}

void TImageListBox::mouseReleaseEvent(QMouseEvent *event)
{
  m_pressed = false;
  QListWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- TvCustomPanel

TvCustomPanel::TvCustomPanel(QWidget *parent) : QWidget(parent)
{
  // Both colours start as the window colour, so the border does not show until it is set.
  m_fill = palette().color(QPalette::Window);
  m_border = m_fill;
}

QColor TvCustomPanel::GetPanelColor(int index) const
{
  // Any index other than 1 reads the fill.
  return index == 1 ? m_border : m_fill;
}

void TvCustomPanel::SetPanelColor(int index, const QColor &color)
{
  // Indexes other than 0 and 1 are ignored without a repaint.
  if (index == 0)
    m_fill = color;
  else if (index == 1)
    m_border = color;
  else
    return;
  update();
}

void TvCustomPanel::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  const QRect all = rect();
  // The whole rectangle is filled first, so the corners outside the rounded shape take the fill
  // colour too.
  painter.fillRect(all, m_fill);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(m_border);
  painter.setBrush(m_fill);
  // The 0.5 inset puts the 1 px pen on pixel centres; the corner radius is half of m_corner.
  painter.drawRoundedRect(QRectF(all).adjusted(0.5, 0.5, -0.5, -0.5), m_corner / 2.0, m_corner / 2.0);
}

// ---------------------------------------------------------------- TvPanel

TvPanel::TvPanel(QWidget *parent) : TvCustomPanel(parent)
{
  // Plain text makes markup characters in names show as they are.
  m_title = new QLabel(u" "_s, this);
  m_title->setTextFormat(Qt::PlainText);
  m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_title->setAutoFillBackground(true);
  // Mouse events on the title move the box (see eventFilter).
  m_title->installEventFilter(this);
  m_items = new TImageListBox(this);
  m_items->setFrameShape(QFrame::NoFrame);
  m_items->SetDragSource(true);
  // Clicking the list selects this box.
  m_items->OnMouseDown = [this] { Select(m_items); };
  // The list's scroll position is passed on as this box's OnScroll.
  m_items->onVerticalScroll = [this](QWidget *, int position, int) {
    if (OnScroll)
      OnScroll(this, position);
  };
  setMouseTracking(true);
  // The order matters: SetPanelColor colours the title whatever the index, so the fill is set last
  // to leave the title in the fill colour.
  SetPanelColor(1, BorderColor);
  SetPanelColor(0, UnselectedColor);
  // The children are laid out at once, so they have sizes before the box is first shown.
  setGeometry(0, 0, DefaultWidth, DefaultHeight);
  LayoutChildren();
}

void TvPanel::SetStatementPart(TcStatementPart *part)
{
  m_part = part;
}

void TvPanel::SetPanelGeometry(int top, int left, int height, int width)
{
  // The arguments come in a different order from setGeometry's x, y, width, height.
  setGeometry(left, top, width, height);
}

void TvPanel::SetCaption(const QString &name)
{
  // The label carries a leading space as padding; the tooltip shows the bare name.
  m_title->setText(u" "_s + name);
  m_title->setToolTip(name);
}

// The text's advance, which includes the leading space, plus the label's margins and frame on both
// sides, 2 * BorderRoom and 4.
int TvPanel::TitleWidth() const
{
  // The label's own margins come on top of the text.
  return m_title->fontMetrics().horizontalAdvance(m_title->text()) + 2 * m_title->margin() +
         2 * m_title->frameWidth() + 2 * BorderRoom + 4;
}

QString TvPanel::Caption() const
{
  // Includes the leading space added by SetCaption.
  return m_title->text();
}

void TvPanel::AddItem(const QString &text, TcObject *object)
{
  m_items->AddItem(text, object);
}

void TvPanel::SetImageList(const QList<QPixmap> *images)
{
  m_items->SetImageList(images);
  // An image taller than the text makes the rows taller.
  LayoutChildren();
}

void TvPanel::SetPanelColor(int index, const QColor &color)
{
  TvCustomPanel::SetPanelColor(index, color);
  // The title's window colour follows whatever colour was set last, whichever index it was set
  // for.
  QPalette palette = m_title->palette();
  palette.setColor(QPalette::Window, color);
  m_title->setPalette(palette);
}

void TvPanel::LayoutChildren()
{
  // One line of the title font plus 2.
  const int titleHeight = m_title->fontMetrics().height() + 2;
  const int inner = std::max(0, width() - 2 * BorderRoom);
  m_title->setGeometry(BorderRoom, BorderRoom, inner, titleHeight);
  // Whole rows only: the list ends at its last whole row, so no row shows
  // cut in half; what is left below is the box's own fill.
  const int room = std::max(0, height() - 2 * BorderRoom - titleHeight);
  const int row = m_items->RowHeight();
  const int chrome = 2 * m_items->frameWidth();
  // For example, with 100 px of room, 16 px rows and no frame (NoFrame is set in the constructor),
  // rows is 6, so the list is 96 px high and 4 px of fill shows below it. If not even one row
  // fits, the list gets all the room.
  const int rows = row > 0 ? (room - chrome) / row : 0;
  m_items->setGeometry(BorderRoom, BorderRoom + titleHeight, inner, rows > 0 ? rows * row + chrome : room);
}

void TvPanel::resizeEvent(QResizeEvent *event)
{
  TvCustomPanel::resizeEvent(event);
  LayoutChildren();
}

int TvPanel::GetItemCenterY(int row) const
{
  // Returns a y in the box's coordinates, for TvEdge.
  const int base = m_items->y();
  const QListWidgetItem *entry = row >= 0 ? m_items->item(row) : nullptr;
  if (!entry)
    return base;
  const QRect rect = m_items->visualItemRect(entry);
  const int top = rect.top();
  const int bottom = rect.bottom() + 1;
  // A row scrolled above the top clamps to the list's top, and a row below the bottom clamps to
  // its bottom. A row spanning 16 to 32 gives base + 28.
  if (top < 0)
    return base;
  if (m_items->height() < bottom)
    return base + m_items->height();
  return base + (top + bottom) / 2 + 4;
}

void TvPanel::Select(QWidget *control)
{
  TvPanel *box = nullptr;
  // Walks up from the control to the nearest enclosing TvPanel.
  for (QWidget *widget = control; widget && !box; widget = widget->parentWidget())
    box = qobject_cast<TvPanel *>(widget);
  if (!box || !box->parentWidget())
    return;
  // Only boxes that are direct children of the same parent are recoloured, so exactly one of them
  // shows as selected.
  for (TvPanel *other : box->parentWidget()->findChildren<TvPanel *>(Qt::FindDirectChildrenOnly))
    other->SetPanelColor(0, other == box ? SelectedColor : UnselectedColor);
}

void TvPanel::StartDrag(QPoint position)
{
  m_dragging = true;
  m_dragStart = position;
  // The distances to the right and bottom edges let a resize keep the grab point at the same
  // distance from the edge.
  m_rightOffset = width() - position.x();
  m_bottomOffset = height() - position.y();
  Select(this);
}

void TvPanel::MoveBy(QPoint position)
{
  if (!m_dragging)
    return;
  // Moves by the pointer's offset from the press point. Pressing at (10,5) and moving to (30,5)
  // shifts the box 20 px right. The position is clamped at 0, so the box never goes left of or
  // above its parent's origin.
  move(std::max(0, x() + position.x() - m_dragStart.x()), std::max(0, y() + position.y() - m_dragStart.y()));
  if (OnMove)
    OnMove(this);
}

QPoint TvPanel::Zone(QPoint position) const
{
  // A box 100 wide has edge zones at x ≤ 20 and x ≥ 80, with the middle zone between them.
  const auto zone = [](int at, int size) {
    if (at <= RoundHalfEven(0.2 * size))
      return 0;
    if (at >= RoundHalfEven(0.8 * size))
      return 2;
    return 1;
  };
  return {zone(position.x(), width()), zone(position.y(), height())};
}

void TvPanel::Resize(QPoint position)
{
  const QPoint zone = Zone(position);
  static const Qt::CursorShape shapes[3][3] = {
      {Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::SizeBDiagCursor},
      {Qt::SizeVerCursor, Qt::ArrowCursor, Qt::SizeVerCursor},
      {Qt::SizeBDiagCursor, Qt::SizeHorCursor, Qt::SizeFDiagCursor},
  };
  // The table is indexed by [x zone][y zone]. With mouse tracking on, this sets the hover cursor
  // even when no drag is running.
  setCursor(shapes[zone.x()][zone.y()]);
  if (!m_dragging)
    return;
  // A box never shrinks below what shows its title and a row.
  constexpr int Smallest = 24;
  QRect box = geometry();
  if (zone.x() == 0) {
    // The right edge stays put while the left edge follows the pointer, capped so the width never
    // drops below Smallest.
    const int shift = std::min(position.x() - m_dragStart.x(), box.width() - Smallest);
    box.setLeft(box.left() + shift);
  } else if (zone.x() == 2) {
    // A box 100 wide grabbed at x = 95 has an offset of 5; with the pointer at 150 the width
    // becomes 155.
    box.setWidth(std::max(Smallest, position.x() + m_rightOffset));
  }
  if (zone.y() == 0) {
    const int shift = std::min(position.y() - m_dragStart.y(), box.height() - Smallest);
    box.setTop(box.top() + shift);
  } else if (zone.y() == 2) {
    box.setHeight(std::max(Smallest, position.y() + m_bottomOffset));
  }
  setGeometry(box);
  if (OnMove)
    OnMove(this);
}

void TvPanel::mousePressEvent(QMouseEvent *event)
{
  if (event->button() == Qt::LeftButton)
    StartDrag(event->position().toPoint());
}

void TvPanel::mouseMoveEvent(QMouseEvent *event)
{
  // Moves over the box body resize it; moves over the title are routed to MoveBy by the filter.
  Resize(event->position().toPoint());
}

void TvPanel::mouseReleaseEvent(QMouseEvent *)
{
  StopDrag();
}

bool TvPanel::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == m_title) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto *mouse = static_cast<QMouseEvent *>(event);
      if (mouse->button() == Qt::LeftButton)
        StartDrag(mouse->position().toPoint());
      // All title mouse events are consumed, so the label itself gets none.
      return true;
    }
    case QEvent::MouseMove:
      MoveBy(static_cast<QMouseEvent *>(event)->position().toPoint());
      return true;
    case QEvent::MouseButtonRelease:
      StopDrag();
      return true;
    default:
      break;
    }
  }
  return TvCustomPanel::eventFilter(watched, event);
}

// ---------------------------------------------------------------- TvEdge

TvEdge::TvEdge(QWidget *parent) : QWidget(parent)
{
  // Clicks pass through to the boxes below; the size stays zero until DrawLink runs.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(0, 0, 0, 0);
}

void TvEdge::DrawLink()
{
  if (!SourcePanel || !TargetPanel)
    return;
  const QRect source = SourcePanel->geometry();
  const QRect target = TargetPanel->geometry();
  const int sourceRight = source.left() + source.width();
  const int targetRight = target.left() + target.width();
  const int sourceBottom = source.top() + source.height();
  const int targetBottom = target.top() + target.height();

  // The boxes overlap horizontally, with right edges exclusive. Source (0,0,100,50) and target
  // (20,80,100,50) give top 50, height 30, left 0, width 120, start 50, end 70. Boxes that overlap
  // vertically give a height of 0.
  if (source.left() < targetRight && target.left() < sourceRight) {
    // One above the other: a vertical elbow between their facing edges.
    const int top = std::min(sourceBottom, targetBottom);
    const int height = std::max({target.top() - sourceBottom, source.top() - targetBottom, 0});
    const int left = std::min(source.left(), target.left());
    const int width = std::max(sourceRight, targetRight) - left;
    const bool sourceLower = source.top() >= target.top();
    const QRect upper = sourceLower ? target : source;
    const QRect lower = sourceLower ? source : target;
    m_style = elsVertical;
    m_start = upper.left() + upper.width() / 2 - left;
    m_end = lower.left() + lower.width() / 2 - left;
    setGeometry(left, top, width, height);
  } else {
    // Side by side: a horizontal elbow between the two rows.
    const int top = std::min(source.top(), target.top());
    const int height = std::max(sourceBottom, targetBottom) - top;
    const int left = std::min(sourceRight, targetRight);
    // Source (0,0,100,50) and target (150,20,80,50) give left 100 and width 50, the gap between
    // them.
    const int width = std::max(target.left() - sourceRight, source.left() - targetRight);
    // Row centres are turned from box coordinates into this widget's coordinates.
    const int sourceY = source.top() + SourcePanel->GetItemCenterY(SourceRow) - top;
    const int targetY = target.top() + TargetPanel->GetItemCenterY(TargetRow) - top;
    const bool sourceLeft = source.left() < target.left();
    m_style = elsHorizontal;
    // m_start is always the y at the left end of the line.
    m_start = sourceLeft ? sourceY : targetY;
    m_end = sourceLeft ? targetY : sourceY;
    setGeometry(left, top, width, height);
  }
  // Drawn beneath the sibling boxes.
  lower();
  show();
  update();
}

void TvEdge::paintEvent(QPaintEvent *)
{
  // Nothing is drawn until DrawLink has chosen a style.
  if (m_style == elsNone)
    return;
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 1));
  const int w = width();
  const int h = height();
  // Strokes exclude their end points.
  const auto stroke = [&painter](int x1, int y1, int x2, int y2) {
    if (x1 == x2)
      painter.drawLine(x1, y1, x2, y2 - 1);
    else
      painter.drawLine(x1, y1, x2 - 1, y2);
  };
  if (m_style == elsHorizontal) {
    const int y1 = m_start;
    const int y2 = m_end;
    // An elbow line: across to the middle, then vertical, then on to the right side. A short mark
    // is drawn at each end, the one at the right starting 4 px before the edge.
    painter.drawPolyline(QPolygon({QPoint(0, y1), QPoint(w / 2, y1), QPoint(w / 2, y2), QPoint(w, y2)}));
    for (const QPoint at : {QPoint(0, y1), QPoint(w - 4, y2)}) {
      stroke(at.x(), at.y() - 1, at.x() + 4, at.y() - 1);
      stroke(at.x(), at.y() + 1, at.x() + 4, at.y() + 1);
      stroke(at.x() + 1, at.y() - 2, at.x() + 3, at.y() - 2);
      stroke(at.x() + 1, at.y() + 2, at.x() + 3, at.y() + 2);
    }
  } else {
    const int x1 = m_start;
    const int x2 = m_end;
    // The same elbow turned on its side, with marks at the top and 4 px above the bottom.
    painter.drawPolyline(QPolygon({QPoint(x1, 0), QPoint(x1, h / 2), QPoint(x2, h / 2), QPoint(x2, h)}));
    for (const QPoint at : {QPoint(x1, 0), QPoint(x2, h - 4)}) {
      stroke(at.x() - 1, at.y(), at.x() + 2, at.y());
      stroke(at.x() - 2, at.y() + 1, at.x() + 3, at.y() + 1);
      stroke(at.x() - 2, at.y() + 2, at.x() + 3, at.y() + 2);
      stroke(at.x() - 1, at.y() + 3, at.x() + 2, at.y() + 3);
    }
  }
}
