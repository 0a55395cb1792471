#include "engine/instances/Data.h"

#include "engine/instances/DataInternal.h"
#include "engine/running/Execute.h"
#include "foundation/SlotPool.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"

#include <QHash>
#include <QSet>
#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr TcKindSet InstanceKinds = KindSet({ekObject, ekField});

// Scripts and display texts evaluate identifiers, which evaluate scripts and
// display texts again: a definition whose script names its own object, or
// whose display text shows dependencies displayed the same way, would recurse
// without end. Past the limit every nested evaluation fails at once until the
// outermost one has returned, so a script that names itself twice does not
// multiply the work either.
constexpr int MaxEvaluationNesting = 32;
thread_local int EvaluationNesting = 0;
thread_local bool EvaluationOverflow = false;

class NestingGuard final
{
public:
  explicit NestingGuard(const TcMetaData *definition)
  {
    if (EvaluationNesting > 0 && (EvaluationOverflow || EvaluationNesting >= MaxEvaluationNesting)) {
      EvaluationOverflow = true;
      throw TcException(u"Object %1: scripts and display texts refer to each other without end."_s.arg(
          definition ? definition->GetFullName() : QString()));
    }
    ++EvaluationNesting;
  }
  ~NestingGuard()
  {
    if (--EvaluationNesting == 0)
      EvaluationOverflow = false;
  }
  Q_DISABLE_COPY_MOVE(NestingGuard)
};

// The definition children a field or sub-object of this name is bound to.
TcMetaData *ItemDefinition(const TcMetaData *definition, const QString &name)
{
  if (!definition)
    return nullptr;
  for (TcBag *item : definition->Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item);
        child && IsInstanceKind(child->Kind()) && AsciiSameText(child->Name(), name))
      return child;
  return definition->LookupNameOfKind(InstanceKinds, name);
}

QString CollectFieldValue(const TcData *start, const TcData *node, const QString &identifier,
                          const QString &scriptType);

// A name as AsciiSameText compares it.
QString AsciiFolded(const QString &name)
{
  QString folded = name;
  for (QChar &c : folded)
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + (u'a' - u'A'));
  return folded;
}

// A node with fewer children is walked as fast as it is looked up.
constexpr int RememberedChildren = 64;

} // namespace

// The bound children of each node looked into, by folded name, in order.
struct TcDataReadScope::Memo
{
  QHash<const TcData *, QHash<QString, QList<const TcData *>>> Children;
};

namespace {

thread_local TcDataReadScope::Memo *ActiveMemo = nullptr;

// The children of node that are bound instances named like name (folded),
// in order; remembered in a read scope.
const QList<const TcData *> *RememberedChildrenNamed(const TcData *node, const QString &folded)
{
  if (!ActiveMemo || node->GetCount() < RememberedChildren)
    return nullptr;
  auto known = ActiveMemo->Children.constFind(node);
  if (known == ActiveMemo->Children.constEnd()) {
    QHash<QString, QList<const TcData *>> byName;
    for (TcBag *item : node->Items())
      if (auto *child = AsData(item); child && child->MetaData())
        byName[AsciiFolded(child->Name())].append(child);
    known = ActiveMemo->Children.insert(node, std::move(byName));
  }
  static const QList<const TcData *> none;
  const auto children = known->constFind(folded);
  return children == known->constEnd() ? &none : &children.value();
}

} // namespace

TcDataReadScope::TcDataReadScope()
{
  if (!ActiveMemo) {
    m_memo = std::make_unique<Memo>();
    ActiveMemo = m_memo.get();
  }
}

TcDataReadScope::~TcDataReadScope()
{
  if (m_memo)
    ActiveMemo = nullptr;
}

// ---------------------------------------------------------------- TcRuleResult

TcRuleResult::TcRuleResult(TcBag *owner) : TcObject(owner) {}

TcData *TcRuleResult::Instance() const
{
  TcBag *owner = Owner();
  return owner == this ? nullptr : AsData(owner);
}

// ---------------------------------------------------------------- TcData

namespace {

// The sanitizer watches each instance on its own allocation, for use after
// free and for leaks; a pool would hide both.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool PooledInstances = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool PooledInstances = false;
#else
constexpr bool PooledInstances = true;
#endif
#else
constexpr bool PooledInstances = true;
#endif

TcSlotPool &InstancePool()
{
  // Never destroyed: instances may outlive every other static.
  static auto *pool = new TcSlotPool(sizeof(TcData));
  return *pool;
}

} // namespace

