// The self-organising layout of the graph model.
#include "ui/GraphModel.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A document of count top-level nodes, each linking to the next.
QString ChainDocument(int count, int firstCode = 1)
{
  QString body;
  for (int i = 0; i < count; ++i) {
    const int code = firstCode + i;
    body += u"<node code=\"%1\" meta=\"table\"><value>t%1</value>"_s.arg(code);
    if (i + 1 < count)
      body += u"<link code=\"%1\" type=\"1\"/>"_s.arg(code + 1);
    body += u"</node>"_s;
  }
  return u"<node code=\"0\" meta=\"database\">%1</node>"_s.arg(body);
}

std::vector<std::pair<double, double>> Positions(const TcGraph &graph)
{
  std::vector<std::pair<double, double>> positions;
  for (int i = 0; i < graph.Nodes().GetCount(); ++i)
    positions.emplace_back(graph.NodeAt(i)->X, graph.NodeAt(i)->Y);
  return positions;
}

TEST(GraphLayout, RegionSizeFollowsTheFirstDocumentOnly)
{
  const std::pair<int, int> cases[] = {{1, 100}, {2, 150}, {4, 220}, {10, 359}, {25, 580}, {100, 1180}};
  for (auto [count, side] : cases) {
    TcGraph graph(nullptr, TcUniformRandom());
    graph.Compute = false;
    graph.SetXML(ChainDocument(count));
    EXPECT_EQ(graph.Right, side) << count;
    EXPECT_EQ(graph.Bottom, side) << count;
    EXPECT_EQ(graph.Left, 10);
    EXPECT_EQ(graph.Top, 10);
  }
  TcGraph graph(nullptr, TcUniformRandom());
  graph.SetXML(ChainDocument(4));
  graph.SetXML(ChainDocument(100));
  EXPECT_EQ(graph.Right, 220);
  EXPECT_EQ(graph.Bottom, 220);
}

TEST(GraphLayout, SameSeedSameLayoutNormalisedToTheCorner)
{
  TcGraph first(nullptr, TcUniformRandom());
  TcGraph second(nullptr, TcUniformRandom());
  first.SetXML(ChainDocument(12));
  second.SetXML(ChainDocument(12));
  EXPECT_EQ(Positions(first), Positions(second));
  double minX = 1e300, minY = 1e300;
  for (auto [x, y] : Positions(first)) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
  }
  EXPECT_EQ(minX, 9);
  EXPECT_EQ(minY, 9);
  EXPECT_FALSE(first.PanelMoved);

  TcGraph other(nullptr, TcUniformRandom(7));
  other.SetXML(ChainDocument(12));
  EXPECT_NE(Positions(first), Positions(other));
}

TEST(GraphLayout, EpochSchedule)
{
  TcGraph graph(nullptr, TcUniformRandom());
  graph.InitLayout(1);
  graph.Epoch = 1;
  std::vector<int> radius(1000);
  std::vector<double> adaption(1000);
  for (int step = 1; step < graph.Epochs; ++step) {
    radius[step] = graph.Radius;
    adaption[step] = graph.Adaption;
    graph.UpdateEpoch();
  }
  EXPECT_DOUBLE_EQ(adaption[1], 0.9);
  EXPECT_NEAR(adaption[100], 0.737, 0.001);
  EXPECT_NEAR(adaption[400], 0.404, 0.001);
  EXPECT_NEAR(adaption[999], 0.122, 0.001);
  const std::pair<int, int> radii[] = {{1, 5},   {99, 5},  {100, 4}, {199, 4}, {200, 3},
                                       {300, 2}, {399, 2}, {400, 1}, {999, 1}};
  for (auto [step, expected] : radii)
    EXPECT_EQ(radius[step], expected) << step;
}

