// The graph model: reading graph documents, merging, selection colours,
// dragging and node properties, without widgets.
#include "ui/GraphModel.h"
#include "engine/instances/DataXml.h"
#include "platform/Exception.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Records what the graph asks of its control.
class FakeDisplay final : public TcGraphDisplay
{
public:
  // Each control the graph creates is kept in Controls, so the list's size tells how many nodes
  // and edges have a control at that moment.
  void CreateNodeControl(TcNode *node) override { Controls.append(node); }
  void CreateEdgeControl(TcEdge *edge) override { Controls.append(edge); }
  // Releasing an item that was never created, or releasing it twice, fails the test because
  // removeOne then finds nothing.
  void ReleaseControl(TcObject *item) override { ASSERT_TRUE(Controls.removeOne(item)); }
  void RefreshNodeControl(TcNode *node) override
  {
    // A fixed 40 by 16 panel makes every refreshed node's size, and so its centre, independent of
    // any real widget.
    node->SetPanelSize(40, 16);
    ShownColors[node] = node->ColorIndex;
  }
  void PlaceNodeControl(TcNode *node) override { ShownColors[node] = node->ColorIndex; }
  void PlaceEdgeControl(TcEdge *edge) override { PlacedEdges.append(edge->GetTag()); }
  void RepaintEdge(TcEdge *) override {}
  TColor NodeControlColor(const TcNode *node) const override
  {
    // Maps the colour index the graph last showed for a node through the graph's own palette; a
    // node that was never refreshed or placed reads index 0.
    return Graph->Colors[ShownColors.value(node, 0)];
  }
  // A null node, that is a selection of nothing, is recorded as -1.
  void FireClick(TcNode *node) override { Clicks.append(node ? node->GetTag() : -1); }

  TcGraph *Graph = nullptr;
  QList<TcObject *> Controls;
  QHash<const TcNode *, int> ShownColors;
  QList<int> PlacedEdges;
  QList<int> Clicks;
};

// Root 5 holds tables 10 and 20, and table 10 nests index 11; table 10 links to 20 with type 1,
// while table 20 links back with type 2 and also links to 99, a code no node has.
const QString Document = uR"(<node code="5" meta="database" engine="x">
	<node code="10" meta="table" X="12" Y="30" icon="3">
		<value>orders</value>
		<node code="11" meta="index">
			<value>orders_pk</value>
		</node>
		<link code="20" type="1" />
	</node>
	<node code="20" meta="table">
		<value>customers</value>
		<link code="10" type="2" />
		<link code="99" type="1" />
	</node>
</node>)"_s;

// Tags are collected in the bag's own order, so a comparison checks the order as well as the
// members.
QList<int> Codes(const TcBag &list)
{
  QList<int> codes;
  for (TcBag *item : list.Items())
    codes.append(static_cast<TcObject *>(item)->GetTag());
  return codes;
}

struct GraphFixture : ::testing::Test
{
  GraphFixture() : graph(&display, TcUniformRandom())
  {
    // The fake reaches the palette through this pointer in NodeControlColor, so it must be set
    // before any colour is read.
    display.Graph = &graph;
    graph.Compute = false;
  }
  FakeDisplay display;
  TcGraph graph;
};

