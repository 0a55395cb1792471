/*
 * Keeps a tree of definition nodes and the services evaluation needs from it. Each tree has one
 * case-insensitive name index, held by its root (or by the node a moved subtree was adopted
 * under); nodes join it when they are added, inserted, named or copied and leave it when deleted
 * or freed. Lookups from the root search that index directly, while lookups from an inner node
 * build a sorted cache that is rebuilt whenever the index version changes. Root-wide state
 * (connection, preferences, value provider, options, sections) lives on the root and is reached
 * through MetaRoot(). Expressions are evaluated through a host adapter that routes messages to the
 * evaluating node, and messages from every tree are added under one shared mutex.
 */
#include "engine/definitions/MetaData.h"

#include "engine/definitions/MetaDataPreferences.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <typeinfo>
#include <vector>

using namespace Qt::StringLiterals;

// The name index of one tree. Keys are case-folded names; the order is
// descending by key, then ascending by registration number, so the first entry
// of a key is the node registered first under that name.
struct TcNameIndex
{
  // One registered node. Order compares only Key and Sequence, so erasing or finding needs just
  // those two; Name keeps the spelling the node had when registered, and Node is the registered
  // node.
  struct Entry
  {
    QString Key;
    quint64 Sequence = 0;
    QString Name;
    TcMetaData *Node = nullptr;
  };
  struct Order
  {
    bool operator()(const Entry &a, const Entry &b) const
    {
      const int byName = a.Key.compare(b.Key);
      // For example, "b" sorts before "a", and two entries keyed "name" with sequences 4 and 9
      // keep 4 first, so scanning from the lower bound of a key meets the earliest registration
      // first.
      return byName != 0 ? byName > 0 : a.Sequence < b.Sequence;
    }
  };

  // Sequences are unique, so two nodes with the same name are separate entries rather than
  // duplicates.
  std::set<Entry, Order> Entries;
  // Changes whenever the tree's entries or its shape change; numbers come from
  // one counter for all trees, so a subtree that moved never matches its old
  // tree's number.
  quint64 Version = 0;
  // Set while the tree's root is destroyed: its nodes skip erasing their
  // entries one by one.
  bool Dying = false;
  // Guards the subtree caches, which lookups build lazily.
  std::mutex CacheMutex;

  // Called after every insertion or erasure so that every TcSubtreeIndex built from the older
  // version is rebuilt on its next lookup.
  void Touch();
};

// The entries of one inner node's index, sorted as the tree's set, built on
// the first lookup from that node and rebuilt after the tree changed. A lookup
// from an inner node thus costs a binary search instead of a walk over every
// entry of that name in the whole tree ("NAME" fields of all object types).
struct TcSubtreeIndex
{
  // The tree version this cache was built from; LookupInIndex rebuilds the entries when it differs
  // from the tree's current Version.
  quint64 Version = 0;
  // Key, Sequence and Node only; Name is left empty because lookups return just the node.
  std::vector<TcNameIndex::Entry> Entries;
};

