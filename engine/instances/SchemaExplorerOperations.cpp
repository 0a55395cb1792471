/*
 * Carries out the Schema Explorer's object commands on the definition tree and the instance tree.
 * These include finding create types and the instance a new object goes under, re-reading one
 * object by its ID, dropping, refreshing a category, gathering MENU actions and running their
 * statements, the content query, and the options lists. Searches of the definition go through
 * WalkDefinition, a pre-order walk whose visitor decides whether to descend, or through
 * ChildrenOfKind, which looks at one level of items. Each expression is evaluated for an instance
 * through a TcDataContext built for that one evaluation. No state is kept here between calls.
 */
#include "engine/instances/SchemaExplorerOperations.h"

#include "engine/instances/Data.h"
#include "engine/instances/DataInternal.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/running/Execute.h"
#include "foundation/TextRoutines.h"
#include "foundation/Vocabulary.h"
#include "platform/ado/AdoRecordset.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Pre-order over the definition subtree; visit answers whether to go below
// a node.
template <class Visit> void WalkDefinition(const TcMetaData *top, Visit visit)
{
  if (!top)
    return;
  // An explicit stack, not recursion. Children are pushed last to first, so the first child is
  // popped next and document order holds: with items A, B, C, the pushes are C, B, A, and A and
  // everything below it are visited before B.
  std::vector<const TcMetaData *> pending{top};
  while (!pending.empty()) {
    const TcMetaData *node = pending.back();
    pending.pop_back();
    // A false answer skips only what lies below the node; the node itself has already been
    // visited.
    if (!visit(const_cast<TcMetaData *>(node)))
      continue;
    const QList<TcBag *> &items = node->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (const auto *child = dynamic_cast<const TcMetaData *>(items.at(i)))
        pending.push_back(child);
  }
}

QList<TcMetaData *> ChildrenOfKind(const TcMetaData *node, quint8 kind)
{
  QList<TcMetaData *> children;
  if (node)
    for (TcBag *item : node->Items())
      if (auto *child = dynamic_cast<TcMetaData *>(item); child && child->Kind() == kind)
        children.append(child);
  return children;
}

// An expression of a definition node evaluated for an instance; empty with
// *ok false when it fails.
QString EvaluateFor(TcMetaData *node, TcData *instance, bool *ok)
{
  TcDataContext context(instance);
  const TcExpressionResult result = node->Evaluate(node->GetValue(), &context, node);
  // ok is only ever set false, never true, so one flag can gather the failures of several
  // evaluations, as ActionStatements does.
  if (!result.ok && ok)
    *ok = false;
  return result.ok ? result.text : QString();
}

bool IsTrueText(const QString &text)
{
  const QString trimmed = text.trimmed();
  // After trimming, "TRUE" in any case or exactly "1"; "yes" and "1.0" count as false.
  return trimmed.compare(u"TRUE", Qt::CaseInsensitive) == 0 || trimmed == u"1"_s;
}

} // namespace

// ---- create

QList<TcMetaData *> CreateTypes(const TcMetaData *definition)
{
  QList<TcMetaData *> types;
  WalkDefinition(definition, [&](TcMetaData *node) {
    if (node->Kind() != ekEditor)
      return true;
    types.append(node);
    // Not descending below an EDITOR keeps any EDITOR nested inside it out of the list.
    return false;
  });
  return types;
}

TcMetaData *CreatedObjectDefinition(const TcMetaData *editorNode)
{
  TcMetaData *object = editorNode ? editorNode->MetaOwner() : nullptr;
  // Null unless the EDITOR's direct owner is of OBJECT kind.
  return object && object->Kind() == ekObject ? object : nullptr;
}

TcMetaData *CreateParentDefinition(const TcMetaData *editorNode)
{
  const TcMetaData *object = CreatedObjectDefinition(editorNode);
  return object ? object->MetaOwner() : nullptr;
}

TcData *CreateParentInstance(const TcMetaData *editorNode, TcData *selected, TcData *tree)
{
  const TcMetaData *parentDefinition = CreateParentDefinition(editorNode);
  if (!parentDefinition)
    return nullptr;
  // The object goes where the user is: under the selected instance or the
  // nearest one above it of the parent's kind, so that a table created while
  // the second schema is selected lands in that schema.
  for (TcData *node = selected; node; node = node->DataOwner())
    if (node->MetaData() == parentDefinition)
      return node;
  // No owner of the selected instance matched, or nothing was selected: the first instance in
  // GetInstances order. A first instance that is not a TcData also gives null.
  const QList<TcObject *> instances = parentDefinition->GetInstances(tree);
  return instances.isEmpty() ? nullptr : dynamic_cast<TcData *>(instances.first());
}

