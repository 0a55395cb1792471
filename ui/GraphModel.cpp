#include "ui/GraphModel.h"

#include "engine/instances/DataXml.h"
#include "foundation/TextRoutines.h"
#include "foundation/Vocabulary.h"
#include "platform/Exception.h"

#include <QElapsedTimer>
#include <QXmlStreamReader>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace {

int IntegerAttribute(const QXmlStreamAttributes &attributes, const QString &name)
{
  if (!attributes.hasAttribute(name))
    return -1;
  bool ok = false;
  const int value = attributes.value(name).toString().trimmed().toInt(&ok);
  return ok ? value : -1;
}

int RoundHalfEven(double value)
{
  return int(std::nearbyint(value));
}

// Reads a graph document into a node. The stack holds the items being
// filled; an element that fills nothing pushes an empty entry, so that every
// end tag pops what its own start tag pushed.
class TcNodeReader
{
public:
  explicit TcNodeReader(TcNode *node) { m_stack.append(node); }

  // False when cancel was set before the end.
  bool Read(const QString &xml, const std::atomic<bool> *cancel = nullptr)
  {
    QXmlStreamReader reader(xml);
    for (unsigned tokens = 1; !reader.atEnd(); ++tokens) {
      if (cancel && tokens % 1024 == 0 && cancel->load(std::memory_order_relaxed))
        return false;
      reader.readNext();
      if (reader.isStartElement()) {
        FlushText();
        StartElement(reader.name().toString(), reader.attributes());
      } else if (reader.isEndElement()) {
        FlushText();
        if (!m_stack.isEmpty())
          m_stack.removeLast();
        m_inValue = false;
      } else if (reader.isCharacters() && m_inValue) {
        m_text += reader.text();
      }
    }
    if (reader.hasError())
      throw TcException(u"%1 (line %2, column %3)"_s.arg(reader.errorString())
                            .arg(reader.lineNumber())
                            .arg(reader.columnNumber()));
    return true;
  }

  // The document element described the node being loaded.
  bool RootRead() const { return m_rootRead; }

private:
  TcNode *Top() const { return m_stack.isEmpty() ? nullptr : dynamic_cast<TcNode *>(m_stack.last()); }

  // One run of value text; a run of blanks alone changes nothing.
  void FlushText()
  {
    if (!m_text.isEmpty() && m_inValue)
      if (TcNode *node = Top(); node && !m_text.trimmed().isEmpty())
        node->SetValue(node->GetValue() + DecodeStoredText(m_text));
    m_text.clear();
  }

  void StartElement(const QString &name, const QXmlStreamAttributes &attributes)
  {
    if (m_stack.isEmpty())
      return;
    m_inValue = false;
    const int code = IntegerAttribute(attributes, u"code"_s);
    TcNode *top = Top();
    TcObject *pushed = nullptr;
    if (name.compare(u"value"_s, Qt::CaseInsensitive) == 0) {
      m_inValue = true;
      pushed = top;
    } else if (name.compare(u"node"_s, Qt::CaseInsensitive) == 0 && top) {
      TcNode *node = nullptr;
      TcBag *owner = top->Owner();
      // Only the document element describes the node being loaded; its meta
      // may well be empty (a definition root without a name).
      const bool outermost = m_stack.size() == 1;
      if (outermost && (!owner || dynamic_cast<TcGraph *>(owner))) {
        node = top;
        m_rootRead = true;
      } else {
        node = new TcNode(top);
        top->Add(node);
      }
      node->SetTag(code);
      node->SetName(DecodeStoredText(attributes.value(u"meta"_s).toString()));
      node->Index = IntegerAttribute(attributes, u"index"_s);
      node->SetIcon(IntegerAttribute(attributes, u"icon"_s));
      node->X = IntegerAttribute(attributes, u"X"_s);
      node->Y = IntegerAttribute(attributes, u"Y"_s);
      pushed = node;
    } else if (name.compare(u"link"_s, Qt::CaseInsensitive) == 0 && top) {
      auto *edge = new TcEdge(top);
      edge->SetTag(code);
      edge->LinkType = IntegerAttribute(attributes, u"type"_s);
      top->Add(edge);
      pushed = edge;
    }
    m_stack.append(pushed);
  }

  QList<TcObject *> m_stack;
  bool m_rootRead = false;
  bool m_inValue = false;
  QString m_text;
};

bool Inserted(QSet<int32_t> &set, int32_t value)
{
  const qsizetype before = set.size();
  set.insert(value);
  return set.size() > before;
}