namespace {

// The option naming the product's quoting and comment forms.
const QString SqlSyntaxOption = u"SQL Syntax"_s;

// Starts at 1, so sequence 0 is never a real entry and a probe with sequence 0 sorts before every
// entry of its key.
std::atomic<quint64> NextRegistration{1};
// One counter for every tree, so versions are unique across trees and a cache copied or carried
// over from another tree cannot match by accident.
std::atomic<quint64> NextIndexVersion{1};

bool InKindSet(TcKindSet kinds, quint8 kind)
{
  // One bit per kind: kind 3 tests bit 8. Kinds of 32 or above are never members.
  return kind < 32 && (kinds & (TcKindSet(1) << kind)) != 0;
}

bool SameName(const QString &a, const QString &b)
{
  // The name comparison used for node names, attribute names and option types.
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsSelectText(const QString &text)
{
  // Only the first six characters are compared, ignoring case: "select a" and "SELECTED" pass, "
  // SELECT" with a leading blank does not.
  return text.left(6).compare(u"SELECT"_s, Qt::CaseInsensitive) == 0;
}

// A definition node's child as a definition node, or null. Nearly every child
// is exactly a TcMetaData, which the type's identity tells more cheaply than
// a cast through the hierarchy; the children are looked through for every
// template evaluated.
TcMetaData *ChildNode(TcBag *item)
{
  // The typeid test accepts only the exact class; subclasses of TcMetaData fall through to the
  // dynamic_cast, so both paths give the same answer.
  if (item && typeid(*item) == typeid(TcMetaData))
    return static_cast<TcMetaData *>(item);
  return dynamic_cast<TcMetaData *>(item);
}

// Registration and lookup must both go through this function, or a key stored one way would never
// be found the other way. "name" comes back unchanged without a copy, "Name" becomes "name" by the
// loop below, and any text with a character from 0x80 up goes through full Unicode folding.
QString NameKey(const QString &name)
{
  // Names are looked up for every reference a template makes, and nearly
  // all are ASCII, whose folding is its lower case.
  bool upper = false;
  for (const QChar c : name) {
    if (c.unicode() >= 0x80)
      return name.toCaseFolded();
    upper = upper || (c >= u'A' && c <= u'Z');
  }
  if (!upper)
    return name;
  QString key(name.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name.at(i).unicode();
    key[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
  }
  return key;
}

// Calls visit for node and every TcMetaData below it, in pre-order.
template <class Node, class Visit> void ForEachInSubtree(Node *top, Visit visit)
{
  // Uses an explicit stack so deep trees cannot overflow the call stack. Children are pushed
  // last-first so the first child is popped first, giving document order. Items that are not a
  // Node are skipped together with everything below them.
  std::vector<Node *> pending{top};
  while (!pending.empty()) {
    Node *node = pending.back();
    pending.pop_back();
    visit(node);
    const QList<TcBag *> &items = node->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (auto *child = dynamic_cast<Node *>(items.at(i)))
        pending.push_back(child);
  }
}

// Strict: a node is never its own descendant, because the walk starts at its owner.
bool IsMetaDescendantOf(const TcMetaData *node, const TcMetaData *ancestor)
{
  for (const TcMetaData *up = node->MetaOwner(); up; up = up->MetaOwner())
    if (up == ancestor)
      return true;
  return false;
}

bool IsOwnedBy(const TcBag *node, const TcBag *ancestor)
{
  // The loop stops at a null owner or at a node that owns itself, so a self-owned top cannot make
  // it loop forever.
  for (const TcBag *up = node->Owner(); up && up != node; up = up->Owner() == up ? nullptr : up->Owner())
    if (up == ancestor)
      return true;
  return false;
}

// Ties two nodes together: m_node, the node Evaluate was called on, receives messages and supplies
// delimiters and the root's value provider; m_metaNode, the node whose text is evaluated, decides
// sections, rule behaviour and escape expansion.
class MetaDataHost final : public TcEvaluationHost
{
public:
  MetaDataHost(TcMetaData &node, TcMetaData &metaNode) : m_node(node), m_metaNode(metaNode) {}

  void AddMessage(TeMessageLevel level, const QString &text, const QString &context) override
  {
    m_node.AddMessage(level, text, context);
  }
  bool IsSectionEnabled(const QString &name) const override { return m_metaNode.IsSectionEnabled(name); }
  bool IsRuleNode() const override { return m_metaNode.Kind() == ekRule; }
  // A script's statements are made of its literals; the catalogue values it
  // inserts (function bodies, view queries) keep their own backslashes, tabs
  // and line breaks. A menu item's statements and message are written the
  // same way.
  bool ExpandsLiteralEscapes() const override
  {
    if (m_metaNode.Kind() == ekScript)
      return true;
    const TcMetaData *owner = m_metaNode.MetaOwner();
    // For example, a SQL or DISPLAY child of an ITEM node expands its escapes, while a SQL child
    // of an OBJECT node keeps them as written.
    return (m_metaNode.Kind() == ekSQL || m_metaNode.Kind() == ekDisplay) && owner && owner->Kind() == ekItem;
  }
  TcIdentifierDelimiters IdentifierDelimiters() const override { return m_node.IdentifierDelimiters(); }
  const TcValueProvider *ValueProvider() const override
  {
    // The provider lives on the root, so every node of a tree sees the one installed there.
    const TcValueProvider &provider = m_node.GetValueProvider();
    // An empty std::function means no provider, and the evaluator then falls back to the context.
    return provider ? &provider : nullptr;
  }

private:
  TcMetaData &m_node;
  TcMetaData &m_metaNode;
};

} // namespace

// fetch_add returns the value before the increment, so each call hands out a number no other tree
// or call has had.
void TcNameIndex::Touch()
{
  Version = NextIndexVersion.fetch_add(1);
}

// ---------------------------------------------------------------- construction

TcMetaData::TcMetaData(TcBag *owner) : TcObject(owner)
{
  // Puts the members into their empty state; m_inOwnIndex is false here, so no index is touched.
  ResetFields();
}

TcMetaData::~TcMetaData()
{
  // Set before children are released so that their Unregister calls skip erasing and touching one
  // entry at a time in an index that is freed together with this node.
  if (m_nameIndex)
    m_nameIndex->Dying = true;
  ReleaseChildren();
  // A node adopted into another tree's index still removes its own entry from that index here.
  Unregister();
  // Descendants share the root's preferences pointer, so only the root deletes it.
  if (m_preferences && IsMetaRoot())
    delete m_preferences;
}

// Also run by Clear, so it must leave the node unregistered as an unnamed node: the own-name flag
// is dropped and the tree touched, so cached subtree lists stop returning this node under its old
// name.
void TcMetaData::ResetFields()
{
  m_dependencies.clear();
  m_messages.reset();
  if (m_inOwnIndex) {
    m_inOwnIndex = false;
    if (TcNameIndex *tree = IndexOfTree())
      tree->Touch();
  }
  // A cache built for this node's subtree is stale once the node is reset.
  m_subtreeIndex.reset();
  // A root's entry only ever served its own index.
  if (m_indexHome && IsMetaRoot())
    Unregister();
  m_flags = 0;
  m_itemSpec.clear();
  m_alias.clear();
  m_filter.clear();
  m_pos = -1;
  m_valueProvider = nullptr;
  m_recordset.reset();
  m_treeNode = nullptr;
}

// Children are released first, so each leaves the index before the base class clears anything it
// relies on.
void TcMetaData::Clear()
{
  ReleaseChildren();
  TcObject::Clear();
  m_elementName.clear();
  ResetFields();
}

void TcMetaData::ReleaseChildren()
{
  // Every top-level child is detached first; nothing below stays reachable through this node while
  // it is being freed.
  std::vector<TcBag *> pending;
  for (int i = GetCount() - 1; i >= 0; --i)
    pending.push_back(TakeAt(i));
  // Deepest first: a node is freed once its children are gone, so no
  // destructor recurses and every owner link stays valid while it is used.
  while (!pending.empty()) {
    TcBag *item = pending.back();
    auto *node = dynamic_cast<TcMetaData *>(item);
    // A node that still has children is not popped: they are pushed on top, and the node is seen
    // again once they are gone. For example, with B holding C, C is freed first, then B is found
    // empty and freed.
    if (node && node->GetCount() > 0) {
      for (int i = node->GetCount() - 1; i >= 0; --i)
        pending.push_back(node->TakeAt(i));
      continue;
    }
    pending.pop_back();
    // Unregistered before deletion so no index keeps a pointer to freed memory.
    if (node)
      node->Unregister();
    delete item;
  }
}

// ---------------------------------------------------------------- name index

TcMetaData *TcMetaData::MetaOwner() const
{
  // Null when the owner is not a definition node, which is what makes a node a root.
  return dynamic_cast<TcMetaData *>(OwnerLink());
}

// A node without a definition-node owner is its own root.
TcMetaData *TcMetaData::MetaRoot() const
{
  const TcMetaData *node = this;
  while (TcMetaData *owner = node->MetaOwner())
    node = owner;
  return const_cast<TcMetaData *>(node);
}

// Null when no index was ever created for this tree.
TcNameIndex *TcMetaData::IndexOfTree() const
{
  const TcMetaData *home = m_indexHome ? m_indexHome : MetaRoot();
  return home->m_nameIndex.get();
}

// Does nothing when already registered; use Reregister after a rename. A node whose owner was
// adopted into another index joins that index, otherwise it joins the root's. The key is taken
// from the current name, and a fresh sequence puts it after every earlier registration of the same
// name.
void TcMetaData::Register()
{
  if (m_indexHome)
    return;
  TcMetaData *owner = MetaOwner();
  TcMetaData *home = owner && owner->m_indexHome ? owner->m_indexHome : MetaRoot();
  if (!home->m_nameIndex)
    home->m_nameIndex = std::make_unique<TcNameIndex>();
  m_indexKey = NameKey(Name());
  m_indexSequence = NextRegistration.fetch_add(1);
  home->m_nameIndex->Entries.insert({m_indexKey, m_indexSequence, Name(), this});
  home->m_nameIndex->Touch();
  m_indexHome = home;
}

void TcMetaData::Unregister()
{
  // An unregistered node has nothing to remove.
  if (!m_indexHome)
    return;
  TcNameIndex *index = m_indexHome->m_nameIndex.get();
  // While Dying, the set is not touched, because it is destroyed with its root.
  if (index && !index->Dying) {
    index->Entries.erase({m_indexKey, m_indexSequence, {}, nullptr});
    index->Touch();
  }
  // Cleared even when the index was dying, so Register can run again later.
  m_indexHome = nullptr;
}

// Gives the node a new sequence even when the name is unchanged, so renaming a node makes it the
// last registered under its new name.
void TcMetaData::Reregister()
{
  Unregister();
  Register();
}

void TcMetaData::UnregisterSubtree(TcMetaData *top)
{
  // Each node removes its own entry; the tree is touched once per removal.
  ForEachInSubtree(top, [](TcMetaData *node) { node->Unregister(); });
}

// Moves every registered node of top's subtree into this node's home index. Entries keep their key
// and sequence, so nodes with the same name keep their order, and the stored spelling is taken
// from the old entry when there is one. Nodes already at home are left alone; of the unregistered
// ones, only top itself is registered.
void TcMetaData::AdoptSubtreeIndex(TcMetaData *top)
{
  TcMetaData *home = m_indexHome ? m_indexHome : MetaRoot();
  if (!home->m_nameIndex)
    home->m_nameIndex = std::make_unique<TcNameIndex>();
  TcNameIndex &target = *home->m_nameIndex;
  ForEachInSubtree(top, [&](TcMetaData *node) {
    if (node->m_indexHome == home)
      return;
    if (!node->m_indexHome) {
      if (node == top)
        node->Register();
      return;
    }
    // Built from the stored key and sequence rather than from the current name, so it matches the
    // entry in the source index exactly.
    TcNameIndex::Entry entry{node->m_indexKey, node->m_indexSequence, node->Name(), node};
    if (TcNameIndex *source = node->m_indexHome->m_nameIndex.get()) {
      auto found = source->Entries.find(entry);
      if (found != source->Entries.end()) {
        entry.Name = found->Name;
        source->Entries.erase(found);
      }
    }
    target.Entries.insert(entry);
    node->m_indexHome = home;
  });
  // One touch for the whole move invalidates every cache of the target tree.
  target.Touch();
  // A subtree that brought its own index leaves it empty after the move, so it is dropped.
  if (top != home && top->m_nameIndex && top->m_nameIndex->Entries.empty())
    top->m_nameIndex.reset();
}

// Whether node's entry is visible from this node: this node itself only once named, every
// registered node from the root, and otherwise only strict descendants.
bool TcMetaData::IndexHolds(const TcMetaData *node) const
{
  if (!node->m_indexHome)
    return false;
  if (node == this)
    return m_inOwnIndex;
  return IsMetaRoot() || IsMetaDescendantOf(node, this);
}

// Returns the first node registered under the name, ignoring case, whose kind is in kinds (or of
// any kind). From the root the tree's set is searched directly. From an inner node a sorted list
// of its subtree's entries is used, rebuilt when the tree version changed, so a lookup from a
// TABLE object finds that table's own NAME field and not another object's.
TcMetaData *TcMetaData::LookupInIndex(const QString &name, std::optional<TcKindSet> kinds) const
{
  TcNameIndex *index = IndexOfTree();
  if (!index)
    return nullptr;
  // Sequence 0 sorts before every real entry of the key, so lower_bound lands on the first one
  // registered.
  const TcNameIndex::Entry first{NameKey(name), 0, {}, nullptr};
  auto matches = [&](const TcNameIndex::Entry &entry) {
    return !kinds || InKindSet(*kinds, entry.Node->Kind());
  };

  // From the root every entry of the tree is in the index, the root's own
  // one only once it is named.
  if (IsMetaRoot()) {
    for (auto it = index->Entries.lower_bound(first); it != index->Entries.end() && it->Key == first.Key;
         ++it)
      if ((it->Node != this || m_inOwnIndex) && matches(*it))
        return it->Node;
    return nullptr;
  }

  // Held for the rebuild and the search alike, so no thread reads the vector while another thread
  // clears and refills it.
  std::lock_guard lock(index->CacheMutex);
  if (!m_subtreeIndex || m_subtreeIndex->Version != index->Version) {
    if (!m_subtreeIndex)
      m_subtreeIndex = std::make_unique<TcSubtreeIndex>();
    m_subtreeIndex->Version = index->Version;
    std::vector<TcNameIndex::Entry> &entries = m_subtreeIndex->Entries;
    entries.clear();
    const TcMetaData *home = m_indexHome ? m_indexHome : MetaRoot();
    ForEachInSubtree(this, [&](const TcMetaData *node) {
      // Only nodes registered in this tree's home index are listed; the node itself is listed only
      // once named, as from the root.
      if (node->m_indexHome == home && (node != this || m_inOwnIndex))
        entries.push_back({node->m_indexKey, node->m_indexSequence, {}, const_cast<TcMetaData *>(node)});
    });
    // Sorted with the set's order so that lower_bound and "first registered wins" give the same
    // result as the root path.
    std::sort(entries.begin(), entries.end(), TcNameIndex::Order());
  }
  const std::vector<TcNameIndex::Entry> &entries = m_subtreeIndex->Entries;
  for (auto it = std::lower_bound(entries.begin(), entries.end(), first, TcNameIndex::Order());
       it != entries.end() && it->Key == first.Key; ++it)
    if (matches(*it))
      return it->Node;
  return nullptr;
}

TcMetaData *TcMetaData::LookupName(const QString &name) const
{
  return LookupInIndex(name, std::nullopt);
}

TcMetaData *TcMetaData::LookupNameOfKind(TcKindSet kinds, const QString &name) const
{
  return LookupInIndex(name, kinds);
}

// Entries in the set's order (descending key, then registration), limited to the ones this node
// can see, each with its registered spelling.
QList<TcMetaData::NameIndexEntry> TcMetaData::NameIndex() const
{
  QList<NameIndexEntry> entries;
  if (const TcNameIndex *index = IndexOfTree())
    for (const TcNameIndex::Entry &entry : index->Entries)
      if (IndexHolds(entry.Node))
        entries.append({entry.Name, entry.Node});
  return entries;
}

// ---------------------------------------------------------------- overrides

int TcMetaData::Add(TcBag *item)
{
  // Only the added node itself is registered, not the nodes below it; Insert adopts a whole
  // subtree instead. A node that is already registered stays in its index, and only the tree
  // version changes.
  const int index = TcObject::Add(item);
  if (auto *node = dynamic_cast<TcMetaData *>(item)) {
    // A node whose owner link leads elsewhere is not part of this tree.
    if (!node->m_indexHome && (node->MetaOwner() == this || node->MetaRoot() == MetaRoot()))
      node->Register();
    else if (TcNameIndex *tree = IndexOfTree())
      tree->Touch();
  }
  return index;
}

int TcMetaData::Insert(int index, TcBag *item)
{
  const int result = TcObject::Insert(index, item);
  // The whole subtree joins this tree's index, including nodes registered in another tree's index.
  if (auto *node = dynamic_cast<TcMetaData *>(item))
    AdoptSubtreeIndex(node);
  return result;
}

int TcMetaData::DeleteItem(int index, bool free)
{
  // Checked first, so an invalid index fails before any node is unregistered.
  CheckIndex(index);
  if (auto *node = dynamic_cast<TcMetaData *>(GetItem(index)))
    UnregisterSubtree(node);
  return TcCollection::DeleteItem(index, free);
}

void TcMetaData::SetName(const QString &name)
{
  TcObject::SetName(name);
  // Marks the node as known by its own name, which is what lets lookups from itself and from the
  // root return it.
  m_inOwnIndex = true;
  Reregister();
}

// Copies the definition fields only: messages, index membership, the value provider, cached tokens
// and sections stay with this node. Dependencies keep their Target pointers into the source until
// ResolveReferences runs; the connection is read from the source's root.
void TcMetaData::CopyFieldsFrom(const TcMetaData *source)
{
  m_elementName = source->m_elementName;
  m_connection = source->GetConnection();
  m_dependencies = source->m_dependencies;
  m_flags = source->m_flags;
  m_itemSpec = source->m_itemSpec;
  m_alias = source->m_alias;
  m_pos = source->m_pos;
  m_filter = source->m_filter;
  m_treeNode = source->m_treeNode;
}

void TcMetaData::Assign(const TcObject *source)
{
  if (!source || source == this)
    return;
  // Clearing this node would free (or grow) the source: copy through a
  // detached copy first.
  if (IsOwnedBy(source, this) || IsOwnedBy(this, source)) {
    std::unique_ptr<TcBag> detached(source->Create(nullptr));
    auto *copy = dynamic_cast<TcObject *>(detached.get());
    if (!copy)
      return;
    copy->Assign(source);
    Assign(copy);
    // The dependency slots point into the detached copy, about to be freed; a
    // root has just resolved them again.
    if (!IsMetaRoot())
      ForEachInSubtree(this, [](TcMetaData *node) {
        for (TcMetaDataDependency &dependency : node->m_dependencies)
          dependency.Target = nullptr;
      });
    return;
  }

  // TcObject::SetName is used so the node is not registered under the new name yet; registerCopies
  // registers it once the subtree is complete.
  Clear();
  SetKind(source->Kind());
  TcObject::SetName(source->Name());
  SetValue(source->GetValue());
  if (auto *sourceMeta = dynamic_cast<const TcMetaData *>(source))
    CopyFieldsFrom(sourceMeta);

  // Marks this node and each copied descendant as named and registers them. Copies are added with
  // TcObject::Add, which bypasses registration, so until this runs no copied node can be found by
  // name.
  auto registerCopies = [this] {
    m_inOwnIndex = true;
    Reregister();
    ForEachInSubtree(this, [this](TcMetaData *node) {
      if (node != this) {
        node->m_inOwnIndex = true;
        node->Register();
      }
    });
  };

  try {
    // Iterative copy of the source subtree: each pair holds a source node and its copy, whose
    // children are still to be made.
    std::vector<std::pair<const TcObject *, TcMetaData *>> pending{{source, this}};
    while (!pending.empty()) {
      auto [from, to] = pending.back();
      pending.pop_back();
      for (TcBag *item : from->Items()) {
        // Null items are copied as null slots, so item positions match the source.
        if (!item) {
          to->TcObject::Add(nullptr);
          continue;
        }
        TcBag *copy = item->Create(to);
        // Create must make an object of the item's exact class; otherwise the copy is freed and
        // the exception names the class.
        if (typeid(*copy) != typeid(*item)) {
          const QString missing = QString::fromLatin1(typeid(*item).name());
          delete copy;
          throw TcException(u"%1 does not override Create"_s.arg(missing));
        }
        to->TcObject::Add(copy);
        auto *itemMeta = dynamic_cast<const TcMetaData *>(item);
        auto *copyMeta = dynamic_cast<TcMetaData *>(copy);
        // Only exact TcMetaData nodes are copied field by field and queued, so their children are
        // copied by this loop. Any other TcObject copies itself, subtree included, through its own
        // Assign.
        if (itemMeta && copyMeta && typeid(*item) == typeid(TcMetaData)) {
          copyMeta->SetKind(itemMeta->Kind());
          copyMeta->TcObject::SetName(itemMeta->Name());
          copyMeta->SetValue(itemMeta->GetValue());
          copyMeta->CopyFieldsFrom(itemMeta);
          pending.push_back({itemMeta, copyMeta});
        } else if (auto *copyObject = dynamic_cast<TcObject *>(copy)) {
          if (auto *itemObject = dynamic_cast<const TcObject *>(item))
            copyObject->Assign(itemObject);
        }
      }
    }
  } catch (...) {
    // Nodes copied before the failure are still registered, so the index matches the partial tree
    // before the exception propagates.
    registerCopies();
    throw;
  }
  registerCopies();
  // MTOK and dependency paths are resolved against the newly copied tree.
  if (IsMetaRoot())
    ResolveReferences();
}

TcTreeNode *TcMetaData::AddToControl(TcControl *control)
{
  // The root adds its children but no node of its own; among the others, only nodes of kind none
  // or OBJECT appear in the control.
  if (IsMetaRoot()) {
    for (TcBag *item : Items())
      if (auto *child = dynamic_cast<TcMetaData *>(item))
        child->AddToControl(control);
    return nullptr;
  }
  if (Kind() != ekNone && Kind() != ekObject)
    return nullptr;
  return TcObject::AddToControl(control);
}

// ---------------------------------------------------------------- dependencies

void TcMetaData::AddDependencyText(const QString &text)
{
  // An empty text adds nothing. A SELECT text is kept whole because its commas are part of the
  // statement; any other text is split into paths, so "A.B,C" adds "A.B" and "C". Blanks around
  // the commas are kept, and targets are resolved later by ResolveReferences.
  if (text.isEmpty())
    return;
  if (IsSelectText(text)) {
    m_dependencies.append({text, nullptr});
    return;
  }
  for (const QString &field : text.split(u','))
    m_dependencies.append({field, nullptr});
}

QString TcMetaData::DependencyText() const
{
  // The texts are joined with commas in the order they were added.
  QStringList texts;
  for (const TcMetaDataDependency &dependency : m_dependencies)
    texts << dependency.Text;
  return texts.join(u',');
}

// ---------------------------------------------------------------- attributes

QString TcMetaData::GetAttributeValue(const QString &name, TeAttributeKind kind) const
{
  // AttributeKinds[1] is used for properties and AttributeKinds[0] otherwise. Gives the value of
  // the first child of that kind whose name matches ignoring case; empty both when there is none
  // and when its value is empty.
  const quint8 childKind = AttributeKinds[kind == eakProperty ? 1 : 0];
  for (TcBag *item : Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item);
        child && child->Kind() == childKind && SameName(child->Name(), name))
      return child->GetValue();
  return {};
}

bool TcMetaData::HasAttribute(const QString &name) const
{
  // Looks only at ATTRIBUTE children, whatever kind the value was stored as.
  for (TcBag *item : Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item);
        child && child->Kind() == ekAttribute && SameName(child->Name(), name))
      return true;
  return false;
}

