// The Query Builder's diagram controls: column lists with key images, boxes
// that move, resize and select, elbow lines between rows, and column drops.
#include "ui/QueryDiagram.h"
#include "engine/statements/Schema.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QList<QPixmap> RedImages()
{
  QPixmap red(16, 16);
  red.fill(Qt::red);
  return {red, red};
}

// A table of the schema cache with "*" and n columns, the first one the key.
std::unique_ptr<TcSchema> TableOf(int columns)
{
  auto schema = std::make_unique<TcSchema>();
  schema->AddTableRow(u"main"_s, u"T"_s, u"TABLE"_s);
  for (int i = 0; i < columns; ++i)
    schema->AddColumnRow(u"T"_s, u"C%1"_s.arg(i));
  schema->AddPrimaryKeyRow(u"T"_s, u"C0"_s);
  return schema;
}

TcSchemaObject *TableObject(const TcSchema &schema)
{
  return schema.Object(0);
}

void Press(QWidget *widget, QPoint at)
{
  QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void MoveTo(QWidget *widget, QPoint at)
{
  QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void Release(QWidget *widget, QPoint at)
{
  QMouseEvent event(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

class QueryDiagramTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    pane.resize(800, 500);
    pane.show();
  }

  TvPanel *Box(QRect geometry, int columns = 3)
  {
    auto *box = new TvPanel(&pane);
    box->SetPanelGeometry(geometry.top(), geometry.left(), geometry.height(), geometry.width());
    box->SetCaption(u"T t%1"_s.arg(boxes.size()));
    schemas.push_back(TableOf(columns));
    for (TcBag *item : TableObject(*schemas.back())->Items())
      box->AddItem(static_cast<TcObject *>(item)->Name(), static_cast<TcObject *>(item));
    box->show();
    boxes.append(box);
    return box;
  }

  QWidget pane;
  QList<TvPanel *> boxes;
  std::vector<std::unique_ptr<TcSchema>> schemas;
};

TEST_F(QueryDiagramTest, ColumnListsDrawKeyImagesAndKeepTheirRoom)
{
  const QList<QPixmap> images = RedImages();
  auto schema = TableOf(2);
  TcObject plain; // a TcObject whose tag is its running number: no image for objects that are not columns
  plain.SetTag(-1);
  TImageListBox list(&pane);
  list.setGeometry(0, 0, 200, 120);
  list.setFrameShape(QFrame::NoFrame);
  list.AddItem(u"C0"_s, TableObject(*schema)->Column(1)); // the key: image 1
  list.AddItem(u"C1"_s, TableObject(*schema)->Column(2)); // tag -1: no image
  list.AddItem(u"x"_s, nullptr);
  list.show();

  const auto firstInk = [&list](int row) {
    const QImage image = list.viewport()->grab().toImage();
    const QRect rect = list.visualItemRect(list.item(row));
    for (int x = 0; x < rect.width(); ++x)
      for (int y = rect.top(); y <= rect.bottom(); ++y)
        if (image.pixelColor(x, y) != list.palette().color(QPalette::Base))
          return QPair<int, QColor>(x, image.pixelColor(x, y));
    return QPair<int, QColor>(-1, QColor());
  };
  // Without an image list the text starts 3 pixels in.
  EXPECT_GE(firstInk(0).first, 3);
  EXPECT_LE(firstInk(0).first, 5);

  list.SetImageList(&images);
  EXPECT_EQ(list.ImageWidth(), 16);
  EXPECT_EQ(firstInk(0).first, 1);
  EXPECT_EQ(firstInk(0).second, QColor(Qt::red));
  // No image, but the text keeps the image's room.
  EXPECT_GE(firstInk(1).first, 19);
  EXPECT_GE(firstInk(2).first, 19);

  // Selections: the objects of the selected entries; selecting adds.
  list.setSelectionMode(QAbstractItemView::ExtendedSelection);
  list.SetSelections({TableObject(*schema)->Column(2)});
  list.SetSelections({TableObject(*schema)->Column(1)});
  EXPECT_EQ(list.Selections(),
            (QList<TcObject *>{TableObject(*schema)->Column(1), TableObject(*schema)->Column(2)}));
}

TEST_F(QueryDiagramTest, TitleMovesTheBoxBorderResizesIt)
{
  TvPanel *box = Box({100, 100, 120, 80});
  int moves = 0;
  box->OnMove = [&moves](TvPanel *) { ++moves; };
  QLabel *title = box->Title();

  // Dragging the title up past the top of the parent stops at 0.
  Press(title, {10, 5});
  MoveTo(title, {40, -300});
  Release(title, {40, -300});
  EXPECT_EQ(box->pos(), QPoint(130, 0));
  EXPECT_EQ(moves, 1);
  EXPECT_FALSE(box->Dragging());

  // A press on the right half of the bottom border moves the right and bottom edges.
  box->move(100, 100);
  const QPoint corner(110, 78);
  EXPECT_EQ(box->Zone(corner), QPoint(2, 2));
  Press(box, corner);
  MoveTo(box, corner + QPoint(30, 20));
  Release(box, corner + QPoint(30, 20));
  EXPECT_EQ(box->geometry(), QRect(100, 100, 150, 100));
  EXPECT_EQ(box->cursor().shape(), Qt::SizeFDiagCursor);

  // The left border moves the left edge and keeps the right one.
  Press(box, {2, 50});
  EXPECT_EQ(box->Zone({2, 50}), QPoint(0, 1));
  MoveTo(box, {-18, 50});
  EXPECT_EQ(box->geometry(), QRect(80, 100, 170, 100));
  EXPECT_EQ(box->cursor().shape(), Qt::SizeHorCursor);
  Release(box, {-18, 50});

  // The zone limits are 20 % and 80 % of the size, rounded halves to even.
  box->resize(62, 62); // 12.4 and 49.6
  EXPECT_EQ(box->Zone({12, 50}).x(), 0);
  EXPECT_EQ(box->Zone({13, 49}), QPoint(1, 1));
  EXPECT_EQ(box->Zone({50, 13}), QPoint(2, 1));
}

// A box's column list shows whole rows only, at the size a new box has and
// after its bottom border is dragged: the last row shown is never cut.
TEST_F(QueryDiagramTest, ColumnListsShowWholeRowsOnly)
{
  const QList<QPixmap> images = RedImages();
  TvPanel *box = Box({100, 100, TvPanel::DefaultWidth, TvPanel::DefaultHeight}, 8);
  box->SetImageList(&images);
  QApplication::processEvents();
  TImageListBox *list = box->Items();
  const auto shownRows = [list] {
    const int row = list->visualItemRect(list->item(0)).height();
    EXPECT_GT(row, 0);
    EXPECT_EQ(list->viewport()->height() % row, 0)
        << "viewport " << list->viewport()->height() << ", row " << row;
    return list->viewport()->height() / row;
  };
  EXPECT_GE(shownRows(), 3);

  for (const int drag : {23, 9, -30}) {
    SCOPED_TRACE(drag);
    const QPoint bottom(box->width() / 2, box->height() - 2);
    Press(box, bottom);
    MoveTo(box, bottom + QPoint(0, drag));
    Release(box, bottom + QPoint(0, drag));
    QApplication::processEvents();
    shownRows();
    // The list stays inside the box.
    EXPECT_LE(list->geometry().bottom(), box->height() - 1);
  }
}

TEST_F(QueryDiagramTest, ClickingABoxSelectsItAlone)
{
  TvPanel *a = Box({5, 10, 120, 80});
  TvPanel *b = Box({135, 10, 120, 80});
  TvPanel::Select(b->Items());
  EXPECT_EQ(b->GetPanelColor(0), TvPanel::SelectedColor);
  EXPECT_EQ(a->GetPanelColor(0), TvPanel::UnselectedColor);
  EXPECT_EQ(b->Title()->palette().color(QPalette::Window), TvPanel::SelectedColor);
  Press(a, {60, 2});
  Release(a, {60, 2});
  EXPECT_EQ(a->GetPanelColor(0), TvPanel::SelectedColor);
  EXPECT_EQ(b->GetPanelColor(0), TvPanel::UnselectedColor);
  EXPECT_EQ(a->GetPanelColor(1), TvPanel::BorderColor);
  EXPECT_EQ(a->GetPanelColor(7), a->GetPanelColor(0));
}

TEST_F(QueryDiagramTest, LinksAttachToRowsAndTurnWithTheBoxes)
{
  TvPanel *source = Box({10, 10, 120, 150}, 12);
  TvPanel *target = Box({300, 60, 120, 150}, 3);
  TvEdge edge(&pane);
  edge.SourcePanel = source;
  edge.TargetPanel = target;
  edge.SourceRow = 2;
  edge.TargetRow = 1;
  edge.DrawLink();

  // Side by side: horizontal, across the gap, from row to row.
  EXPECT_EQ(edge.LineStyle(), TvEdge::elsHorizontal);
  EXPECT_EQ(edge.geometry(), QRect(130, 10, 170, 200));
  const QRect row2 = source->Items()->visualItemRect(source->Items()->item(2));
  EXPECT_EQ(source->GetItemCenterY(2), source->Items()->y() + (row2.top() + row2.bottom() + 1) / 2 + 4);
  EXPECT_EQ(edge.StartCoordinate(), source->GetItemCenterY(2));
  EXPECT_EQ(edge.EndCoordinate(), 50 + target->GetItemCenterY(1));
  EXPECT_EQ(source->GetItemCenterY(-1), source->Items()->y());

  // A row scrolled above the list attaches at the bottom of the title, one
  // below at the bottom of the list.
  source->Items()->scrollToItem(source->Items()->item(12), QAbstractItemView::PositionAtBottom);
  EXPECT_EQ(source->GetItemCenterY(0), source->Items()->y());
  source->Items()->scrollToTop();
  EXPECT_EQ(source->GetItemCenterY(12), source->Items()->y() + source->Items()->height());

  // One above the other: vertical, from the upper box's centre down.
  target->move(60, 250);
  edge.DrawLink();
  EXPECT_EQ(edge.LineStyle(), TvEdge::elsVertical);
  EXPECT_EQ(edge.geometry(), QRect(10, 160, 170, 90));
  EXPECT_EQ(edge.StartCoordinate(), 60);
  EXPECT_EQ(edge.EndCoordinate(), 110);
  // The source below the target: the target is the upper box.
  target->move(60, 0);
  source->move(10, 200);
  edge.DrawLink();
  EXPECT_EQ(edge.geometry(), QRect(10, 150, 170, 50));
  EXPECT_EQ(edge.StartCoordinate(), 110);
  EXPECT_EQ(edge.EndCoordinate(), 60);
  // The line is drawn in black.
  const QImage image = edge.grab().toImage();
  EXPECT_EQ(image.pixelColor(110, 10), QColor(Qt::black));
}

TEST_F(QueryDiagramTest, DropsGoToTheTargetThatTakesThem)
{
  TvPanel *box = Box({10, 10, 120, 120});
  QWidget other(&pane);
  QList<QPoint> asked;
  bool welcome = false;
  auto *target = new TcColumnDropTarget(&other, [&](QWidget *on, QObject *source, QPoint at) {
    EXPECT_EQ(on, &other);
    EXPECT_EQ(source, box->Items());
    asked.append(at);
    return welcome;
  });
  // Outside a drag nothing is taken.
  EXPECT_FALSE(target->DragMove({1, 1}));
  EXPECT_TRUE(asked.isEmpty());

  TcColumnDrag::Begin(box->Items());
  EXPECT_FALSE(target->Drop({3, 4}));
  EXPECT_EQ(TcColumnDrag::DropTarget(), nullptr);
  welcome = true;
  EXPECT_TRUE(target->Drop({5, 6}));
  EXPECT_EQ(TcColumnDrag::DropTarget(), &other);
  EXPECT_EQ(TcColumnDrag::DropPoint(), QPoint(5, 6));
  TcColumnDrag::End();
  EXPECT_EQ(asked, (QList<QPoint>{{3, 4}, {5, 6}}));

  // A column list is a drop target of its own, asking its OnDragOver.
  TvPanel *second = Box({200, 10, 120, 120});
  second->Items()->OnDragOver = [&](QWidget *sender, QObject *source, QPoint) {
    return sender == second->Items() && source == box->Items();
  };
  TcColumnDrag::Begin(box->Items());
  auto *own = second->Items()->findChild<TcColumnDropTarget *>();
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->Drop({4, 4}));
  EXPECT_EQ(TcColumnDrag::DropTarget(), second->Items());
  TcColumnDrag::End();
}

} // namespace
