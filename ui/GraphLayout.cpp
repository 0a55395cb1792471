// The self-organising layout of the graph: the nodes are the neurons of the
// map, the square region is the input space, and the graph's own structure
// is the neighbourhood.
#include "ui/GraphLayout.h"

#include "ui/GraphModel.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

TcUniformRandom &ProgramRandom()
{
  static TcUniformRandom random;
  return random;
}

TcUniformSource ProgramRandomSource()
{
  return [] { return ProgramRandom().Next(); };
}

namespace {
constexpr double FarAway = 1.7e308;
constexpr int NodeExtent = 60; // max(60, 18): the larger of a node's typical width and height
} // namespace

void TcGraph::InitLayout(int flags)
{
  Epochs = 1000;
  InitialAdaption = 0.9;
  Adaption = 0.9;
  MinAdaption = 0;
  Cooling = 2.0;
  Radius = 5;
  MinRadius = 1;
  RadiusInterval = 100;
  MinDistance = 90.0;
  KeepDistance = true;
  PointX = PointY = 0;
  Left = 10;
  Top = 10;
  Winner = nullptr;
  // Without nodes the region would come out empty and stay so for good: it
  // waits for the first document that brings nodes.
  if (Right == -1 && Bottom == -1 && m_nodes.GetCount() > 0) {
    const int side = RegionSide();
    Right = side - 20;
    Bottom = side - 20;
  }
  if (!(flags & 2))
    return;
  bool anyPinned = false;
  for (int i = 0; i < m_nodes.GetCount() && !anyPinned; ++i)
    anyPinned = NodeAt(i)->Pinned;
  if (anyPinned) {
    // New nodes among those shown: scattered over the region.
    for (int i = 0; i < m_nodes.GetCount(); ++i) {
      TcNode *node = NodeAt(i);
      if (node->Pinned)
        continue;
      node->Visited = false;
      RandomPoint();
      node->X = PointX;
      node->Y = PointY;
    }
  } else {
    PlaceInLinkOrder();
  }
  m_layoutStart.clear();
  for (int i = 0; i < m_nodes.GetCount(); ++i)
    m_layoutStart.emplace_back(NodeAt(i)->X, NodeAt(i)->Y);
}