// The first matching child is reused. Otherwise a child named in upper case ("Type" becomes
// "TYPE") is created and added, which also registers it in the name index.
TcMetaData *TcMetaData::SetAttributeValue(const QString &name, TeAttributeKind kind, const QString &value)
{
  const quint8 childKind = AttributeKinds[kind == eakProperty ? 1 : 0];
  TcMetaData *found = nullptr;
  for (TcBag *item : Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item);
        child && child->Kind() == childKind && SameName(child->Name(), name)) {
      found = child;
      break;
    }
  if (!found) {
    found = new TcMetaData(this);
    found->SetKind(childKind);
    found->SetName(name.toUpper());
    Add(found);
  }
  found->SetValue(value);
  return found;
}

// ---------------------------------------------------------------- lookups

TcMetaData *TcMetaData::FindChildByType(quint8 kind, const QString &type) const
{
  // Direct children only. An empty type matches any child of the kind; otherwise the child's TYPE
  // attribute must match ignoring case.
  for (TcBag *item : Items())
    if (auto *child = ChildNode(item); child && child->Kind() == kind)
      if (type.isEmpty() || SameName(child->GetAttributeValue(u"TYPE"_s), type))
        return child;
  return nullptr;
}

// Any depth below this node.
bool TcMetaData::HasChildOfType(quint8 kind, const QString &type) const
{
  return HasChildOfTypeDepth(kind, type, TcUnlimitedDepth);
}

