// The Schema Explorer's object commands: create, edit, drop, refresh, the
// definition's actions, content, options and translation. What they do to
// the trees and the database is engine/instances/SchemaExplorerOperations.h;
// here are the questions, messages and the nodes of the object tree.
#include "engine/instances/SchemaExplorerOperations.h"
#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/ObjectEditor.h"
#include "engine/running/Connection.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "ui/ControlAdapters.h"
#include "ui/FormSet.h"
#include "ui/GraphPanel.h"
#include "ui/Prompt.h"
#include "windows/editor/ObjectEditorDialog.h"
#include "windows/explorer/SchemaExplorerDialogs.h"
#include "windows/explorer/SchemaExplorerPages.h"
#include "windows/explorer/SchemaExplorerWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSet>
#include <QToolButton>
#include <QTreeWidget>

#include <exception>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The nodes below a category that are expanded, each as the captions from
// the category down to it: they come back as new nodes after a refresh.
QSet<QStringList> ExpandedBelow(const QTreeWidgetItem *category)
{
  // The walk goes down every child, collapsed or not, so an expanded node under a collapsed one is
  // recorded too. The std::function lets the lambda call itself.
  QSet<QStringList> paths;
  const std::function<void(const QTreeWidgetItem *, const QStringList &)> walk =
      [&](const QTreeWidgetItem *node, const QStringList &path) {
        for (int i = 0; i < node->childCount(); ++i) {
          const QTreeWidgetItem *child = node->child(i);
          // A path starts at the category's children and leaves out the category's own caption.
          // For example, an expanded child "Orders" directly under the category is stored as
          // {"Orders"}, so the path still matches when the category node itself is kept and only
          // its children are made again.
          const QStringList childPath = path + QStringList{child->text(0)};
          if (child->isExpanded())
            paths.insert(childPath);
          walk(child, childPath);
        }
      };
  walk(category, {});
  return paths;
}

void ExpandAgain(QTreeWidgetItem *category, const QSet<QStringList> &paths)
{
  // An empty set skips a walk over the whole subtree.
  if (paths.isEmpty())
    return;
  const std::function<void(QTreeWidgetItem *, const QStringList &)> walk = [&](QTreeWidgetItem *node,
                                                                               const QStringList &path) {
    for (int i = 0; i < node->childCount(); ++i) {
      QTreeWidgetItem *child = node->child(i);
      const QStringList childPath = path + QStringList{child->text(0)};
      // Matching goes by captions alone. If two siblings share a caption and either was expanded,
      // both open again. A node whose caption changed while it was read again stays collapsed.
      if (paths.contains(childPath))
        child->setExpanded(true);
      walk(child, childPath);
    }
  };
  walk(category, {});
}

// Menu items carry the definition node they stand for.
QVariant NodeValue(TcMetaData *node)
{
  // The pointer travels as an integer in the action's data, and NodeOfAction turns it back.
  // Nothing in the action keeps the definition alive, so the definition has to outlive the actions
  // that carry it.
  return QVariant::fromValue(reinterpret_cast<quintptr>(node));
}

TcMetaData *NodeOfAction(const QAction *action)
{
  // A null action, or an action whose data is an empty QVariant, gives a null node because the
  // empty value converts to 0. FillCreateMenus relies on this to leave CurrentCreateType null
  // until a type is chosen.
  return action ? reinterpret_cast<TcMetaData *>(action->data().value<quintptr>()) : nullptr;
}

// Marks the definition actions among a menu's items.
const char *const DefinitionActionProperty = "definitionAction";

// Puts top and every TcData reachable through Items() into live, depth first with an explicit
// stack. An item that is not a TcData is skipped together with everything under it.
void CollectLive(TcData *top, QSet<const TcObject *> &live)
{
  QList<TcData *> pending{top};
  while (!pending.isEmpty()) {
    TcData *node = pending.takeLast();
    live.insert(node);
    for (TcBag *item : node->Items())
      if (auto *child = dynamic_cast<TcData *>(item))
        pending.append(child);
  }
}

// The nodes of the items below (and including) item forget them.
void ForgetItems(QTreeWidgetItem *item)
{
  // Only items whose data is a definition have their link cleared; instance data is left as it is.
  // Callers run this before RemoveItem, while the items still exist.
  QList<QTreeWidgetItem *> pending{item};
  while (!pending.isEmpty()) {
    QTreeWidgetItem *next = pending.takeLast();
    TcObject *data = TfrmData::NodeData(next);
    if (auto *definition = dynamic_cast<TcMetaData *>(data))
      definition->SetTreeNode(nullptr);
    for (int i = 0; i < next->childCount(); ++i)
      pending.append(next->child(i));
  }
}

} // namespace