// Pairs each node of source with the node in its place in target, the
// roots first, as a merge matches them; false when the two differ in the
// codes or the number of their nodes, or a node holds two of one code
// (which a merge matches with the first). Links are not looked at.
bool PairNodes(TcNode *source, TcNode *target, std::vector<std::pair<TcNode *, TcNode *>> &pairs)
{
  std::vector<std::pair<TcNode *, TcNode *>> pending{{source, target}};
  QSet<int32_t> codes;
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    if (from->GetTag() != to->GetTag())
      return false;
    pairs.emplace_back(from, to);
    codes.clear();
    int j = 0;
    for (int i = 0; i < from->GetCount(); ++i) {
      auto *child = from->ItemAs<TcNode>(i);
      if (!child)
        continue;
      if (from->GetCount() > 1 && !Inserted(codes, child->GetTag()))
        return false;
      TcNode *shown = nullptr;
      while (j < to->GetCount() && !(shown = to->ItemAs<TcNode>(j++))) {
      }
      if (!shown)
        return false;
      pending.emplace_back(child, shown);
    }
    while (j < to->GetCount())
      if (to->ItemAs<TcNode>(j++))
        return false;
  }
  return true;
}

} // namespace

// ---------------------------------------------------------------- TcCustomNode

TcCustomNode::~TcCustomNode()
{
  // Our DeleteItem is not reached from the base destructors.
  while (GetCount() > 0)
    DeleteItem(GetCount() - 1, true);
}

TcGraph *TcCustomNode::Graph() const
{
  const TcBag *top = this;
  for (TcBag *owner = top->Owner(); owner && owner != top; owner = top->Owner())
    top = owner;
  return dynamic_cast<TcGraph *>(const_cast<TcBag *>(top));
}

int TcCustomNode::Add(TcBag *item)
{
  const int index = TcObject::Add(item);
  if (TcGraph *graph = Graph())
    if (auto *object = dynamic_cast<TcObject *>(item))
      graph->RegisterItem(object);
  return index;
}

int TcCustomNode::DeleteItem(int index, bool free)
{
  CheckIndex(index);
  if (TcGraph *graph = Graph())
    if (auto *object = dynamic_cast<TcObject *>(GetItem(index)))
      graph->UnregisterItem(object);
  return TcObject::DeleteItem(index, free);
}

void TcCustomNode::SetColor(int index)
{
  ColorIndex = index;
}

namespace {

bool IsOfPass(const TcObject *item, bool nodes)
{
  return nodes ? dynamic_cast<const TcNode *>(item) != nullptr
               : dynamic_cast<const TcEdge *>(item) != nullptr;
}

void CopyItem(TcCustomNode *source, TcCustomNode *parent, bool nodes,
              const TcCustomNode::MergeCallback &callback)
{
  if (!IsOfPass(source, nodes))
    return;
  auto *copy = dynamic_cast<TcCustomNode *>(callback(parent, source, TcCustomNode::MergeAction::Copy));
  if (!copy)
    return;
  for (int i = 0; i < source->GetCount(); ++i)
    if (auto *item = source->ItemAs<TcCustomNode>(i))
      CopyItem(item, copy, nodes, callback);
}

void DeleteItemTree(TcCustomNode *item, bool nodes, const TcCustomNode::MergeCallback &callback)
{
  for (int i = item->GetCount() - 1; i >= 0; --i)
    if (i < item->GetCount())
      if (auto *child = item->ItemAs<TcCustomNode>(i))
        DeleteItemTree(child, nodes, callback);
  if (IsOfPass(item, nodes))
    callback(dynamic_cast<TcObject *>(item->Owner()), item, TcCustomNode::MergeAction::Delete);
}

// What FindMatch answers for the children of a node, from a hash instead of
// a search of them all: a merge of a whole graph stays linear. The first
// child of each tag (and link type, for edges) answers, as the search does.
class TcMatchIndex final
{
public:
  explicit TcMatchIndex(const TcCustomNode *parent)
      : m_parent(parent), m_searched(dynamic_cast<const TcNode *>(parent) == nullptr)
  {
    if (!m_searched)
      for (TcBag *entry : parent->Items())
        Add(entry);
  }
  // A child added after the index was made.
  void Add(TcBag *entry)
  {
    if (const std::optional<Key> key = KeyOf(entry))
      m_first.try_emplace(*key, dynamic_cast<TcObject *>(entry));
  }
  TcObject *Find(const TcObject *item) const
  {
    if (m_searched)
      return m_parent->FindMatch(item);
    const std::optional<Key> key = KeyOf(item);
    if (!key)
      return nullptr;
    const auto found = m_first.find(*key);
    return found == m_first.end() ? nullptr : found->second;
  }

private:
  using Key = std::tuple<bool, int32_t, int>;
  struct KeyHash
  {
    size_t operator()(const Key &key) const
    {
      return qHashMulti(0, std::get<0>(key), std::get<1>(key), std::get<2>(key));
    }
  };
  static std::optional<Key> KeyOf(const TcBag *entry)
  {
    if (const auto *node = dynamic_cast<const TcNode *>(entry))
      return Key{true, node->GetTag(), 0};
    if (const auto *edge = dynamic_cast<const TcEdge *>(entry))
      return Key{false, edge->GetTag(), edge->LinkType};
    return std::nullopt;
  }