// The node itself is never tested. depth 1 looks at direct children only and depth 2 also at
// grandchildren; a depth of 1 or less still looks at the direct children, because depth only
// decides whether to descend further.
bool TcMetaData::HasChildOfTypeDepth(quint8 kind, const QString &type, int depth) const
{
  std::vector<std::pair<const TcMetaData *, int>> pending{{this, depth}};
  while (!pending.empty()) {
    auto [node, level] = pending.back();
    pending.pop_back();
    for (TcBag *item : node->Items()) {
      auto *child = dynamic_cast<TcMetaData *>(item);
      if (!child)
        continue;
      if (child->Kind() == kind && (type.isEmpty() || SameName(child->GetAttributeValue(u"TYPE"_s), type)))
        return true;
      if (level > 1)
        pending.push_back({child, level - 1});
    }
  }
  return false;
}

// Unlimited depth, this node included.
TcMetaData *TcMetaData::FindByKindAndName(TcKindSet kinds, const QString &name) const
{
  return FindByKindAndNameDepth(kinds, name, TcUnlimitedDepth);
}

// Unlike HasChildOfTypeDepth, this node itself is tested: depth 0 tests only this node, depth 1
// also its children. The search is depth-first in document order, so the first match in the
// document wins.
TcMetaData *TcMetaData::FindByKindAndNameDepth(TcKindSet kinds, const QString &name, int depth) const
{
  std::vector<std::pair<const TcMetaData *, int>> pending{{this, depth}};
  while (!pending.empty()) {
    auto [node, level] = pending.back();
    pending.pop_back();
    if (InKindSet(kinds, node->Kind()) && SameName(node->Name(), name))
      return const_cast<TcMetaData *>(node);
    if (level <= 0)
      continue;
    const QList<TcBag *> &items = node->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (auto *child = dynamic_cast<TcMetaData *>(items.at(i)))
        pending.push_back({child, level - 1});
  }
  return nullptr;
}