void TcGraph::PlaceInLinkOrder()
{
  const int count = m_nodes.GetCount();
  if (count == 0)
    return;
  QHash<const TcNode *, int> indexOf;
  for (int i = 0; i < count; ++i)
    indexOf.insert(NodeAt(i), i);
  // Links and nesting both ways: a table is near what it refers to and
  // what refers to it.
  std::vector<std::vector<int>> neighbours(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    for (TcBag *item : NodeAt(i)->Items()) {
      auto *other = dynamic_cast<TcNode *>(item);
      if (!other)
        if (auto *edge = dynamic_cast<TcEdge *>(item))
          other = edge->GetTarget();
      const int j = other ? indexOf.value(other, -1) : -1;
      if (j >= 0 && j != i) {
        neighbours[size_t(i)].push_back(j);
        neighbours[size_t(j)].push_back(i);
      }
    }
  std::vector<int> order;
  std::vector<bool> seen(static_cast<size_t>(count), false);
  for (int start = 0; start < count; ++start) {
    if (seen[size_t(start)])
      continue;
    std::vector<int> stack{start};
    while (!stack.empty()) {
      const int node = stack.back();
      stack.pop_back();
      if (seen[size_t(node)])
        continue;
      seen[size_t(node)] = true;
      order.push_back(node);
      const std::vector<int> &next = neighbours[size_t(node)];
      for (auto it = next.rbegin(); it != next.rend(); ++it)
        if (!seen[size_t(*it)])
          stack.push_back(*it);
    }
  }
  const int columns = std::max(1, int(std::ceil(std::sqrt(double(count)))));
  const int rows = (count + columns - 1) / columns;
  const double stepX = columns > 1 ? double(Right - Left) / (columns - 1) : 0;
  const double stepY = rows > 1 ? double(Bottom - Top) / (rows - 1) : 0;
  for (int k = 0; k < count; ++k) {
    const int row = k / columns;
    const int column = row % 2 == 0 ? k % columns : columns - 1 - k % columns;
    TcNode *node = NodeAt(order[size_t(k)]);
    node->Visited = false;
    node->X = Left + column * stepX;
    node->Y = Top + row * stepY;
  }
}

int TcGraph::RegionSide() const
{
  const double n = m_nodes.GetCount();
  return int(std::nearbyint(std::sqrt(4.0 * NodeExtent * NodeExtent * n)));
}

void TcGraph::RandomPoint()
{
  PointX = Left + m_random() * (Right - Left);
  PointY = Top + m_random() * (Bottom - Top);
}

bool TcGraph::InRegion(double x, double y) const
{
  return Left <= x && x <= Right && Top <= y && y <= Bottom;
}

void TcGraph::DrawPointInRegion()
{
  // A draw lies in a proper region at the first try; a region with no room
  // at all would never take one, so the point is kept after the first draw.
  RandomPoint();
  if (Right < Left || Bottom < Top)
    return;
  while (!InRegion(PointX, PointY))
    RandomPoint();
}

TcNode *TcGraph::NearestNode(double x, double y) const
{
  TcNode *nearest = nullptr;
  double best = FarAway;
  for (int i = 0; i < m_nodes.GetCount(); ++i) {
    TcNode *node = NodeAt(i);
    if (!InRegion(node->X, node->Y))
      continue;
    const double distance = std::hypot(node->X - x, node->Y - y);
    if (distance < best) {
      best = distance;
      nearest = node;
    }
  }
  return nearest;
}

void TcGraph::RunLayout(int flags)
{
  Epoch = 1;
  if (m_nodes.GetCount() > 0 && (flags & 2)) {
    while (Epoch < Epochs) {
      LayoutStep();
      UpdateEpoch();
    }
    FinishLayout();
  }
  if (PlaceOnLoad)
    PlaceControls(nullptr);
  PanelMoved = false;
}

void TcGraph::LayoutStep()
{
  DrawPointInRegion();
  Winner = NearestNode(PointX, PointY);
  for (int i = 0; i < m_nodes.GetCount(); ++i) {
    NodeAt(i)->Visited = false;
    NodeAt(i)->Distance = 0;
  }
  // No node inside the region: nothing wins and nothing moves this step.
  if (Winner)
    Adapt(Winner);
}

void TcGraph::UpdateEpoch()
{
  ++Epoch;
  Factor = std::exp(-Cooling * Epoch / Epochs);
  Adaption = std::max(InitialAdaption * Factor, MinAdaption);
  if (Radius > MinRadius && Epoch % RadiusInterval == 0)
    --Radius;
}

void TcGraph::Adapt(TcNode *winner)
{
  m_queue.ClearList();
  if (!winner)
    return;
  winner->Distance = 0;
  winner->Visited = true;
  m_queue.Add(winner);
  for (int head = 0; head < m_queue.GetCount(); ++head) {
    auto *node = static_cast<TcNode *>(m_queue.GetItem(head));
    const double f = Adaption / std::pow(2.0, node->Distance);
    if (!node->Pinned)
      node->MoveBy(f * (PointX - node->X), f * (PointY - node->Y));
    if (node->Distance >= Radius)
      continue;
    for (TcBag *item : node->Items()) {
      TcNode *neighbour = dynamic_cast<TcNode *>(item);
      if (!neighbour)
        if (auto *edge = dynamic_cast<TcEdge *>(item))
          neighbour = edge->GetTarget();
      if (neighbour && !neighbour->Visited) {
        neighbour->Visited = true;
        neighbour->Distance = node->Distance + 1;
        m_queue.Add(neighbour);
      }
    }
  }
  m_queue.ClearList();
  if (KeepDistance)
    KeepMinimumDistance();
}

void TcGraph::KeepMinimumDistance()
{
  // Only visited nodes that are not pinned are ever corrected: a pinned
  // node's last move is from an earlier run (or from the origin), and
  // pulling it back along that move walks the shown nodes into the top-left
  // corner. A pair with no movable node does nothing and is skipped: the pass
  // costs (movable nodes) x (nodes) instead of the square of the node count,
  // with the pairs that can act still taken in list order.
  const int count = m_nodes.GetCount();
  const auto movable = [](const TcNode *node) { return node->Visited && !node->Pinned; };
  std::vector<int> visited;
  for (int i = 0; i < count; ++i)
    if (movable(NodeAt(i)))
      visited.push_back(i);
  auto correct = [this, &movable](TcNode *a, TcNode *b) {
    const double d = std::hypot(a->X - b->X, a->Y - b->Y);
    if (d >= MinDistance)
      return;
    TcNode *node = movable(a) ? a : (movable(b) ? b : nullptr);
    if (!node)
      return;
    const double dx = node->X - node->PrevX;
    const double dy = node->Y - node->PrevY;
    const double h = std::hypot(dx, dy);
    const double l = h != 0 ? 1 - (MinDistance - d) / h : 0;
    node->X = node->PrevX + l * dx;
    node->Y = node->PrevY + l * dy;
  };
  std::size_t nextVisited = 0;
  for (int a = 0; a < count; ++a) {
    while (nextVisited < visited.size() && visited[nextVisited] <= a)
      ++nextVisited;
    TcNode *nodeA = NodeAt(a);
    if (movable(nodeA)) {
      for (int b = a + 1; b < count; ++b)
        correct(nodeA, NodeAt(b));
    } else {
      for (std::size_t v = nextVisited; v < visited.size(); ++v)
        correct(nodeA, NodeAt(visited[v]));
    }
  }
}

void TcGraph::NormalizePositions()
{
  double minX = FarAway;
  double minY = FarAway;
  for (int i = 0; i < m_nodes.GetCount(); ++i) {
    minX = std::min(minX, NodeAt(i)->X);
    minY = std::min(minY, NodeAt(i)->Y);
  }
  for (int i = 0; i < m_nodes.GetCount(); ++i) {
    TcNode *node = NodeAt(i);
    node->X = node->X - minX + 9;
    node->Y = node->Y - minY + 9;
  }
}

// ---------------------------------------------------------------- separation

namespace {

constexpr int NodeGap = 10;                          // free space kept between two panels
constexpr int DefaultWidth = 60, DefaultHeight = 18; // a panel not sized yet

using TsBox = TsLayoutBox;
using TcBoxes = std::vector<TsLayoutBox>;
using TcLinks = std::vector<std::pair<int, int>>;

TsBox BoxOf(const TcNode *node)
{
  const bool sized = node->HasPanel && node->PanelWidth > 0 && node->PanelHeight > 0;
  return {node->X, node->Y, double(sized ? node->PanelWidth : DefaultWidth),
          double(sized ? node->PanelHeight : DefaultHeight), node->Pinned};
}

bool Overlap(const TsBox &a, const TsBox &b, double gap)
{
  return a.X < b.X + b.W + gap && b.X < a.X + a.W + gap && a.Y < b.Y + b.H + gap && b.Y < a.Y + a.H + gap;
}

// Whether a long pass is to end early; looked at every so many rounds.
bool Cancelled(const std::atomic<bool> *cancel, size_t round)
{
  return cancel && round % 256 == 0 && cancel->load(std::memory_order_relaxed);
}

// The boxes of the graph's nodes, in order, then those of the other ends of
// its links; links as the indexes of their ends, only those drawn.
TcBoxes BoxesOf(const TcGraph &graph, TcLinks *links)
{
  TcBoxes boxes;
  const int count = graph.Nodes().GetCount();
  boxes.reserve(size_t(count));
  QHash<const TcNode *, int> indexOf;
  for (int i = 0; i < count; ++i) {
    boxes.push_back(BoxOf(graph.NodeAt(i)));
    if (links)
      indexOf.insert(graph.NodeAt(i), i);
  }
  if (!links)
    return boxes;
  const auto index = [&](const TcNode *node) {
    auto found = indexOf.constFind(node);
    if (found == indexOf.constEnd()) {
      found = indexOf.insert(node, int(boxes.size()));
      boxes.push_back(BoxOf(node));
    }
    return *found;
  };
  for (int i = 0; i < graph.Edges().GetCount(); ++i) {
    const TcEdge *edge = graph.EdgeAt(i);
    const TcNode *from = edge->Source();
    const TcNode *to = edge->GetTarget();
    if (!from || !to || from == to)
      continue;
    links->emplace_back(index(from), index(to));
  }
  return boxes;
}

void Normalize(TcBoxes &boxes, int count)
{
  double minX = FarAway;
  double minY = FarAway;
  for (int i = 0; i < count; ++i) {
    minX = std::min(minX, boxes[size_t(i)].X);
    minY = std::min(minY, boxes[size_t(i)].Y);
  }
  for (int i = 0; i < count; ++i) {
    TsBox &box = boxes[size_t(i)];
    box.X = box.X - minX + 9;
    box.Y = box.Y - minY + 9;
  }
}

// The boxes placed so far, hashed by the cells of a coarse grid they touch.
class TcBoxGrid
{
public:
  explicit TcBoxGrid(double cell) : m_cell(cell) {}

  bool Free(const TsBox &box) const
  {
    bool free = true;
    Cells(box, [&](qint64 key) {
      if (!free)
        return;
      const auto found = m_cells.constFind(key);
      if (found == m_cells.constEnd())
        return;
      for (int index : *found)
        if (Overlap(box, m_boxes[size_t(index)], NodeGap)) {
          free = false;
          return;
        }
    });
    return free;
  }

  void Add(const TsBox &box)
  {
    const int index = int(m_boxes.size());
    m_boxes.push_back(box);
    Cells(box, [&](qint64 key) { m_cells[key].append(index); });
  }

private:
  template <class Visit> void Cells(const TsBox &box, Visit visit) const
  {
    const auto cell = [this](double v) { return qint64(std::floor(v / m_cell)); };
    for (qint64 cx = cell(box.X - NodeGap); cx <= cell(box.X + box.W + NodeGap); ++cx)
      for (qint64 cy = cell(box.Y - NodeGap); cy <= cell(box.Y + box.H + NodeGap); ++cy)
        visit((cx << 32) ^ (cy & 0xffffffff));
  }

  double m_cell;
  std::vector<TsBox> m_boxes;
  QHash<qint64, QList<int>> m_cells;
};

// Whether the segments ab and cd cross at a point inside both.
bool Cross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy)
{
  const auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
    const double v = (qx - px) * (ry - py) - (qy - py) * (rx - px);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
  };
  const int d1 = side(cx, cy, dx, dy, ax, ay), d2 = side(cx, cy, dx, dy, bx, by);
  const int d3 = side(ax, ay, bx, by, cx, cy), d4 = side(ax, ay, bx, by, dx, dy);
  return d1 * d2 < 0 && d3 * d4 < 0;
}

