#include "ui/GraphPanel.h"

#include "foundation/Vocabulary.h"

#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

using namespace Qt::StringLiterals;

QColor ColorFromTColor(TColor color)
{
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

void TObjectPanel::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
  const QRectF rect = boundingRect();
  painter->fillRect(rect, ColorFromTColor(Color));
  painter->setPen(Qt::white);
  painter->drawLine(QPointF(0, 0), QPointF(m_width - 1, 0));
  painter->drawLine(QPointF(0, 0), QPointF(0, m_height - 1));
  painter->setPen(Qt::gray);
  painter->drawLine(QPointF(m_width - 1, 0), QPointF(m_width - 1, m_height - 1));
  painter->drawLine(QPointF(0, m_height - 1), QPointF(m_width - 1, m_height - 1));
  painter->setFont(Font);
  painter->setPen(Qt::black);
  painter->drawText(rect.adjusted(1, 0, -1, 0), int(Alignment | Qt::AlignVCenter), Caption);
  // Icons are counted from 1; 0 reserves the room but draws nothing.
  if (Icon > 0 && Images && Icon - 1 < Images->size())
    painter->drawPixmap(0, 0, Images->at(Icon - 1));
}

void TObjectPanel::SetIcon(int icon)
{
  if (!Images)
    return;
  Icon = icon;
  update();
}

void TObjectPanel::SetSize(int width, int height)
{
  prepareGeometryChange();
  m_width = width;
  m_height = height;
}

void TObjectPanel::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
  event->accept();
  const QPoint at = event->pos().toPoint();
  m_graph->NodeMouseDown(m_node, event->button() == Qt::RightButton, at.x(), at.y());
}

void TObjectPanel::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
  const QPoint at = event->pos().toPoint();
  m_graph->NodeMouseMove(m_node, at.x(), at.y());
}

void TObjectPanel::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
  m_graph->NodeMouseUp();
}

void TObjectPanel::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
  if (Popup) {
    event->accept();
    Popup->popup(event->screenPos());
  }
}

TGraphPanel::TGraphPanel(QWidget *parent, TcUniformSource random)
    : QGraphicsView(parent), m_graph(this, std::move(random))
{
  // A layout moves every node at once: keeping the scene's spatial index up
  // to date with each move costs far more, with thousands of nodes, than
  // the linear look-ups of an unindexed scene.
  m_scene.setItemIndexMethod(QGraphicsScene::NoIndex);
  setScene(&m_scene);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setBackgroundBrush(ColorFromTColor(0xF0FBFF));
  setDragMode(QGraphicsView::NoDrag);
}

TGraphPanel::~TGraphPanel()
{
  // The graph's teardown must not reach back into a half-destroyed control.
  m_graph.SetDisplay(nullptr);
}

void TGraphPanel::SetImageList(const QList<QPixmap> *images)
{
  m_images = images;
  m_graph.IconWidth = images && !images->isEmpty() ? images->first().width() : 0;
}

int TGraphPanel::VertScroll() const
{
  return verticalScrollBar()->value();
}

int TGraphPanel::HorizScroll() const
{
  return horizontalScrollBar()->value();
}

void TGraphPanel::SetColorEntry(int index, TColor color)
{
  m_graph.SetColorEntry(index, color);
  if (index == 6)
    setBackgroundBrush(ColorFromTColor(color));
}

bool TGraphPanel::SelectNode(int32_t code)
{
  m_graph.SelectControl(m_graph.FindNodeByCode(code), false, true);
  return true;
}

QString TGraphPanel::GetProperty(const QString &name, int32_t code) const
{
  if (name.compare(u"panelmoved"_s, Qt::CaseInsensitive) == 0)
    return BooleanNames[m_graph.PanelMoved ? 1 : 0];
  return m_graph.GetNodeProperty(name, code);
}

void TGraphPanel::SetProperty(const QString &name, int32_t code, const QString &value)
{
  if (name.compare(u"compute"_s, Qt::CaseInsensitive) == 0)
    m_graph.Compute = value.compare(u"TRUE"_s, Qt::CaseInsensitive) == 0;
  else
    m_graph.SetNodeProperty(name, code, value);
}