// ---------------------------------------------------------------- create types

void TfrmData::FillCreateMenus()
{
  // Both menus and the radio group are built anew on every call, in the same order, one entry per
  // create type.
  popObjectsCreate->clear();
  mnuObjectsCreate->clear();
  // The old group goes together with the items cleared above. A fresh group makes the new radio
  // items exclusive.
  delete m_createGroup;
  m_createGroup = new QActionGroup(this);
  TcMetaData *definition = GetMetaData();
  // Each create type gets two items. The checkable item in popObjectsCreate only chooses the type.
  // The plain item in mnuObjectsCreate chooses the type and creates at once. Both carry the editor
  // node.
  for (TcMetaData *editor : CreateTypes(definition)) {
    QAction *radio = popObjectsCreate->addAction(editor->Name());
    radio->setCheckable(true);
    radio->setData(NodeValue(editor));
    m_createGroup->addAction(radio);
    connect(radio, &QAction::triggered, this, [this, radio] { CreateTypeClick(radio); });
    QAction *plain = mnuObjectsCreate->addAction(editor->Name());
    plain->setData(NodeValue(editor));
    connect(plain, &QAction::triggered, this, [this, plain] { CreateMenuClick(plain); });
  }
  // The create action forgets the previous type. With no create types it stays empty,
  // CurrentCreateType gives null, and actObjectCreateExecute returns at once.
  m_actions[actObjectCreate]->setData(QVariant());
  m_actions[actObjectCreate]->setText(u"&Create Object"_s);
  // With at least one type, the first is chosen. For example, types A and B leave the action
  // reading "&Create 'A'".
  if (!popObjectsCreate->actions().isEmpty())
    CreateTypeClick(popObjectsCreate->actions().first());
}

void TfrmData::CreateTypeClick(QAction *item)
{
  if (!item)
    return;
  // The item may come from either menu. Its position in its own menu picks the radio item at the
  // same position in popObjectsCreate, which holds because both menus are filled in the same
  // order. An item in no menu gives -1, value(-1) gives null, and no radio item changes.
  const QMenu *menu = qobject_cast<QMenu *>(item->parent());
  const qsizetype index = menu ? menu->actions().indexOf(item) : -1;
  if (QAction *radio = popObjectsCreate->actions().value(index))
    radio->setChecked(true);
  // Ampersands mark accelerators in menu text and are removed from a copy. For example, "&Table"
  // gives the tooltip "Create 'Table'".
  const QString caption = QString(item->text()).remove(u'&');
  QAction *create = m_actions[actObjectCreate];
  create->setText(u"&Create '%1'"_s.arg(caption));
  create->setToolTip(u"Create '%1'"_s.arg(caption));
  // The create action takes over the editor node, and CurrentCreateType reads it back from here.
  create->setData(item->data());
}

void TfrmData::CreateMenuClick(QAction *item)
{
  // The type is chosen first, so actObjectCreateExecute reads the type just picked.
  CreateTypeClick(item);
  actObjectCreateExecute();
}

TcMetaData *TfrmData::CurrentCreateType() const
{
  return NodeOfAction(m_actions[actObjectCreate]);
}

void TfrmData::SelectCreateTypeFor(TcObject *nodeData)
{
  // An instance stands for its definition and a definition node for itself. Any other data gives
  // null, and the current choice stays.
  auto *instance = dynamic_cast<TcData *>(nodeData);
  TcMetaData *definition = instance ? instance->MetaData() : dynamic_cast<TcMetaData *>(nodeData);
  // Going up through MetaOwner, the first create type whose editor is owned by that level wins. A
  // definition with no create type of its own falls back to its owner's. With no match at any
  // level, nothing changes.
  for (; definition; definition = definition->MetaOwner())
    for (QAction *item : popObjectsCreate->actions())
      if (TcMetaData *editor = NodeOfAction(item); editor && editor->MetaOwner() == definition) {
        CreateTypeClick(item);
        return;
      }
}