int CountBoxOverlaps(const TcBoxes &boxes, int count, const std::atomic<bool> *cancel = nullptr)
{
  std::vector<int> order(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    order[size_t(i)] = i;
  // Swept by left edge: only boxes whose x ranges meet are compared.
  std::sort(order.begin(), order.end(),
            [&boxes](int a, int b) { return boxes[size_t(a)].X < boxes[size_t(b)].X; });
  int overlaps = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (Cancelled(cancel, i))
      return overlaps;
    const TsBox &a = boxes[size_t(order[i])];
    for (size_t j = i + 1; j < order.size(); ++j) {
      const TsBox &b = boxes[size_t(order[j])];
      if (b.X >= a.X + a.W)
        break;
      if (Overlap(a, b, 0))
        ++overlaps;
    }
  }
  return overlaps;
}

int CountLinkCrossings(const TcBoxes &boxes, const TcLinks &links, const std::atomic<bool> *cancel = nullptr)
{
  struct TsSegment
  {
    int From, To;
    double X1, Y1, X2, Y2;
  };
  std::vector<TsSegment> segments;
  segments.reserve(links.size());
  for (auto [from, to] : links) {
    const TsBox &a = boxes[size_t(from)], &b = boxes[size_t(to)];
    segments.push_back({from, to, a.X + a.W / 2, a.Y + a.H / 2, b.X + b.W / 2, b.Y + b.H / 2});
  }
  std::sort(segments.begin(), segments.end(), [](const TsSegment &a, const TsSegment &b) {
    return std::min(a.X1, a.X2) < std::min(b.X1, b.X2);
  });
  int crossings = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (Cancelled(cancel, i))
      return crossings;
    const TsSegment &s = segments[i];
    const double right = std::max(s.X1, s.X2);
    for (size_t j = i + 1; j < segments.size(); ++j) {
      const TsSegment &t = segments[j];
      if (std::min(t.X1, t.X2) > right)
        break;
      // Links that share a node meet there; they do not cross.
      if (s.From == t.From || s.From == t.To || s.To == t.From || s.To == t.To)
        continue;
      if (Cross(s.X1, s.Y1, s.X2, s.Y2, t.X1, t.Y1, t.X2, t.Y2))
        ++crossings;
    }
  }
  return crossings;
}

