// A graph document set in steps, read and finished on threads of their own,
// against the same document set at once (SetXML, then the layout run to its
// end), without widgets.
#include "ui/GraphLoad.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Sizes panels as a control does (an icon makes one wider) and remembers
// which were placed.
class SizingDisplay final : public TcGraphDisplay
{
public:
  void CreateNodeControl(TcNode *) override {}
  void CreateEdgeControl(TcEdge *) override {}
  void ReleaseControl(TcObject *item) override { Placed.remove(item); }
  void RefreshNodeControl(TcNode *node) override
  {
    node->SetPanelSize(int(6 * node->GetCaption().size()) + (node->Icon == -1 ? 4 : 23), 17);
    Colors[node] = node->ColorIndex;
  }
  void PlaceNodeControl(TcNode *node) override
  {
    Placed.insert(node);
    Colors[node] = node->ColorIndex;
  }
  void PlaceEdgeControl(TcEdge *edge) override { Placed.insert(edge); }
  void RepaintEdge(TcEdge *) override {}
  TColor NodeControlColor(const TcNode *node) const override
  {
    return Graph->Colors[Colors.value(node, 0) % 7];
  }

  TcGraph *Graph = nullptr;
  QSet<const TcObject *> Placed;
  QHash<const TcNode *, int> Colors;
};

// A graph with its own display and its own generator, seeded as every
// other's.
struct TsShownGraph
{
  TsShownGraph() : Graph(&Display, [this] { return Random.Next(); }) { Display.Graph = &Graph; }
  TcUniformRandom Random;
  SizingDisplay Display;
  TcGraph Graph;
  // A root that no document described keeps its own code, which differs
  // from graph to graph.
  const int32_t RootCode = Graph.Root()->GetTag();
};

struct TsSetting
{
  QString Document;
  bool Layout;
  QHash<int32_t, int> Icons;
};

// What the window did before it built the graph in steps: SetXML with
// Compute off, the icons raised since the document was made, and the
// layout run to its end. False when the document did not read.
bool SetAtOnce(TcGraph &graph, const TsSetting &setting)
{
  graph.Compute = false;
  graph.PlaceOnLoad = !setting.Layout;
  try {
    graph.SetXML(setting.Document);
  } catch (const std::exception &) {
    graph.PlaceOnLoad = true;
    return false;
  }
  for (int i = 0; i < graph.Nodes().GetCount(); ++i) {
    TcNode *node = graph.NodeAt(i);
    if (const auto icon = setting.Icons.constFind(node->GetTag());
        icon != setting.Icons.constEnd() && node->Icon != *icon)
      node->SetIcon(*icon);
  }
  if (setting.Layout && !graph.GetIsEmpty()) {
    graph.InitLayout(3);
    graph.Epoch = 1;
    bool allShown = true;
    for (int i = 0; i < graph.Nodes().GetCount() && allShown; ++i)
      allShown = graph.NodeAt(i)->Pinned;
    if (allShown)
      graph.PinNodes(false);
    while (graph.Epoch < graph.Epochs) {
      graph.LayoutStep();
      graph.UpdateEpoch();
    }
    graph.FinishLayout();
    graph.PlaceControls(nullptr);
    graph.PanelMoved = false;
  }
  graph.PlaceOnLoad = true;
  return true;
}