  const TcCustomNode *m_parent;
  bool m_searched;
  std::unordered_map<Key, TcObject *, KeyHash> m_first;
};

} // namespace

// A merge (TcCustomNode::Merge) one item at a time, so that it may stop
// between two and go on later: each node pair's own update, then its source
// items from the last (a match merged as a pair of its own, anything else
// copied), then its target items from the last (those without a match
// deleted); all nodes first, then all links. The callbacks come in the order
// of that walk done in one go.
class TcMergeWalk final
{
public:
  TcMergeWalk(TcCustomNode *source, TcCustomNode *target, TcCustomNode::MergeCallback callback)
      : m_source(source), m_target(target), m_callback(std::move(callback))
  {
  }

  // Goes on until stop, asked after each item, says so; true once all is
  // merged.
  bool Run(const std::function<bool()> &stop)
  {
    for (;;) {
      if (m_frames.empty()) {
        if (m_pass == 2)
          return true;
        ++m_pass;
        m_frames.emplace_back(m_source, m_target);
      }
      Advance(m_pass == 1);
      if (stop())
        return false;
    }
  }

private:
  struct TsPair
  {
    TsPair(TcCustomNode *source, TcCustomNode *target) : Source(source), Target(target) {}
    TcCustomNode *Source;
    TcCustomNode *Target;
    enum class TeStage { Begin, Sources, Targets } Stage = TeStage::Begin;
    int Next = 0;
    // The target's items, then the source's, by what they match.
    std::unique_ptr<TcMatchIndex> Matches;
  };

  void Advance(bool nodes)
  {
    TsPair &pair = m_frames.back();
    using TeStage = TsPair::TeStage;
    switch (pair.Stage) {
    case TeStage::Begin:
      if (IsOfPass(pair.Source, nodes) && !pair.Source->IsEqual(pair.Target))
        m_callback(pair.Target, pair.Source, TcCustomNode::MergeAction::Update);
      pair.Matches = std::make_unique<TcMatchIndex>(pair.Target);
      pair.Next = pair.Source->GetCount() - 1;
      pair.Stage = TeStage::Sources;
      return;
    case TeStage::Sources: {
      if (pair.Next < 0) {
        pair.Matches = std::make_unique<TcMatchIndex>(pair.Source);
        pair.Next = pair.Target->GetCount() - 1;
        pair.Stage = TeStage::Targets;
        return;
      }
      auto *item = pair.Source->ItemAs<TcCustomNode>(pair.Next--);
      if (!item)
        return;
      if (auto *match = dynamic_cast<TcCustomNode *>(pair.Matches->Find(item))) {
        m_frames.emplace_back(item, match);
        return;
      }
      const int before = pair.Target->GetCount();
      CopyItem(item, pair.Target, nodes, m_callback);
      for (int added = before; added < pair.Target->GetCount(); ++added)
        pair.Matches->Add(pair.Target->GetItem(added));
      return;
    }
    case TeStage::Targets: {
      if (pair.Next < 0) {
        m_frames.pop_back();
        return;
      }
      const int index = pair.Next--;
      if (index >= pair.Target->GetCount())
        return;
      auto *item = pair.Target->ItemAs<TcCustomNode>(index);
      if (item && !pair.Matches->Find(item))
        DeleteItemTree(item, nodes, m_callback);
      return;
    }
    }
  }

  TcCustomNode *m_source;
  TcCustomNode *m_target;
  TcCustomNode::MergeCallback m_callback;
  // 1 the nodes, 2 the links.
  int m_pass = 0;
  std::vector<TsPair> m_frames;
};

void TcCustomNode::Merge(TcCustomNode *target, const MergeCallback &callback)
{
  TcMergeWalk(this, target, callback).Run([] { return false; });
}

// ---------------------------------------------------------------- TcNode

void TcNode::SetXML(const QString &xml)
{
  if (xml.isEmpty()) {
    Clear();
    return;
  }
  try {
    TcNodeReader(this).Read(xml);
  } catch (...) {
    Clear();
    throw;
  }
}

void TcNode::SetTag(int32_t tag)
{
  TcObject::SetTag(tag);
  if (TcGraph *graph = Graph())
    graph->CodeIndexChanged();
}

