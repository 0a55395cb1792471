#pragma once
// The Query Builder's diagram controls: a box per table (TvPanel) with a
// title bar and the table's column list (TImageListBox), and an elbow line
// (TvEdge) from a column row of one box to a row of another. The boxes are
// moved by their title bar and resized by their border; the column lists
// drag a column onto another control. The controls know nothing of SQL:
// their owner connects them to the statement model through the part a box
// shows and through their events, which it assigns in code.
//
// Dragging a column: a column list starts a drag of its selected entry; a
// control that should take such drops gets a TcColumnDropTarget, which asks
// its owner on every move whether the drop is welcome. When the drag ends the
// source list reports the control it was dropped on (none when it was not
// taken) and the position there, in that control's viewport coordinates for
// scroll areas. Everything runs on the UI thread; QDrag::exec runs a nested
// event loop, so the source list guards itself after it.
#include "engine/statements/Statement.h"

#include <QColor>
#include <QList>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class TvPanel;

// The drag in progress: its source list, and where it was dropped.
class TcColumnDrag final
{
public:
  TcColumnDrag() = delete;
  // Null outside a drag.
  static QObject *Source();
  // A drop target took the drop.
  static void Dropped(QWidget *target, QPoint position);
  // Used by the source list around its drag, and by tests that play one.
  static void Begin(QObject *source);
  static QWidget *DropTarget();
  static QPoint DropPoint();
  static void End();
};

// Lets a control take dropped columns. Owned by the control.
class TcColumnDropTarget final : public QObject
{
  Q_OBJECT

public:
  // Whether a drop of source at position is taken; also runs on every move.
  using AcceptHandler = std::function<bool(QWidget *target, QObject *source, QPoint position)>;

  TcColumnDropTarget(QWidget *target, AcceptHandler accept);

  // The same steps a move and a drop over the control run (tests call them).
  bool DragMove(QPoint position);
  bool Drop(QPoint position);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *m_target;
  AcceptHandler m_accept;
};

// A list box that shows an image before each entry: the image of the
// entry's object's TcObject::GetTag in ImageList (none for -1 or for an
// object that is not a TcObject); the text starts after the image's room.
class TImageListBox final : public QListWidget
{
  Q_OBJECT

public:
  // Sender is the list's parent (the box).
  using ScrollEvent = std::function<void(QWidget *sender, int position, int code)>;
  using DragOverEvent = std::function<bool(QWidget *sender, QObject *source, QPoint position)>;
  using EndDragEvent = std::function<void(TImageListBox *sender, QWidget *target, QPoint position)>;

  explicit TImageListBox(QWidget *parent = nullptr);

  const QList<QPixmap> *ImageList() const { return m_imageList; }
  void SetImageList(const QList<QPixmap> *images);
  // Every entry's height: a line of the list's font, or an image when taller.
  int RowHeight() const;
  int ImageWidth() const;

  void AddItem(const QString &text, TcObject *object);
  TcObject *ItemObject(int row) const;
  // The object of the current entry; null when none is selected.
  TcObject *SelectedObject() const;
  // The objects of all selected entries, in list order.
  QList<TcObject *> Selections() const;
  // Selects every entry whose object is listed (the first entry holding it);
  // deselects nothing.
  void SetSelections(const QList<TcObject *> &objects);

  // Reports a scroll of the list through onVerticalScroll.
  virtual void Scroll(int position, int code);
  // Starts dragging the selected entry, as a press and a move past the
  // drag threshold do; returns when the drag has ended.
  void BeginDrag();
  // Whether a press and a move begin a drag (the diagram's lists).
  void SetDragSource(bool on) { m_dragSource = on; }

  ScrollEvent onVerticalScroll;
  DragOverEvent OnDragOver;
  EndDragEvent OnEndDrag;
  std::function<void()> OnMouseDown;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  const QList<QPixmap> *m_imageList = nullptr;
  bool m_dragSource = false;
  bool m_pressed = false;
  QPoint m_pressPoint;
  int m_scrollCode = 0;
};

