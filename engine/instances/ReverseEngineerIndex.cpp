// The lookups of one reverse engineering.
#include "engine/instances/DataInternal.h"
#include "engine/instances/ReverseEngineerInternal.h"

#include <QVarLengthArray>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using ValueKey = std::pair<const TcData *, QString>;

} // namespace

// Nodes by folded value under an anchor. A field map holds objects by the
// value of their first field of a name and anchors nothing; a value map holds
// the field instances of one definition under their object's owner.
struct TcReverseIndex::ValueMap
{
  QString FieldName; // empty for a value map
  // Most values name one node: no list of its own is allocated for it.
  QHash<ValueKey, QVarLengthArray<TcData *, 1>> Nodes;

  // The raw value a node is indexed and compared by: its own value in a value map, otherwise the
  // value of its first field named FieldName, or an empty string when it has no such field.
  QString ValueOf(const TcData *node) const
  {
    if (FieldName.isEmpty())
      return node->GetValue();
    const TcData *field = FirstField(node, FieldName);
    return field ? field->GetValue() : QString();
  }

  void Add(const TcData *anchor, TcData *node, const QString &folded)
  {
    Nodes[{anchor, folded}].append(node);
  }

  void Remove(const TcData *anchor, TcData *node, const QString &folded)
  {
    auto it = Nodes.find({anchor, folded});
    if (it == Nodes.end())
      return;
    // Only one occurrence is removed, and an emptied list is erased so the table does not keep
    // keys that no node holds any more.
    it->removeOne(node);
    if (it->isEmpty())
      Nodes.erase(it);
  }

  TcData *Find(const TcData *anchor, const QString &value) const
  {
    auto it = Nodes.constFind({anchor, Fold(value)});
    if (it == Nodes.constEnd() || it->isEmpty())
      return nullptr;
    if (it->size() == 1)
      return it->first();
    // Of several, an exact match first, then the first in tree order.
    TcData *best = nullptr;
    bool bestExact = false;
    for (TcData *node : *it) {
      const bool exact = ValueOf(node) == value;
      // Example: nodes "abc" (earlier in the tree) and "Abc" (later) share the key "abc"; a lookup
      // of "Abc" answers the later node, because an exact match outranks tree order, which only
      // decides between two exact or two inexact matches.
      if (!best || (exact && !bestExact) || (exact == bestExact && TcReverseIndex::Precedes(node, best))) {
        best = node;
        bestExact = exact;
      }
    }
    return best;
  }
};

TcReverseIndex::TcReverseIndex(TcData *root) : m_root(root)
{
  // Instances are listed in the order ForEachData visits them; nodes without a definition are not
  // indexed.
  ForEachData(root, [this](TcData *node) {
    if (node->MetaData())
      m_instances[node->MetaData()].append(node);
  });
}

TcReverseIndex::~TcReverseIndex() = default;

QString TcReverseIndex::Fold(const QString &value)
{
  // Most values a catalogue gives have no capital: they are shared, not
  // copied.
  const auto capital = [](QChar c) { return c >= u'A' && c <= u'Z'; };
  // Only A to Z are lowered, so "Été_X" becomes "Été_x"; a value with no such letter is returned
  // as it is.
  const auto first = std::find_if(value.cbegin(), value.cend(), capital);
  if (first == value.cend())
    return value;
  QString folded = value;
  // Characters before the first capital are already known to need no change, so the loop starts
  // there: "abC" is copied and changed from index 2 only.
  for (auto c = folded.begin() + (first - value.cbegin()); c != folded.end(); ++c)
    if (capital(*c))
      *c = QChar(c->unicode() + (u'a' - u'A'));
  return folded;
}

bool TcReverseIndex::Precedes(const TcData *a, const TcData *b)
{
  if (a == b)
    return false;
  // Each chain runs from the topmost owner down to the node itself, so equal prefixes are the
  // ancestors the two nodes share.
  auto chain = [](const TcData *node) {
    QList<const TcData *> path;
    for (; node; node = node->DataOwner())
      path.prepend(node);
    return path;
  };
  const QList<const TcData *> pathA = chain(a);
  const QList<const TcData *> pathB = chain(b);
  qsizetype level = 0;
  while (level < pathA.size() && level < pathB.size() && pathA.at(level) == pathB.at(level))
    ++level;
  if (level == pathA.size())
    return true; // a is an ancestor of b
  // Example: for a = root, X, Y and b = root, X, Z, level stops at 2 and the order of Y and Z
  // under X decides. If b is an ancestor of a, or the nodes have no common root (level 0), the
  // answer is false.
  if (level == pathB.size() || level == 0)
    return false;
  const TcData *parent = pathA.at(level - 1);
  return parent->IndexOf(pathA.at(level)) < parent->IndexOf(pathB.at(level));
}