// Segments are upper-cased and looked up one by one. For "Table.Name", "TABLE" is searched as an
// OBJECT anywhere below this node, then below the root. "NAME" is then searched as an OBJECT or
// FIELD among TABLE itself and its direct children, then among the root and its children, because
// depth 1 also tests the starting node. An empty path, an unknown segment or a trailing dot gives
// null.
TcMetaData *TcMetaData::FindByPath(const QString &path) const
{
  const TcMetaData *root = MetaRoot();
  const TcMetaData *from = this;
  QString rest = path;
  TcKindSet kinds = KindSet({ekObject});
  int depth = TcUnlimitedDepth;
  while (!rest.isEmpty()) {
    const qsizetype dot = rest.indexOf(u'.');
    const QString segment = (dot < 0 ? rest : rest.left(dot)).toUpper();
    TcMetaData *found = from->FindByKindAndNameDepth(kinds, segment, depth);
    if (!found && from != root)
      found = root->FindByKindAndNameDepth(kinds, segment, depth);
    if (!found || dot < 0)
      return found;
    rest = rest.mid(dot + 1);
    from = found;
    kinds = KindSet({ekObject, ekField});
    depth = 1;
  }
  return nullptr;
}

// Direct children only.
int TcMetaData::CountChildrenOfKind(quint8 kind) const
{
  int count = 0;
  for (TcBag *item : Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item); child && child->Kind() == kind)
      ++count;
  return count;
}

// The nearest OBJECT node, this one included, that has a DISPLAY child; null when there is none up
// to the root.
TcMetaData *TcMetaData::GetDisplayObject() const
{
  for (const TcMetaData *node = this; node; node = node->MetaOwner())
    if (node->Kind() == ekObject && node->FindChildByType(ekDisplay, {}))
      return const_cast<TcMetaData *>(node);
  return nullptr;
}

// m_mtokTarget is set only by ResolveNodeReferences, so this is false until references are
// resolved.
bool TcMetaData::HasMtokField() const
{
  for (TcBag *item : Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item);
        child && child->Kind() == ekField && child->m_mtokTarget)
      return true;
  return false;
}

// Names from the root down, joined with dots. An empty root name adds nothing: a root named ""
// with A and B below it gives "A.B".
QString TcMetaData::GetFullName() const
{
  std::vector<const TcMetaData *> chain;
  for (const TcMetaData *node = this; node; node = node->MetaOwner())
    chain.push_back(node);
  QString full;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    full = full.isEmpty() ? (*it)->Name() : full + u'.' + (*it)->Name();
  return full;
}

QString TcMetaData::GetDescription() const
{
  // A node that is not an OBJECT describes itself through its nearest OBJECT owner.
  if (Kind() != ekObject)
    for (const TcMetaData *up = MetaOwner(); up; up = up->MetaOwner())
      if (up->Kind() == ekObject)
        return up->GetDescription();
  const QString description = GetAttributeValue(u"Description"_s);
  // The Description attribute, or the full name when that attribute is empty.
  return description.isEmpty() ? GetFullName() : description;
}