void *TcData::operator new(std::size_t size)
{
  if (!PooledInstances || size != sizeof(TcData))
    return ::operator new(size);
  return InstancePool().Allocate();
}

void TcData::operator delete(void *instance, std::size_t size) noexcept
{
  if (!PooledInstances || size != sizeof(TcData))
    ::operator delete(instance, size);
  else
    InstancePool().Release(instance);
}

TcData::TcData(TcBag *owner) : TcObject(owner) {}

TcData::Extras &TcData::Extra()
{
  if (!m_extras)
    m_extras = std::make_unique<Extras>(this);
  return *m_extras;
}

const TcData::Extras &TcData::NoExtras()
{
  static const Extras none(nullptr);
  return none;
}

// The subtree is freed without unlinking: a node destroyed as part of its
// owner goes with the tree it belongs to, and a child taken out of a living
// tree went through DeleteItem. Each node is freed after its TcData children
// were taken from it, so a deep tree costs no call stack.
TcData::~TcData()
{
  std::vector<TcData *> pending;
  auto takeChildren = [&pending](TcData *node) {
    const QList<TcBag *> items = node->Items();
    node->ClearList();
    for (TcBag *item : items) {
      if (auto *child = AsData(item))
        pending.push_back(child);
      else
        node->Add(item);
    }
  };
  takeChildren(this);
  while (!pending.empty()) {
    TcData *node = pending.back();
    pending.pop_back();
    takeChildren(node);
    delete node;
  }
}

void TcData::Clear()
{
  QList<TcData *> children;
  for (TcBag *item : Items())
    if (auto *child = AsData(item))
      children.append(child);
  UnlinkSubtrees(children);
  while (GetCount() > 0)
    TcCollection::DeleteItem(GetCount() - 1, true);

  if (m_extras) {
    for (TcBag *item : m_extras->DependsUpon.Items())
      if (auto *target = AsData(item))
        if (TcData *object = target->ObjectInstance(); object && object->m_extras)
          DataLinks::Without(object->m_extras->ProvidesSupportTo,
                             [this](const TcBag *item) { return item == this; });
    m_extras->DependsUpon.ClearList();
    m_extras->Alerts.Clear();
    m_extras->DeclaredDependencies.Clear();
  }
  TcObject::Clear();
  if (m_metaData) {
    SetName(m_metaData->Name());
    SetKind(m_metaData->Kind());
  }
}

std::unique_ptr<TcData> TcData::TakeTree()
{
  if (Owner())
    throw TcException(u"Only a whole tree can be taken."_s);
  auto taken = std::make_unique<TcData>();
  const QList<TcBag *> children = Items();
  ClearList();
  for (TcBag *child : children) {
    SetOwnerOf(child, taken.get());
    taken->TcCollection::Add(child);
  }
  const auto inTaken = [&taken](const TcBag *item) {
    const TcData *node = AsData(item);
    if (!node)
      return false;
    while (const TcData *owner = node->DataOwner())
      node = owner;
    return node == taken.get();
  };
  // Only the links with nodes outside the children are undone: this node's
  // and another tree's. The nodes with lists are found on several threads.
  std::vector<QList<TcData *>> linked(MaxSlices);
  ForEachDataSliced(taken.get(), [&linked](size_t slice, TcData *node) {
    if (node->m_extras &&
        (!node->m_extras->DependsUpon.GetIsEmpty() || !node->m_extras->ProvidesSupportTo.GetIsEmpty()))
      linked[slice].append(node);
  });
  QSet<TcData *> supportLists;
  QSet<TcData *> dependLists;
  for (const QList<TcData *> &list : linked)
    for (TcData *node : list) {
      for (TcBag *item : node->m_extras->DependsUpon.Items())
        if (auto *target = AsData(item))
          if (TcData *object = target->ObjectInstance(); object && !inTaken(object))
            supportLists.insert(object);
      for (TcBag *item : node->m_extras->ProvidesSupportTo.Items())
        if (auto *supporter = AsData(item); supporter && !inTaken(supporter))
          dependLists.insert(supporter);
    }
  for (TcData *object : std::as_const(supportLists))
    if (object->m_extras)
      DataLinks::Without(object->m_extras->ProvidesSupportTo, inTaken);
  for (TcData *supporter : std::as_const(dependLists))
    if (supporter->m_extras)
      DataLinks::Without(supporter->m_extras->DependsUpon, inTaken);
  // The taken nodes keep only the links among themselves: a tree of its own.
  const auto outside = [&inTaken](const TcBag *item) { return !inTaken(item); };
  for (const QList<TcData *> &list : linked)
    for (TcData *node : list) {
      DataLinks::Without(node->m_extras->DependsUpon, outside);
      DataLinks::Without(node->m_extras->ProvidesSupportTo, outside);
    }
  if (m_extras)
    DataLinks::Without(m_extras->ProvidesSupportTo, inTaken);
  // What is left of this node's own links is undone by Clear.
  Clear();
  return taken;
}