TEST_F(GraphFixture, FirstDocumentFillsTheRootAndRegistersNestedItems)
{
  graph.SetXML(Document);
  TcNode *root = graph.Root();
  EXPECT_EQ(root->GetTag(), 5);
  EXPECT_EQ(root->Name(), u"database"_s);
  // The root takes the outermost element's code and meta but is kept out of Nodes.
  EXPECT_FALSE(graph.Nodes().Items().contains(root));
  EXPECT_EQ(Codes(graph.Nodes()), QList<int>({10, 11, 20}));
  // The nested index gets the link implied by its nesting; top-level nodes get none.
  EXPECT_EQ(Codes(graph.Edges()), QList<int>({20, 10, 99, 11}));
  // The implied edge is appended after the explicit ones and runs from the outer table 10 with
  // type 1.
  EXPECT_EQ(graph.EdgeAt(3)->LinkType, 1);
  EXPECT_EQ(graph.EdgeAt(3)->Source()->GetTag(), 10);

  TcNode *orders = graph.FindNodeByCode(10);
  ASSERT_NE(orders, nullptr);
  EXPECT_EQ(orders->GetValue(), u"orders"_s);
  EXPECT_EQ(orders->Icon, 3);
  EXPECT_EQ(orders->X, 12);
  EXPECT_EQ(orders->Y, 30);
  // A node with no X attribute keeps -1 rather than 0.
  EXPECT_EQ(graph.FindNodeByCode(20)->X, -1);
  // The hint here joins the meta, capitalised, with the value: table and orders give Table orders.
  EXPECT_EQ(orders->GetHint(), u"Table orders"_s);
  // A link to a code no node has leads nowhere and is never placed.
  EXPECT_EQ(graph.EdgeAt(2)->GetTarget(), nullptr);
  EXPECT_FALSE(display.PlacedEdges.contains(99));
  EXPECT_TRUE(display.PlacedEdges.contains(20));
  // There are 7 controls: three nodes and four edges, the unplaced edge 99 included, while the
  // root gets none.
  EXPECT_EQ(display.Controls.size(), 7);
}

TEST_F(GraphFixture, AnOutermostNodeWithoutANameStillFillsTheRoot)
{
  // The instance tree's root is bound to a definition root without a name,
  // so its graph document begins with meta="" (or, by hand, with no meta).
  for (const QString &rootAttributes : {u" meta=\"\""_s, QString()}) {
    // Each pass builds its own graph, so the two root forms cannot affect each other or the
    // fixture's graph.
    SCOPED_TRACE(rootAttributes.toStdString());
    const QString document =
        u"<node code=\"7\"%1>"
        "<node code=\"1\" meta=\"TABLE\"><value>main.country</value></node>"
        "<node code=\"2\" meta=\"VIEW\"><value>main.v</value><link code=\"1\" type=\"1\" />"
        "<node code=\"3\" meta=\"TRIGGER\"/></node></node>"_s.arg(rootAttributes);
    TcGraph fresh(&display, TcUniformRandom());
    // The fake's palette lookups must follow the graph under test; it is pointed back at the
    // fixture's graph at the end of each pass, before fresh is destroyed.
    display.Graph = &fresh;
    fresh.Compute = false;
    fresh.SetXML(document);
    EXPECT_EQ(fresh.Root()->GetTag(), 7);
    EXPECT_EQ(fresh.Root()->Name(), QString());
    EXPECT_EQ(Codes(fresh.Nodes()), QList<int>({1, 2, 3}));
    EXPECT_EQ(fresh.FindNodeByCode(1)->Owner(), fresh.Root());
    // The trigger nested in the view is owned by the view, not by the root.
    EXPECT_EQ(fresh.FindNodeByCode(3)->Owner(), fresh.FindNodeByCode(2));
    // EdgeAt(0) is the view's explicit link to code 1, which must resolve to the table node.
    ASSERT_NE(fresh.EdgeAt(0)->GetTarget(), nullptr);
    EXPECT_EQ(fresh.EdgeAt(0)->GetTarget()->GetValue(), u"main.country"_s);

    // Merged into a shown graph the first node is kept as well.
    fresh.SetXML(document);
    EXPECT_EQ(Codes(fresh.Nodes()), QList<int>({1, 2, 3}));
    EXPECT_EQ(fresh.FindNodeByCode(1)->GetValue(), u"main.country"_s);
    display.Graph = &graph;
  }
}