// The same in the smallest steps there are, so that every part is taken up
// again where the last one left it.
bool SetInSteps(TcGraph &graph, const TsSetting &setting)
{
  graph.Compute = false;
  graph.PlaceOnLoad = !setting.Layout;
  TcGraphLoad load(graph, setting.Document, setting.Layout, setting.Icons);
  for (TcGraphLoad::TeStep step = load.Step(0); step != TcGraphLoad::TeStep::Done; step = load.Step(0))
    if (step == TcGraphLoad::TeStep::Wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  graph.PlaceOnLoad = true;
  return load.Failure().isEmpty();
}

// Everything a graph holds that a user or a later document can tell apart.
QStringList Describe(const TsShownGraph &shown)
{
  const TcGraph &graph = shown.Graph;
  QStringList lines;
  const auto node = [&](const TcNode *n) {
    return u"node %1 %2 '%3' index %4 icon %5 at %6,%7 prev %8,%9 pinned %10 colour %11 panel %12x%13 %14"_s
        .arg(n == graph.Root() && n->GetTag() == shown.RootCode ? u"own"_s : QString::number(n->GetTag()))
        .arg(n->Name(), n->GetValue())
        .arg(n->Index)
        .arg(n->Icon)
        .arg(n->X, 0, 'g', 17)
        .arg(n->Y, 0, 'g', 17)
        .arg(n->PrevX, 0, 'g', 17)
        .arg(n->PrevY, 0, 'g', 17)
        .arg(n->Pinned)
        .arg(n->ColorIndex)
        .arg(n->PanelWidth)
        .arg(n->PanelHeight)
        .arg(shown.Display.Placed.contains(n) ? u"placed"_s : u"hidden"_s);
  };
  std::vector<std::pair<const TcNode *, int>> pending{{graph.Root(), 0}};
  while (!pending.empty()) {
    const auto [parent, depth] = pending.back();
    pending.pop_back();
    lines << QString(depth, u' ') + node(parent);
    for (int i = parent->GetCount() - 1; i >= 0; --i)
      if (auto *edge = parent->ItemAs<TcEdge>(i))
        lines << QString(depth + 1, u' ') +
                     u"link %1 type %2 colour %3 drawn %4 %5"_s.arg(edge->GetTag())
                         .arg(edge->LinkType)
                         .arg(edge->ColorIndex)
                         .arg(edge->DrawnColor)
                         .arg(shown.Display.Placed.contains(edge) ? u"placed"_s : u"hidden"_s);
    for (int i = parent->GetCount() - 1; i >= 0; --i)
      if (auto *child = parent->ItemAs<TcNode>(i))
        pending.emplace_back(child, depth + 1);
  }
  QStringList nodes, edges;
  for (int i = 0; i < graph.Nodes().GetCount(); ++i)
    nodes << QString::number(graph.NodeAt(i)->GetTag());
  for (int i = 0; i < graph.Edges().GetCount(); ++i)
    edges << u"%1>%2:%3"_s.arg(graph.EdgeAt(i)->Source()->GetTag())
                 .arg(graph.EdgeAt(i)->GetTag())
                 .arg(graph.EdgeAt(i)->LinkType);
  lines << u"nodes "_s + nodes.join(u' ') << u"links "_s + edges.join(u' ');
  lines << u"region %1 %2 %3 %4 epoch %5 moved %6 empty %7"_s.arg(graph.Left)
               .arg(graph.Right)
               .arg(graph.Top)
               .arg(graph.Bottom)
               .arg(graph.Epoch)
               .arg(graph.PanelMoved)
               .arg(graph.GetIsEmpty());
  return lines;
}

// A schema as the explorer draws it: tables at the top with their foreign
// keys as links, some with an index nested in them (which gets the link
// its nesting implies).
QString SchemaDocument(int tables, int linkStep)
{
  QString body;
  for (int t = 1; t <= tables; ++t) {
    body += u"<node code=\"%1\" meta=\"table\" icon=\"%2\"><value>table_%1</value>"_s.arg(t).arg(
        t % 5 == 0 ? 0 : -1);
    if (t + linkStep <= tables)
      body += u"<link code=\"%1\" type=\"2\"/>"_s.arg(t + linkStep);
    if (t % 3 == 0)
      body += u"<link code=\"%1\" type=\"2\"/>"_s.arg((t * 7) % tables + 1);
    if (t % 4 == 0)
      body += u"<node code=\"%1\" meta=\"index\"><value>index_%2</value></node>"_s.arg(10000 + t).arg(t);
    body += u"</node>"_s;
  }
  return u"<node code=\"0\" meta=\"database\">%1</node>"_s.arg(body);
}

// Two nodes of one code under one node: a merge matches both with the first.
const QString Twins = uR"(<node code="0" meta="db">
	<node code="1" meta="table" icon="1"><value>first</value></node>
	<node code="1" meta="table" icon="2"><value>second</value></node>
	<node code="2" meta="table"><link code="1" type="1"/></node>
</node>)"_s;

const QString Nested = uR"(<node code="5" meta="database" engine="x">
	<node code="10" meta="table" X="12" Y="30" icon="3">
		<value>orders</value>
		<node code="11" meta="index"><value>orders_pk</value></node>
		<link code="20" type="1" />
	</node>
	<node code="20" meta="table">
		<value>  </value><value>customers</value>
		<link code="10" type="2" />
		<link code="99" type="1" />
	</node>
</node>)"_s;