namespace {

// The threads freeing trees; each is joined once it has ended, or at the
// program's end.
class TcBackgroundFrees final
{
public:
  ~TcBackgroundFrees() { Wait(); }

  void Free(std::unique_ptr<TcData> tree)
  {
    const std::lock_guard lock(m_lock);
    JoinEnded();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    TcData *raw = tree.get();
    try {
      m_threads.push_back({std::thread([raw, ended] {
                             LowerThisThreadsPriority();
                             delete raw;
                             ended->store(true);
                           }),
                           ended});
    } catch (const std::system_error &) {
      return; // freed here, by tree
    }
    (void)tree.release();
  }

  void Wait()
  {
    const std::lock_guard lock(m_lock);
    for (Worker &worker : m_threads)
      worker.Thread.join();
    m_threads.clear();
  }

private:
  struct Worker
  {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Ended;
  };

  void JoinEnded()
  {
    for (auto it = m_threads.begin(); it != m_threads.end();)
      if (it->Ended->load()) {
        it->Thread.join();
        it = m_threads.erase(it);
      } else {
        ++it;
      }
  }

  std::mutex m_lock;
  std::vector<Worker> m_threads;
};

TcBackgroundFrees &BackgroundFrees()
{
  static TcBackgroundFrees frees;
  return frees;
}

} // namespace

void FreeInBackground(std::unique_ptr<TcData> tree)
{
  // An empty tree is freed here at once.
  if (tree && tree->GetCount() > 0)
    BackgroundFrees().Free(std::move(tree));
}

void WaitForBackgroundFrees()
{
  BackgroundFrees().Wait();
}

int TcData::DeleteItem(int index, bool free)
{
  CheckIndex(index);
  if (auto *child = AsData(GetItem(index)))
    UnlinkSubtrees({child});
  return TcCollection::DeleteItem(index, free);
}

void TcData::AdoptChildren(TcData &source)
{
  const QList<TcBag *> children = source.Items();
  source.ClearList();
  for (TcBag *child : children) {
    SetOwnerOf(child, this);
    TcCollection::Add(child);
  }
}

void TcData::SetValue(const QString &value)
{
  const QString formatted = m_metaData ? m_metaData->FormatValue(value) : value;
  if (formatted != GetValue() && m_state <= edsDB)
    SetState(edsModified);
  TcObject::SetValue(formatted);
}

void TcData::Assign(const TcObject *source)
{
  if (!source || source == this)
    return;
  if (auto *definition = dynamic_cast<const TcMetaData *>(source)) {
    SetMetaData(const_cast<TcMetaData *>(definition));
    return;
  }
  TcObject::Assign(source);
  m_state = edsDB;
  m_found = true;
  auto *data = AsData(source);
  if (!data)
    return;
  m_metaData = data->m_metaData;
  m_treeNode = data->m_treeNode;
  if (data->m_extras && data->m_extras->OnDisplay)
    Extra().OnDisplay = data->m_extras->OnDisplay;
  else if (m_extras)
    m_extras->OnDisplay = nullptr;
  SetTag(data->GetTag());
  m_extraAttributes = data->m_extraAttributes;
  m_x = data->m_x;
  m_y = data->m_y;
  m_icon = data->m_icon;
  m_previousValue = data->GetValue();
}

TcObject *TcData::ItemByName(const QString &name) const
{
  TcMetaData *definition = ItemDefinition(m_metaData, name);
  return definition ? ItemFor(definition) : nullptr;
}

TcObject *TcData::ItemFor(const TcObject *object) const
{
  if (TcData *found = FindItem(object))
    return found;
  auto *definition = dynamic_cast<const TcMetaData *>(object);
  if (!definition)
    return nullptr;
  auto *self = const_cast<TcData *>(this);
  auto *child = new TcData(self);
  self->Add(child);
  child->SetMetaData(const_cast<TcMetaData *>(definition));
  child->m_state = edsDB;
  return child;
}