bool TcNode::IsEqual(const TcObject *other) const
{
  if (!other || !AsciiSameText(Name(), other->Name()) || GetTag() != other->GetTag())
    return false;
  if (auto *node = dynamic_cast<const TcNode *>(other))
    return GetValue() == node->GetValue() && Index == node->Index && Icon == node->Icon;
  return true;
}

TcObject *TcNode::FindMatch(const TcObject *item) const
{
  auto *node = dynamic_cast<const TcNode *>(item);
  auto *edge = dynamic_cast<const TcEdge *>(item);
  for (TcBag *entry : Items()) {
    if (node)
      if (auto *candidate = dynamic_cast<TcNode *>(entry); candidate && candidate->GetTag() == node->GetTag())
        return candidate;
    if (edge)
      if (auto *candidate = dynamic_cast<TcEdge *>(entry);
          candidate && candidate->GetTag() == edge->GetTag() && candidate->LinkType == edge->LinkType)
        return candidate;
  }
  return nullptr;
}

void TcNode::MoveBy(double dx, double dy)
{
  PrevX = X;
  PrevY = Y;
  X += dx;
  Y += dy;
}

int TcNode::CenterX() const
{
  return RoundHalfEven(X) + (HasPanel ? PanelWidth / 2 : 0);
}

int TcNode::CenterY() const
{
  return RoundHalfEven(Y) + (HasPanel ? PanelHeight / 2 : 0);
}

QString TcNode::GetCaption() const
{
  return GetValue().isEmpty() ? Name() : GetValue();
}

QString TcNode::GetHint() const
{
  QString hint = CapitalizeWords(Name());
  if (!GetValue().isEmpty())
    hint += u" %1"_s.arg(GetValue());
  return hint;
}

void TcNode::SetIcon(int icon)
{
  Icon = icon;
  if (HasPanel)
    if (TcGraph *graph = Graph())
      graph->RefreshNodeControl(this, false);
}

bool TcNode::HasEdgeTo(int32_t code) const
{
  for (TcBag *item : Items())
    if (auto *edge = dynamic_cast<TcEdge *>(item); edge && edge->GetTag() == code)
      return true;
  return false;
}

void TcNode::SetPosition(double x, double y)
{
  X = x;
  Y = y;
}

void TcNode::SetPanelSize(int width, int height)
{
  PanelWidth = width;
  PanelHeight = height;
}

TsGraphTree ReadGraphTree(const QString &xml, const std::atomic<bool> *cancel)
{
  TsGraphTree tree{std::make_unique<TcNode>(), false};
  if (xml.isEmpty())
    return tree;
  TcNodeReader reader(tree.Root.get());
  if (!reader.Read(xml, cancel))
    return {};
  tree.RootRead = reader.RootRead();
  return tree;
}

// ---------------------------------------------------------------- TcEdge

bool TcEdge::IsEqual(const TcObject *other) const
{
  if (!TcObject::IsEqual(other))
    return false;
  if (auto *edge = dynamic_cast<const TcEdge *>(other))
    return LinkType == edge->LinkType;
  return true;
}

void TcEdge::SetColor(int index)
{
  TcCustomNode::SetColor(index);
  if (TcGraph *graph = Graph())
    graph->PaintEdge(this);
}

TcNode *TcEdge::GetTarget() const
{
  TcGraph *graph = Graph();
  return graph ? graph->FindNodeByCode(GetTag()) : nullptr;
}

// ---------------------------------------------------------------- TcGraph

TcGraph::TcGraph(TcGraphDisplay *display, TcUniformSource random)
    : m_root(new TcNode(this)), m_display(display), m_random(std::move(random))
{
}

// What is left of taking a tree over (BeginTree).
struct TcGraph::TsTaking
{
  enum class TePhase { Register, Refresh, Merge, Links, Place };
  TePhase Phase = TePhase::Register;
  // The tree's items in document order, as SetXML registers them.
  std::vector<TcObject *> Items;
  qsizetype Next = 0;
  QString Document;
  // A tree merged into the one shown, and what follows its merge.
  std::unique_ptr<TcNode> Source;
  std::unique_ptr<TcMergeWalk> Merging;
  std::function<void()> Merged;
};

TcGraph::~TcGraph()
{
  m_taking.reset();
  m_display = nullptr;
  // Every item goes: the lists are let go whole, not searched once per item.
  m_nodes.ClearList();
  m_edges.ClearList();
  m_registered.clear();
  DragNode = nullptr;
  Winner = nullptr;
  delete m_root;
  m_root = nullptr;
}

