#pragma once
// The object graph control: every node of a graph document is a small
// movable panel with a caption and an optional icon, every link a straight
// line between the centres of two panels. The model behind it is TcGraph.
#include "ui/GraphModel.h"

#include <QFont>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <functional>

class QGraphicsLineItem;

// A node's panel: a raised box with its caption, and image Icon - 1 of the
// image list at its top-left corner.
class TObjectPanel final : public QGraphicsItem
{
public:
  TObjectPanel(TcGraph *graph, TcNode *node) : m_graph(graph), m_node(node)
  {
    setAcceptedMouseButtons(Qt::AllButtons);
    setVisible(false);
    setZValue(1);
  }

  QRectF boundingRect() const override { return QRectF(0, 0, m_width, m_height); }
  void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
  // Only with an image list; otherwise nothing changes.
  void SetIcon(int icon);
  void SetSize(int width, int height);
  TcNode *Node() const { return m_node; }

  int Icon = -1;
  const QList<QPixmap> *Images = nullptr;
  QString Caption;
  QFont Font;
  Qt::Alignment Alignment = Qt::AlignHCenter;
  TColor Color = 0;
  QPointer<QMenu> Popup;

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
  void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
  TcGraph *m_graph;
  TcNode *m_node;
  qreal m_width = 0;
  qreal m_height = 0;
};

// The control's scene outlives it: a large graph's tens of thousands of
// panels and links take longer to free than the window's thread may stop
// answering, so they are freed a part at a time from the event loop once the
// control has gone (on this thread, as items of a scene must be). What is
// left when the application goes is freed before its windows.
class TGraphPanel final : public QGraphicsView, private TcGraphDisplay
{
public:
  explicit TGraphPanel(QWidget *parent = nullptr, TcUniformSource random = ProgramRandomSource());
  ~TGraphPanel() override;

  TcGraph &Graph() { return m_graph; }

  // Reading gives the base text form of the graph, which is empty.
  QString XML() const { return m_graph.GetXML(); }
  void SetXML(const QString &xml) { m_graph.SetXML(xml); }
  bool MultiSelect() const { return m_graph.MultiSelect; }
  void SetMultiSelect(bool value) { m_graph.MultiSelect = value; }
  const QList<QPixmap> *ImageList() const { return m_images; }
  void SetImageList(const QList<QPixmap> *images);
  int VertScroll() const;
  int HorizScroll() const;
  QMenu *PopupMenuPanel() const { return m_popupMenuPanel; }
  void SetPopupMenuPanel(QMenu *menu) { m_popupMenuPanel = menu; }

  void SetColorEntry(int index, TColor color);
  bool SelectNode(int32_t code);
  bool GetIsEmpty() const { return m_graph.GetIsEmpty(); }
  QString GetProperty(const QString &name, int32_t code) const;
  void SetProperty(const QString &name, int32_t code, const QString &value);

  // The node's panel, none while it is not registered.
  TObjectPanel *PanelOf(const TcNode *node) const;
  QGraphicsLineItem *LineOf(const TcEdge *edge) const;

  std::function<void(TcNode *node)> OnChange;
  std::function<void(int32_t code)> OnSelect;
  std::function<void(const QString &caption)> OnTextSelect;
  std::function<void(TcNode *node)> OnClick;

private:
  void CreateNodeControl(TcNode *node) override;
  void CreateEdgeControl(TcEdge *edge) override;
  void ReleaseControl(TcObject *item) override;
  void RefreshNodeControl(TcNode *node) override;
  void PlaceNodeControl(TcNode *node) override;
  void PlaceEdgeControl(TcEdge *edge) override;
  void RepaintEdge(TcEdge *edge) override;
  TColor NodeControlColor(const TcNode *node) const override;
  void FireClick(TcNode *node) override;
  void NotifySelection(TcNode *node) override;

  // Owned; handed to the release as the control goes.
  QGraphicsScene *m_scene;
  TcGraph m_graph;
  QHash<const TcObject *, QGraphicsItem *> m_controls;
  const QList<QPixmap> *m_images = nullptr;
  QPointer<QMenu> m_popupMenuPanel;
};

// Frees the scene and its items a part at a time from the event loop, as a
// graph control that goes does with its own, and its graph's nodes and
// edges; at once without an application. The scene is shown in no view, and
// nothing else refers to its items.
void ReleaseScene(QGraphicsScene *scene);
// How many scenes, and graphs of controls that went, wait to be freed.
int ScenesBeingReleased();

// Converts a colour stored as $00BBGGRR.
QColor ColorFromTColor(TColor color);
