// The self-organising layout of the graph: the nodes are the neurons of the
// map, the square region is the input space, and the graph's own structure
// is the neighbourhood.
#include "ui/GraphLayout.h"

#include "ui/GraphModel.h"

#include <cmath>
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
  if (flags & 2)
    for (int i = 0; i < m_nodes.GetCount(); ++i) {
      TcNode *node = NodeAt(i);
      if (node->Pinned)
        continue;
      node->Visited = false;
      RandomPoint();
      node->X = PointX;
      node->Y = PointY;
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
    NormalizePositions();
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
  // Only visited nodes are ever corrected, so a pair of two unvisited nodes
  // does nothing and is skipped: the pass costs (visited nodes) x (nodes)
  // instead of the square of the node count, with the pairs that can act
  // still taken in list order.
  const int count = m_nodes.GetCount();
  std::vector<int> visited;
  for (int i = 0; i < count; ++i)
    if (NodeAt(i)->Visited)
      visited.push_back(i);
  auto correct = [this](TcNode *a, TcNode *b) {
    const double d = std::hypot(a->X - b->X, a->Y - b->Y);
    if (d >= MinDistance)
      return;
    TcNode *node = a->Visited ? a : (b->Visited ? b : nullptr);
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
    if (nodeA->Visited) {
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