TEST_F(GraphFixture, CaptionsAreDecodedAndJoinedFromNonBlankRuns)
{
  const QString stored = u"line\u0001one\nZ\u00fcrich"_s;
  graph.SetXML(u"<node meta=\"db\"><node code=\"1\" meta=\"t\"><value>ab</value><value>   "
               u"</value><value>cd</value></node>"
               "<node code=\"2\" meta=\"%1\"><value>%2</value></node></node>"_s.arg(
                   EncodeDocumentText(u"\u0002m"_s), EncodeDocumentText(stored)));
  // The blank run between ab and cd is skipped, so the caption is the two other runs joined with
  // nothing between them.
  EXPECT_EQ(graph.FindNodeByCode(1)->GetCaption(), u"abcd"_s);
  // Text stored through EncodeDocumentText, control characters and non-ASCII letters included,
  // reads back unchanged in both the value and the meta name.
  EXPECT_EQ(graph.FindNodeByCode(2)->GetValue(), stored);
  EXPECT_EQ(graph.FindNodeByCode(2)->Name(), u"\u0002m"_s);
}

TEST_F(GraphFixture, AnUnknownElementDoesNotShiftTheNesting)
{
  graph.SetXML(u"<node meta=\"db\"><node code=\"1\" meta=\"t\"><extra><node code=\"3\" meta=\"x\"/></extra>"
               "<node code=\"2\" meta=\"t\"/></node></node>"_s);
  // Node 3 sits inside the unknown element and is left out entirely, while node 2 after it is
  // still nested under node 1.
  EXPECT_EQ(Codes(graph.Nodes()), QList<int>({1, 2}));
  EXPECT_EQ(graph.FindNodeByCode(2)->Owner(), graph.FindNodeByCode(1));
}

TEST_F(GraphFixture, EmptyAndBrokenDocuments)
{
  // An empty document leaves the graph empty and writes back an empty document.
  graph.SetXML(QString());
  EXPECT_TRUE(graph.GetIsEmpty());
  EXPECT_TRUE(graph.GetXML().isEmpty());

  // An unclosed document throws, and nothing read before the error is kept: no nodes and no
  // controls.
  EXPECT_THROW(graph.SetXML(u"<node><node code=\"1\" meta=\"t\">"_s), TcException);
  EXPECT_TRUE(graph.GetIsEmpty());
  EXPECT_EQ(graph.Nodes().GetCount(), 0);
  EXPECT_TRUE(display.Controls.isEmpty());

  graph.SetXML(Document);
  // A broken document over a shown graph throws and leaves the graph as it was.
  EXPECT_THROW(graph.SetXML(u"<node><broken"_s), TcException);
  EXPECT_EQ(Codes(graph.Nodes()), QList<int>({10, 11, 20}));
}

TEST_F(GraphFixture, MergingKeepsStayingNodesAndDropsVanishedOnes)
{
  graph.SetXML(Document);
  // Node 20 has no X in the document; a position set by hand survives the next merge and marks the
  // node pinned.
  graph.FindNodeByCode(20)->SetPosition(300, 40);
  graph.SetXML(Document);
  EXPECT_EQ(Codes(graph.Nodes()), QList<int>({10, 11, 20}));
  EXPECT_EQ(graph.FindNodeByCode(20)->X, 300);
  EXPECT_EQ(graph.FindNodeByCode(10)->GetValue(), u"orders"_s);
  // Merging the same document again adds no duplicate edges, so there are still four.
  EXPECT_EQ(graph.Edges().GetCount(), 4);

  // The index vanishes with its implied link; a new node starts at (0, 0).
  graph.SetXML(uR"(<node code="5" meta="database">
	<node code="10" meta="table" X="12" Y="30" icon="3"><value>orders2</value><link code="20" type="1" /></node>
	<node code="20" meta="table"><value>customers</value><link code="10" type="2" /><link code="99" type="1" /></node>
	<node code="30" meta="view" X="70" Y="80"><value>v</value></node>
</node>)"_s);
  EXPECT_EQ(Codes(graph.Nodes()), QList<int>({10, 20, 30}));
  EXPECT_EQ(graph.FindNodeByCode(11), nullptr);
  EXPECT_EQ(Codes(graph.Edges()), QList<int>({20, 10, 99}));
  EXPECT_EQ(graph.FindNodeByCode(10)->GetValue(), u"orders2"_s);
  // Node 30's X and Y attributes are not applied when it is added by a merge.
  EXPECT_EQ(graph.FindNodeByCode(30)->X, 0);
  EXPECT_EQ(graph.FindNodeByCode(30)->Y, 0);
  EXPECT_FALSE(graph.FindNodeByCode(30)->Pinned);
  EXPECT_TRUE(graph.FindNodeByCode(20)->Pinned);
  // There are 6 controls: three nodes and three edges; the index's control went through
  // ReleaseControl, which would fail on an unknown item.
  EXPECT_EQ(display.Controls.size(), 6);

  // A link of another type is another link.
  graph.SetXML(
      uR"(<node code="5" meta="database"><node code="20" meta="table"><value>customers</value><link code="10" type="3" /></node>
<node code="10" meta="table" icon="3"><value>orders2</value></node></node>)"_s);
  // Nodes keep their existing order, 10 before 20, although the document lists 20 first.
  EXPECT_EQ(Codes(graph.Nodes()), QList<int>({10, 20}));
  ASSERT_EQ(graph.Edges().GetCount(), 1);
  // The type-2 link from 20 to 10 is dropped and a type-3 link with the same code takes its place;
  // the link from 10 to 20 goes because node 10 no longer has it.
  EXPECT_EQ(graph.EdgeAt(0)->LinkType, 3);
  // There are 3 controls: two nodes and the one edge.
  EXPECT_EQ(display.Controls.size(), 3);
}