std::unique_ptr<TcNode> TcGraph::TakeItems()
{
  m_nodes.ClearList();
  m_edges.ClearList();
  m_registered.clear();
  m_codeIndexValid = false;
  DragNode = nullptr;
  Winner = nullptr;
  TcNode *root = std::exchange(m_root, new TcNode(this));
  // Without an owner the items find no graph to leave as they go.
  SetOwnerOf(root, nullptr);
  return std::unique_ptr<TcNode>(root);
}

TcGraph *TcGraph::Create(TcBag *) const
{
  return new TcGraph(nullptr, m_random);
}

bool TcGraph::GetIsEmpty() const
{
  return !m_root || m_root->GetIsEmpty();
}

int TcGraph::RegisterItem(TcObject *item)
{
  if (auto *node = dynamic_cast<TcNode *>(item)) {
    // A set answers whether it is listed: a search of the list per node
    // would make building a graph quadratic.
    int index = m_registered.contains(node) ? m_nodes.IndexOf(node) : -1;
    if (index < 0) {
      index = m_nodes.Add(node);
      m_registered.insert(node);
    }
    m_codeIndexValid = false;
    if (!node->HasPanel && m_display) {
      m_display->CreateNodeControl(node);
      node->HasPanel = true;
    }
    if (!m_reading)
      RefreshNodeControl(node, false);
    return index;
  }
  if (auto *edge = dynamic_cast<TcEdge *>(item)) {
    int index = m_registered.contains(edge) ? m_edges.IndexOf(edge) : -1;
    if (index < 0) {
      index = m_edges.Add(edge);
      m_registered.insert(edge);
    }
    if (!edge->HasPaintBox && m_display) {
      m_display->CreateEdgeControl(edge);
      edge->HasPaintBox = true;
    }
    return index;
  }
  return -1;
}

void TcGraph::UnregisterItem(TcObject *item)
{
  m_registered.remove(item);
  if (auto *node = dynamic_cast<TcNode *>(item)) {
    if (const int index = m_nodes.IndexOf(node); index >= 0)
      m_nodes.Delete(index);
    m_codeIndexValid = false;
    if (DragNode == node)
      DragNode = nullptr;
    if (Winner == node)
      Winner = nullptr;
  } else if (auto *edge = dynamic_cast<TcEdge *>(item)) {
    if (const int index = m_edges.IndexOf(edge); index >= 0)
      m_edges.Delete(index);
  }
  ReleaseItemControl(item);
}

void TcGraph::ReleaseItemControl(TcObject *item)
{
  if (auto *node = dynamic_cast<TcNode *>(item); node && node->HasPanel) {
    if (m_display)
      m_display->ReleaseControl(node);
    node->HasPanel = false;
  } else if (auto *edge = dynamic_cast<TcEdge *>(item); edge && edge->HasPaintBox) {
    if (m_display)
      m_display->ReleaseControl(edge);
    edge->HasPaintBox = false;
  }
}

void TcGraph::RefreshNodeControl(TcObject *item, bool place)
{
  auto *node = dynamic_cast<TcNode *>(item);
  if (node && node->HasPanel && m_display)
    m_display->RefreshNodeControl(node);
  if (place)
    PlaceControls(item);
}

void TcGraph::PlaceNode(TcNode *node)
{
  if (node->HasPanel && m_display)
    m_display->PlaceNodeControl(node);
}

void TcGraph::PlaceEdge(TcEdge *edge)
{
  if (edge->HasPaintBox && m_display && edge->Source() && edge->GetTarget())
    m_display->PlaceEdgeControl(edge);
}

void TcGraph::PlaceControls(TcObject *item)
{
  if (auto *node = dynamic_cast<TcNode *>(item)) {
    PlaceNode(node);
  } else if (auto *edge = dynamic_cast<TcEdge *>(item)) {
    PlaceEdge(edge);
  } else if (!item) {
    for (int i = 0; i < m_nodes.GetCount(); ++i)
      PlaceNode(NodeAt(i));
    for (int i = 0; i < m_edges.GetCount(); ++i)
      PlaceEdge(EdgeAt(i));
  }
  if (m_display)
    m_display->ProcessPendingEvents();
}

bool TcGraph::PlaceControlsFrom(qsizetype &next, qint64 budget)
{
  QElapsedTimer clock;
  clock.start();
  const qsizetype nodes = m_nodes.GetCount();
  const qsizetype all = nodes + m_edges.GetCount();
  while (next < all) {
    if (next < nodes)
      PlaceNode(NodeAt(int(next)));
    else
      PlaceEdge(EdgeAt(int(next - nodes)));
    if (++next % 64 == 0 && clock.elapsed() >= budget)
      break;
  }
  return next >= all;
}

void TcGraph::PaintEdge(TcEdge *edge)
{
  if (!edge || !edge->Source() || !edge->GetTarget())
    return;
  if (m_display && edge->HasPaintBox)
    m_display->RepaintEdge(edge);
  edge->DrawnColor = edge->ColorIndex;
}