TcData *TfrmData::SelectedInstanceOrOwner() const
{
  // Walks up from the current item, past category nodes, to the nearest instance. Gives null when
  // nothing is current or no instance lies above.
  for (QTreeWidgetItem *item = tvObjects->currentItem(); item; item = item->parent())
    if (auto *instance = dynamic_cast<TcData *>(NodeData(item)))
      return instance;
  return nullptr;
}

// ---------------------------------------------------------------- create, edit

void TfrmData::actObjectCreateExecute()
{
  TcMetaData *editor = CurrentCreateType();
  TcMetaData *object = CreatedObjectDefinition(editor);
  // Both the object definition and its parent definition must come from the chosen editor. Nothing
  // runs while the window is busy.
  if (!object || !CreateParentDefinition(editor) || m_busyCount != 0)
    return;
  // The parent is looked for from the selected instance or its nearest instance above. A null
  // parent means nothing is created.
  TcData *parent = CreateParentInstance(editor, SelectedInstanceOrOwner(), m_instanceTree.get());
  if (!parent)
    return;
  // The new object sees the fields above it through its owner link; it joins
  // the parent's items only once its statements ran.
  auto instance = std::make_unique<TcData>(parent);
  instance->SetMetaData(object);
  // The guard is tested after each call that may let other code run. Once it fails, no member of
  // the window is touched.
  const TcLifeGuard self(this);
  TfrmEditor dialog(this);
  dialog.SetFormSet(FormSet());
  dialog.SetInstance(instance.get());
  dialog.SetMode(TfrmEditor::emCreate);
  dialog.SetEditorNode(editor);
  // Until acceptance the new instance is still owned by the unique_ptr. A cancelled dialog, or a
  // window that is gone, frees it without touching the tree.
  const bool ok = dialog.exec() == QDialog::Accepted;
  if (!self || !ok)
    return;
  // Ownership passes to the tree only here. The object is attached to its parent, then gets a node
  // that is selected.
  TcData *created = instance.release();
  AttachCreatedObject(parent, created);
  AddObjectNode(created);
  SelectTreeNode(created);
  m_modified = true;
  ShowGraph(true);
  if (!self)
    return;
  ShowSelection();
}

void TfrmData::actObjectEditExecute()
{
  QTreeWidgetItem *node = tvObjects->currentItem();
  auto *instance = dynamic_cast<TcData *>(NodeData(node));
  // Only an instance that has a definition can be edited, and only while the window has a
  // definition and is not busy.
  if (!instance || !instance->MetaData() || !GetMetaData() || m_busyCount != 0)
    return;
  // The busy cursor covers the reload and is released just before the dialog, so it is not shown
  // while the user edits.
  TcBusyCursor busy;
  // The editor is the definition's child of kind ekEditor. A definition without one cannot be
  // edited.
  TcMetaData *editor = instance->MetaData()->FindChildByType(ekEditor, {});
  if (!editor)
    return;
  const TcLifeGuard self(this);
  TcPreferenceList *preferences = Preferences();
  // Whether to reload is decided from the preference switch (false when there are no preferences)
  // and from the instance's definition.
  if (ReloadBeforeEdit(preferences && preferences->GetPrefSwitch(PrefReloadObjectBeforeEdits),
                       instance->MetaData())) {
    // The reload frees what it does not find again: no list item may point
    // at one of its alerts meanwhile.
    m_alertPage->Clear();
    // A failed reload is recorded, and the edit goes on with whatever the instance holds
    // afterwards.
    try {
      ReloadObject(instance);
    } catch (const std::exception &failure) {
      RecordFatalError(MessageOf(failure));
    }
    if (!self)
      return;
    // The reload may have dropped objects below the instance. Their nodes and the alert list are
    // brought up to date before the dialog shows it.
    ResyncObjectNodes(instance);
    RefillAlertList();
  }
  // The dialog edits a copy with the same owner. A cancel leaves the instance untouched; only an
  // accepted copy is merged back.
  auto copy = std::make_unique<TcData>(instance->Owner());
  copy->Assign(instance);
  TfrmEditor dialog(this);
  dialog.SetFormSet(FormSet());
  dialog.SetInstance(copy.get());
  dialog.SetMode(TfrmEditor::emEdit);
  dialog.SetEditorNode(editor);
  busy.Release();
  const bool ok = dialog.exec() == QDialog::Accepted;
  if (!self || !ok)
    return;
  // The merge may free alerts, so the list is cleared first, as it is before a reload.
  m_alertPage->Clear();
  instance->Merge(copy.get());
  instance->SetState(edsDB);
  copy.reset();
  ResyncObjectNodes(instance);
  RefillAlertList();
  // The node's caption follows the edited display text. An instance with no tree item has nothing
  // to update.
  if (QTreeWidgetItem *item = TcQtTreeView::ItemOf(instance->TreeNode()))
    item->setText(0, instance->GetDisplayText());
  m_modified = true;
  ShowSelection();
  if (!self)
    return;
  ShowGraph(true);
}

