// The self-organising layout of the graph model.
#include "ui/GraphModel.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

// Schemas as the explorer draws them: top-level table nodes with their
// foreign keys as links. Each case lists the links as (from, to) pairs of
// table numbers counted from 1.
QString SchemaDocument(int tables, const std::vector<std::pair<int, int>> &links)
{
  std::vector<QString> bodies(size_t(tables) + 1);
  for (auto [from, to] : links)
    bodies[size_t(from)] += u"<link code=\"%1\" type=\"1\"/>"_s.arg(to);
  QString body;
  for (int t = 1; t <= tables; ++t)
    body +=
        u"<node code=\"%1\" meta=\"table\"><value>table_%1</value>%2</node>"_s.arg(t).arg(bodies[size_t(t)]);
  return u"<node code=\"0\" meta=\"database\">%1</node>"_s.arg(body);
}

struct TsSchemaShape
{
  const char *Name;
  int Tables;
  std::vector<std::pair<int, int>> Links;
};

std::vector<TsSchemaShape> SchemaShapes()
{
  std::vector<TsSchemaShape> shapes;
  TsSchemaShape star{"star of 40 around one table", 41, {}};
  for (int t = 2; t <= 41; ++t)
    star.Links.emplace_back(t, 1);
  shapes.push_back(star);
  TsSchemaShape chain{"chain of 500", 500, {}};
  for (int t = 1; t < 500; ++t)
    chain.Links.emplace_back(t, t + 1);
  shapes.push_back(chain);
  // Five clusters of twelve: each a small star with a chain through it, one
  // link between neighbouring clusters.
  TsSchemaShape clusters{"five clusters of twelve", 60, {}};
  for (int c = 0; c < 5; ++c) {
    const int hub = c * 12 + 1;
    for (int t = hub + 1; t < hub + 12; ++t)
      clusters.Links.emplace_back(t, hub);
    for (int t = hub + 1; t + 1 < hub + 12; t += 2)
      clusters.Links.emplace_back(t, t + 1);
    if (c > 0)
      clusters.Links.emplace_back(hub, hub - 12);
  }
  shapes.push_back(clusters);
  return shapes;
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

  // Nodes that join a graph on show are scattered by the generator.
  TcGraph grown(nullptr, TcUniformRandom());
  TcGraph other(nullptr, TcUniformRandom(7));
  for (TcGraph *graph : {&grown, &other}) {
    graph->SetXML(ChainDocument(2));
    graph->SetXML(ChainDocument(12));
  }
  EXPECT_NE(Positions(grown), Positions(other));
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

// A Refresh of a category: its objects come back as new nodes among those
// shown, which are pinned. The layout runs in steps as the window runs it;
// before its end separates the panels, every node shown is still exactly
// where it was and the new ones are spread over the region, not piled in a
// corner.
TEST(GraphLayout, ARefreshedCategoryIsLaidOutAroundTheNodesShown)
{
  TsSchemaShape shape = SchemaShapes().back();
  TcGraph graph(nullptr, TcUniformRandom(7));
  graph.SetXML(SchemaDocument(shape.Tables, shape.Links));
  const int shown = 40;
  std::vector<std::pair<double, double>> before = Positions(graph);
  before.resize(size_t(shown));
  // Tables past the first forty read again: new codes, the same links.
  std::vector<std::pair<int, int>> links;
  const auto code = [&](int table) { return table > shown ? table + 1000 : table; };
  QString body;
  std::vector<QString> bodies(size_t(shape.Tables) + 1);
  for (auto [from, to] : shape.Links)
    bodies[size_t(from)] += u"<link code=\"%1\" type=\"1\"/>"_s.arg(code(to));
  for (int t = 1; t <= shape.Tables; ++t)
    body += u"<node code=\"%1\" meta=\"table\"><value>table_%2</value>%3</node>"_s.arg(code(t)).arg(t).arg(
        bodies[size_t(t)]);
  graph.Compute = false;
  graph.SetXML(u"<node code=\"0\" meta=\"database\">%1</node>"_s.arg(body));
  graph.InitLayout(3);
  graph.Epoch = 1;
  while (graph.Epoch < graph.Epochs) {
    graph.LayoutStep();
    graph.UpdateEpoch();
  }
  std::vector<std::pair<double, double>> kept = Positions(graph);
  kept.resize(size_t(shown));
  EXPECT_EQ(kept, before);
  int nearCorner = 0;
  for (int t = shown + 1; t <= shape.Tables; ++t) {
    const TcNode *node = graph.FindNodeByCode(code(t));
    ASSERT_TRUE(node) << t;
    if (node->X < 60 && node->Y < 60)
      ++nearCorner;
  }
  EXPECT_LE(nearCorner, 1);
  graph.FinishLayout();
  EXPECT_EQ(graph.CountOverlaps(), 0);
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

  // A pinned node stays where it is shown, whatever its last move was (here
  // one from the origin, as for a node read from a document); the other
  // node of the pair gives way.
  a->SetPosition(400, 0);
  a->PrevX = a->PrevY = 0;
  a->Pinned = true;
  b->SetPosition(300, 0);
  b->MoveBy(50, 0);
  graph.KeepMinimumDistance();
  EXPECT_DOUBLE_EQ(a->X, 400);
  EXPECT_DOUBLE_EQ(b->X, 310);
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
      TcNode *m = a->Visited && !a->Pinned ? a : (b->Visited && !b->Pinned ? b : nullptr);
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
      const bool pinned = random() < 0.3;
      for (TcGraph *graph : {&fast, &reference}) {
        TcNode *node = graph->NodeAt(i);
        node->PrevX = px;
        node->PrevY = py;
        node->SetPosition(x, y);
        node->Visited = visited;
        node->Pinned = pinned;
      }
    }
    fast.KeepMinimumDistance();
    ReferenceKeepMinimumDistance(reference);
    ASSERT_EQ(Positions(fast), Positions(reference)) << round;
  }
}