TEST(GraphLayout, OneNodeEndsInTheCornerAndLaterHasNoWinner)
{
  TcGraph graph(nullptr, TcUniformRandom());
  const QString document = ChainDocument(1);
  graph.SetXML(document);
  TcNode *node = graph.NodeAt(0);
  EXPECT_EQ(node->X, 9);
  EXPECT_EQ(node->Y, 9);
  // At (9, 9) the node lies outside the region 10..100: no step has a winner.
  graph.LayoutStep();
  EXPECT_EQ(graph.Winner, nullptr);
  graph.SetXML(document);
  EXPECT_EQ(node->X, 9);
  EXPECT_EQ(node->Y, 9);
}

TEST(GraphLayout, EmptyGraphEndsAndWaitsForNodesToSizeTheRegion)
{
  TcGraph graph(nullptr, TcUniformRandom());
  graph.SetXML(QString());
  graph.SetXML(u"<node code=\"0\" meta=\"database\"/>"_s);
  EXPECT_EQ(graph.Right, -1);
  EXPECT_EQ(graph.Bottom, -1);
  graph.LayoutStep();
  EXPECT_EQ(graph.Winner, nullptr);
  graph.SetXML(ChainDocument(2));
  EXPECT_EQ(graph.Right, 150);
  EXPECT_EQ(graph.Nodes().GetCount(), 2);
  EXPECT_EQ(graph.Root()->Name(), u"database"_s);
}

TEST(GraphLayout, ComputeOffMovesNothing)
{
  TcGraph graph(nullptr, TcUniformRandom());
  graph.Compute = false;
  graph.SetXML(
      u"<node code=\"0\" meta=\"db\"><node code=\"1\" meta=\"t\" X=\"300\" Y=\"7\"/><node code=\"2\" meta=\"t\" X=\"5\" Y=\"400\"/></node>"_s);
  graph.PanelMoved = true;
  graph.SetXML(
      u"<node code=\"0\" meta=\"db\"><node code=\"1\" meta=\"t\"/><node code=\"2\" meta=\"t\"/><node code=\"3\" meta=\"t\"/></node>"_s);
  EXPECT_EQ(Positions(graph), (std::vector<std::pair<double, double>>{{300, 7}, {5, 400}, {0, 0}}));
  EXPECT_FALSE(graph.PanelMoved);
}

TEST(GraphLayout, MergeMovesOnlyNewNodesApartFromTheDistanceCorrection)
{
  TcGraph graph(nullptr, TcUniformRandom());
  graph.Compute = false;
  // Old nodes far apart from each other and from anything in the region.
  graph.SetXML(u"<node code=\"0\" meta=\"db\"><node code=\"1\" meta=\"t\" X=\"2000\" Y=\"2000\"/>"
               "<node code=\"2\" meta=\"t\" X=\"3000\" Y=\"3000\"/></node>"_s);
  graph.Compute = true;
  graph.SetXML(u"<node code=\"0\" meta=\"db\"><node code=\"1\" meta=\"t\"/><node code=\"2\" meta=\"t\"/>"
               "<node code=\"3\" meta=\"t\"/></node>"_s);
  TcNode *fresh = graph.FindNodeByCode(3);
  // The pinned nodes kept their places relative to each other; only the
  // picture as a whole was shifted so that the new node sits in the corner.
  EXPECT_GT(graph.FindNodeByCode(1)->X, 1000);
  EXPECT_DOUBLE_EQ(graph.FindNodeByCode(2)->X - graph.FindNodeByCode(1)->X, 1000);
  EXPECT_DOUBLE_EQ(graph.FindNodeByCode(2)->Y - graph.FindNodeByCode(1)->Y, 1000);
  EXPECT_EQ(fresh->X, 9);
  EXPECT_EQ(fresh->Y, 9);
}