void TfrmData::ResyncObjectNodes(TcData *instance)
{
  // With no tree item for the instance, or no tree view, only the display objects are notified.
  QTreeWidgetItem *top = TcQtTreeView::ItemOf(instance->TreeNode());
  if (top && m_treeView) {
    QSet<const TcObject *> live;
    // live holds the instance and every TcData reachable from it. A node below whose data is a
    // TcData outside this set is stale.
    CollectLive(instance, live);
    // Object nodes whose instance has gone, then categories left empty.
    QList<QTreeWidgetItem *> pending;
    for (int i = 0; i < top->childCount(); ++i)
      pending.append(top->child(i));
    QList<QTreeWidgetItem *> stale;
    while (!pending.isEmpty()) {
      QTreeWidgetItem *item = pending.takeLast();
      TcObject *data = NodeData(item);
      // A stale node is taken whole, and its children are not visited because they go with it.
      if (dynamic_cast<TcData *>(data) && !live.contains(data)) {
        stale.append(item);
        continue;
      }
      for (int i = 0; i < item->childCount(); ++i)
        pending.append(item->child(i));
    }
    for (QTreeWidgetItem *item : std::as_const(stale)) {
      QTreeWidgetItem *category = item->parent();
      ForgetItems(item);
      m_treeView->RemoveItem(item);
      // A category emptied by the removal goes as well, but only when it stands for a definition
      // and is not the instance's own node. For example, removing the only object under a category
      // removes that category too.
      if (category && category != top && category->childCount() == 0 &&
          dynamic_cast<TcMetaData *>(NodeData(category))) {
        ForgetItems(category);
        m_treeView->RemoveItem(category);
      }
    }
  }
  instance->NotifyDisplayObjects();
}

void TfrmData::RefillAlertList()
{
  // A list being filled is complete at its end.
  if (AlertsRunning() || m_alertsFilling || m_closing)
    return;
  // Fill clears the page and lists every alert of the tree. The Alerts tab shows only when at
  // least one row was added.
  const int count = m_alertPage->Fill(m_instanceTree.get());
  m_pageControl->setTabVisible(pgAlerts, count > 0);
}

// ---------------------------------------------------------------- drop

void TfrmData::OnDropObject()
{
  QTreeWidgetItem *node = tvObjects->currentItem();
  auto *instance = dynamic_cast<TcData *>(NodeData(node));
  // Nothing is dropped while the window is busy or when CanDrop refuses the instance.
  if (!CanDrop(instance) || m_busyCount != 0)
    return;
  const TcLifeGuard self(this);
  QStringList statements;
  try {
    // The DROP statements come from the object's editor. If building them throws, the failure is
    // recorded and the list stays empty.
    statements = EditorStatements(instance, u"DROP"_s);
  } catch (const std::exception &failure) {
    RecordFatalError(MessageOf(failure));
  }
  // The question shows what will run.
  QString question =
      u"Permanently drop %1 \"%2\"?"_s.arg(instance->MetaData()->Name().toLower(), node->text(0));
  // For a definition named "Table" and a node "Orders", the question reads: Permanently drop table
  // "Orders"?, followed by a blank line and the statements, one per line.
  if (!statements.isEmpty())
    question += u"\r\n\r\n"_s + statements.join(u"\r\n"_s);
  if (!TcPrompt::AskYesNo(question, TcPrompt::CaptionInformation, TePromptIcon::Information, this) || !self)
    return;
  // An empty statement list is reported only after the user answered yes.
  if (statements.isEmpty()) {
    TcPrompt::Message(u"No SQL Statement to execute!\r\nHint: Refresh your schema."_s,
                      TcPrompt::CaptionInformation, TePromptIcon::Warning, this);
    return;
  }
  // The statements run with the busy cursor in an inner scope, so the cursor is restored before
  // any message. A missing form set passes a null connection.
  TcEditorRun run;
  {
    TcBusyCursor busy;
    run = RunEditorStatements(FormSet() ? FormSet()->Connection() : nullptr, statements, false);
  }
  if (!self)
    return;
  // Every failure is shown with its statement before the summary.
  for (const TcStatementFailure &failure : std::as_const(run.Failures))
    TcPrompt::Message(failure.Statement + u"\r\n\r\n"_s + failure.Errors, TcPrompt::CaptionInformation,
                      TePromptIcon::Warning, this);
  // After any failure, the tree and the instance stay as they were.
  if (!run.Ok()) {
    TcPrompt::Message(u"Statements failed. Please check your schema."_s, TcPrompt::CaptionInformation,
                      TePromptIcon::Information, this);
    return;
  }
  // The parent is read before the node is removed, because the node no longer exists afterwards.
  QTreeWidgetItem *category = node->parent();
  // Alerts are cleared before the instance is removed, so no list row points into it.
  m_alertPage->Clear();
  ForgetItems(node);
  m_treeView->RemoveItem(node);
  RemoveDroppedObject(instance);
  // The category goes when the dropped object was its last node and the category stands for a
  // definition.
  if (category && category->childCount() == 0 && dynamic_cast<TcMetaData *>(NodeData(category))) {
    ForgetItems(category);
    m_treeView->RemoveItem(category);
  }
  m_modified = true;
  RefillAlertList();
  ShowGraph(true);
  if (!self)
    return;
  SetState();
}