void SeparateBoxes(TcBoxes &boxes, int count, const std::atomic<bool> *cancel = nullptr)
{
  if (count < 2)
    return;
  // Pinned nodes are placed first so that they keep their places where they
  // can; each node then stays where the layout put it when that is free, or
  // takes the nearest free place on rings around it.
  std::vector<int> order;
  for (int pinned = 1; pinned >= 0; --pinned)
    for (int i = 0; i < count; ++i)
      if (boxes[size_t(i)].Pinned == bool(pinned))
        order.push_back(i);
  TcBoxGrid placed(4.0 * DefaultWidth);
  for (size_t round = 0; round < order.size(); ++round) {
    if (Cancelled(cancel, round))
      return;
    TsBox &node = boxes[size_t(order[round])];
    TsBox box = node;
    if (!placed.Free(box)) {
      const double stepX = (box.W + NodeGap) / 2, stepY = (box.H + NodeGap) / 2;
      bool found = false;
      for (int ring = 1; !found; ++ring) {
        // Nearest first on each ring: the sides' middles before the corners.
        for (int offset = 0; offset <= ring && !found; ++offset)
          for (int sign : {1, -1}) {
            const int o = offset * sign;
            const std::pair<int, int> candidates[] = {{o, -ring}, {ring, o}, {-o, ring}, {-ring, -o}};
            for (auto [i, j] : candidates) {
              const TsBox moved{node.X + i * stepX, node.Y + j * stepY, box.W, box.H, box.Pinned};
              if (placed.Free(moved)) {
                box = moved;
                found = true;
                break;
              }
            }
            if (found || offset == 0)
              break;
          }
      }
      node.X = box.X;
      node.Y = box.Y;
    }
    placed.Add(box);
  }
}

} // namespace