void TcData::AppendDocumentText(const QString &text)
{
  AppendStoredText(text);
  SetState(edsDB);
}

void TcData::AppendStoredText(const QString &text)
{
  if (!text.isEmpty())
    TcObject::SetValue(GetValue() + text);
}

void TcData::SetMetaData(TcMetaData *definition)
{
  m_metaData = definition;
  if (definition) {
    SetName(definition->Name());
    SetKind(definition->Kind());
  }
}

// ---------------------------------------------------------------- state and flags

void TcData::SetState(TeDataState state)
{
  ForEachData(this, [state](TcData *node) { node->m_state = state; });
}

void TcData::SetValueByName(const QString &name, const QString &value)
{
  QList<TcData *> named;
  ForEachData(this, [&](TcData *node) {
    if (AsciiSameText(node->Name(), name))
      named.append(node);
  });
  for (TcData *node : std::as_const(named))
    node->SetValue(value);
}

void TcData::SetFound(bool found)
{
  if (found) {
    for (TcData *node = this; node; node = node->DataOwner())
      node->m_found = true;
    return;
  }
  ForEachData(this, [](TcData *node) { node->m_found = false; });
}

void TcData::RemoveUnfound()
{
  // All the subtrees leave the dependency lists in one pass, then go.
  QList<TcData *> unfound;
  ForEachDataWhile(this, [&](TcData *node) {
    if (node != this && !node->m_found) {
      unfound.append(node);
      return false;
    }
    return true;
  });
  if (unfound.isEmpty())
    return;
  UnlinkSubtrees(unfound);
  // Each list is rebuilt once: taking thousands of children out of one list
  // one by one would move the rest of the list every time.
  QSet<TcData *> parents;
  for (TcData *node : std::as_const(unfound))
    parents.insert(node->DataOwner());
  for (TcData *parent : std::as_const(parents)) {
    const QList<TcBag *> items = parent->Items();
    parent->ClearList();
    for (TcBag *item : items) {
      auto *child = AsData(item);
      if (child && !child->m_found)
        delete child;
      else
        parent->Add(item);
    }
  }
}

void TcData::GetIDPair(TcValuePair &pair) const
{
  pair.Value.clear();
  const QString id = m_metaData ? m_metaData->GetAttributeValue(u"ID"_s) : QString();
  if (id.isEmpty())
    return;
  if (TcObject *node = FindByNameToDepth(id, 1))
    pair.Value = node->GetValue();
}

// ---------------------------------------------------------------- tree

TcData *TcData::DataOwner() const
{
  TcBag *owner = Owner();
  return owner == this ? nullptr : AsData(owner);
}

TcData *TcData::ObjectInstance() const
{
  for (const TcData *node = this; node; node = node->DataOwner())
    if (node->Kind() == ekObject)
      return const_cast<TcData *>(node);
  return nullptr;
}

// ---------------------------------------------------------------- lookups

TcData *TcData::FindItem(const TcObject *definition) const
{
  if (!definition)
    return nullptr;
  const QString &name = definition->Name();
  if (AsciiSameText(Name(), name))
    return const_cast<TcData *>(this);
  for (TcBag *item : Items())
    if (auto *child = AsData(item); child && AsciiSameText(child->Name(), name))
      return child;
  return nullptr;
}

TcData *TcData::FindItemByName(const QString &name) const
{
  return FindItem(ItemDefinition(m_metaData, name));
}

TcData *TcData::FindDescendant(quint8 kind, const QString &name) const
{
  TcData *found = nullptr;
  ForEachDataWhile(const_cast<TcData *>(this), [&](TcData *node) {
    if (found)
      return false;
    if (node != this && node->Kind() == kind && node->Name() == name) {
      found = node;
      return false;
    }
    return true;
  });
  return found;
}

QString TcData::GetFieldValue(const QString &identifier, const QString &scriptType) const
{
  const qsizetype dot = identifier.indexOf(u'.');
  const QString head = (dot < 0 ? identifier : identifier.left(dot)).toUpper();
  const TcObject *root = GetRoot();
  const TcData *node = this;
  while (!head.isEmpty()) {
    if (node->m_metaData && node->m_metaData->LookupName(head))
      return CollectFieldValue(this, node, identifier, scriptType);
    if (node == root)
      break;
    TcData *up = node->DataOwner();
    if (!up || !up->m_metaData)
      break;
    node = up;
  }
  if (m_metaData)
    m_metaData->AddMessage(emlFatalError, u"Identifier '%1' is invalid."_s.arg(identifier), {});
  return u"[%1]"_s.arg(identifier);
}

