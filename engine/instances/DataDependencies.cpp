// Declared dependencies, resolved links, the dependency sentences and the
// removal of nodes from the links.
#include "engine/instances/Data.h"
#include "engine/instances/DataInternal.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The case-insensitive key of a value: ASCII letters compare ignoring case,
// everything else exactly, as AsciiSameText does.
QString FoldAscii(const QString &text)
{
  QString folded = text;
  for (QChar &c : folded)
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + (u'a' - u'A'));
  return folded;
}

// The nodes of a definition's instances and their subtrees, by value. A
// search goes through the instances in tree order, each with its subtree in
// pre-order, and answers the first node whose value matches; the index keeps
// that first node per value. An exact match is preferred, so that of two
// targets differing only in letter case the one that was declared is found
// again (a document then reads back to the same links).
struct ValueIndex
{
  QHash<QString, TcData *> Exact;
  QHash<QString, TcData *> Folded;

  void Build(const QList<TcData *> &instances)
  {
    QSet<const TcData *> seen;
    for (TcData *instance : instances) {
      // An instance nested in an earlier one was searched with it.
      if (seen.contains(instance))
        continue;
      ForEachData(instance, [&](TcData *node) {
        seen.insert(node);
        const QString value = node->GetValue();
        if (!Exact.contains(value))
          Exact.insert(value, node);
        const QString folded = FoldAscii(value);
        if (!Folded.contains(folded))
          Folded.insert(folded, node);
      });
    }
  }

  TcData *Find(const QString &value) const
  {
    if (TcData *exact = Exact.value(value))
      return exact;
    return Folded.value(FoldAscii(value));
  }
};

QString Sentence(const TcBag &list, const QString &prefix)
{
  QString text;
  const int count = list.GetCount();
  for (int i = 0; i < count; ++i) {
    auto *entry = AsData(list.GetItem(i));
    const TcData *object = entry ? entry->ObjectInstance() : nullptr;
    if (!object)
      continue;
    if (!text.isEmpty())
      text += i == count - 1 ? u" and "_s : u", "_s;
    text += object->GetDisplayText();
  }
  return text.isEmpty() ? QString() : u"%1 %2. "_s.arg(prefix, text);
}

} // namespace

void TcData::DeclareDependency(const QString &name, const QString &fullName)
{
  auto *declaration = new TcObject(this);
  declaration->SetName(name);
  declaration->SetValue(fullName);
  Extra().DeclaredDependencies.Add(declaration);
}

void TcData::DeclareDependencyOn(const TcData *target)
{
  if (target)
    DeclareDependency(target->GetValue(), target->m_metaData ? target->m_metaData->GetFullName() : QString());
}

int TcData::AddDependency(TcData *target)
{
  if (!target)
    return -1;
  int index = -1;
  TcData *targetObject = target->ObjectInstance();
  if (target != this && targetObject != this && DependsUpon().IndexOf(target) < 0)
    index = Extra().DependsUpon.Add(target);
  if (targetObject && targetObject != ObjectInstance() && targetObject->ProvidesSupportTo().IndexOf(this) < 0)
    targetObject->Extra().ProvidesSupportTo.Add(this);
  return index;
}

void TcData::SetDependencies()
{
  // A large schema has a million instances, a few thousand of which declare
  // dependencies on instances of a few definitions: only those are listed.
  QList<TcData *> nodes;
  ForEachData(this, [&](TcData *node) {
    if (!node->m_extras)
      return;
    node->m_extras->DependsUpon.ClearList();
    node->m_extras->ProvidesSupportTo.ClearList();
    if (!node->m_extras->DeclaredDependencies.GetIsEmpty())
      nodes.append(node);
  });
  if (!m_metaData || nodes.isEmpty())
    return;
  QHash<QString, TcMetaData *> paths;
  QSet<const TcMetaData *> named;
  for (TcData *node : std::as_const(nodes))
    for (TcBag *item : std::as_const(*node).DeclaredDependencies().Items())
      if (auto *declaration = dynamic_cast<TcObject *>(item)) {
        const QString path = declaration->GetValue();
        auto known = paths.constFind(path);
        if (known == paths.constEnd())
          known = paths.insert(path, m_metaData->FindByPath(path));
        if (known.value())
          named.insert(known.value());
      }
  QHash<const TcMetaData *, QList<TcData *>> instances;
  if (!named.isEmpty())
    ForEachData(this, [&](TcData *node) {
      if (node->m_metaData && named.contains(node->m_metaData))
        instances[node->m_metaData].append(node);
    });

  // Every list of the subtree starts empty here, so two sets tell what a list
  // already holds without searching it: a target supported by thousands of
  // objects costs no more than one supported by a few.
  QHash<const TcMetaData *, ValueIndex> values;
  using Link = std::pair<const TcData *, const TcData *>;
  QSet<Link> dependsUpon;
  QSet<Link> supports;
  for (TcData *node : std::as_const(nodes)) {
    for (TcBag *item : std::as_const(*node).DeclaredDependencies().Items()) {
      auto *declaration = dynamic_cast<TcObject *>(item);
      if (!declaration)
        continue;
      const TcMetaData *definition = paths.value(declaration->GetValue());
      if (!definition || !instances.contains(definition))
        continue;
      auto index = values.find(definition);
      if (index == values.end()) {
        index = values.insert(definition, {});
        index->Build(instances.value(definition));
      }
      TcData *target = index->Find(declaration->Name());
      if (!target)
        continue;
      TcData *targetObject = target->ObjectInstance();
      if (target != node && targetObject != node && !dependsUpon.contains(Link(node, target))) {
        dependsUpon.insert(Link(node, target));
        node->Extra().DependsUpon.Add(target);
      }
      if (targetObject && targetObject != node->ObjectInstance() &&
          !supports.contains(Link(targetObject, node))) {
        supports.insert(Link(targetObject, node));
        targetObject->Extra().ProvidesSupportTo.Add(node);
      }
    }
  }
}