void AttachCreatedObject(TcData *parent, TcData *instance)
{
  parent->Add(instance);
  instance->SetState(edsDB);
}

// ---- edit

bool ReloadBeforeEdit(bool userSwitch, const TcMetaData *definition)
{
  // The option must equal "TRUE" ignoring case and is not trimmed, so " TRUE" does not count.
  return userSwitch && definition &&
         definition->MetaRoot()->GetOption(u"Refresh Before Edit"_s).compare(u"TRUE", Qt::CaseInsensitive) ==
             0;
}

namespace {

void PruneForReload(TcData *object)
{
  // Walks from the last item down so that Delete(i) does not shift the indices still to be
  // visited.
  for (int i = object->GetCount() - 1; i >= 0; --i) {
    auto *child = dynamic_cast<TcData *>(object->GetItem(i));
    if (!child)
      continue;
    // Removes an OBJECT child whose definition has no ID attribute, with its subtree; every other
    // child is searched further. Such objects therefore go at any depth below the instance, but
    // the instance itself stays.
    if (child->Kind() == ekObject && child->MetaData() &&
        child->MetaData()->GetAttributeValue(u"ID"_s).isEmpty())
      object->Delete(i);
    else
      PruneForReload(child);
  }
}

} // namespace

bool ReloadObject(TcData *instance)
{
  if (!instance || !instance->MetaData())
    return false;
  TcValuePair id;
  instance->GetIDPair(id);
  // Without an ID the reading statements are not restricted: they would read
  // every object of the kind into this one.
  if (id.Value.isEmpty())
    return false;
  TcData *root = instance;
  // The reading needs the top of the tree, found by following the DataOwner links.
  while (root->DataOwner())
    root = root->DataOwner();
  PruneForReload(instance);
  // Cleared before the reading and checked by RemoveUnfound after it, so whatever the reading does
  // not find again is removed.
  instance->SetFound(false);
  // The $ID parameter restricts the reading statements to this one object.
  ReverseEngineer(instance->MetaData(), root, 0, {{u"$ID"_s, id.Value}});
  instance->RemoveUnfound();
  instance->NotifyDisplayObjects();
  return true;
}

// ---- drop

bool CanDrop(const TcData *instance)
{
  return instance && instance->MetaData() && instance->MetaData()->FindChildByType(ekScript, u"DROP"_s);
}

void RemoveDroppedObject(TcData *instance)
{
  instance->RemoveFromDependencies();
  if (TcBag *owner = instance->Owner()) {
    const int index = owner->IndexOf(instance);
    // When the owner lists the instance, the owner's Delete frees it; when there is no owner, or
    // IndexOf does not find it, it is deleted directly.
    if (index >= 0) {
      owner->Delete(index);
      return;
    }
  }
  delete instance;
}

// ---- refresh

bool RefreshCategory(TcMetaData *definition, TcData *tree, QString *error)
{
  // Nothing to refresh counts as success.
  if (!definition || !tree)
    return true;
  // The category node of the kind itself stays: only its items went.
  WalkDefinition(definition, [definition](TcMetaData *node) {
    // The definition's own node is skipped because the caller keeps its category nodes.
    if (node != definition)
      node->SetTreeNode(nullptr);
    return true;
  });
  for (TcObject *object : definition->GetInstances(tree))
    ForEachData(dynamic_cast<TcData *>(object), [](TcData *node) { node->SetTreeNode(nullptr); });
  return RefreshInstances(definition, tree, error);
}

// ---- definition actions

QList<TcDefinitionAction> DefinitionActions(TcData *instance)
{
  QList<TcDefinitionAction> actions;
  if (!instance || !instance->MetaData())
    return actions;
  for (TcMetaData *menu : ChildrenOfKind(instance->MetaData(), ekMenu)) {
    QList<TcDefinitionAction> items;
    for (TcMetaData *item : ChildrenOfKind(menu, ekItem)) {
      TcDefinitionAction action{item, false};
      const QString checked = item->GetAttributeValue(u"CHECKED"_s);
      if (!checked.isEmpty()) {
        TcDataContext context(instance);
        // Evaluated on the MENU node, not the ITEM. A failed evaluation leaves the action
        // unchecked.
        const TcExpressionResult result = menu->Evaluate(checked, &context, menu);
        action.Checked = result.ok && IsTrueText(result.text);
      }
      items.append(action);
    }
    // Each MENU's items go in front of those gathered so far. With M1 (a, b) and then M2 (c), the
    // result is c, a, b.
    actions = items + actions;
  }
  return actions;
}