// After a layout no two panels overlap, on every shape and after every later
// layout of the same graph; the crossings are reported for comparison.
TEST(GraphLayout, NoPanelsOverlapAfterAnyLayoutOfRealShapedSchemas)
{
  for (const TsSchemaShape &shape : SchemaShapes()) {
    SCOPED_TRACE(shape.Name);
    TcGraph graph(nullptr, TcUniformRandom());
    QElapsedTimer timer;
    timer.start();
    graph.SetXML(SchemaDocument(shape.Tables, shape.Links));
    const qint64 laidOut = timer.elapsed();
    ASSERT_EQ(graph.Nodes().GetCount(), shape.Tables);
    EXPECT_EQ(graph.CountOverlaps(), 0);
    const int crossings = graph.CountCrossings();

    // The map alone from a random scatter, as the layout was before it
    // started along the links and separated the panels.
    TcGraph plain(nullptr, TcUniformRandom());
    plain.Compute = false;
    plain.SetXML(SchemaDocument(shape.Tables, shape.Links));
    timer.restart();
    plain.InitLayout(1);
    for (int i = 0; i < plain.Nodes().GetCount(); ++i) {
      plain.RandomPoint();
      plain.NodeAt(i)->SetPosition(plain.PointX, plain.PointY);
    }
    for (plain.Epoch = 1; plain.Epoch < plain.Epochs; plain.UpdateEpoch())
      plain.LayoutStep();
    plain.NormalizePositions();
    const qint64 mapped = timer.elapsed();
    std::printf("%s: %d overlaps, %d crossings, %lld ms; the map alone: %d overlaps, %d crossings, %lld ms\n",
                shape.Name, graph.CountOverlaps(), crossings, laidOut, plain.CountOverlaps(),
                plain.CountCrossings(), mapped);
    EXPECT_LE(crossings, plain.CountCrossings());
    // The same document again (a relayout): the shown nodes are pinned,
    // and still nothing overlaps.
    graph.SetXML(SchemaDocument(shape.Tables, shape.Links));
    EXPECT_EQ(graph.CountOverlaps(), 0);
  }
}

// Panels piled on one spot, as a layout that left them in the corner did:
// separating them moves each the least it must and keeps them apart.
TEST(GraphLayout, SeparatingPiledPanelsLeavesNoOverlap)
{
  TcGraph graph(nullptr, TcUniformRandom());
  graph.Compute = false;
  graph.SetXML(ChainDocument(200));
  for (int i = 0; i < graph.Nodes().GetCount(); ++i)
    graph.NodeAt(i)->SetPosition(9, 9);
  EXPECT_EQ(graph.CountOverlaps(), 200 * 199 / 2);
  graph.FinishLayout();
  EXPECT_EQ(graph.CountOverlaps(), 0);
  // A panel that was free stays where it was.
  graph.NodeAt(0)->SetPosition(5000, 5000);
  const auto before = Positions(graph);
  graph.FinishLayout();
  EXPECT_EQ(graph.CountOverlaps(), 0);
  EXPECT_EQ(Positions(graph)[1].first - Positions(graph)[2].first, before[1].first - before[2].first);
}

} // namespace