// Gathers the TYPE of every SCRIPT directly under an OBJECT, skipping scripts whose DISPLAY
// attribute exists but is not TRUE. Types differing only in case are kept once in their first
// spelling and sorted ignoring case; "Default Script" stands in when there are none.
QStringList TcMetaData::GetScriptTypes() const
{
  QStringList types;
  ForEachInSubtree(this, [&types](const TcMetaData *node) {
    if (node->Kind() != ekScript)
      return;
    const TcMetaData *owner = node->MetaOwner();
    if (!owner || owner->Kind() != ekObject)
      return;
    const QString type = node->GetAttributeValue(u"TYPE"_s);
    if (type.isEmpty())
      return;
    if (node->HasAttribute(u"DISPLAY"_s) && !SameName(node->GetAttributeValue(u"DISPLAY"_s), u"TRUE"_s))
      return;
    if (!types.contains(type, Qt::CaseInsensitive))
      types << type;
  });
  std::stable_sort(types.begin(), types.end(),
                   [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  if (types.isEmpty())
    types << u"Default Script"_s;
  return types;
}

// ---------------------------------------------------------------- messages

// Messages are the one thing both the UI thread and the alert worker may add
// to a definition tree while the worker runs; adding them is serialised.
static std::mutex &MessageMutex()
{
  // One mutex for the messages of every tree in the process.
  static std::mutex mutex;
  return mutex;
}

namespace {

// Escapes are expanded first, then each CR LF pair becomes one blank, and runs of blanks shrink to
// one: "a\r\n  b" gives "a b". A lone line feed is kept.
QString NormalMessageText(const QString &text)
{
  QString normal = ExpandEscapes(text);
  normal.replace(u"\r\n"_s, u" "_s);
  while (normal.contains(u"  "_s))
    normal.replace(u"  "_s, u" "_s);
  return normal;
}

// The place of the message with that text among [first, last); -1 when none.
int FindMessage(const TcCollection &messages, const QString &normal, int first, int last)
{
  // Only TcObject items are compared, by AsciiSameText.
  for (int i = first; i < last; ++i)
    if (auto *message = dynamic_cast<TcObject *>(messages.GetItem(i));
        message && AsciiSameText(message->Name(), normal))
      return i;
  return -1;
}

} // namespace

// A text already present on this node, after normalising, is not added again. The context goes
// into the message's value and the level into its tag.
void TcMetaData::AddMessage(TeMessageLevel level, const QString &text, const QString &context)
{
  const std::lock_guard<std::mutex> lock(MessageMutex());
  if (!m_messages)
    m_messages = std::make_unique<TcCollection>();
  const QString normal = NormalMessageText(text);
  if (FindMessage(*m_messages, normal, 0, m_messages->GetCount()) >= 0)
    return;
  auto *message = new TcObject(m_messages.get());
  message->SetName(normal);
  message->SetValue(context);
  message->SetTag(level);
  m_messages->Add(message);
}

int TcMetaData::MessageCount() const
{
  const std::lock_guard<std::mutex> lock(MessageMutex());
  return m_messages ? m_messages->GetCount() : 0;
}

// Texts are inserted in order from place, which is clamped into range: place 10 with 3 messages
// inserts at 3. A text already before the place is skipped, and one after it is moved here. No
// context is stored.
void TcMetaData::InsertMessages(int place, TeMessageLevel level, const QStringList &texts)
{
  if (texts.isEmpty())
    return;
  const std::lock_guard<std::mutex> lock(MessageMutex());
  if (!m_messages)
    m_messages = std::make_unique<TcCollection>();
  int at = std::clamp(place, 0, m_messages->GetCount());
  for (const QString &text : texts) {
    const QString normal = NormalMessageText(text);
    // As if added at the place: a text said before stays where it is, and
    // one said since would not have been added.
    if (FindMessage(*m_messages, normal, 0, at) >= 0)
      continue;
    if (const int later = FindMessage(*m_messages, normal, at, m_messages->GetCount()); later >= 0)
      m_messages->Delete(later);
    auto *message = new TcObject(m_messages.get());
    message->SetName(normal);
    message->SetTag(level);
    m_messages->Insert(at++, message);
  }
}

// Walks this node and every node below it. Level 0 means all levels; a level outside 0 to
// emlSQLError gets an empty name in brackets. Lines end with the two characters backslash and n,
// not a line break.
QString TcMetaData::GetMessagesText(int level) const
{
  QString text;
  ForEachInSubtree(this, [&](const TcMetaData *node) {
    if (!node->m_messages)
      return;
    for (TcBag *item : node->m_messages->Items()) {
      auto *message = dynamic_cast<TcObject *>(item);
      if (!message || (level != 0 && message->GetTag() != level))
        continue;
      const int32_t messageLevel = message->GetTag();
      const QString levelName =
          messageLevel >= 0 && messageLevel <= emlSQLError ? MessageLevelNames[messageLevel] : QString();
      text += u'[' + levelName + u"] "_s + message->Name() + u"\\n"_s;
      if (!message->GetValue().isEmpty())
        text += message->GetValue() + u"\\n"_s;
    }
  });
  return text;
}

// Returns whether any row was added; false without a sink.
bool TcMetaData::FillMessageList(TcMessageListSink *sink) const
{
  if (!sink)
    return false;
  struct UpdateScope
  {
    TcMessageListSink *sink;
    // EndUpdate also runs when AddRow or ClearRows throws, so the sink is never left inside an
    // update.
    ~UpdateScope() { sink->EndUpdate(); }
  };
  sink->BeginUpdate();
  UpdateScope scope{sink};
  sink->ClearRows();
  bool any = false;
  ForEachInSubtree(this, [&](const TcMetaData *node) {
    if (!node->m_messages)
      return;
    for (TcBag *item : node->m_messages->Items()) {
      auto *message = dynamic_cast<TcObject *>(item);
      if (!message)
        continue;
      // Image 2 for fatal errors, 1 for warnings, 0 for anything else.
      const int image = message->GetTag() == emlFatalError ? 2 : message->GetTag() == emlWarning ? 1 : 0;
      sink->AddRow(image, node->Name(), message->Name(), message);
      any = true;
    }
  });
  return any;
}

// ---------------------------------------------------------------- root objects

TcConnection *TcMetaData::GetConnection() const
{
  // Only the root's copy is read.
  return MetaRoot()->m_connection;
}

void TcMetaData::SetConnection(TcConnection *connection)
{
  // Set on this node and every owner up to the root, which is the copy GetConnection reads.
  for (TcMetaData *node = this; node; node = node->MetaOwner())
    node->m_connection = connection;
}

TcMetaDataPreferences *TcMetaData::GetPreferences() const
{
  return MetaRoot()->m_preferences;
}

// The root's previous preferences are deleted when a different object replaces them; passing the
// same pointer again keeps it.
void TcMetaData::SetPreferences(TcMetaDataPreferences *preferences)
{
  TcMetaData *root = MetaRoot();
  if (root->m_preferences && root->m_preferences != preferences)
    delete root->m_preferences;
  // Set along the owner chain, so the root, which owns and deletes it, always holds it.
  for (TcMetaData *node = this; node; node = node->MetaOwner())
    node->m_preferences = preferences;
}

// A reference to the root's member, so it reflects a provider installed later.
const TcValueProvider &TcMetaData::GetValueProvider() const
{
  return MetaRoot()->m_valueProvider;
}

void TcMetaData::SetValueProvider(TcValueProvider provider)
{
  MetaRoot()->m_valueProvider = std::move(provider);
}

// Installs provider on node's root and keeps the one it replaces; a null node makes the scope do
// nothing.
TcValueProviderScope::TcValueProviderScope(TcMetaData *node, TcValueProvider provider)
    : m_root(node ? node->MetaRoot() : nullptr)
{
  if (m_root) {
    m_previous = std::move(m_root->m_valueProvider);
    m_root->m_valueProvider = std::move(provider);
  }
}

TcValueProviderScope::~TcValueProviderScope()
{
  // Restores the previous provider, so nested scopes unwind in reverse order.
  if (m_root)
    m_root->m_valueProvider = std::move(m_previous);
}

// ---------------------------------------------------------------- features, options, sections

bool TcMetaData::SupportsFeature(int toolKind) const
{
  // Schema explorer, SQL console and query builder are always supported; session manager and
  // stored queries need a FEATURE child of that TYPE on this node; any other tool is not
  // supported.
  switch (toolKind) {
  case etlSchemaExplorer:
  case etlSQLConsole:
  case etlQueryBuilder:
    return true;
  case etlSessionManager:
    return FindChildByType(ekFeature, u"SESSION MANAGER"_s) != nullptr;
  case etlStoredQueries:
    return FindChildByType(ekFeature, u"QUERY"_s) != nullptr;
  default:
    return false;
  }
}

// Only OPTION nodes directly under the root are searched; the first whose TYPE matches ignoring
// case wins, and an unknown option gives empty.
QString TcMetaData::GetOption(const QString &name) const
{
  for (TcBag *item : MetaRoot()->Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item);
        child && child->Kind() == ekOption && SameName(child->GetAttributeValue(u"TYPE"_s), name))
      return child->GetValue();
  return {};
}

// An option that already exists keeps its value: nothing is replaced. A new option is an unnamed
// OPTION node under the root carrying a TYPE attribute.
void TcMetaData::AddOption(const QString &name, const QString &value)
{
  TcMetaData *root = MetaRoot();
  for (TcBag *item : root->Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item);
        child && child->Kind() == ekOption && SameName(child->GetAttributeValue(u"TYPE"_s), name))
      return;
  auto *option = new TcMetaData(root);
  option->SetKind(ekOption);
  option->SetName({});
  root->Add(option);
  option->SetAttributeValue(u"TYPE"_s, eakAttribute, name);
  option->SetValue(value);
}

// Built on the first call from the ITEM children of the root's SECTION feature, copied and
// relabelled as FIELD, and then kept on the root.
TcObject *TcMetaData::GetSections() const
{
  TcMetaData *root = MetaRoot();
  if (!root->m_sections) {
    auto sections = std::make_unique<TcObject>();
    if (TcMetaData *feature = root->FindChildByType(ekFeature, u"SECTION"_s))
      for (TcBag *item : feature->Items())
        if (auto *section = dynamic_cast<TcMetaData *>(item); section && section->Kind() == ekItem) {
          auto *copy = new TcMetaData(sections.get());
          sections->Add(copy);
          copy->Assign(section);
          copy->SetKind(ekField);
        }
    root->m_sections = std::move(sections);
  }
  return root->m_sections.get();
}

// A section that is not listed counts as enabled, and only the exact value "FALSE" disables one.
bool TcMetaData::IsSectionEnabled(const QString &name) const
{
  for (TcBag *item : GetSections()->Items())
    if (auto *section = dynamic_cast<TcObject *>(item); section && SameName(section->Name(), name))
      return section->GetValue() != u"FALSE"_s;
  return true;
}

// "[,]" gives "[" and "]", "`" gives "`" for both, and an empty option gives the default double
// quotes.
TcIdentifierDelimiters TcMetaData::IdentifierDelimiters() const
{
  const QString option = GetOption(u"Column Name Delimiter"_s);
  if (option.isEmpty())
    return {};
  if (!option.contains(u','))
    return {option.trimmed(), option.trimmed()};
  return {ExtractField(option, u',', 0).trimmed(), ExtractField(option, u',', 1).trimmed()};
}

// Reads the product's syntax option from the root.
TcSqlSyntax TcMetaData::SqlSyntax() const
{
  return SqlSyntaxFromText(GetOption(SqlSyntaxOption));
}

// ---------------------------------------------------------------- values

QString TcMetaData::FormatValue(const QString &value) const
{
  // Upper case is applied before lower case, so a node with both options ends in lower case.
  QString result = value;
  if (HasCaseOption(m_flags, ecoUpperCase))
    result = result.toUpper();
  if (HasCaseOption(m_flags, ecoLowerCase))
    result = result.toLower();
  if (!m_itemSpec.isEmpty()) {
    // An index, a comma and the separator character (which may itself be a
    // comma).
    const qsizetype comma = m_itemSpec.indexOf(u',');
    // For example, "2,;" on "a;b;c" gives index 2 and separator ";", so the result is "c".
    const QString indexText = comma < 0 ? m_itemSpec : m_itemSpec.left(comma);
    bool ok = false;
    const int index = IsIntegerText(indexText) ? indexText.toInt(&ok) : -1;
    const QString separator = comma < 0 ? QString() : m_itemSpec.mid(comma + 1, 1);
    // A value with exactly index fields has no field numbered index and stays
    // unchanged, as do values with fewer.
    if (ok && index >= 0 && !separator.isEmpty() && CountFields(result, separator.at(0)) > index)
      result = ExtractField(result, separator.at(0), index);
  }
  // Only characters found in the filter are kept: the filter "0123456789" turns "12ab3" into
  // "123".
  if (!m_filter.isEmpty()) {
    QString kept;
    kept.reserve(result.size());
    for (QChar c : std::as_const(result))
      if (m_filter.contains(c))
        kept += c;
    result = kept;
  }
  return result;
}