namespace {

// The value of identifier collected on node, the instance where the lookup
// that started at start found a definition knowing the identifier's head.
QString CollectFieldValue(const TcData *start, const TcData *node, const QString &identifier,
                          const QString &scriptType)
{
  if (AsciiSameText(identifier, node->Name()))
    return start->Kind() == ekObject ? start->EvaluateScripts(ScriptKinds, scriptType) : start->GetValue();
  const qsizetype dot = identifier.indexOf(u'.');
  const QString tail = (dot < 0 ? identifier : identifier.mid(dot + 1)).toUpper();
  QString result;
  const auto collect = [&](const TcData *child) {
    const QString value = child->GetFieldValue(tail, scriptType);
    if (!result.isEmpty() && !value.isEmpty())
      if (TcMetaData *script = child->MetaData()->FindChildByType(ekScript, scriptType))
        // A separator is template text: its escapes make line breaks, as
        // those of the scripts' own literals do.
        result += ExpandEscapeSequences(script->GetAttributeValue(u"SEPARATOR"_s));
    result += value;
  };
  // Every instance below a schema climbs to it for the schema's fields, so
  // the schema's children are looked through once per table.
  if (const QList<const TcData *> *children = RememberedChildrenNamed(node, AsciiFolded(tail))) {
    for (const TcData *child : *children)
      collect(child);
    return result;
  }
  // Outside a read scope the walk has to be cheap: TcData is final, so the
  // exact type is the cast's test, and names are compared before anything
  // else is read.
  static_assert(std::is_final_v<TcData>);
  for (TcBag *item : node->Items()) {
    if (!item || typeid(*item) != typeid(TcData))
      continue;
    const auto *child = static_cast<const TcData *>(item);
    if (AsciiSameText(child->Name(), tail) && child->MetaData())
      collect(child);
  }
  return result;
}

} // namespace

// ---------------------------------------------------------------- display

bool TcData::IsDisplayObject() const
{
  return Kind() == ekObject && m_metaData && m_metaData->FindChildByType(ekDisplay, {});
}

TcData *TcData::GetDisplayObject() const
{
  for (const TcData *node = this; node; node = node->DataOwner())
    if (node->IsDisplayObject())
      return const_cast<TcData *>(node);
  return nullptr;
}

TcTreeNode *TcData::GetTreeNode() const
{
  if (!m_metaData)
    return nullptr;
  for (const TcData *node = this; node; node = node->DataOwner())
    if (TcMetaData *definition = node->m_metaData;
        definition && definition->Kind() == ekObject && definition->HasChildOfType(ekDisplay, {}))
      return node->m_treeNode;
  return nullptr;
}

QString TcData::GetDisplayText() const
{
  if (!m_metaData)
    return {};
  TcMetaData *display = m_metaData->FindChildByType(ekDisplay, {});
  if (!display || display->GetValue().isEmpty())
    return {};
  try {
    NestingGuard guard(m_metaData);
    TcDataContext context(const_cast<TcData *>(this));
    const TcExpressionResult result = display->Evaluate(display->GetValue(), &context, display);
    return result.ok ? result.text : QString();
  } catch (const TcException &e) {
    m_metaData->AddMessage(emlFatalError,
                           u"Object %1, Processing error for \"%2\": %3"_s.arg(
                               display->GetFullName(), display->GetValue(), e.Message()),
                           {});
  } catch (const std::exception &e) {
    m_metaData->AddMessage(emlFatalError,
                           u"Object %1, Processing error for \"%2\": %3"_s.arg(
                               display->GetFullName(), display->GetValue(), QString::fromLocal8Bit(e.what())),
                           {});
  }
  return {};
}

void TcData::NotifyDisplayObjects()
{
  auto *root = AsData(GetRoot());
  if (!root || !root->OnDisplay())
    return;
  const QList<TcData *> shown = DisplayObjects();
  const DisplayHandler handler = root->OnDisplay();
  const TcDataReadScope scope;
  for (TcData *node : std::as_const(shown))
    handler(node);
}