void TcGraph::SelectControl(TcNode *node, bool toggle, bool fire)
{
  const bool select = !(toggle && node && node->ColorIndex == 1);
  ResetColors();
  if (node && MultiSelect) {
    node->SetColor(select ? 1 : 0);
  } else if (node && select) {
    node->SetColor(1);
    for (TcBag *item : node->Items())
      if (auto *edge = dynamic_cast<TcEdge *>(item)) {
        edge->SetColor(5);
        if (TcNode *target = edge->GetTarget())
          target->SetColor(3);
      }
    for (int i = 0; i < m_edges.GetCount(); ++i) {
      TcEdge *edge = EdgeAt(i);
      if (edge->Source() && edge->GetTarget() == node) {
        edge->SetColor(5);
        edge->Source()->SetColor(2);
      }
    }
  }
  RefreshColors();
  if (fire && m_display)
    m_display->FireClick(node);
}

void TcGraph::ResetColors()
{
  for (int i = 0; i < m_nodes.GetCount(); ++i)
    NodeAt(i)->SetColor(0);
  for (int i = 0; i < m_edges.GetCount(); ++i)
    EdgeAt(i)->SetColor(4);
}

void TcGraph::RefreshColors()
{
  for (int i = 0; i < m_nodes.GetCount(); ++i) {
    TcNode *node = NodeAt(i);
    if (node->HasPanel && m_display &&
        m_display->NodeControlColor(node) != Colors[node->ColorIndex % GraphColorCount])
      RefreshNodeControl(node, true);
  }
  for (int i = 0; i < m_edges.GetCount(); ++i)
    if (TcEdge *edge = EdgeAt(i); edge->DrawnColor != edge->ColorIndex)
      PlaceControls(edge);
}

void TcGraph::PinNodes(bool value)
{
  for (int i = 0; i < m_nodes.GetCount(); ++i)
    NodeAt(i)->Pinned = value;
}

TcNode *TcGraph::FindNodeByCode(int32_t code) const
{
  // The first node of Nodes with the code, as a linear search would find it.
  if (!m_codeIndexValid) {
    m_codeIndex.clear();
    for (int i = m_nodes.GetCount() - 1; i >= 0; --i)
      m_codeIndex.insert(NodeAt(i)->GetTag(), NodeAt(i));
    m_codeIndexValid = true;
  }
  return m_codeIndex.value(code, nullptr);
}

QHash<int32_t, QPoint> TcGraph::NodePositions() const
{
  QHash<int32_t, QPoint> positions;
  const auto add = [&positions](const TcNode *node) {
    if (!positions.contains(node->GetTag()))
      positions.insert(node->GetTag(), QPoint(int(std::trunc(node->X)), int(std::trunc(node->Y))));
  };
  if (m_taking && m_taking->Phase == TsTaking::TePhase::Register) {
    // Nodes not registered yet keep the places their document gave them;
    // they come in the order they are being registered in.
    for (TcObject *item : m_taking->Items)
      if (auto *node = dynamic_cast<const TcNode *>(item))
        add(node);
    return positions;
  }
  positions.reserve(m_nodes.GetCount());
  for (int i = 0; i < m_nodes.GetCount(); ++i)
    add(NodeAt(i));
  return positions;
}

QString TcGraph::GetNodeProperty(const QString &name, int32_t code) const
{
  TcNode *node = FindNodeByCode(code);
  if (!node)
    return {};
  if (name.compare(u"X"_s, Qt::CaseInsensitive) == 0)
    return QString::number(qint64(std::trunc(node->X)));
  if (name.compare(u"Y"_s, Qt::CaseInsensitive) == 0)
    return QString::number(qint64(std::trunc(node->Y)));
  return {};
}

void TcGraph::SetNodeProperty(const QString &name, int32_t code, const QString &value)
{
  TcNode *node = FindNodeByCode(code);
  if (!node)
    return;
  bool ok = false;
  int number = value.trimmed().toInt(&ok);
  if (!ok)
    number = -1;
  if (name.compare(u"X"_s, Qt::CaseInsensitive) == 0)
    node->X = number;
  else if (name.compare(u"Y"_s, Qt::CaseInsensitive) == 0)
    node->Y = number;
}

void TcGraph::AddImplicitEdges(TcNode *node)
{
  for (int i = 0; i < node->GetCount(); ++i) {
    auto *child = node->ItemAs<TcNode>(i);
    if (!child)
      continue;
    if (node != m_root && !node->HasEdgeTo(child->GetTag())) {
      auto *edge = new TcEdge(node);
      edge->SetTag(child->GetTag());
      edge->LinkType = 1;
      node->Add(edge);
    }
    AddImplicitEdges(child);
  }
}