TEST(GraphLayout, AdaptFollowsNestingAndOutgoingLinksOnly)
{
  TcGraph graph(nullptr, TcUniformRandom());
  graph.Compute = false;
  graph.SetXML(u"<node code=\"0\" meta=\"db\">"
               "<node code=\"1\" meta=\"t\"><link code=\"2\" type=\"1\"/><node code=\"4\" meta=\"c\"/></node>"
               "<node code=\"2\" meta=\"t\"/>"
               "<node code=\"3\" meta=\"t\"><link code=\"1\" type=\"1\"/></node></node>"_s);
  graph.InitLayout(1);
  graph.KeepDistance = false;
  for (int i = 0; i < graph.Nodes().GetCount(); ++i)
    graph.NodeAt(i)->SetPosition(0, 0);
  graph.PointX = 100;
  graph.PointY = 40;
  graph.Adapt(graph.FindNodeByCode(1));
  EXPECT_DOUBLE_EQ(graph.FindNodeByCode(1)->X, 90);
  EXPECT_DOUBLE_EQ(graph.FindNodeByCode(1)->Y, 36);
  EXPECT_DOUBLE_EQ(graph.FindNodeByCode(2)->X, 45);
  EXPECT_DOUBLE_EQ(graph.FindNodeByCode(4)->X, 45);
  EXPECT_EQ(graph.FindNodeByCode(4)->Distance, 1);
  // The source of an incoming link is no neighbour.
  EXPECT_EQ(graph.FindNodeByCode(3)->X, 0);
  EXPECT_FALSE(graph.FindNodeByCode(3)->Visited);
}

TEST(GraphLayout, CloseNodesArePulledBackAlongTheirLastMove)
{
  TcGraph graph(nullptr, TcUniformRandom());
  graph.Compute = false;
  graph.SetXML(ChainDocument(3));
  TcNode *a = graph.NodeAt(0);
  TcNode *b = graph.NodeAt(1);
  TcNode *c = graph.NodeAt(2);
  a->SetPosition(0, 0);
  a->MoveBy(100, 0);
  b->SetPosition(150, 0);
  c->SetPosition(1000, 1000);
  a->Visited = b->Visited = true;
  graph.KeepMinimumDistance();
  EXPECT_DOUBLE_EQ(a->X, 60);
  EXPECT_DOUBLE_EQ(b->X, 150);

  // A node whose last move had no length stays put.
  a->SetPosition(0, 0);
  a->PrevX = a->PrevY = 0;
  b->SetPosition(10, 0);
  graph.KeepMinimumDistance();
  EXPECT_EQ(a->X, 0);
}

// The distance pass with every pair compared, as a reference.
void ReferenceKeepMinimumDistance(TcGraph &graph)
{
  const int count = graph.Nodes().GetCount();
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) {
      TcNode *a = graph.NodeAt(i);
      TcNode *b = graph.NodeAt(j);
      const double d = std::hypot(a->X - b->X, a->Y - b->Y);
      if (d >= graph.MinDistance)
        continue;
      TcNode *m = a->Visited ? a : (b->Visited ? b : nullptr);
      if (!m)
        continue;
      const double dx = m->X - m->PrevX, dy = m->Y - m->PrevY, h = std::hypot(dx, dy);
      const double l = h != 0 ? 1 - (graph.MinDistance - d) / h : 0;
      m->X = m->PrevX + l * dx;
      m->Y = m->PrevY + l * dy;
    }
}

TEST(GraphLayout, DistancePassMatchesComparingEveryPair)
{
  TcUniformRandom random(99);
  for (int round = 0; round < 40; ++round) {
    TcGraph fast(nullptr, TcUniformRandom());
    TcGraph reference(nullptr, TcUniformRandom());
    fast.Compute = reference.Compute = false;
    fast.SetXML(ChainDocument(30));
    reference.SetXML(ChainDocument(30));
    for (int i = 0; i < 30; ++i) {
      const double x = random() * 300, y = random() * 300;
      const double px = random() * 300, py = random() * 300;
      const bool visited = random() < 0.3;
      for (TcGraph *graph : {&fast, &reference}) {
        TcNode *node = graph->NodeAt(i);
        node->PrevX = px;
        node->PrevY = py;
        node->SetPosition(x, y);
        node->Visited = visited;
      }
    }
    fast.KeepMinimumDistance();
    ReferenceKeepMinimumDistance(reference);
    ASSERT_EQ(Positions(fast), Positions(reference)) << round;
  }
}

} // namespace
