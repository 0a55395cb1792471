#pragma once
// The graph model behind the object graph control: a tree of nodes (nesting)
// with links as their items, flat lists of the displayed nodes and links,
// colours, selection and drag state, and the self-organising layout. The
// model knows nothing of widgets: the control implements TcGraphDisplay and
// the graph calls it to create, refresh, place and release its controls.
#include "foundation/ObjectLib.h"
#include "foundation/PreferenceLib.h"
#include "ui/GraphLayout.h"

#include <QHash>
#include <QPoint>
#include <QSet>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TcGraph;
class TcNode;
class TcEdge;
class TcMergeWalk;

inline constexpr int GraphColorCount = 7;
inline constexpr std::array<TColor, GraphColorCount> GraphDefaultColors = {
    0xFFE6E6, // node
    0xBBFFFF, // selected node
    0xAEC9FF, // node with a link to the selected node
    0xC6FFC6, // node that the selected node links to
    0xC0C0C0, // link
    0x000000, // link that touches the selected node
    0xF0FBFF, // background of the control
};

// What the graph needs from the control that shows it.
class TcGraphDisplay
{
public:
  virtual ~TcGraphDisplay() = default;
  virtual void CreateNodeControl(TcNode *node) = 0;
  virtual void CreateEdgeControl(TcEdge *edge) = 0;
  virtual void ReleaseControl(TcObject *item) = 0;
  // Caption, size (TcNode::SetPanelSize), hint, colour and icon.
  virtual void RefreshNodeControl(TcNode *node) = 0;
  virtual void PlaceNodeControl(TcNode *node) = 0;
  // Both ends are present when this is called.
  virtual void PlaceEdgeControl(TcEdge *edge) = 0;
  virtual void RepaintEdge(TcEdge *edge) = 0;
  virtual TColor NodeControlColor(const TcNode *node) const = 0;
  virtual void ProcessPendingEvents() {}
  virtual void FireClick(TcNode *node) { Q_UNUSED(node); }
  virtual void NotifySelection(TcNode *node) { Q_UNUSED(node); }
};

class TcCustomNode : public TcObject
{
public:
  explicit TcCustomNode(TcBag *owner = nullptr) : TcObject(owner) {}
  ~TcCustomNode() override;

  TC_DECLARE_CREATE(TcCustomNode)
  int Add(TcBag *item) override;
  int DeleteItem(int index, bool free) override;
  virtual void SetColor(int index);

  enum class MergeAction { Copy, Update, Delete };
  // Called with (parent, item, action); Copy gives the new item.
  using MergeCallback = std::function<TcObject *(TcObject *parent, TcObject *item, MergeAction action)>;
  void Merge(TcCustomNode *target, const MergeCallback &callback);

  // The graph this item hangs under, or none.
  TcGraph *Graph() const;

  int ColorIndex = 0;
};

class TcNode final : public TcCustomNode
{
public:
  explicit TcNode(TcBag *owner = nullptr) : TcCustomNode(owner) {}

  TC_DECLARE_CREATE(TcNode)
  void SetXML(const QString &xml) override;
  void SetTag(int32_t tag) override;
  bool IsEqual(const TcObject *other) const override;
  TcObject *FindMatch(const TcObject *item) const override;

  void MoveBy(double dx, double dy);
  int CenterX() const;
  int CenterY() const;
  QString GetCaption() const;
  QString GetHint() const;
  void SetIcon(int icon);
  bool HasEdgeTo(int32_t code) const;
  void SetPosition(double x, double y);
  // Set by the display whenever it sizes the node's panel.
  void SetPanelSize(int width, int height);

  int Index = -1;
  double X = 0, Y = 0;
  double PrevX = 0, PrevY = 0;
  bool Pinned = false;
  bool Visited = false;
  int Distance = 0;
  bool HasPanel = false;
  int PanelWidth = 0, PanelHeight = 0;
  int Icon = -1;
};

class TcEdge final : public TcCustomNode
{
public:
  explicit TcEdge(TcBag *owner = nullptr) : TcCustomNode(owner) { ColorIndex = 4; }

  TC_DECLARE_CREATE(TcEdge)
  bool IsEqual(const TcObject *other) const override;
  void SetColor(int index) override;
  TcNode *GetTarget() const;
  TcNode *Source() const { return dynamic_cast<TcNode *>(Owner()); }