TcObject *TcGraph::MergeItem(TcObject *parent, TcObject *item, TcCustomNode::MergeAction action)
{
  switch (action) {
  case TcCustomNode::MergeAction::Copy: {
    TcObject *copy = nullptr;
    if (auto *edge = dynamic_cast<TcEdge *>(item)) {
      auto *newEdge = new TcEdge(parent);
      newEdge->LinkType = edge->LinkType;
      copy = newEdge;
    } else if (auto *node = dynamic_cast<TcNode *>(item)) {
      auto *newNode = new TcNode(parent);
      newNode->Index = node->Index;
      newNode->Icon = node->Icon;
      copy = newNode;
    } else {
      return nullptr;
    }
    copy->SetTag(item->GetTag());
    copy->SetName(item->Name());
    copy->SetValue(item->GetValue());
    parent->Add(copy);
    return copy;
  }
  case TcCustomNode::MergeAction::Update:
    if (auto *target = dynamic_cast<TcNode *>(parent); target)
      if (auto *source = dynamic_cast<TcNode *>(item)) {
        target->Index = source->Index;
        target->Icon = source->Icon;
        target->SetName(source->Name());
        target->SetValue(source->GetValue());
        RefreshNodeControl(target, true);
      }
    return parent;
  case TcCustomNode::MergeAction::Delete:
    if (parent)
      parent->Remove(item);
    return nullptr;
  }
  return nullptr;
}

void TcGraph::SetXML(const QString &xml)
{
  while (!TreeStep(std::numeric_limits<qint64>::max())) {
  }
  m_document.clear();
  ResetColors();
  PinNodes(true);
  if (m_root->GetIsEmpty()) {
    // An earlier document without nodes may have left a caption, which the
    // next document's value would be appended to.
    m_root->Clear();
    m_reading = true;
    try {
      m_root->SetXML(xml);
    } catch (...) {
      m_reading = false;
      throw;
    }
    m_reading = false;
    for (int i = 0; i < m_nodes.GetCount(); ++i)
      RefreshNodeControl(NodeAt(i), false);
  } else {
    TcNode source;
    source.SetXML(xml);
    source.Merge(m_root, [this](TcObject *parent, TcObject *item, TcCustomNode::MergeAction action) {
      return MergeItem(parent, item, action);
    });
  }
  AddImplicitEdges(m_root);
  const int flags = Compute ? 3 : 1;
  InitLayout(flags);
  RunLayout(flags);
  RefreshColors();
  m_document = xml;
}

void TcGraph::BeginTree(TsGraphTree read, const QString &document, std::function<void()> merged)
{
  TcNode *tree = read.Root.get();
  while (!TreeStep(std::numeric_limits<qint64>::max())) {
  }
  const bool shown = !m_root->GetIsEmpty() && !document.isEmpty() && document == m_document;
  m_document.clear();
  ResetColors();
  PinNodes(true);
  if (!tree) {
    // A document that did not read: a first one leaves the graph empty, a
    // later one leaves it as it was.
    if (m_root->GetIsEmpty())
      m_root->Clear();
    return;
  }
  m_taking = std::make_unique<TsTaking>();
  m_taking->Document = document;
  if (m_root->GetIsEmpty()) {
    // The root takes the read root's place: what reading into it would have
    // given it, items and all, none of them registered yet.
    m_root->Clear();
    if (read.RootRead) {
      m_root->SetTag(tree->GetTag());
      m_root->SetName(tree->Name());
      m_root->Index = tree->Index;
      m_root->SetIcon(tree->Icon);
      m_root->X = tree->X;
      m_root->Y = tree->Y;
    }
    // Value text may come without a node element around it.
    m_root->SetValue(tree->GetValue());
    const QList<TcBag *> items = tree->Items();
    tree->ClearList();
    for (TcBag *item : items) {
      SetOwnerOf(item, m_root);
      m_root->TcBag::Add(item);
    }
    // Document order is depth first, each node before its items.
    std::vector<std::pair<const TcBag *, qsizetype>> path{{m_root, 0}};
    while (!path.empty()) {
      auto &[parent, next] = path.back();
      if (next == parent->GetCount()) {
        path.pop_back();
        continue;
      }
      TcBag *item = parent->GetItem(int(next++));
      if (auto *object = dynamic_cast<TcObject *>(item))
        m_taking->Items.push_back(object);
      if (dynamic_cast<TcNode *>(item))
        path.emplace_back(item, 0);
    }
  } else {
    // The document shown again (its icons raised by alerts since) needs no
    // merge: each node read pairs with the one shown in its place, which
    // takes what a merge would give it. Only the links implied by nesting
    // would be dropped and made again.
    // Any other document is merged in steps: a large schema's takes longer
    // than the graph's thread may stop answering, for a change of a few of
    // its objects.
    std::vector<std::pair<TcNode *, TcNode *>> pairs;
    if (!shown || !PairNodes(tree, m_root, pairs)) {
      m_taking->Source = std::move(read.Root);
      m_taking->Merging = std::make_unique<TcMergeWalk>(
          m_taking->Source.get(), m_root,
          [this](TcObject *parent, TcObject *item, TcCustomNode::MergeAction action) {
            return MergeItem(parent, item, action);
          });
      m_taking->Merged = std::move(merged);
      m_taking->Phase = TsTaking::TePhase::Merge;
      return;
    }
    for (auto [source, target] : pairs)
      if (!source->IsEqual(target))
        MergeItem(target, source, TcCustomNode::MergeAction::Update);
    m_taking->Phase = TsTaking::TePhase::Links;
    if (merged)
      merged();
  }
}