QList<TcData *> TcReverseIndex::InstancesOf(const TcMetaData *definition) const
{
  return m_instances.value(definition);
}

void TcReverseIndex::InstanceAdded(TcData *instance)
{
  if (TcMetaData *definition = instance->MetaData()) {
    // Remembers the list of the previous definition, so consecutive instances of one definition
    // skip the hash lookup.
    if (definition != m_lastDefinition) {
      m_lastDefinition = definition;
      m_lastInstances = &m_instances[definition];
    }
    m_lastInstances->append(instance);
  }
}

TcData *TcReverseIndex::FirstField(const TcData *object, const QString &name)
{
  for (TcBag *item : object->Items())
    if (auto *child = AsData(item); child && child->Kind() == ekField && AsciiSameText(child->Name(), name))
      return child;
  return nullptr;
}

TcReverseIndex::ValueMap *TcReverseIndex::FieldMap(const TcMetaData *objectDefinition,
                                                   const QString &fieldName)
{
  // One map per definition and field name, names compared ignoring ASCII case; a new map is filled
  // from the instances known now, and later ones reach it through FieldValueChanged.
  for (ValueMap *map : m_fieldMaps.value(objectDefinition))
    if (AsciiSameText(map->FieldName, fieldName))
      return map;
  m_maps.push_back(std::make_unique<ValueMap>());
  ValueMap *map = m_maps.back().get();
  map->FieldName = fieldName;
  m_fieldMaps[objectDefinition].append(map);
  for (TcData *instance : InstancesOf(objectDefinition))
    if (TcData *field = FirstField(instance, fieldName))
      map->Add(nullptr, instance, Fold(field->GetValue()));
  return map;
}

TcReverseIndex::ValueMap &TcReverseIndex::ValueMapOf(const TcMetaData *definition)
{
  if (ValueMap *map = m_valueMaps.value(definition))
    return *map;
  m_maps.push_back(std::make_unique<ValueMap>());
  ValueMap *map = m_maps.back().get();
  m_valueMaps.insert(definition, map);
  // Each field is keyed under its object's owner, the parent that FindByValue is then given;
  // fields with no object are left out.
  for (TcData *field : InstancesOf(definition))
    if (TcData *object = field->DataOwner())
      map->Add(object->DataOwner(), field, Fold(field->GetValue()));
  return *map;
}

void TcReverseIndex::FieldValueChanged(TcData *field, const QString &previous, bool isNew)
{
  TcData *owner = field->DataOwner();
  if (!owner)
    return;
  const auto maps = owner->MetaData() ? m_fieldMaps.constFind(owner->MetaData()) : m_fieldMaps.constEnd();
  ValueMap *valueMap = m_valueMaps.value(field->MetaData());
  // Most fields are in no map: their values are not folded.
  if (maps == m_fieldMaps.constEnd() && !valueMap)
    return;
  const QString folded = Fold(field->GetValue());
  const QString foldedPrevious = isNew ? QString() : Fold(previous);
  if (maps != m_fieldMaps.constEnd())
    for (ValueMap *map : *maps)
      if (AsciiSameText(map->FieldName, field->Name()) && FirstField(owner, map->FieldName) == field) {
        // A new field has no earlier entry, so it is only added; otherwise its entry moves from
        // the previous folded value to the current one.
        if (!isNew)
          map->Remove(nullptr, owner, foldedPrevious);
        map->Add(nullptr, owner, folded);
      }
  if (valueMap) {
    if (!isNew)
      valueMap->Remove(owner->DataOwner(), field, foldedPrevious);
    valueMap->Add(owner->DataOwner(), field, folded);
  }
}

TcData *TcReverseIndex::Find(ValueMap *map, const QString &value) const
{
  return map ? map->Find(nullptr, value) : nullptr;
}

TcData *TcReverseIndex::FindByValue(TcData *parent, const TcMetaData *definition, const QString &value)
{
  // A null parent answers null without building the value map, which is otherwise built on first
  // use.
  return parent ? ValueMapOf(definition).Find(parent, value) : nullptr;
}
