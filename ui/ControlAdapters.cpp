#include "ui/ControlAdapters.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>

#include <deque>
#include <iterator>
#include <utility>

namespace {

QVariant objectData(TcObject *object)
{
  return QVariant::fromValue(reinterpret_cast<quintptr>(object));
}

TcObject *dataObject(const QVariant &data)
{
  return data.metaType() == QMetaType::fromType<quintptr>()
             ? reinterpret_cast<TcObject *>(data.value<quintptr>())
             : nullptr;
}

constexpr const char *GroupProperty = "tabulexGroup";

// How long the items taken out of a tree are freed between two event
// processings, in ms.
constexpr qint64 ReleaseStep = 8;

// The last item of the subtree, in the order items are shown: a leaf.
QTreeWidgetItem *LastLeaf(QTreeWidgetItem *item)
{
  while (item->childCount() > 0)
    item = item->child(item->childCount() - 1);
  return item;
}

// Items taken out of their tree widget, tree widgets taken out of their
// window with their items, and the nodes that stood for them, freed a part
// at a time from the event loop: a large schema's tens of thousands of nodes
// take longer to free than a window may keep the user waiting. Their data is
// never read, so the objects they stand for may go first. Each item goes as
// a leaf, the last child of its parent: taking out an item walks its subtree
// and looks for it among its siblings, and deleting a parent deletes its
// children with it. What is left when the application goes is freed as it
// starts to go, its widgets still there.
class TcItemRelease final : public QObject
{
public:
  static TcItemRelease *Instance()
  {
    static QPointer<TcItemRelease> instance;
    if (!instance && QCoreApplication::instance()) {
      instance = new TcItemRelease(QCoreApplication::instance());
      qAddPostRoutine([] { delete instance.data(); });
    }
    return instance;
  }

  static void Release(QList<QTreeWidgetItem *> items)
  {
    TcItemRelease *release = Instance();
    if (!release) {
      qDeleteAll(items);
      return;
    }
    release->m_items.insert(release->m_items.end(), items.cbegin(), items.cend());
    release->Start();
  }

  static void Release(QTreeWidget *tree)
  {
    TcItemRelease *release = Instance();
    if (!release) {
      delete tree;
      return;
    }
    release->m_trees.push_back(tree);
    release->Start();
  }

  static void Release(std::vector<std::unique_ptr<TcTreeNode>> nodes)
  {
    TcItemRelease *release = Instance();
    if (!release)
      return;
    if (release->m_nodes.empty())
      release->m_nodes = std::move(nodes);
    else
      std::move(nodes.begin(), nodes.end(), std::back_inserter(release->m_nodes));
    release->Start();
  }

  ~TcItemRelease() override
  {
    for (QTreeWidgetItem *item : m_items)
      delete item;
    for (QTreeWidget *tree : m_trees)
      delete tree;
  }

private:
  explicit TcItemRelease(QObject *parent) : QObject(parent)
  {
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &TcItemRelease::Step);
  }

  void Start()
  {
    if (!m_timer.isActive())
      m_timer.start();
  }

  // Frees one node, item or emptied widget; false when nothing is left.
  bool FreeOne()
  {
    if (!m_nodes.empty()) {
      m_nodes.pop_back();
      return true;
    }
    if (!m_items.empty()) {
      QTreeWidgetItem *item = m_items.back();
      QTreeWidgetItem *leaf = LastLeaf(item);
      if (leaf == item)
        m_items.pop_back();
      else
        leaf->parent()->takeChild(leaf->parent()->childCount() - 1);
      delete leaf;
      return true;
    }
    if (!m_trees.empty()) {
      QTreeWidget *tree = m_trees.front();
      QTreeWidgetItem *root = tree->invisibleRootItem();
      if (root->childCount() == 0) {
        m_trees.pop_front();
        delete tree;
        return true;
      }
      // Through its model: the hidden view hears of each one, and lays out
      // only the top-level items it still has.
      QTreeWidgetItem *leaf = LastLeaf(root);
      QTreeWidgetItem *parent = leaf->parent() ? leaf->parent() : root;
      delete parent->takeChild(parent->childCount() - 1);
      return true;
    }
    return false;
  }

  void Step()
  {
    QElapsedTimer step;
    step.start();
    for (int freed = 0;; ++freed) {
      if (freed % 64 == 63 && step.elapsed() >= ReleaseStep)
        break;
      if (!FreeOne())
        return;
    }
    m_timer.start();
  }

  std::vector<std::unique_ptr<TcTreeNode>> m_nodes;
  std::vector<QTreeWidgetItem *> m_items;
  std::deque<QTreeWidget *> m_trees;
  QTimer m_timer;
};

} // namespace

class TcQtTreeView::Node final : public TcTreeNode
{
public:
  Node(TcQtTreeView *view, QTreeWidgetItem *item) : m_view(view), m_item(item) {}