  int LinkType = -1;
  bool HasPaintBox = false;
  int DrawnColor = 4;
};

// A graph document read into a tree of its own (ReadGraphTree).
struct TsGraphTree
{
  std::unique_ptr<TcNode> Root;
  // The document's outermost node element described the root itself.
  bool RootRead = false;
};

// Reads a graph document as TcNode::SetXML reads it into a node without
// owner, on any thread: the tree TcGraph::BeginTree takes over. Throws as
// SetXML does; gives no root once cancel is set.
TsGraphTree ReadGraphTree(const QString &xml, const std::atomic<bool> *cancel = nullptr);

class TcGraph final : public TcObject
{
public:
  explicit TcGraph(TcGraphDisplay *display = nullptr, TcUniformSource random = ProgramRandomSource());
  ~TcGraph() override;

  TcGraph *Create(TcBag *owner) const override;
  void SetXML(const QString &xml) override;
  bool GetIsEmpty() const override;

  // SetXML in steps, so that the graph's thread answers between them.
  // BeginTree takes over the tree that ReadGraphTree read from document
  // elsewhere; each TreeStep then does what is left of SetXML's work for
  // about budget ms, and is true once all is done: the graph then holds what
  // SetXML(document) gives it. A tree without root (a document that did not
  // read) leaves the graph as SetXML's failure does. The document the graph
  // holds already (shown again, its icons raised since) is not merged: each
  // node read only updates the one in its place. Another document is merged
  // into the graph shown in steps too. merged runs once the nodes and links
  // read are in the graph, before the links their nesting implies (not for
  // a first document). Meanwhile the graph may be shown, selected and read
  // (a node not registered or merged yet has no control and is not found by
  // its code), but no other document is set on it: SetXML first finishes
  // what is left.
  void BeginTree(TsGraphTree tree, const QString &document, std::function<void()> merged = {});
  bool TreeStep(qint64 budget);
  // Places the controls of the nodes and then of the links from next on,
  // for about budget ms; true once every one is placed.
  bool PlaceControlsFrom(qsizetype &next, qint64 budget);

  int RegisterItem(TcObject *item);
  void UnregisterItem(TcObject *item);
  void ReleaseItemControl(TcObject *item);
  void RefreshNodeControl(TcObject *item, bool place);
  void PlaceControls(TcObject *item = nullptr);
  void PaintEdge(TcEdge *edge);
  void SelectControl(TcNode *node, bool toggle, bool fire);
  void ResetColors();
  void RefreshColors();
  void PinNodes(bool value);
  TcNode *FindNodeByCode(int32_t code) const;
  // The place of the first node of each code, as FindNodeByCode finds it: a
  // table that several threads may read at once.
  QHash<int32_t, QPoint> NodePositions() const;
  QString GetNodeProperty(const QString &name, int32_t code) const;
  void SetNodeProperty(const QString &name, int32_t code, const QString &value);
  void AddImplicitEdges(TcNode *node);
  TcObject *MergeItem(TcObject *parent, TcObject *item, TcCustomNode::MergeAction action);
  // Mouse handling of a node panel, in panel coordinates.
  void NodeMouseDown(TcNode *node, bool rightButton, int x, int y);
  void NodeMouseMove(TcNode *node, int x, int y);
  void NodeMouseUp();
  void SetColorEntry(int index, TColor color);
  void SetDisplay(TcGraphDisplay *display) { m_display = display; }
  void CodeIndexChanged() { m_codeIndexValid = false; }

  // Layout (GraphLayout.cpp).
  void InitLayout(int flags);
  void RunLayout(int flags);
  void LayoutStep();
  void UpdateEpoch();
  void Adapt(TcNode *winner);
  void KeepMinimumDistance();
  TcNode *NearestNode(double x, double y) const;
  void RandomPoint();
  void DrawPointInRegion();
  bool InRegion(double x, double y) const;
  int RegionSide() const;
  void NormalizePositions();
  // After the map: normalised, then every panel moved the least it must so
  // that none overlaps another (pinned ones first keep their places), then
  // normalised again. The places the map started from, separated the same
  // way, are kept instead when they have fewer overlaps, or as few and fewer
  // crossing links: a layout never makes the picture worse than its start.
  // TcLayoutFinish does the same off the graph's thread.
  void FinishLayout();
  // The start of a layout of new nodes only: along the links, depth first,
  // row by row in alternating directions across the region, so that a chain
  // starts untangled and linked tables start close.
  void PlaceInLinkOrder();
  void SeparateNodes();
  // The measures of a layout: pairs of panels that overlap, and pairs of
  // links that cross (links that share a node never count).
  int CountOverlaps() const;
  int CountCrossings() const;