// ---------------------------------------------------------------- refresh

void TfrmData::onRefresh()
{
  QTreeWidgetItem *node = tvObjects->currentItem();
  // Only a current node that is also selected is refreshed, never while busy or without a
  // database.
  if (!node || !node->isSelected() || m_busyCount != 0 || !HasDatabase())
    return;
  TcBusyCursor busy;
  const TcLifeGuard self(this);
  // A connection that was lost opens again first, as every window's next
  // action does; when it cannot, nothing is taken out of the tree.
  if (!CheckConnection(true) || !self)
    return;
  // On an object node, the refresh applies to the category above it, which becomes the current
  // item.
  if (dynamic_cast<TcData *>(NodeData(node)) && node->parent()) {
    node = node->parent();
    tvObjects->setCurrentItem(node);
  }
  // When the node's data is not a definition, the tree stays as it is, and only the errors and the
  // change handler run.
  if (auto *definition = dynamic_cast<TcMetaData *>(NodeData(node))) {
    // The instances go: no list item may point at one of their alerts.
    m_alertPage->Clear();
    // Every instance of the kind is read again, wherever it sits, so every
    // category node of the kind (one under each object above it) loses its
    // items, not only the selected one.
    QList<QTreeWidgetItem *> categories;
    QList<bool> expanded;
    QList<QSet<QStringList>> expandedBelow;
    // For each category node of this definition, three lists at the same position record the node,
    // whether it was expanded, and which nodes below it were expanded.
    for (QTreeWidgetItemIterator it(tvObjects); *it; ++it)
      if (NodeData(*it) == definition) {
        categories.append(*it);
        expanded.append((*it)->isExpanded());
        expandedBelow.append(ExpandedBelow(*it));
      }
    tvObjects->setUpdatesEnabled(false);
    try {
      // Each category is emptied by removing its first child until none is left, clearing the
      // definition links before the items go.
      for (QTreeWidgetItem *category : std::as_const(categories))
        while (category->childCount() > 0) {
          ForgetItems(category->child(0));
          m_treeView->RemoveItem(category->child(0));
        }
      QString failure;
      // read is false when the objects could not be read, and failure then holds the reason.
      const bool read = RefreshCategory(definition, m_instanceTree.get(), &failure);
      if (!self)
        return;
      // A category other than the selected one that came back empty is removed. The selected one
      // stays even when empty, so the current item still exists. Every category kept gets back its
      // expanded state and the nodes expanded below it, matched by caption.
      for (qsizetype i = 0; i < categories.size(); ++i) {
        QTreeWidgetItem *category = categories.at(i);
        if (category != node && category->childCount() == 0) {
          ForgetItems(category);
          m_treeView->RemoveItem(category);
        } else {
          category->setExpanded(expanded.at(i));
          ExpandAgain(category, expandedBelow.at(i));
        }
      }
      tvObjects->setUpdatesEnabled(true);
      GetAlerts();
      if (!read) {
        // The tree kept what it had, and so does the graph.
        ShowErrors();
        tvObjectsChange();
        TcPrompt::Error(u"The objects could not be read again; the tree keeps what it showed.\n\n"_s +
                            failure,
                        TePromptIcon::Error, this);
        return;
      }
      ShowGraph(true);
      if (!self)
        return;
      m_graph->SelectNode(-1);
    } catch (const std::exception &) {
      // The category keeps what was read before the failure.
      if (!self)
        return;
    }
    // This line is also reached after the catch, so the tree is never left with updates switched
    // off.
    tvObjects->setUpdatesEnabled(true);
  }
  ShowErrors();
  tvObjectsChange();
  m_modified = true;
}