QStringList ActionStatements(TcMetaData *item, TcData *instance, bool *ok)
{
  QStringList statements;
  bool evaluated = true;
  // Each SQL child is one statement; its literals' escapes were expanded as
  // it was evaluated, and the names it inserted stay as they are.
  for (TcMetaData *sql : ChildrenOfKind(item, ekSQL))
    statements.append(TrimText(EvaluateFor(sql, instance, &evaluated)));
  if (ok)
    *ok = evaluated;
  // A single failure empties the whole list, so a partial set of statements is never returned.
  if (!evaluated)
    statements.clear();
  return statements;
}

QString ActionMessage(TcMetaData *item, TcData *instance, const QString &text)
{
  QString message = text.trimmed();
  for (TcMetaData *display : ChildrenOfKind(item, ekDisplay)) {
    const QString part = TrimText(EvaluateFor(display, instance, nullptr));
    // Trimming after each join drops the empty parts. Text "" with parts "" and "x" gives "" and
    // then "x".
    message = (message + u"\r\n"_s + part).trimmed();
  }
  return message.isEmpty() ? ActionSucceeded : message;
}

TcActionRun RunActionStatement(TcConnection *connection, const QString &statement)
{
  TcActionRun run;
  run.Errors = RunSingleStatement(connection, statement, [&](AdoRecordset &result) {
    // The callback's answer says whether to read another row. A row that arrives after 200 are
    // already stored sets Truncated and stops the reading, so Truncated means there were more than
    // 200.
    if (run.Rows.size() == TcActionRun::MaxRows) {
      run.Truncated = true;
      return false;
    }
    QStringList cells;
    for (int i = 0; i < result.Fields().Count(); ++i) {
      const QVariant value = result.Fields().Item(i).Value();
      // A database NULL shows as the text "NULL".
      cells << (value.isNull() ? u"NULL"_s : value.toString());
    }
    run.Rows << cells.join(u" | "_s);
    return true;
  });
  // Success means no error text came back.
  run.Ok = run.Errors.isEmpty();
  return run;
}

// ---- content

bool HasContentQuery(const TcData *instance)
{
  return instance && instance->MetaData() && instance->MetaData()->FindChildByType(ekSQL, u"CONTENT"_s);
}

QString ContentQuery(TcData *instance)
{
  if (!HasContentQuery(instance))
    return {};
  // A provider left on the root would answer the content query's references.
  TcValueProviderScope noProvider(instance->MetaData(), {});
  return TrimText(instance->EvaluateScripts(SqlKinds, u"CONTENT"_s));
}

// ---- options

QList<TcMetaData *> GraphObjectTypes(const TcMetaData *definition)
{
  QList<TcMetaData *> types;
  WalkDefinition(definition, [&](TcMetaData *node) {
    // TYPE is compared exactly, so "graph" is not taken. The walk always descends, so nested
    // DISPLAY elements are found too.
    if (node->Kind() == ekDisplay && node->GetAttributeValue(u"TYPE"_s) == u"GRAPH"_s)
      if (auto *object = dynamic_cast<TcMetaData *>(node->FindOwnerOfKind(ekObject)))
        types.append(object);
    return true;
  });
  return types;
}

QList<TcObject *> SectionItems(const TcMetaData *definition)
{
  QList<TcObject *> items;
  // MetaRoot()->GetSections() is called only when a definition is given; otherwise the list is
  // empty.
  TcObject *sections = definition ? definition->MetaRoot()->GetSections() : nullptr;
  if (sections)
    for (TcBag *item : sections->Items())
      if (auto *section = dynamic_cast<TcObject *>(item))
        items.append(section);
  return items;
}

bool SectionMarked(const TcObject *section)
{
  // Any value but exactly "FALSE" counts as marked, "false" included; a null section is unmarked.
  return section && section->GetValue() != u"FALSE"_s;
}