bool TcGraph::TreeStep(qint64 budget)
{
  if (!m_taking)
    return true;
  QElapsedTimer clock;
  clock.start();
  TsTaking &taking = *m_taking;
  using TePhase = TsTaking::TePhase;
  const auto spent = [&] { return taking.Next % 64 == 0 && clock.elapsed() >= budget; };
  if (taking.Phase == TePhase::Register) {
    // As reading does: panels are refreshed once all are registered.
    m_reading = true;
    while (taking.Next < qsizetype(taking.Items.size())) {
      RegisterItem(taking.Items[size_t(taking.Next++)]);
      if (spent())
        break;
    }
    m_reading = false;
    if (taking.Next < qsizetype(taking.Items.size()))
      return false;
    taking.Items.clear();
    taking.Items.shrink_to_fit();
    taking.Phase = TePhase::Refresh;
    taking.Next = 0;
  }
  if (taking.Phase == TePhase::Refresh) {
    while (taking.Next < m_nodes.GetCount()) {
      RefreshNodeControl(NodeAt(int(taking.Next++)), false);
      if (spent())
        break;
    }
    if (taking.Next < m_nodes.GetCount())
      return false;
    taking.Phase = TePhase::Links;
  }
  if (taking.Phase == TePhase::Merge) {
    if (!taking.Merging->Run([&] { return ++taking.Next % 64 == 0 && clock.elapsed() >= budget; }))
      return false;
    taking.Merging.reset();
    taking.Source.reset();
    taking.Next = 0;
    taking.Phase = TePhase::Links;
    if (const std::function<void()> merged = std::exchange(taking.Merged, {}))
      merged();
  }
  if (taking.Phase == TePhase::Links) {
    AddImplicitEdges(m_root);
    const int flags = Compute ? 3 : 1;
    InitLayout(flags);
    if (flags & 2) {
      RunLayout(flags);
    } else {
      // RunLayout without the map, the controls placed in steps.
      Epoch = 1;
      taking.Phase = TePhase::Place;
      taking.Next = PlaceOnLoad ? 0 : m_nodes.GetCount() + m_edges.GetCount();
      if (clock.elapsed() >= budget)
        return false;
    }
  }
  if (taking.Phase == TePhase::Place) {
    const qint64 left = budget - clock.elapsed();
    if (!PlaceControlsFrom(taking.Next, left))
      return false;
    PanelMoved = false;
  }
  RefreshColors();
  m_document = taking.Document;
  m_taking.reset();
  return true;
}

void TcGraph::NodeMouseDown(TcNode *node, bool rightButton, int x, int y)
{
  if (!node || rightButton)
    return;
  DragNode = node;
  DragStartX = x;
  DragStartY = y;
  SelectControl(node, true, false);
  if (m_display)
    m_display->NotifySelection(node);
}

void TcGraph::NodeMouseMove(TcNode *node, int x, int y)
{
  if (!node || node != DragNode || (x == DragStartX && y == DragStartY))
    return;
  node->X += x - DragStartX;
  node->Y += y - DragStartY;
  PanelMoved = true;
  PlaceControls(node);
  for (TcBag *item : node->Items())
    if (auto *edge = dynamic_cast<TcEdge *>(item))
      PlaceControls(edge);
  for (int i = 0; i < m_edges.GetCount(); ++i)
    if (TcEdge *edge = EdgeAt(i); edge->Source() && edge->GetTarget() == node)
      PlaceControls(edge);
}

void TcGraph::NodeMouseUp()
{
  DragNode = nullptr;
}

void TcGraph::SetColorEntry(int index, TColor color)
{
  if (index >= 0 && index < GraphColorCount)
    Colors[index] = color;
}