// ---------------------------------------------------------------- definition actions

void TfrmData::RemoveActionItems(QMenu *menu)
{
  // Only items marked with the property are removed and deleted; the menu's own items stay.
  // actions() returns a copy, so removing items does not disturb the loop.
  for (QAction *item : menu->actions())
    if (item->property(DefinitionActionProperty).toBool()) {
      menu->removeAction(item);
      delete item;
    }
}

void TfrmData::AddActionItem(QMenu *menu, TcMetaData *item, bool marked, bool enabled)
{
  // The action is owned by the menu, and the property lets RemoveActionItems find it again.
  auto *action = new QAction(item->Name(), menu);
  action->setProperty(DefinitionActionProperty, true);
  action->setData(NodeValue(item));
  action->setCheckable(marked);
  action->setChecked(marked);
  action->setEnabled(enabled);
  // The lambda keeps the definition pointer, so the definition has to live as long as the action,
  // which lasts until the next popup preparation removes it.
  connect(action, &QAction::triggered, this, [this, item] { popObjectScriptClick(item); });
  // Each new action goes in front of the menu's first item. On an empty menu, value(0) gives null
  // and the action is appended.
  menu->insertAction(menu->actions().value(0), action);
}

void TfrmData::onPreparePopup()
{
  // The old definition actions leave all three menus first, even when no new ones follow.
  for (QMenu *menu : {mnuAction, popObjects, popGraphPanel})
    RemoveActionItems(menu);
  QTreeWidgetItem *node = tvObjects->currentItem();
  // Only a selected instance node offers definition actions.
  auto *instance = node && node->isSelected() ? dynamic_cast<TcData *>(NodeData(node)) : nullptr;
  if (instance && instance->MetaData() && m_busyCount == 0) {
    // Without a connection the actions are still listed, but disabled.
    const bool enabled = CheckConnection(false);
    QList<TcDefinitionAction> actions;
    try {
      actions = DefinitionActions(instance);
    } catch (const std::exception &) {
      // A definition whose CHECKED cannot be read offers no actions.
    }
    // The actions are added in reverse because each one goes in front. For example, actions A, B,
    // C end up as A, B, C at the top of every menu.
    for (qsizetype i = actions.size() - 1; i >= 0; --i)
      for (QMenu *menu : {popObjects, popGraphPanel, mnuAction})
        AddActionItem(menu, actions.at(i).Item, actions.at(i).Checked, enabled);
  }
  SetState();
}

void TfrmData::popObjectScriptClick(TcMetaData *item)
{
  auto *instance = dynamic_cast<TcData *>(NodeData(tvObjects->currentItem()));
  if (!item || !instance || !FormSet())
    return;
  const TcLifeGuard self(this);
  bool ok = true;
  // ok may already come back false here. The summary then reports a failure even when every
  // statement runs.
  const QStringList statements = ActionStatements(item, instance, &ok);
  QStringList rows;
  for (const QString &statement : statements) {
    // Each statement is asked about on its own. A declined statement is skipped, and the rest are
    // still offered.
    if (!TcPrompt::AskYesNo(u"Execute \"%1\"?"_s.arg(statement), TcPrompt::CaptionInformation,
                            TePromptIcon::Information, this))
      continue;
    if (!self)
      return;
    TcActionRun run;
    {
      TcBusyCursor busy;
      run = RunActionStatement(FormSet()->Connection(), statement);
    }
    if (!self)
      return;
    // The first failing statement stops the loop; the ones after it are neither asked about nor
    // run.
    if (!run.Ok) {
      ok = false;
      TcPrompt::Message(u"\"%1\" execution failed. %2%3"_s.arg(statement, u"\r\n"_s, run.Errors),
                        TcPrompt::CaptionError, TePromptIcon::Error, this);
      break;
    }
    // Each statement's rows are appended. A truncated result adds a line of three dots after its
    // rows.
    rows += run.Rows;
    if (run.Truncated)
      rows << u"..."_s;
  }
  if (!self)
    return;
  if (ok)
    TcPrompt::Message(ActionMessage(item, instance, rows.join(u"\r\n"_s)), TcPrompt::CaptionInformation,
                      TePromptIcon::Information, this);
  else
    TcPrompt::Message(u"Not all statements were successfuly executed."_s, TcPrompt::CaptionInformation,
                      TePromptIcon::Information, this);
}