QList<TcData *> TcData::DisplayObjects()
{
  // A large schema has a million instances: they are walked on several
  // threads, and each slice's list joined in order.
  std::vector<QList<TcData *>> lists(MaxSlices);
  ForEachDataSliced(this, [&](size_t slice, TcData *node) {
    if (node->m_metaData && node->IsDisplayObject())
      lists[slice].append(node);
  });
  QList<TcData *> shown;
  for (QList<TcData *> &list : lists)
    shown.append(std::move(list));
  return shown;
}

TcDisplayObjectWalk::TcDisplayObjectWalk(TcData *top)
{
  if (top)
    m_pending.push_back(top);
}

QList<TcData *> TcDisplayObjectWalk::Next(qsizetype count)
{
  // The pre-order of ForEachData, resumed where the last batch ended.
  QList<TcData *> found;
  while (!m_pending.empty() && found.size() < count) {
    TcData *node = m_pending.back();
    m_pending.pop_back();
    // Whether a definition node is shown is looked up once a walk: most
    // instances are fields or columns of a few definition nodes.
    if (TcMetaData *definition = node->MetaData(); definition && node->Kind() == ekObject) {
      auto [at, fresh] = m_shown.try_emplace(definition, false);
      if (fresh)
        at->second = node->IsDisplayObject();
      if (at->second)
        found.append(node);
    }
    const QList<TcBag *> &items = node->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (auto *child = AsData(items.at(i)))
        m_pending.push_back(child);
  }
  return found;
}

// ---------------------------------------------------------------- scripts

QString TcData::EvaluateScripts(TcKindSet kinds, const QString &scriptType, TcCollection *alertTarget) const
{
  return EvaluateScriptsResult(kinds, scriptType, alertTarget).text;
}

TcExpressionResult TcData::EvaluateScriptsResult(TcKindSet kinds, const QString &scriptType,
                                                 TcCollection *alertTarget) const
{
  if (!m_metaData)
    return {};
  NestingGuard guard(m_metaData);
  TcDataContext context(const_cast<TcData *>(this), alertTarget);
  return m_metaData->EvaluateChildren(&context, kinds, scriptType);
}

bool TcData::ExecuteScript(TcKindSet kinds, const QString &scriptType)
{
  // A template that fails to evaluate has left its message on the
  // definition; nothing runs, and that is a failure, not an empty script.
  const TcExpressionResult evaluated = EvaluateScriptsResult(kinds, scriptType);
  if (!evaluated.ok)
    return false;
  const QString &text = evaluated.text;
  if (text.isEmpty())
    return true;
  QString failure;
  try {
    TcExecute runner;
    runner.SetConnection(m_metaData ? m_metaData->GetConnection() : nullptr);
    const AdoRecordsetPtr recordset = runner.OpenQuery(text);
    failure = runner.GetErrors();
  } catch (const TcException &e) {
    failure = e.Message();
  } catch (const std::exception &e) {
    failure = QString::fromLocal8Bit(e.what());
  }
  if (failure.isEmpty())
    return true;
  if (m_metaData)
    m_metaData->AddMessage(emlSQLError, failure, text);
  return false;
}

// ---------------------------------------------------------------- alerts

TcRuleResult *TcData::AddRuleResult(TcMetaData *rule, const QString &message, TcCollection *target)
{
  if (!rule)
    return nullptr;
  auto *result = new TcRuleResult(this);
  const TcData *display = GetDisplayObject();
  result->SetName(display ? display->GetDisplayText() : QString());
  result->SetRule(rule);
  result->SetLevel(AlertLevelIndex(rule->GetAttributeValue(u"TYPE"_s)));
  result->SetValue(message);
  (target ? *target : Extra().Alerts).Add(result);
  return result;
}

void TcData::ClearAlerts()
{
  ForEachData(this, [](TcData *node) {
    if (node->m_extras)
      node->m_extras->Alerts.Clear();
  });
}

void TcData::AttachRuleResults(TcCollection &results)
{
  const QList<TcBag *> items = results.Items();
  results.ClearList();
  for (TcBag *item : items) {
    auto *result = dynamic_cast<TcRuleResult *>(item);
    if (TcData *instance = result ? result->Instance() : nullptr)
      instance->Extra().Alerts.Add(result);
    else
      results.Add(item);
  }
}

// ---------------------------------------------------------------- copy and merge