// The rounded box with a border: fill colour (index 0) and border colour
// (index 1).
class TvCustomPanel : public QWidget
{
  Q_OBJECT

public:
  explicit TvCustomPanel(QWidget *parent = nullptr);

  // Any index but 1 gives the fill.
  QColor GetPanelColor(int index) const;
  // Other indexes than 0 and 1 are ignored.
  virtual void SetPanelColor(int index, const QColor &color);
  int Corner() const { return m_corner; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QColor m_fill;
  QColor m_border;
  int m_corner = 8;
};

// One table box of the diagram.
class TvPanel final : public TvCustomPanel, public TcPartPanel
{
  Q_OBJECT

public:
  static constexpr int DefaultWidth = 120;
  static constexpr int DefaultHeight = 80;
  // The room between the box's edge and its title and list: the border in
  // which the pointer resizes the box.
  static constexpr int BorderRoom = 4;
  static inline const QColor SelectedColor{185, 209, 234};
  static inline const QColor UnselectedColor{215, 228, 242};
  static inline const QColor BorderColor{255, 255, 255};

  using MoveEvent = std::function<void(TvPanel *sender)>;
  using ScrollEvent = std::function<void(TvPanel *sender, int position)>;

  explicit TvPanel(QWidget *parent);

  // TcPartPanel
  void SetStatementPart(TcStatementPart *part) override;
  int PanelTop() const override { return y(); }
  int PanelLeft() const override { return x(); }
  int PanelHeight() const override { return height(); }
  int PanelWidth() const override { return width(); }
  void SetPanelGeometry(int top, int left, int height, int width) override;

  TcStatementPart *StatementPart() const { return m_part; }
  // The title, which a box too narrow for it also shows as its tool tip.
  void SetCaption(const QString &name);
  QString Caption() const;
  // The width at which the whole title shows.
  int TitleWidth() const;
  void AddItem(const QString &text, TcObject *object);
  void SetImageList(const QList<QPixmap> *images);
  void SetPanelColor(int index, const QColor &color) override;
  // Where, from the box's top, a link to the row attaches: the bottom of the
  // title bar for -1 or a row scrolled above the list, the bottom of the
  // list for a row scrolled below it, else the row's middle.
  int GetItemCenterY(int row) const;
  // Colours the box holding control as selected and its sibling boxes as not.
  static void Select(QWidget *control);

  QLabel *Title() const { return m_title; }
  TImageListBox *Items() const { return m_items; }
  bool Dragging() const { return m_dragging; }

  MoveEvent OnMove;
  ScrollEvent OnScroll;

  // The pointer steps of moving and resizing, in the coordinates of the
  // title (StartDrag from it, Move) or of the box (StartDrag, Resize).
  void StartDrag(QPoint position);
  void MoveBy(QPoint position);
  void Resize(QPoint position);
  void StopDrag() { m_dragging = false; }
  // The resize zone of a position per axis: 0 near the start, 2 near the
  // end, 1 between.
  QPoint Zone(QPoint position) const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void LayoutChildren();

  QLabel *m_title;
  TImageListBox *m_items;
  TcStatementPart *m_part = nullptr;
  QPoint m_dragStart;
  bool m_dragging = false;
  int m_rightOffset = 0;
  int m_bottomOffset = 0;
};

// The elbow line of a join between a row of one box and a row of another;
// a transparent child of the boxes' parent placed over the gap between them.
class TvEdge final : public QWidget
{
  Q_OBJECT

public:
  enum TeLineStyle { elsNone = -1, elsHorizontal = 1, elsVertical = 2 };

  explicit TvEdge(QWidget *parent);

  QPointer<TvPanel> SourcePanel;
  QPointer<TvPanel> TargetPanel;
  int SourceRow = -1;
  int TargetRow = -1;

  // Places the line between the two boxes as they are now and repaints it.
  void DrawLink();

  int LineStyle() const { return m_style; }
  // y at the left and right end (horizontal), x at the top and bottom end
  // (vertical); -1 until drawn.
  int StartCoordinate() const { return m_start; }
  int EndCoordinate() const { return m_end; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int m_start = -1;
  int m_end = -1;
  int m_style = elsNone;
};