TEST_F(GraphFixture, MergingMatchesTheFirstNodeOfACode)
{
  graph.SetXML(Document);
  // Two new nodes of one code: the second met (the merge walks backwards)
  // is copied, the first then merges into that copy; an edge matches by its
  // code and type.
  graph.SetXML(uR"(<node code="5" meta="database">
	<node code="10" meta="table"><value>orders</value><link code="20" type="1" /></node>
	<node code="20" meta="table"><value>customers</value></node>
	<node code="40" meta="table"><value>first</value><link code="10" type="1" /></node>
	<node code="40" meta="table"><value>second</value><link code="10" type="1" /><link code="10" type="2" /></node>
</node>)"_s);
  EXPECT_EQ(Codes(graph.Nodes()), QList<int>({10, 20, 40}));
  EXPECT_EQ(graph.FindNodeByCode(40)->GetValue(), u"first"_s);
  // Its links are those of the first: the second's are copied, then the
  // first keeps the one it shares and drops the other.
  QList<QPair<int, int>> links;
  for (TcBag *item : graph.FindNodeByCode(40)->Items())
    if (auto *edge = dynamic_cast<TcEdge *>(item))
      links.append({edge->GetTag(), edge->LinkType});
  EXPECT_EQ(links, (QList<QPair<int, int>>{{10, 1}}));
  // The index is absent from this document too, so it is dropped along with its implied link.
  EXPECT_EQ(graph.FindNodeByCode(11), nullptr);
}