// ---------------------------------------------------------------- content

void TfrmData::onDisplayContent(int tag, bool fromMenu)
{
  // A call from the menu only chooses the mode and does not run the query. Tag 0 means text and
  // takes the text-query icon; any other tag takes the grid-query icon.
  if (fromMenu) {
    m_contentMode = tag;
    m_actions[actViewContent]->setData(tag);
    m_actions[actViewContent]->setIcon(m_actions[tag == 0 ? actTextQuery : actGridQuery]->icon());
    return;
  }
  auto *instance = dynamic_cast<TcData *>(NodeData(tvObjects->currentItem()));
  // Without a content query or a form set nothing opens. Tag 0 opens the SQL console, and any
  // other tag opens the query builder.
  if (!HasContentQuery(instance) || !FormSet())
    return;
  const QString sql = ContentQuery(instance);
  if (sql.isEmpty())
    return;
  FormSet()->ShowSQLInTool(tag == 0 ? etlSQLConsole : etlQueryBuilder, sql, eomUnchanged, false);
}

// ---------------------------------------------------------------- options, translation

void TfrmData::onDisplayOptions()
{
  TcMetaData *definition = GetMetaData();
  // Not while the documents of the tree are made: they read the settings.
  if (!definition || m_documentsPending)
    return;
  const TcLifeGuard self(this);
  auto *dialog = new TfrmDataPreference(this);
  dialog->SetMetaData(definition);
  const bool ok = dialog->exec() == QDialog::Accepted;
  if (!self || !ok)
    return;
  ShowSelection();
  if (!self)
    return;
  ShowGraph(true);
}

void TfrmData::onTranslate()
{
  TcFormSet *current = FormSet();
  // The form set's owner must be a TcFormSetList; a form set owned otherwise offers no
  // translation.
  auto *list = current ? dynamic_cast<TcFormSetList *>(current->Owner()) : nullptr;
  if (!list || m_busyCount != 0)
    return;
  const TcLifeGuard self(this);
  // Owned by the list like every workspace, so it leaves the list with its
  // last window.
  auto workspace = std::make_unique<TcFormSet>(list);
  // The new workspace takes the current one's image lists, preferences and SQL log.
  workspace->SetImageList(current->ImageList());
  workspace->SetPreferences(current->Preferences());
  workspace->SetAlertImageList(current->AlertImageList());
  workspace->SetHeaderImageList(current->HeaderImageList());
  workspace->SetSQLLog(current->SQLLog());
  // The dialog lives in an inner scope, so it is gone before anything is added. A cancel, or a
  // window that is gone, frees the workspace through the unique_ptr.
  bool ok = false;
  {
    TfrmDataTranslate dialog(this);
    dialog.SetFormSet(workspace.get());
    ok = dialog.exec() == QDialog::Accepted;
  }
  if (!self || !ok)
    return;
  TcFormSet *added = workspace.release();
  // The translate source is set only for the OpenForm call and is cleared right after it.
  added->SetTranslateSource(m_instanceTree.get());
  added->SetSourceTitle(current->GetText());
  list->Add(added);
  // Both guards are taken before OpenForm. If the workspace is gone afterwards, nothing more is
  // done, and the list guard tells whether the list can still be used.
  const TcLifeGuard addedAlive = added->LifeGuard();
  const TcLifeGuard listAlive = list->LifeGuard();
  added->OpenForm(etlSchemaExplorer, MainForm(), efmTranslate, {});
  if (!addedAlive)
    return;
  // The new workspace keeps no link to this window's tree.
  added->SetTranslateSource(nullptr);
  // A window that did not open leaves a workspace nobody can reach.
  if (listAlive && added->GetIsEmpty())
    list->Remove(added);
}