TObjectPanel *TGraphPanel::PanelOf(const TcNode *node) const
{
  return static_cast<TObjectPanel *>(m_controls.value(node, nullptr));
}

QGraphicsLineItem *TGraphPanel::LineOf(const TcEdge *edge) const
{
  return static_cast<QGraphicsLineItem *>(m_controls.value(edge, nullptr));
}

void TGraphPanel::CreateNodeControl(TcNode *node)
{
  auto *panel = new TObjectPanel(&m_graph, node);
  panel->Popup = m_popupMenuPanel;
  // Shown where PlaceNodeControl puts it.
  panel->setVisible(false);
  m_scene.addItem(panel);
  m_controls.insert(node, panel);
}

void TGraphPanel::CreateEdgeControl(TcEdge *edge)
{
  auto *line = new QGraphicsLineItem;
  line->setVisible(false);
  line->setZValue(0);
  m_scene.addItem(line);
  m_controls.insert(edge, line);
}

void TGraphPanel::ReleaseControl(TcObject *item)
{
  delete m_controls.take(item);
}

void TGraphPanel::RefreshNodeControl(TcNode *node)
{
  TObjectPanel *panel = PanelOf(node);
  if (!panel)
    return;
  panel->Caption = node->GetCaption();
  panel->Font = font();
  panel->Images = m_images;
  panel->Popup = m_popupMenuPanel;
  const QFontMetrics metrics(font());
  const int textWidth = metrics.horizontalAdvance(panel->Caption);
  int width = 0;
  if (node->Icon == -1) {
    width = textWidth + 4;
    panel->Alignment = Qt::AlignHCenter;
  } else {
    width = textWidth + m_graph.IconWidth + 3;
    panel->Alignment = Qt::AlignRight;
  }
  const int height = metrics.height() + 3;
  panel->SetSize(width, height);
  node->SetPanelSize(width, height);
  panel->setToolTip(node->GetHint());
  panel->Color = m_graph.Colors[node->ColorIndex % GraphColorCount];
  panel->SetIcon(node->Icon);
  panel->update();
}

void TGraphPanel::PlaceNodeControl(TcNode *node)
{
  TObjectPanel *panel = PanelOf(node);
  if (!panel)
    return;
  // Scene coordinates are graph coordinates: the view does the scrolling.
  panel->setPos(std::nearbyint(node->X), std::nearbyint(node->Y));
  panel->Color = m_graph.Colors[node->ColorIndex % GraphColorCount];
  panel->setVisible(true);
  panel->update();
}

void TGraphPanel::PlaceEdgeControl(TcEdge *edge)
{
  QGraphicsLineItem *line = LineOf(edge);
  TcNode *source = edge->Source();
  TcNode *target = edge->GetTarget();
  if (!line || !source || !target)
    return;
  line->setLine(source->CenterX(), source->CenterY(), target->CenterX(), target->CenterY());
  line->setVisible(true);
  RepaintEdge(edge);
}

void TGraphPanel::RepaintEdge(TcEdge *edge)
{
  if (QGraphicsLineItem *line = LineOf(edge))
    line->setPen(QPen(ColorFromTColor(m_graph.Colors[edge->ColorIndex % GraphColorCount]), 0));
  edge->DrawnColor = edge->ColorIndex;
}

TColor TGraphPanel::NodeControlColor(const TcNode *node) const
{
  TObjectPanel *panel = PanelOf(node);
  return panel ? panel->Color : 0;
}

void TGraphPanel::FireClick(TcNode *node)
{
  if (OnClick)
    OnClick(node);
}

void TGraphPanel::NotifySelection(TcNode *node)
{
  if (OnChange)
    OnChange(node);
  if (node && OnSelect)
    OnSelect(node->GetTag());
  if (TObjectPanel *panel = PanelOf(node); panel && !panel->Caption.isEmpty() && OnTextSelect)
    OnTextSelect(panel->Caption);
}