// Pairs nodes by tag through two indexes built once, so a merge costs the
// size of both trees, not their product. An index answers the first node of a
// tag in pre-order, as a search of the whole tree would.
struct TcDataMerge
{
  QHash<int32_t, TcData *> Edited;
  QHash<int32_t, TcData *> Own;

  static void Index(QHash<int32_t, TcData *> &index, TcData *top)
  {
    ForEachData(top, [&index](TcData *node) {
      if (!index.contains(node->GetTag()))
        index.insert(node->GetTag(), node);
    });
  }

  static void Forget(QHash<int32_t, TcData *> &index, TcData *top)
  {
    ForEachData(top, [&index](TcData *node) {
      if (index.value(node->GetTag()) == node)
        index.remove(node->GetTag());
    });
  }

  // The node of that tag below top (top itself excluded).
  static TcData *Below(const QHash<int32_t, TcData *> &index, int32_t tag, const TcData *top)
  {
    TcData *node = index.value(tag);
    for (const TcData *up = node ? node->DataOwner() : nullptr; up; up = up->DataOwner())
      if (up == top)
        return node;
    return nullptr;
  }

  void Run(TcData *self, const TcData *edited)
  {
    self->SetValue(edited->GetValue());
    for (int i = self->GetCount() - 1; i >= 0; --i) {
      auto *child = AsData(self->GetItem(i));
      if (!child)
        continue;
      TcData *match = Below(Edited, child->GetTag(), edited);
      if (match && match->GetState() != edsDeleted) {
        Run(child, match);
      } else {
        Forget(Own, child);
        self->Delete(i);
      }
    }
    for (int i = edited->GetCount() - 1; i >= 0; --i) {
      auto *child = AsData(edited->GetItem(i));
      if (!child)
        continue;
      TcData *found = Below(Own, child->GetTag(), self);
      if (!found) {
        if (child->GetState() == edsDeleted)
          continue;
        auto *added = new TcData(self);
        self->Add(added);
        added->Assign(child);
        Index(Own, added);
      } else if (found->GetState() == edsDeleted || child->GetState() == edsDeleted) {
        // Deleted from its own owner: a node found below a child is not
        // this node's child, and deleting by its index here would drop
        // another one.
        TcData *owner = found->DataOwner();
        Forget(Own, found);
        owner->Delete(owner->IndexOf(found));
      }
    }
  }
};

void TcData::Merge(const TcData *edited)
{
  if (!edited || edited == this)
    return;
  TcDataMerge merge;
  TcDataMerge::Index(merge.Edited, const_cast<TcData *>(edited));
  TcDataMerge::Index(merge.Own, this);
  merge.Run(this, edited);
}

void TcData::InheritParentFields()
{
  TcData *parent = DataOwner();
  if (!parent || !m_metaData)
    return;
  const QList<TcBag *> siblings = parent->Items();
  for (TcBag *item : siblings) {
    auto *sibling = AsData(item);
    if (!sibling || sibling == this)
      continue;
    TcMetaData *definition = m_metaData->FindByKindAndNameDepth(InstanceKinds, sibling->Name(), 1);
    if (!definition || FindByNameToDepth(sibling->Name(), 1))
      continue;
    auto *child = new TcData(this);
    Add(child);
    child->SetMetaData(definition);
    child->SetState(edsAdded);
    child->SetValue(sibling->GetValue());
  }
}

// ---------------------------------------------------------------- TcDataContext

QString TcDataContext::DependencyText() const
{
  return m_instance ? m_instance->GetDependencyText() : QString();
}

bool TcDataContext::HasItem(const QString &name) const
{
  return m_instance && m_instance->FindItemByName(name);
}

bool TcDataContext::ItemHasState(const QString &name, TeDataState state) const
{
  const TcData *item = m_instance ? m_instance->FindItemByName(name) : nullptr;
  return item && item->GetState() == state;
}

QString TcDataContext::ItemPreviousValue(const QString &name) const
{
  const TcData *item = m_instance ? m_instance->FindItemByName(name) : nullptr;
  return item ? item->PreviousValue() : QString();
}

QString TcDataContext::FieldValue(const QString &reference, const QString &typeOrQualifier) const
{
  return m_instance ? m_instance->GetFieldValue(reference, typeOrQualifier) : QString();
}

void TcDataContext::AddRuleAlert(TcMetaData *rule, const QString &message)
{
  if (m_instance)
    m_instance->AddRuleResult(rule, message, m_alertTarget);
}