int TcGraph::CountOverlaps() const
{
  return CountBoxOverlaps(BoxesOf(*this, nullptr), m_nodes.GetCount());
}

int TcGraph::CountCrossings() const
{
  TcLinks links;
  const TcBoxes boxes = BoxesOf(*this, &links);
  return CountLinkCrossings(boxes, links);
}

void TcGraph::SeparateNodes()
{
  TcBoxes boxes = BoxesOf(*this, nullptr);
  SeparateBoxes(boxes, m_nodes.GetCount());
  for (int i = 0; i < m_nodes.GetCount(); ++i)
    NodeAt(i)->SetPosition(boxes[size_t(i)].X, boxes[size_t(i)].Y);
}

void TcGraph::FinishLayout()
{
  TcLayoutFinish finish(*this);
  finish.Run();
  finish.ApplyTo(*this);
}

// ---------------------------------------------------------------- TcLayoutFinish

TcLayoutFinish::TcLayoutFinish(TcGraph &graph)
    : m_count(graph.Nodes().GetCount()), m_start(std::exchange(graph.m_layoutStart, {}))
{
  m_boxes = BoxesOf(graph, &m_links);
}

bool TcLayoutFinish::Run(const std::atomic<bool> *cancel)
{
  const auto separate = [this, cancel] {
    Normalize(m_boxes, m_count);
    SeparateBoxes(m_boxes, m_count, cancel);
    Normalize(m_boxes, m_count);
    return std::pair(CountBoxOverlaps(m_boxes, m_count, cancel),
                     CountLinkCrossings(m_boxes, m_links, cancel));
  };
  const std::pair<int, int> mapped = separate();
  if (cancel && cancel->load())
    return false;
  if (m_start.size() != size_t(m_count))
    return true;
  std::vector<std::pair<double, double>> result;
  result.reserve(size_t(m_count));
  for (int i = 0; i < m_count; ++i) {
    TsBox &box = m_boxes[size_t(i)];
    result.emplace_back(box.X, box.Y);
    box.X = m_start[size_t(i)].first;
    box.Y = m_start[size_t(i)].second;
  }
  m_start.clear();
  if (separate() < mapped)
    return !(cancel && cancel->load());
  for (int i = 0; i < m_count; ++i) {
    m_boxes[size_t(i)].X = result[size_t(i)].first;
    m_boxes[size_t(i)].Y = result[size_t(i)].second;
  }
  return !(cancel && cancel->load());
}

void TcLayoutFinish::ApplyTo(TcGraph &graph) const
{
  for (int i = 0; i < m_count && i < graph.Nodes().GetCount(); ++i)
    graph.NodeAt(i)->SetPosition(m_boxes[size_t(i)].X, m_boxes[size_t(i)].Y);
}