  TcTreeNode *AddChildNode(const QString &caption, TcObject *object) override
  {
    // Filled before it joins the tree, so that the view hears of it once.
    auto *item = new QTreeWidgetItem;
    Node *node = m_view->MakeNode(item, caption, object);
    // Under an item not in the tree yet the model hears nothing.
    if (m_view->m_batching && m_item->treeWidget())
      m_view->HoldBack(m_item, item);
    else
      m_item->addChild(item);
    return node;
  }
  TcTreeNode *FindChildNode(const TcObject *object) const override
  {
    for (int i = 0; i < m_item->childCount(); ++i)
      if (QTreeWidgetItem *child = m_item->child(i); ObjectOf(child) == object)
        return m_view->NodeOf(child);
    if (const QList<QTreeWidgetItem *> *held = m_view->HeldBack(m_item))
      for (QTreeWidgetItem *child : *held)
        if (ObjectOf(child) == object)
          return m_view->NodeOf(child);
    return nullptr;
  }
  QTreeWidgetItem *Item() const { return m_item; }

private:
  TcQtTreeView *m_view;
  QTreeWidgetItem *m_item;
};

TcQtTreeView::TcQtTreeView(QTreeWidget *tree) : m_tree(tree) {}

TcQtTreeView::~TcQtTreeView()
{
  // Held back, they belong to no item yet.
  for (auto &held : m_heldBack)
    qDeleteAll(held.second);
}

TcTreeNode *TcQtTreeView::AddTopLevelNode(const QString &caption, TcObject *object)
{
  if (!m_tree)
    return nullptr;
  auto *item = new QTreeWidgetItem;
  Node *node = MakeNode(item, caption, object);
  m_tree->addTopLevelItem(item);
  return node;
}

TcQtTreeView::Node *TcQtTreeView::MakeNode(QTreeWidgetItem *item, const QString &caption, TcObject *object)
{
  item->setText(0, caption);
  item->setData(0, Qt::UserRole, objectData(object));
  auto node = std::make_unique<Node>(this, item);
  Node *made = node.get();
  m_nodes.push_back(std::move(node));
  m_index.insert(item, made);
  return made;
}

void TcQtTreeView::HoldBack(QTreeWidgetItem *parent, QTreeWidgetItem *item)
{
  auto known = m_heldBackIndex.constFind(parent);
  if (known == m_heldBackIndex.constEnd()) {
    known = m_heldBackIndex.insert(parent, m_heldBack.size());
    m_heldBack.emplace_back(parent, QList<QTreeWidgetItem *>());
  }
  m_heldBack[*known].second.append(item);
}

const QList<QTreeWidgetItem *> *TcQtTreeView::HeldBack(const QTreeWidgetItem *parent) const
{
  const auto known = m_heldBackIndex.constFind(parent);
  return known == m_heldBackIndex.constEnd() ? nullptr : &m_heldBack[*known].second;
}

void TcQtTreeView::EndBatch()
{
  m_batching = false;
  JoinHeldBack();
}

void TcQtTreeView::JoinHeldBack()
{
  for (auto &[parent, items] : m_heldBack)
    parent->addChildren(items);
  m_heldBack.clear();
  m_heldBackIndex.clear();
}

void ReleaseTreeItems(QTreeWidget *tree)
{
  if (!tree)
    return;
  // As QTreeWidget::clear, which would free every item at once.
  tree->selectionModel()->clear();
  TcItemRelease::Release(tree->invisibleRootItem()->takeChildren());
}

void ReleaseTreeWidget(QTreeWidget *tree)
{
  if (!tree)
    return;
  // Out of its window and of every view: nothing reaches its items again.
  // Taking them out of the model at once, or deleting the widget, would walk
  // every item.
  tree->blockSignals(true);
  tree->hide();
  tree->setParent(nullptr);
  tree->setUpdatesEnabled(false);
  tree->selectionModel()->clear();
  // A collapsed tree lays out its top-level items alone, their texts not
  // measured.
  tree->header()->setSectionResizeMode(QHeaderView::Fixed);
  tree->collapseAll();
  TcItemRelease::Release(tree);
}

void TcQtTreeView::Clear()
{
  JoinHeldBack();
  ReleaseTreeItems(m_tree.data());
  m_index.clear();
  ReleaseNodes();
}

void TcQtTreeView::ReleaseWidget(QTreeWidget *replacement)
{
  JoinHeldBack();
  ReleaseTreeWidget(m_tree.data());
  m_tree = replacement;
  m_index.clear();
  ReleaseNodes();
}

void TcQtTreeView::ReleaseNodes()
{
  TcItemRelease::Release(std::exchange(m_nodes, {}));
}