TEST(GraphLoad, StepsOnThreadsGiveWhatSetXMLAndTheLayoutGive)
{
  struct TsCase
  {
    const char *Name;
    std::vector<TsSetting> Settings;
  };
  const QString schema = SchemaDocument(150, 1);
  const TsCase cases[] = {
      {"nesting, a link to no node, blank and split values, icons raised",
       {{Nested, false, {{10, 5}, {11, 2}, {5, 4}}}, {Nested, true, {}}}},
      {"laid out, shown again with raised icons, then Continue Draw",
       {{schema, true, {}}, {schema, false, {{3, 4}, {10004, 2}}}, {schema, true, {{3, 4}, {10004, 2}}}}},
      {"a changed schema merged in and laid out around the nodes shown",
       {{SchemaDocument(60, 2), true, {}}, {SchemaDocument(90, 3), true, {{70, 1}}}}},
      {"two nodes of one code, shown again",
       {{Twins, true, {}}, {Twins, false, {{1, 3}}}, {Twins, true, {}}}},
      {"positions as stored, without layout, then a smaller document",
       {{uR"(<node code="0" meta="db"><node code="1" meta="t" X="40" Y="-7"/><node code="2" meta="t" X="x"/></node>)"_s,
         false,
         {}},
        {uR"(<node code="0" meta="db"><node code="2" meta="t"/></node>)"_s, false, {}}}},
      {"empty, broken and rootless documents between good ones",
       {{QString(), false, {}},
        {u"<value>caption</value><x><node code=\"1\"/></x>"_s, true, {}},
        {Nested, true, {}},
        {u"<node code=\"1\"><node"_s, true, {}},
        {schema, false, {}},
        {QString(), true, {}}}},
  };
  for (const TsCase &test : cases) {
    SCOPED_TRACE(test.Name);
    TsShownGraph atOnce, inSteps;
    for (size_t i = 0; i < test.Settings.size(); ++i) {
      SCOPED_TRACE(i);
      const bool read = SetAtOnce(atOnce.Graph, test.Settings[i]);
      EXPECT_EQ(SetInSteps(inSteps.Graph, test.Settings[i]), read);
      ASSERT_EQ(Describe(inSteps), Describe(atOnce));
      // As many random draws.
      EXPECT_EQ(inSteps.Random.Next(), atOnce.Random.Next());
    }
  }
}

// A load dropped at any step (its window closed) joins its thread and
// leaves a graph that takes the next document as any graph does. It is
// dropped after so many steps, or as soon as its layout's last step runs on
// its thread, or at the first placing after that.
TEST(GraphLoad, ALoadDroppedAtAnyStepLeavesAGraphThatTakesTheNextDocument)
{
  const QString first = SchemaDocument(120, 1);
  const QString next = SchemaDocument(80, 2);
  TsShownGraph fresh;
  SetAtOnce(fresh.Graph, {next, false, {}});
  enum class TeDrop { AfterSteps, Finishing, Placing };
  std::vector<std::pair<TeDrop, int>> drops{{TeDrop::Finishing, 0}, {TeDrop::Placing, 0}};
  for (int steps = 0; steps < 1100; steps = steps < 8 ? steps + 1 : steps * 3 / 2)
    drops.emplace_back(TeDrop::AfterSteps, steps);
  for (auto [drop, steps] : drops) {
    SCOPED_TRACE(u"drop %1 after %2 steps"_s.arg(int(drop)).arg(steps).toStdString());
    TsShownGraph shown;
    shown.Graph.Compute = false;
    {
      TcGraphLoad load(shown.Graph, first, true, {{4, 2}});
      bool laidOut = false, finishing = false;
      for (int step = 0; drop != TeDrop::AfterSteps || step < steps; ++step) {
        const TcGraphLoad::TeStep result = load.Step(0);
        if (result == TcGraphLoad::TeStep::Done)
          break;
        laidOut = laidOut || (result == TcGraphLoad::TeStep::More && shown.Graph.Epoch > 1);
        if (laidOut && result == TcGraphLoad::TeStep::Wait) {
          if (drop == TeDrop::Finishing)
            break;
          finishing = true;
        } else if (finishing && drop == TeDrop::Placing) {
          break;
        }
      }
    }
    // What a user may do to a graph shown in part.
    shown.Graph.SelectControl(shown.Graph.FindNodeByCode(3), false, false);
    EXPECT_EQ(shown.Graph.NodePositions().isEmpty(), shown.Graph.GetIsEmpty());
    SetAtOnce(shown.Graph, {next, false, {}});
    QStringList codes, expected;
    for (int i = 0; i < shown.Graph.Nodes().GetCount(); ++i)
      codes << QString::number(shown.Graph.NodeAt(i)->GetTag());
    for (int i = 0; i < fresh.Graph.Nodes().GetCount(); ++i)
      expected << QString::number(fresh.Graph.NodeAt(i)->GetTag());
    codes.sort();
    expected.sort();
    ASSERT_EQ(codes, expected);
    ASSERT_EQ(shown.Graph.Edges().GetCount(), fresh.Graph.Edges().GetCount());
  }
}

} // namespace
