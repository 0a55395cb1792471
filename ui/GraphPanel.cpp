#include "ui/GraphPanel.h"

#include "foundation/Vocabulary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// How long scenes are freed between two event processings, in ms.
constexpr qint64 SceneReleaseStep = 8;

// The scenes of graph controls that went away, freed in steps. An item
// deleted from its scene is taken out of two lists there: the scene's
// unindexed list, kept in the order of the items' addresses, and its list of
// top-level items, kept in stacking order; taking one out of either costs a
// move of what follows it. So the items are first stacked in the order of
// their addresses and hidden (the scene is in no view: nothing is drawn), the
// scene sorts its top-level list once, and the items then go in that order,
// each the first of both lists. Every step is bounded but the scene's own
// sort, which reads no item's bounds as the items are hidden.
class TcSceneRelease final : public QObject
{
public:
  static TcSceneRelease *Instance()
  {
    static QPointer<TcSceneRelease> instance;
    if (!instance && QCoreApplication::instance()) {
      instance = new TcSceneRelease(QCoreApplication::instance());
      // Run as the application starts to go, its windows and fonts still
      // there: a scene's items would outlive them as its children.
      qAddPostRoutine([] { delete instance.data(); });
    }
    return instance;
  }

  void Add(QGraphicsScene *scene)
  {
    m_pending.push_back({std::unique_ptr<QGraphicsScene>(scene), {}, {}, {}, 0, TePhase::Order});
    if (!m_timer.isActive())
      m_timer.start();
  }

  void Add(std::unique_ptr<TcNode> items)
  {
    if (items->GetIsEmpty())
      return;
    m_items.push_back(std::move(items));
    if (!m_timer.isActive())
      m_timer.start();
  }

  int Count() const { return int(m_pending.size() + m_items.size()); }

  ~TcSceneRelease() override = default;

private:
  enum class TePhase { Order, Merge, Stack, Sort, Free };
  struct TsPending
  {
    std::unique_ptr<QGraphicsScene> Scene;
    // Every item of the scene, as it lists them.
    QList<QGraphicsItem *> All;
    // The top-level items, in runs sorted by their addresses, then merged.
    std::vector<QGraphicsItem *> Items;
    // Where each run ends.
    std::vector<size_t> Runs;
    size_t Next;
    TePhase Phase;
  };

  explicit TcSceneRelease(QObject *parent) : QObject(parent)
  {
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &TcSceneRelease::Step);
  }

  void Step()
  {
    QElapsedTimer clock;
    clock.start();
    const auto spent = [&clock](size_t done) {
      return done % 64 == 63 && clock.elapsed() >= SceneReleaseStep;
    };
    // A graph's items first, a node with its edges at a time: the last of
    // the list each.
    for (size_t done = 0; !m_items.empty(); ++done) {
      TcNode &root = *m_items.front();
      if (root.GetIsEmpty())
        m_items.pop_front();
      else
        root.DeleteItem(root.GetCount() - 1, true);
      if (spent(done))
        break;
    }
    while (m_items.empty() && !m_pending.empty() && clock.elapsed() < SceneReleaseStep) {
      TsPending &pending = m_pending.front();
      QGraphicsScene &scene = *pending.Scene;
      // Updates of a scene in no view are noted once, not item by item.
      scene.update();
      switch (pending.Phase) {
      case TePhase::Order: {
        // The scene's own list, shared, not copied.
        if (pending.Next == 0 && pending.All.isEmpty())
          pending.All = scene.items(Qt::AscendingOrder);
        const size_t runStart = pending.Items.size();
        for (size_t done = 0; pending.Next < size_t(pending.All.size()); ++done) {
          QGraphicsItem *item = pending.All.at(qsizetype(pending.Next++));
          if (!item->parentItem())
            pending.Items.push_back(item);
          if (spent(done))
            break;
        }
        std::sort(pending.Items.begin() + qsizetype(runStart), pending.Items.end());
        pending.Runs.push_back(pending.Items.size());
        if (pending.Next == size_t(pending.All.size())) {
          pending.All = {};
          pending.Next = 0;
          pending.Phase = TePhase::Merge;
        }
        break;
      }
      case TePhase::Merge:
        // One merge of the first two runs a turn: a pass over the pointers
        // alone.
        if (pending.Runs.size() > 1) {
          std::inplace_merge(pending.Items.begin(), pending.Items.begin() + qsizetype(pending.Runs[0]),
                             pending.Items.begin() + qsizetype(pending.Runs[1]));
          pending.Runs.erase(pending.Runs.begin());
        } else {
          pending.Runs.clear();
          pending.Phase = TePhase::Stack;
        }
        break;
      case TePhase::Stack:
        for (size_t done = 0; pending.Next < pending.Items.size(); ++done) {
          QGraphicsItem *item = pending.Items[pending.Next];
          item->setZValue(double(pending.Next));
          item->hide();
          ++pending.Next;
          if (spent(done))
            break;
        }
        if (pending.Next == pending.Items.size()) {
          pending.Next = 0;
          pending.Phase = TePhase::Sort;
        }
        break;
      case TePhase::Sort:
        // A query sorts the top-level list; nothing is that far out, and
        // hidden items are passed over.
        (void)scene.items(QRectF(-1e9, -1e9, 1, 1), Qt::IntersectsItemBoundingRect, Qt::AscendingOrder);
        pending.Phase = TePhase::Free;
        break;
      case TePhase::Free:
        for (size_t done = 0; pending.Next < pending.Items.size(); ++done) {
          delete pending.Items[pending.Next++];
          if (spent(done))
            break;
        }
        if (pending.Next == pending.Items.size())
          m_pending.pop_front();
        break;
      }
    }
    if (!m_pending.empty() || !m_items.empty())
      m_timer.start();
  }

  std::deque<std::unique_ptr<TcNode>> m_items;
  std::deque<TsPending> m_pending;
  QTimer m_timer;
};

} // namespace

void ReleaseScene(QGraphicsScene *scene)
{
  if (!scene)
    return;
  if (TcSceneRelease *release = TcSceneRelease::Instance())
    release->Add(scene);
  else
    delete scene;
}

int ScenesBeingReleased()
{
  const TcSceneRelease *release = TcSceneRelease::Instance();
  return release ? release->Count() : 0;
}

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
    : QGraphicsView(parent), m_scene(new QGraphicsScene), m_graph(this, std::move(random))
{
  // A layout moves every node at once: keeping the scene's spatial index up
  // to date with each move costs far more, with thousands of nodes, than
  // the linear look-ups of an unindexed scene.
  m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
  setScene(m_scene);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setBackgroundBrush(ColorFromTColor(0xF0FBFF));
  setDragMode(QGraphicsView::NoDrag);
}

TGraphPanel::~TGraphPanel()
{
  // The graph's teardown must not reach back into a half-destroyed control.
  m_graph.SetDisplay(nullptr);
  // A large graph's nodes and edges would take long to free with it.
  if (TcSceneRelease *release = TcSceneRelease::Instance())
    release->Add(m_graph.TakeItems());
  // Its items refer to the graph, which goes now: the scene, in no view
  // once this one has gone, delivers them no event. Leaving the view
  // through setScene would walk every item.
  ReleaseScene(m_scene);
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
  m_scene->addItem(panel);
  m_controls.insert(node, panel);
}

void TGraphPanel::CreateEdgeControl(TcEdge *edge)
{
  auto *line = new QGraphicsLineItem;
  line->setVisible(false);
  line->setZValue(0);
  m_scene->addItem(line);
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