  TcNode *Root() const { return m_root; }
  // Lets go of every node and edge, the graph left empty: they are the
  // caller's, detached from it, to be freed when it likes (a control that
  // goes frees them a part at a time).
  std::unique_ptr<TcNode> TakeItems();
  const TcBag &Nodes() const { return m_nodes; }
  const TcBag &Edges() const { return m_edges; }
  TcNode *NodeAt(int index) const { return static_cast<TcNode *>(m_nodes.GetItem(index)); }
  TcEdge *EdgeAt(int index) const { return static_cast<TcEdge *>(m_edges.GetItem(index)); }

  bool MultiSelect = false;
  int DragStartX = 0, DragStartY = 0;
  std::array<TColor, GraphColorCount> Colors = GraphDefaultColors;
  int IconWidth = 0;
  TcNode *DragNode = nullptr;
  bool PanelMoved = false;

  TcNode *Winner = nullptr;
  double PointX = 0, PointY = 0;
  int Left = 10, Right = -1, Top = 10, Bottom = -1;
  int Epochs = 1000, Epoch = 1, RadiusInterval = 100, Radius = 5, MinRadius = 1;
  double Adaption = 0.9, InitialAdaption = 0.9, MinAdaption = 0, Factor = 1, Cooling = 2.0,
         MinDistance = 90.0;
  bool KeepDistance = true;
  bool Compute = true;
  // False while the caller lays the graph out in steps after SetXML: the
  // controls stay where they were, a new node's hidden, until it places
  // them. Ten thousand panels piled at the origin only cost painting.
  bool PlaceOnLoad = true;

private:
  friend class TcLayoutFinish;
  struct TsTaking;
  void PlaceNode(TcNode *node);
  void PlaceEdge(TcEdge *edge);

  TcBag m_nodes;
  TcBag m_edges;
  // The items in m_nodes and m_edges.
  QSet<const TcObject *> m_registered;
  // SetXML reads into an empty graph: its nodes are added before their
  // names, and their panels are all refreshed once the reading has ended.
  bool m_reading = false;
  TcBag m_queue;
  // Where the nodes stood when the layout began (InitLayout with flag 2).
  std::vector<std::pair<double, double>> m_layoutStart;
  TcNode *m_root = nullptr;
  TcGraphDisplay *m_display = nullptr;
  TcUniformSource m_random;
  mutable QHash<int32_t, TcNode *> m_codeIndex;
  mutable bool m_codeIndexValid = false;
  // A tree being taken over in steps (BeginTree).
  std::unique_ptr<TsTaking> m_taking;
  // The document set last; empty after a failure.
  QString m_document;
};

// A panel's place and size as the last step of a layout sees it.
struct TsLayoutBox
{
  double X, Y, W, H;
  bool Pinned;
};

// The last step of a layout (TcGraph::FinishLayout) on a copy of what it
// reads, so that it may run on another thread: made from the graph, which
// hands over the places its layout started from, and applied to it, both on
// the graph's thread; Run anywhere in between. Nothing may add or remove the
// graph's nodes or links meanwhile; places the graph takes meanwhile are
// overwritten by ApplyTo.
class TcLayoutFinish final
{
public:
  explicit TcLayoutFinish(TcGraph &graph);
  // False when cancel was set before the end.
  bool Run(const std::atomic<bool> *cancel = nullptr);
  void ApplyTo(TcGraph &graph) const;

private:
  // The graph's nodes in order, then the other ends of links (a link of the
  // root's), which the finishing never moves.
  std::vector<TsLayoutBox> m_boxes;
  int m_count = 0;
  // Each link drawn, as the indexes of its two ends in m_boxes.
  std::vector<std::pair<int, int>> m_links;
  std::vector<std::pair<double, double>> m_start;
};
