#include "ui/ControlAdapters.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>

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

// Items taken out of their tree widget, freed a part at a time from the event
// loop: a large schema's tens of thousands of nodes take longer to free than
// a window may keep the user waiting. Their data is never read, so the objects
// they stand for may go first. What is left when the application goes is
// freed with it.
class TcItemRelease final : public QObject
{
public:
  static void Release(QList<QTreeWidgetItem *> items)
  {
    static QPointer<TcItemRelease> instance;
    if (!instance && QCoreApplication::instance())
      instance = new TcItemRelease(QCoreApplication::instance());
    if (!instance) {
      qDeleteAll(items);
      return;
    }
    instance->m_pending.insert(instance->m_pending.end(), items.cbegin(), items.cend());
    if (!instance->m_timer.isActive())
      instance->m_timer.start();
  }

  ~TcItemRelease() override
  {
    for (QTreeWidgetItem *item : m_pending)
      delete item;
  }

private:
  explicit TcItemRelease(QObject *parent) : QObject(parent)
  {
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &TcItemRelease::Step);
  }

  void Step()
  {
    // An item's children are taken out before it goes, so no single delete
    // frees a whole subtree.
    QElapsedTimer step;
    step.start();
    for (int freed = 0; !m_pending.empty(); ++freed) {
      if (freed % 256 == 255 && step.elapsed() >= ReleaseStep)
        break;
      QTreeWidgetItem *item = m_pending.back();
      m_pending.pop_back();
      const QList<QTreeWidgetItem *> children = item->takeChildren();
      m_pending.insert(m_pending.end(), children.cbegin(), children.cend());
      delete item;
    }
    if (!m_pending.empty())
      m_timer.start();
  }

  std::vector<QTreeWidgetItem *> m_pending;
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
  m_nodes.push_back(std::make_unique<Node>(this, item));
  m_index.insert(item, m_nodes.back().get());
  return m_nodes.back().get();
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

void TcQtTreeView::Clear()
{
  JoinHeldBack();
  ReleaseTreeItems(m_tree.data());
  m_index.clear();
  m_nodes.clear();
}

void TcQtTreeView::RemoveItem(QTreeWidgetItem *item)
{
  if (!item)
    return;
  JoinHeldBack();
  QSet<const Node *> gone;
  QList<QTreeWidgetItem *> pending{item};
  while (!pending.isEmpty()) {
    QTreeWidgetItem *next = pending.takeLast();
    if (Node *node = m_index.take(next))
      gone.insert(node);
    for (int i = 0; i < next->childCount(); ++i)
      pending.append(next->child(i));
  }
  delete item;
  std::erase_if(m_nodes, [&gone](const std::unique_ptr<Node> &node) { return gone.contains(node.get()); });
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