namespace {

// NAME of a VALUE child with \1 to \9 standing for the groups of a match,
// counted from the group after offset.
QString SubstituteGroups(const QString &replacement, const QRegularExpressionMatch &match, int offset = 0)
{
  // Only one digit is read after a backslash, so "\12" is group 1 followed by "2"; "\0" and a
  // backslash before anything else are copied unchanged. For example, "VARCHAR(\1)" with group 1
  // "20" gives "VARCHAR(20)".
  QString result;
  result.reserve(replacement.size());
  for (qsizetype i = 0; i < replacement.size(); ++i) {
    const QChar c = replacement.at(i);
    if (c == u'\\' && i + 1 < replacement.size() && replacement.at(i + 1).isDigit() &&
        replacement.at(i + 1) != u'0') {
      result += match.captured(offset + replacement.at(i + 1).digitValue());
      ++i;
    } else {
      result += c;
    }
  }
  return result;
}

// A translation applies the same few patterns to every value of a large
// schema: each is compiled once per thread, not once per value.
QRegularExpression CompiledPattern(const QString &text)
{
  // Patterns are case-insensitive and a dot also matches line breaks. Entries are never removed,
  // and an invalid pattern is cached as well, so callers check isValid.
  thread_local QHash<QString, QRegularExpression> compiled;
  if (const auto found = compiled.constFind(text); found != compiled.cend())
    return found.value();
  QRegularExpression pattern(text, QRegularExpression::CaseInsensitiveOption |
                                       QRegularExpression::DotMatchesEverythingOption);
  pattern.optimize();
  compiled.insert(text, pattern);
  return pattern;
}

} // namespace

// A PATTERN must match the whole value, so it is anchored; SEARCH and SKIP patterns may match
// anywhere.
QRegularExpression TcMetaData::ValuePattern(const QString &attribute)
{
  const QString text = GetAttributeValue(attribute);
  // Values are often SQL text over several lines: a dot matches a line break.
  const QRegularExpression pattern =
      CompiledPattern(attribute == u"PATTERN"_s ? QRegularExpression::anchoredPattern(text) : text);
  // Repeated warnings for the same pattern collapse into one message, because AddMessage drops
  // duplicates.
  if (!pattern.isValid())
    AddMessage(emlWarning,
               u"%1 '%2' of VALUE '%3' is not a valid regular expression: %4"_s.arg(attribute, text, Name(),
                                                                                    pattern.errorString()),
               {});
  return pattern;
}

QString TcMetaData::TranslateValue(const QString &value, TcEvaluationContext *context) const
{
  // No source, so OTHERWISE children never apply.
  return TranslateValueFrom(value, context, {}, nullptr);
}

// VALUE children are applied in document order, each to the result so far, so translations chain.
// A WHEN child applies only with a context and a result of "True". A PATTERN child replaces the
// whole value on a full match, a SEARCH child replaces every match, and any other child compares
// its comma-separated TRANSLATION aliases with the trimmed input, not with the running result.
// Only when none of them applied does an OTHERWISE child matching source get a turn, and
// FormatValue runs last.
QString TcMetaData::TranslateValueFrom(const QString &value, TcEvaluationContext *context,
                                       const QString &source, const TcMetaData **otherwise) const
{
  if (otherwise)
    *otherwise = nullptr;
  QString result = value;
  const QString trimmed = value.trimmed();
  bool named = false;
  for (TcBag *item : Items()) {
    auto *child = dynamic_cast<TcMetaData *>(item);
    if (!child || child->Kind() != ekValue || child->HasAttribute(u"OTHERWISE"_s))
      continue;
    if (child->HasAttribute(u"WHEN"_s)) {
      // A condition about the rest of the object needs the object.
      if (!context)
        continue;
      // The child evaluates its own WHEN, so its failures become messages on the child.
      const TcExpressionResult when = child->Evaluate(child->GetAttributeValue(u"WHEN"_s), context, child);
      if (!when.ok || when.text.compare(u"True"_s, Qt::CaseInsensitive) != 0)
        continue;
    }
    if (child->HasAttribute(u"PATTERN"_s)) {
      const QRegularExpression pattern = child->ValuePattern(u"PATTERN"_s);
      const QRegularExpressionMatch match =
          pattern.isValid() ? pattern.match(result) : QRegularExpressionMatch();
      if (match.hasMatch()) {
        result = SubstituteGroups(child->Name(), match);
        named = true;
      }
    } else if (child->HasAttribute(u"SEARCH"_s)) {
      QRegularExpression pattern = child->ValuePattern(u"SEARCH"_s);
      if (!pattern.isValid())
        continue;
      // Spans SKIP matches (string literals, quoted names) are left as they
      // are: the search never looks inside them.
      int offset = 0;
      if (child->HasAttribute(u"SKIP"_s)) {
        const QRegularExpression skip = child->ValuePattern(u"SKIP"_s);
        if (!skip.isValid())
          continue;
        // For example, skip "'[^']*'" and search "\bINT\b" become "('[^']*')|\bINT\b", and offset
        // 1 makes "\1" in the replacement refer to the search's first group.
        pattern = CompiledPattern(u"(%1)|%2"_s.arg(skip.pattern(), pattern.pattern()));
        offset = 1 + skip.captureCount();
      }
      QString replaced;
      qsizetype done = 0;
      for (QRegularExpressionMatchIterator it = pattern.globalMatch(result); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Group 1 is the SKIP alternative: when it took part, the match is a span to copy
        // unchanged.
        const bool skipped = offset > 0 && match.capturedStart(1) >= 0;
        replaced += result.mid(done, match.capturedStart() - done) +
                    (skipped ? match.captured() : SubstituteGroups(child->Name(), match, offset));
        done = match.capturedEnd();
        named = named || !skipped;
      }
      // The text after the last match is appended unchanged.
      result = replaced + result.mid(done);
    } else {
      const QString aliases = child->GetAttributeValue(u"TRANSLATION"_s);
      for (int i = 0, count = CountFields(aliases, u','); i < count; ++i)
        if (SameName(ExtractField(aliases, u',', i).trimmed(), trimmed)) {
          result = child->Name();
          named = true;
          break;
        }
    }
  }
  // Only the first OTHERWISE child whose attribute equals source, ignoring case, and whose PATTERN
  // matches the trimmed result applies; the caller learns which one through otherwise.
  if (!named && !source.isEmpty())
    for (TcBag *item : Items()) {
      auto *child = dynamic_cast<TcMetaData *>(item);
      if (!child || child->Kind() != ekValue || !child->HasAttribute(u"PATTERN"_s) ||
          child->GetAttributeValue(u"OTHERWISE"_s).compare(source, Qt::CaseInsensitive) != 0)
        continue;
      const QRegularExpression pattern = child->ValuePattern(u"PATTERN"_s);
      const QRegularExpressionMatch match =
          pattern.isValid() ? pattern.match(result.trimmed()) : QRegularExpressionMatch();
      if (!match.hasMatch())
        continue;
      result = SubstituteGroups(child->Name(), match);
      if (otherwise)
        *otherwise = child;
      break;
    }
  return FormatValue(result);
}

// ---------------------------------------------------------------- instances