void TcQtTreeView::RemoveItem(QTreeWidgetItem *item)
{
  if (!item)
    return;
  JoinHeldBack();
  QSet<const TcTreeNode *> gone;
  QList<QTreeWidgetItem *> pending{item};
  while (!pending.isEmpty()) {
    QTreeWidgetItem *next = pending.takeLast();
    if (Node *node = m_index.take(next))
      gone.insert(node);
    for (int i = 0; i < next->childCount(); ++i)
      pending.append(next->child(i));
  }
  delete item;
  std::erase_if(m_nodes,
                [&gone](const std::unique_ptr<TcTreeNode> &node) { return gone.contains(node.get()); });
}

TcTreeNode *TcQtTreeView::NodeOf(const QTreeWidgetItem *item) const
{
  return m_index.value(item, nullptr);
}

QTreeWidgetItem *TcQtTreeView::ItemOf(const TcTreeNode *node)
{
  const auto *own = dynamic_cast<const Node *>(node);
  return own ? own->Item() : nullptr;
}

TcObject *TcQtTreeView::ObjectOf(const QTreeWidgetItem *item)
{
  return item ? dataObject(item->data(0, Qt::UserRole)) : nullptr;
}

void TcQtListBox::AddEntry(const QString &text, TcObject *object)
{
  if (!m_list)
    return;
  auto *item = new QListWidgetItem(text, m_list.data());
  item->setData(Qt::UserRole, objectData(object));
}

void TcQtListBox::ClearEntries()
{
  if (m_list)
    m_list->clear();
}

TcObject *TcQtListBox::SelectedObject() const
{
  return m_list ? ObjectOf(m_list->currentItem()) : nullptr;
}

void TcQtListBox::SelectObject(TcObject *object)
{
  if (!m_list)
    return;
  for (int row = 0; row < m_list->count(); ++row)
    if (ObjectOf(m_list->item(row)) == object) {
      m_list->setCurrentRow(row);
      return;
    }
}

TcObject *TcQtListBox::ObjectOf(const QListWidgetItem *item)
{
  return item ? dataObject(item->data(Qt::UserRole)) : nullptr;
}

void TcQtListView::ClearItems()
{
  if (m_view)
    m_view->clear();
}

void TcQtListView::AddItem(const QString &caption, TcObject *data)
{
  if (!m_view)
    return;
  auto *item = new QTreeWidgetItem(m_view.data());
  item->setText(0, caption);
  item->setData(0, Qt::UserRole, objectData(data));
}

int TcQtMenu::SubItemCount() const
{
  return m_menu ? int(m_menu->actions().size()) : 0;
}

int TcQtMenu::SubItemGroupIndex(int index) const
{
  if (!m_menu || index < 0 || index >= m_menu->actions().size())
    return -1;
  return m_menu->actions().at(index)->property(GroupProperty).toInt();
}

void TcQtMenu::DeleteSubItem(int index)
{
  if (!m_menu || index < 0 || index >= m_menu->actions().size())
    return;
  QAction *action = m_menu->actions().at(index);
  m_menu->removeAction(action);
  if (action->parent() == m_menu)
    delete action;
}

void TcQtMenu::AddSubItem(const QString &caption, int groupIndex, int imageIndex, int tag,
                          const ClickHandler &onClick)
{
  if (!m_menu)
    return;
  auto *action = new QAction(caption, m_menu.data());
  action->setProperty(GroupProperty, groupIndex);
  action->setData(tag);
  if (m_images && imageIndex >= 0 && imageIndex < m_images->size())
    action->setIcon(SharedIcon(m_images->at(imageIndex)));
  if (onClick)
    QObject::connect(action, &QAction::triggered, action, [onClick, tag] { onClick(tag); });
  m_menu->addAction(action);
}

// ---------------------------------------------------------------- shared looks

void KeepSelectionShown(QAbstractItemView *view)
{
  static QPalette shared;
  static qint64 madeFrom = 0;
  const QPalette base = view->palette();
  if (madeFrom == 0 || base.cacheKey() != madeFrom) {
    QPalette palette = base;
    // Every role set: a widget then takes the palette as it is, under its
    // one key, instead of a palette resolved afresh.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
      for (int role = 0; role < QPalette::NColorRoles; ++role)
        palette.setBrush(QPalette::ColorGroup(group), QPalette::ColorRole(role),
                         base.brush(QPalette::ColorGroup(group), QPalette::ColorRole(role)));
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
      palette.setColor(QPalette::Inactive, role, base.color(QPalette::Active, role));
    shared = palette;
    madeFrom = base.cacheKey();
  }
  view->setPalette(shared);
}

namespace {

// The icons made so far, by their image; freed with the application.
class TcIconCache final : public QObject
{
public:
  using QObject::QObject;
  QHash<qint64, QIcon> Icons;
};

} // namespace

QIcon SharedIcon(const QPixmap &image)
{
  if (image.isNull() || !qApp)
    return QIcon(image);
  static QPointer<TcIconCache> cache;
  if (!cache)
    cache = new TcIconCache(qApp);
  QIcon &icon = cache->Icons[image.cacheKey()];
  if (icon.isNull())
    icon = QIcon(image);
  return icon;
}
