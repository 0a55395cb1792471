// The graph control over its scene: panels, lines, events and properties.
#include "ui/GraphPanel.h"

#include <QApplication>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Nodes 10 and 20 share the caption orders, so their panel widths differ only by the icon; node 30
// links to 77, which no node has.
const QString Document = uR"(<node code="5" meta="database">
	<node code="10" meta="table" X="12" Y="30" icon="3"><value>orders</value><link code="20" type="1" /></node>
	<node code="20" meta="table" X="200" Y="100"><value>orders</value></node>
	<node code="30" meta="table" X="50" Y="150"><value>x</value><link code="77" type="1" /></node>
</node>)"_s;

struct GraphPanelFixture : ::testing::Test
{
  // Every panel gets a 16 by 16 icon from a list of three, and the callbacks record what the
  // control reports, with -1 for a click on nothing.
  GraphPanelFixture() : panel(nullptr, TcUniformRandom())
  {
    QPixmap image(16, 16);
    image.fill(Qt::red);
    images = {image, image, image};
    panel.SetImageList(&images);
    panel.SetProperty(u"compute"_s, 0, u"false"_s);
    panel.OnClick = [this](TcNode *node) { clicks.append(node ? node->GetTag() : -1); };
    panel.OnSelect = [this](int32_t code) { selected.append(code); };
    panel.OnTextSelect = [this](const QString &caption) { texts.append(caption); };
    panel.resize(400, 300);
  }
  QList<QPixmap> images;
  TGraphPanel panel;
  QList<int> clicks;
  QList<int> selected;
  QStringList texts;
};

TEST_F(GraphPanelFixture, PanelsAndLinesFollowTheNodes)
{
  EXPECT_TRUE(panel.GetIsEmpty());
  panel.SetXML(Document);
  EXPECT_FALSE(panel.GetIsEmpty());
  // XML() reads back empty after loading.
  EXPECT_TRUE(panel.XML().isEmpty());
  TcGraph &graph = panel.Graph();
  TcNode *orders = graph.FindNodeByCode(10);
  TcNode *customers = graph.FindNodeByCode(20);
  TObjectPanel *withIcon = panel.PanelOf(orders);
  TObjectPanel *plain = panel.PanelOf(customers);
  ASSERT_TRUE(withIcon && plain);
  // Same caption: the icon adds IconWidth + 3 instead of 4.
  EXPECT_EQ(orders->PanelWidth - customers->PanelWidth, 16 + 3 - 4);
  EXPECT_TRUE(withIcon->isVisible());
  // The panel sits at the document's X and Y.
  EXPECT_EQ(withIcon->pos(), QPointF(12, 30));
  QGraphicsLineItem *line = panel.LineOf(graph.EdgeAt(0));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  // The line ends at the centre of the node it leads to.
  EXPECT_EQ(line->line().p2().toPoint(), QPoint(customers->CenterX(), customers->CenterY()));
  // A link that leads nowhere is never shown.
  EXPECT_FALSE(panel.LineOf(graph.EdgeAt(1))->isVisible());

  // A node missing from the next document loses its panel.
  panel.SetXML(
      u"<node code=\"5\" meta=\"database\"><node code=\"20\" meta=\"table\"><value>orders</value></node></node>"_s);
  EXPECT_EQ(panel.PanelOf(orders), nullptr);
  // Only node 20's panel is left in the scene; node 20 has no links, so it has no line.
  EXPECT_EQ(panel.scene()->items().size(), 1);
}

TEST_F(GraphPanelFixture, AGraphLaidOutAfterLoadingShowsItsNodesOncePlaced)
{
  TcGraph &graph = panel.Graph();
  // With PlaceOnLoad off during loading, panels and lines stay hidden until PlaceControls runs.
  graph.PlaceOnLoad = false;
  panel.SetXML(Document);
  graph.PlaceOnLoad = true;
  TObjectPanel *orders = panel.PanelOf(graph.FindNodeByCode(10));
  ASSERT_NE(orders, nullptr);
  // Not piled up at the origin while the layout runs.
  EXPECT_FALSE(orders->isVisible());
  EXPECT_FALSE(panel.LineOf(graph.EdgeAt(0))->isVisible());
  // PlaceControls shows the panels at their document positions, and the lines with them.
  graph.PlaceControls(nullptr);
  EXPECT_TRUE(orders->isVisible());
  EXPECT_EQ(orders->pos(), QPointF(12, 30));
  EXPECT_TRUE(panel.LineOf(graph.EdgeAt(0))->isVisible());

  // A node a later document adds waits for the layout too; the placed ones
  // stay where they are.
  graph.PlaceOnLoad = false;
  QString grown = Document;
  // The new node goes in just before the last closing tag, which is the root's, so it becomes a
  // top-level table.
  grown.insert(grown.lastIndexOf(u"</node>"_s),
               u"\t<node code=\"40\" meta=\"table\"><value>y</value></node>\n"_s);
  panel.SetXML(grown);
  graph.PlaceOnLoad = true;
  ASSERT_NE(graph.FindNodeByCode(40), nullptr);
  EXPECT_FALSE(panel.PanelOf(graph.FindNodeByCode(40))->isVisible());
  EXPECT_TRUE(orders->isVisible());
}