QList<TcObject *> TcMetaData::GetInstances(TcObject *instanceRoot) const
{
  // Pre-order walk of the whole instance tree, so instances nested inside other instances of this
  // node are listed too.
  QList<TcObject *> instances;
  if (!instanceRoot)
    return instances;
  std::vector<TcObject *> pending{instanceRoot};
  while (!pending.empty()) {
    TcObject *node = pending.back();
    pending.pop_back();
    if (auto *instance = dynamic_cast<TcBoundInstance *>(node); instance && instance->MetaNode() == this)
      instances.append(node);
    const QList<TcBag *> &items = node->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (auto *child = dynamic_cast<TcObject *>(items.at(i)))
        pending.push_back(child);
  }
  return instances;
}

// Removes every instance bound to this node from instanceRoot's tree.
void TcMetaData::ClearInstances(TcObject *instanceRoot) const
{
  if (!instanceRoot)
    return;
  // Outermost instances only: removing one frees the instances nested in it.
  std::vector<TcObject *> outermost;
  std::vector<TcObject *> pending{instanceRoot};
  while (!pending.empty()) {
    TcObject *node = pending.back();
    pending.pop_back();
    // Not descended into, so instances nested inside it are never collected as well.
    if (auto *instance = dynamic_cast<TcBoundInstance *>(node); instance && instance->MetaNode() == this) {
      outermost.push_back(node);
      continue;
    }
    const QList<TcBag *> &items = node->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (auto *child = dynamic_cast<TcObject *>(items.at(i)))
        pending.push_back(child);
  }
  for (TcObject *node : outermost) {
    TcBag *owner = node->Owner();
    // Removed only while the owner still lists the node; an owner that is the node itself is left
    // alone.
    if (owner && owner != node && owner->IndexOf(node) >= 0)
      owner->Remove(node);
  }
}

// Every instance bound to this node, nested ones included, is told to refresh its display.
void TcMetaData::NotifyInstances(TcObject *instanceRoot) const
{
  for (TcObject *node : GetInstances(instanceRoot))
    if (auto *instance = dynamic_cast<TcBoundInstance *>(node))
      instance->NotifyDisplay();
}

// ---------------------------------------------------------------- evaluation

TcExpressionResult TcMetaData::Evaluate(const QString &expression, TcEvaluationContext *context,
                                        TcMetaData *metaNode, const QString &typeText,
                                        const TcValuePairs &parameters)
{
  // Without a metaNode, the node evaluates its own text.
  TcMetaData &meta = metaNode ? *metaNode : *this;
  MetaDataHost host(*this, meta);
  auto *instance = dynamic_cast<TcInstanceContext *>(context);
  struct EvaluatingNodeScope
  {
    TcInstanceContext *context;
    TcMetaData *previous;
    // Restores the context's previous evaluating node on every exit, so a nested evaluation, such
    // as a WHEN tested during a translation, does not leave the outer one pointing at the inner
    // node.
    ~EvaluatingNodeScope()
    {
      if (context)
        context->m_evaluatingNode = previous;
    }
  } scope{instance, instance ? instance->m_evaluatingNode : nullptr};
  if (instance)
    instance->m_evaluatingNode = &meta;
  // Pre-scanned tokens are used only for the meta node's own value; any other text is scanned for
  // this one evaluation.
  if (const std::shared_ptr<const TcExpressionTokens> tokens = meta.ValueTokens(expression))
    return EvaluateExpression(*tokens, host, context, typeText, parameters);
  return EvaluateExpression(expression, host, context, typeText, parameters);
}

// One token set per node, shared by threads through an atomic pointer. Two threads may both scan
// the same value; the last store wins and both results are equal. After the value changes, the
// next call scans it again and replaces the cache.
std::shared_ptr<const TcExpressionTokens> TcMetaData::ValueTokens(const QString &expression) const
{
  std::shared_ptr<const TcExpressionTokens> tokens = m_valueTokens.load(std::memory_order_acquire);
  if (tokens && tokens->Text() == expression)
    return tokens;
  // Other texts evaluated on the node's behalf are made for one evaluation.
  if (expression.isEmpty() || expression != GetValue())
    return nullptr;
  tokens = std::make_shared<const TcExpressionTokens>(expression);
  m_valueTokens.store(tokens, std::memory_order_release);
  return tokens;
}

// Rule mode applies only when kinds is exactly the RULE set: each non-empty rule text then ends in
// CR LF, so rules giving "a", "" and "b" produce "a\r\nb\r\n". type filters by TYPE and is also
// passed to the evaluation as its type text.
TcExpressionResult TcMetaData::EvaluateChildren(TcEvaluationContext *context, TcKindSet kinds,
                                                const QString &type)
{
  TcExpressionResult result;
  const bool rules = kinds == KindSet({ekRule});
  for (TcBag *item : Items()) {
    auto *child = ChildNode(item);
    if (!child || !InKindSet(kinds, child->Kind()))
      continue;
    if (!type.isEmpty() && !SameName(child->GetAttributeValue(u"TYPE"_s), type))
      continue;
    // Every child is evaluated, so each failure leaves its message and each
    // rule its alert, but one failure fails the whole text.
    const TcExpressionResult part = Evaluate(child->GetValue(), context, child, type);
    if (!part.ok) {
      result.ok = false;
      continue;
    }
    result.text += part.text;
    if (rules && !part.text.isEmpty())
      result.text += u"\r\n"_s;
  }
  if (!result.ok)
    result.text.clear();
  return result;
}

// ---------------------------------------------------------------- references

void TcMetaData::ResolveReferences()
{
  // Covers this node and every node below it; paths are always resolved from the root.
  TcMetaData *root = MetaRoot();
  ForEachInSubtree(this, [root](TcMetaData *node) {
    try {
      node->ResolveNodeReferences(root);
    } catch (...) {
      // One node's failure must not keep the others unresolved.
    }
  });
}

// Checks a SQL Syntax option for unknown form names, then resolves MTOK and dependency paths
// through FindByPath from the root. A path that is found is rewritten to the target's full name;
// one that is not found leaves a null target and a warning. SELECT dependencies get no target.
void TcMetaData::ResolveNodeReferences(TcMetaData *root)
{
  if (Kind() == ekOption && SameName(GetAttributeValue(u"TYPE"_s), SqlSyntaxOption)) {
    QStringList unknown;
    SqlSyntaxFromText(GetValue(), &unknown);
    for (const QString &name : std::as_const(unknown))
      AddMessage(emlWarning,
                 u"OPTION %1: %2 is not a known form (%3)."_s.arg(SqlSyntaxOption, name,
                                                                  SqlSyntaxItemNames().join(u", "_s)),
                 {});
  }
  auto *owner = dynamic_cast<TcObject *>(OwnerLink());
  const QString ownerName = owner ? owner->Name() : QString();
  if (HasAttribute(u"MTOK"_s)) {
    const QString path = GetAttributeValue(u"MTOK"_s);
    m_mtokTarget = root->FindByPath(path);
    if (m_mtokTarget)
      SetAttributeValue(u"MTOK"_s, eakAttribute, m_mtokTarget->GetFullName());
    else
      AddMessage(emlWarning, u"Parent %1, Object %2, MTOK %3 is invalid."_s.arg(ownerName, Name(), path), {});
  }
  for (TcMetaDataDependency &dependency : m_dependencies) {
    dependency.Target = nullptr;
    if (IsSelectText(dependency.Text))
      continue;
    dependency.Target = root->FindByPath(dependency.Text);
    if (dependency.Target)
      dependency.Text = dependency.Target->GetFullName();
    else
      AddMessage(emlWarning,
                 u"Parent %1, Object %2, Dependency %3 is invalid."_s.arg(ownerName, Name(), dependency.Text),
                 {});
  }
}