void TcData::RemoveFromDependencies()
{
  UnlinkSubtrees({this});
}

// Links are symmetric: a node is in an object's ProvidesSupportTo only while
// its DependsUpon holds that object or one of its fields (or did, before a
// field went). So the lists that can refer to a removed node are found from
// the removed nodes themselves, and removing a subtree costs its size and its
// links, never the size of the whole tree.
void TcData::UnlinkSubtrees(const QList<TcData *> &tops)
{
  // All that lies below a root goes when it is cleared (a large schema has a
  // million nodes): whether a node goes is then told by walking up to the
  // root, and only the nodes with lists are remembered.
  const TcData *root = tops.isEmpty() ? nullptr : tops.first()->DataOwner();
  if (root && !root->DataOwner() && std::all_of(tops.cbegin(), tops.cend(), [root](const TcData *top) {
        return top->DataOwner() == root;
      })) {
    qsizetype children = 0;
    for (const TcBag *item : root->Items())
      if (AsData(item))
        ++children;
    if (children != tops.size())
      root = nullptr;
  } else {
    root = nullptr;
  }
  QSet<const TcBag *> set;
  const auto isRemoved = [&](const TcBag *item) {
    if (!root)
      return set.contains(item);
    const auto *node = AsData(item);
    if (!node || node == root)
      return false;
    while (const TcData *owner = node->DataOwner())
      node = owner;
    return node == root;
  };
  QList<TcData *> nodes;
  bool linked = false;
  for (TcData *top : tops)
    ForEachData(top, [&](TcData *node) {
      if (!root) {
        set.insert(node);
        nodes.append(node);
      } else if (node->m_extras) {
        nodes.append(node);
      }
      linked = linked || !node->DependsUpon().GetIsEmpty() || !node->ProvidesSupportTo().GetIsEmpty();
    });

  QSet<TcData *> supportLists;
  QSet<TcData *> dependLists;
  for (TcData *top : tops) {
    if (top->Kind() == ekObject)
      continue;
    // A field's object stays: its supporters and its other fields may point
    // at the field.
    TcData *owner = top->DataOwner();
    TcData *object = owner ? owner->ObjectInstance() : nullptr;
    if (!object || isRemoved(object))
      continue;
    for (TcBag *item : object->ProvidesSupportTo().Items())
      if (auto *supporter = AsData(item); supporter && !isRemoved(supporter)) {
        dependLists.insert(supporter);
        linked = true;
      }
    ForEachDataWhile(object, [&](TcData *node) {
      if (node != object && node->Kind() == ekObject)
        return false;
      if (!isRemoved(node) && !node->DependsUpon().GetIsEmpty()) {
        dependLists.insert(node);
        linked = true;
      }
      return true;
    });
  }
  if (!linked)
    return;

  for (TcData *node : std::as_const(nodes)) {
    for (TcBag *item : node->DependsUpon().Items())
      if (auto *target = AsData(item))
        if (TcData *object = target->ObjectInstance(); object && !isRemoved(object))
          supportLists.insert(object);
    for (TcBag *item : node->ProvidesSupportTo().Items())
      if (auto *supporter = AsData(item); supporter && !isRemoved(supporter))
        dependLists.insert(supporter);
  }
  for (TcData *object : std::as_const(supportLists))
    if (object->m_extras)
      DataLinks::Without(object->m_extras->ProvidesSupportTo, isRemoved);
  for (TcData *supporter : std::as_const(dependLists))
    if (supporter->m_extras)
      DataLinks::Without(supporter->m_extras->DependsUpon, isRemoved);
  for (TcData *node : std::as_const(nodes))
    if (node->m_extras) {
      node->m_extras->DependsUpon.ClearList();
      node->m_extras->ProvidesSupportTo.ClearList();
    }
}

QString TcData::GetDependencyText() const
{
  return Sentence(DependsUpon(), u"Dependent upon"_s) +
         Sentence(ProvidesSupportTo(), u"Provides support to"_s);
}