TEST_F(GraphPanelFixture, SelectionEventsAndProperties)
{
  panel.SetXML(Document);
  TcGraph &graph = panel.Graph();
  TcNode *orders = graph.FindNodeByCode(10);
  // Selecting by code colours the panel with palette entry 1 and its outgoing line with entry 5.
  EXPECT_TRUE(panel.SelectNode(10));
  EXPECT_EQ(panel.PanelOf(orders)->Color, GraphDefaultColors[1]);
  EXPECT_EQ(panel.LineOf(graph.EdgeAt(0))->pen().color(), ColorFromTColor(GraphDefaultColors[5]));
  // An unknown code still returns true and clears the selection, which is reported as a click on
  // nothing.
  EXPECT_TRUE(panel.SelectNode(404));
  EXPECT_EQ(orders->ColorIndex, 0);
  EXPECT_EQ(clicks, QList<int>({10, -1}));

  // Pressing on a panel reports the node's code to OnSelect and its caption to OnTextSelect.
  graph.NodeMouseDown(orders, false, 3, 3);
  EXPECT_EQ(selected, QList<int>({10}));
  EXPECT_EQ(texts, QStringList({u"orders"_s}));
  // A drag of 10 to the right moves the panel from (12, 30) to (22, 30).
  graph.NodeMouseMove(orders, 13, 3);
  graph.NodeMouseUp();
  // Properties are read by name in any case, and PanelMoved reads as TRUE or FALSE.
  EXPECT_EQ(panel.GetProperty(u"PanelMoved"_s, 0), u"TRUE"_s);
  EXPECT_EQ(panel.PanelOf(orders)->pos(), QPointF(22, 30));
  EXPECT_EQ(panel.GetProperty(u"x"_s, 10), u"22"_s);
  panel.SetXML(Document);
  EXPECT_EQ(panel.GetProperty(u"panelmoved"_s, 0), u"FALSE"_s);

  // Colour entry 6 is the background; since TColor is $00BBGGRR, 0x0000FF is red.
  panel.SetColorEntry(6, 0x0000FF);
  EXPECT_EQ(panel.backgroundBrush().color(), QColor(255, 0, 0));
}

// A control that goes leaves its scene whole; the scene goes afterwards, a
// part at a time from the event loop, and every item with it once. A
// control that goes meanwhile waits its turn; an item of the scene's own
// (not a panel) goes as the panels do.
TEST(GraphPanel, AControlThatGoesFreesItsSceneAfterwards)
{
  // Counts its own destruction, so the test can see that every added item is freed exactly once.
  struct Counted final : QGraphicsRectItem
  {
    explicit Counted(int *freed) : m_freed(freed) {}
    ~Counted() override { ++*m_freed; }
    int *m_freed;
  };
  QString body;
  // There are 3000 tables in rows of 60, each linking to the next and the last back to the first,
  // which gives each node a panel and a line: 6000 items per scene.
  for (int t = 1; t <= 3000; ++t)
    body += u"<node code=\"%1\" meta=\"table\" X=\"%2\" Y=\"%3\"><value>table_%1</value>"
            u"<link code=\"%4\" type=\"2\"/></node>"_s.arg(t)
                .arg(t % 60 * 90)
                .arg(t / 60 * 20)
                .arg(t % 3000 + 1);
  const QString document = u"<node code=\"0\" meta=\"database\">%1</node>"_s.arg(body);

  int freed = 0;
  int made = 0;
  QList<QPointer<QGraphicsScene>> scenes;
  for (int control = 0; control < 2; ++control) {
    auto panel = std::make_unique<TGraphPanel>(nullptr, TcUniformRandom());
    panel->SetProperty(u"compute"_s, 0, u"false"_s);
    panel->resize(400, 300);
    panel->show();
    panel->SetXML(document);
    // 100 items of the scene's own, which are neither panels nor lines, are added to each scene.
    for (int i = 0; i < 100; ++i, ++made)
      panel->scene()->addItem(new Counted(&freed));
    QApplication::processEvents();
    ASSERT_EQ(panel->scene()->items().size(), 2 * 3000 + 100);
    scenes.append(panel->scene());
    // Destroying the control leaves its scene alive and whole, and hands it to the release that
    // runs from the event loop.
    panel.reset();
    EXPECT_TRUE(scenes.last());
    EXPECT_EQ(scenes.last()->items().size(), 2 * 3000 + 100);
    EXPECT_GE(ScenesBeingReleased(), 1);
  }
  // Nothing has been freed while no events ran, so both scenes are still waiting.
  EXPECT_EQ(freed, 0);
  // Once the event loop runs, both scenes go within 30 seconds, and all 200 counted items go with
  // them.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !scenes.first() && !scenes.last(); }, 30000));
  EXPECT_EQ(freed, made);
  EXPECT_TRUE(QTest::qWaitFor([] { return ScenesBeingReleased() == 0; }, 30000));
}

} // namespace