TEST_F(GraphFixture, SelectionColours)
{
  graph.SetXML(Document);
  TcNode *orders = graph.FindNodeByCode(10);
  TcNode *index = graph.FindNodeByCode(11);
  TcNode *customers = graph.FindNodeByCode(20);
  // Selecting the index colours it 1, its owner orders 2 and the unrelated customers 0; the
  // nesting edge from orders gets 5 as both index and drawn colour, while the link from orders to
  // customers gets 4.
  graph.SelectControl(index, false, true);
  EXPECT_EQ(index->ColorIndex, 1);
  EXPECT_EQ(orders->ColorIndex, 2);
  EXPECT_EQ(customers->ColorIndex, 0);
  EXPECT_EQ(graph.EdgeAt(3)->ColorIndex, 5);
  EXPECT_EQ(graph.EdgeAt(3)->DrawnColor, 5);
  EXPECT_EQ(graph.EdgeAt(0)->ColorIndex, 4);
  // The display was told of the new colour, so it shows 2 for orders as well.
  EXPECT_EQ(display.ShownColors.value(orders), 2);

  graph.SelectControl(orders, true, false);
  EXPECT_EQ(orders->ColorIndex, 1);
  // The index only receives a link from orders and so gets 3.
  EXPECT_EQ(index->ColorIndex, 3);
  // customers both is linked to and links back.
  EXPECT_EQ(customers->ColorIndex, 2);
  // A second toggling click clears everything.
  graph.SelectControl(orders, true, false);
  EXPECT_EQ(orders->ColorIndex, 0);
  EXPECT_EQ(customers->ColorIndex, 0);

  // With MultiSelect on, selecting a node colours it alone, so its neighbour the index stays 0.
  graph.MultiSelect = true;
  graph.SelectControl(orders, false, true);
  EXPECT_EQ(orders->ColorIndex, 1);
  EXPECT_EQ(index->ColorIndex, 0);
  graph.SelectControl(nullptr, false, true);
  EXPECT_EQ(orders->ColorIndex, 0);
  // Five selections produced three clicks, and the selection of nothing reports -1.
  EXPECT_EQ(display.Clicks, QList<int>({11, 10, -1}));
}

TEST_F(GraphFixture, DraggingAndNodeProperties)
{
  graph.SetXML(Document);
  TcNode *orders = graph.FindNodeByCode(10);
  // Pressing on a node selects it with colour 1 and takes (5, 5) as the start of the drag.
  graph.NodeMouseDown(orders, false, 5, 5);
  EXPECT_EQ(orders->ColorIndex, 1);
  // Moving to the press point itself does not count as a move.
  graph.NodeMouseMove(orders, 5, 5);
  EXPECT_FALSE(graph.PanelMoved);
  // The move of (+3, -4) shifts orders from (12, 30) to (15, 26).
  graph.NodeMouseMove(orders, 8, 1);
  EXPECT_TRUE(graph.PanelMoved);
  EXPECT_EQ(orders->X, 15);
  EXPECT_EQ(orders->Y, 26);
  graph.NodeMouseUp();
  // After the button is released, moves no longer drag the node.
  graph.NodeMouseMove(orders, 20, 20);
  EXPECT_EQ(orders->X, 15);
  graph.SetXML(Document);
  // Loading a document clears PanelMoved.
  EXPECT_FALSE(graph.PanelMoved);

  orders->SetPosition(12.7, 3);
  // Property names match in any case, and the position 12.7 reads as 12.
  EXPECT_EQ(graph.GetNodeProperty(u"x"_s, 10), u"12"_s);
  // An unknown property name and an unknown code both read as an empty string.
  EXPECT_EQ(graph.GetNodeProperty(u"Z"_s, 10), QString());
  EXPECT_EQ(graph.GetNodeProperty(u"X"_s, 404), QString());
  // A value that is not a number sets the coordinate to -1.
  graph.SetNodeProperty(u"Y"_s, 10, u"abc"_s);
  EXPECT_EQ(orders->Y, -1);
  graph.SetNodeProperty(u"x"_s, 10, u"77"_s);
  EXPECT_EQ(orders->X, 77);
  // Setting a property on an unknown code is ignored without throwing.
  graph.SetNodeProperty(u"X"_s, 404, u"1"_s);
}

TEST(GraphNode, CentreRoundsHalvesToEven)
{
  TcNode node;
  // Without a panel, the centre is the position rounded half to even: 2.5 gives 2 and 3.5 gives 4.
  node.SetPosition(2.5, 3.5);
  EXPECT_EQ(node.CenterX(), 2);
  EXPECT_EQ(node.CenterY(), 4);
  node.HasPanel = true;
  node.SetPanelSize(41, 17);
  // With a panel, the rounded position gains half the panel size: 2 + 20 = 22 and 4 + 8 = 12.
  EXPECT_EQ(node.CenterX(), 22);
  EXPECT_EQ(node.CenterY(), 12);
}

} // namespace
