#pragma once
// The object model's controls (TcObject::AddToControl, TcFavorite) over Qt
// widgets. Each adapter refers to its widget, which it does not own; items are
// added through the adapter and carry their object in Qt::UserRole, from where
// ObjectOf reads it back.
#include "engine/statements/Favorite.h"
#include "foundation/ObjectLib.h"

#include <QAbstractItemView>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>

#include <memory>
#include <vector>

// Empties the tree widget at once, as QTreeWidget::clear does, and frees its
// items afterwards, a part at a time from the event loop: a large schema's
// tens of thousands of them take longer to free than a window may keep the
// user waiting. What the items stand for is never read again.
void ReleaseTreeItems(QTreeWidget *tree);
// Takes the tree widget out of its window (hidden, without a parent) and
// frees it with its items afterwards, a part at a time from the event loop:
// no step walks every item, as emptying or deleting it would.
void ReleaseTreeWidget(QTreeWidget *tree);

class TcQtTreeView final : public TcTreeView
{
public:
  explicit TcQtTreeView(QTreeWidget *tree);
  ~TcQtTreeView() override;
  Q_DISABLE_COPY_MOVE(TcQtTreeView)

  TcTreeNode *AddTopLevelNode(const QString &caption, TcObject *object) override;
  // Empties the tree and forgets every node; clear the tree through here, so
  // that no node outlives its item. The items are freed afterwards, a part at
  // a time from the event loop.
  void Clear();
  // Hands the widget, with its items and nodes, over to be freed afterwards
  // (ReleaseTreeWidget); the view goes on in the replacement, which is
  // empty. For a window that goes: its tree empties without a walk of its
  // items.
  void ReleaseWidget(QTreeWidget *replacement);
  // Deletes the item with everything below it and forgets their nodes.
  void RemoveItem(QTreeWidgetItem *item);

  // Between BeginBatch and EndBatch the items added under items already in
  // the tree are held back and join it together, each parent's at once, at
  // EndBatch: the model then reports one insertion per parent instead of one
  // per item. Nothing else may read the tree meanwhile.
  void BeginBatch() { m_batching = true; }
  void EndBatch();

  QTreeWidget *Widget() const { return m_tree.data(); }
  // The node of an item added through this view; null for any other item.
  TcTreeNode *NodeOf(const QTreeWidgetItem *item) const;
  static QTreeWidgetItem *ItemOf(const TcTreeNode *node);
  static TcObject *ObjectOf(const QTreeWidgetItem *item);

private:
  class Node;
  Node *MakeNode(QTreeWidgetItem *item, const QString &caption, TcObject *object);
  void ReleaseNodes();

  // Where item is held back in a batch, under parent.
  void HoldBack(QTreeWidgetItem *parent, QTreeWidgetItem *item);
  // The items held back under parent, in the order they were added.
  const QList<QTreeWidgetItem *> *HeldBack(const QTreeWidgetItem *parent) const;
  void JoinHeldBack();

  QPointer<QTreeWidget> m_tree;
  std::vector<std::unique_ptr<TcTreeNode>> m_nodes;
  QHash<const QTreeWidgetItem *, Node *> m_index;
  bool m_batching = false;
  // Parents in the order they were first held back under.
  std::vector<std::pair<QTreeWidgetItem *, QList<QTreeWidgetItem *>>> m_heldBack;
  QHash<const QTreeWidgetItem *, size_t> m_heldBackIndex;
};

// A list box; also the selectable list box of the favorites manager.
class TcQtListBox final : public TcSelectListBox
{
public:
  explicit TcQtListBox(QListWidget *list) : m_list(list) {}

  void AddEntry(const QString &text, TcObject *object) override;
  void ClearEntries() override;
  TcObject *SelectedObject() const override;
  void SelectObject(TcObject *object) override;

  static TcObject *ObjectOf(const QListWidgetItem *item);

private:
  QPointer<QListWidget> m_list;
};

// A report-style list: one row per object, the caption in the first column.
class TcQtListView final : public TcListViewControl
{
public:
  explicit TcQtListView(QTreeWidget *view) : m_view(view) {}

  void ClearItems() override;
  void AddItem(const QString &caption, TcObject *data) override;

private:
  QPointer<QTreeWidget> m_view;
};

// A menu whose items carry a group index; images come from the frame's list.
class TcQtMenu final : public TcMenuControl
{
public:
  explicit TcQtMenu(QMenu *menu, const QList<QPixmap> *images = nullptr) : m_menu(menu), m_images(images) {}

  int SubItemCount() const override;
  int SubItemGroupIndex(int index) const override;
  void DeleteSubItem(int index) override;
  void AddSubItem(const QString &caption, int groupIndex, int imageIndex, int tag,
                  const ClickHandler &onClick) override;

private:
  QPointer<QMenu> m_menu;
  const QList<QPixmap> *m_images;
};

// Looks that windows share. The style caches what it draws (a tree's branch
// marks, an icon scaled to a tool bar) under the palette's and the icon's own
// key: a palette or an icon made afresh for every window would add cache
// entries each time one opens, so every window takes these shared ones.
//
// The view's selection stays shown when it loses the focus.
void KeepSelectionShown(QAbstractItemView *view);
// The icon of an image of a list drawn once (the frame's image lists): one
// icon per image, whichever window asks.
QIcon SharedIcon(const QPixmap &image);
