// Objects shown in Qt widgets through the control adapters, and saved queries
// opened in a workspace.
#include "UiTestSupport.h"

#include "support/TestEnv.h"
#include "ui/ControlAdapters.h"
#include "ui/Prompt.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace uitest;

namespace {

TEST(ControlAdapters, ShowAnObjectTreeAndItsItems)
{
  TcObject root;
  root.SetName(QString(130, u'x') + u"ß"_s);
  auto *child = new TcObject(&root);
  child->SetName(u"Kunden"_s);
  root.Add(child);
  auto *grandChild = new TcObject(child);
  grandChild->SetName(u"Straße"_s);
  child->Add(grandChild);

  QTreeWidget tree;
  TcQtTreeView view(&tree);
  TcTreeNode *node = root.AddToControl(&view);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem *top = tree.topLevelItem(0);
  EXPECT_EQ(top->text(0), QString(128, u'x'));
  EXPECT_EQ(TcQtTreeView::ObjectOf(top), &root);
  EXPECT_EQ(TcQtTreeView::ItemOf(node), top);
  EXPECT_EQ(view.NodeOf(top), node);
  ASSERT_EQ(top->childCount(), 1);
  ASSERT_EQ(top->child(0)->childCount(), 1);
  EXPECT_EQ(top->child(0)->child(0)->text(0), u"Straße"_s);
  EXPECT_EQ(TcQtTreeView::ObjectOf(top->child(0)->child(0)), grandChild);
  view.Clear();
  EXPECT_EQ(tree.topLevelItemCount(), 0);
  EXPECT_EQ(view.NodeOf(top), nullptr);

  QListWidget list;
  TcQtListBox box(&list);
  root.AddToControl(&box);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.item(0)->text(), u"Kunden"_s);
  box.SelectObject(child);
  EXPECT_EQ(box.SelectedObject(), child);
}

// An item that counts its freeing.
struct CountedItem final : QTreeWidgetItem
{
  explicit CountedItem(int *freed) : m_freed(freed) {}
  ~CountedItem() override { ++*m_freed; }
  int *m_freed;
};

// Three categories of 2,000 tables of three columns each, added to the
// widget directly; returns how many items were made.
int AddCountedItems(QTreeWidget &tree, int *freed)
{
  int made = 0;
  for (int top = 0; top < 3; ++top) {
    auto *category = new CountedItem(freed);
    tree.addTopLevelItem(category);
    ++made;
    for (int table = 0; table < 2000; ++table) {
      auto *item = new CountedItem(freed);
      category->addChild(item);
      ++made;
      for (int column = 0; column < 3; ++column) {
        item->addChild(new CountedItem(freed));
        ++made;
      }
    }
  }
  return made;
}

// Clear empties the tree at once, as the user sees it, and frees the items
// afterwards from the event loop, every one of them once, children and items
// added to the widget directly included.
TEST(ControlAdapters, ClearEmptiesTheTreeAtOnceAndFreesEveryItemAfterwards)
{
  int freed = 0;
  int made = 0;
  QTreeWidget tree;
  TcQtTreeView view(&tree);
  TcObject root;
  QTreeWidgetItem *rootItem = TcQtTreeView::ItemOf(view.AddTopLevelNode(u"root"_s, &root));
  made += AddCountedItems(tree, &freed);
  tree.setCurrentItem(tree.topLevelItem(1)->child(5));
  int selectionNotices = 0;
  QObject::connect(&tree, &QTreeWidget::itemSelectionChanged, [&] { ++selectionNotices; });

  view.Clear();
  EXPECT_EQ(tree.topLevelItemCount(), 0);
  EXPECT_EQ(tree.currentItem(), nullptr);
  EXPECT_EQ(selectionNotices, 1);
  EXPECT_EQ(view.NodeOf(rootItem), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return freed == made; }, 10000));
  QTest::qWait(20);
  EXPECT_EQ(freed, made);
}

// In a batch the items added under items already in the tree join it at the
// end, in the order they were added; a category held back is found again, so
// a table's second key goes under the same one; each parent's items reach the
// model as one insertion.
TEST(ControlAdapters, ABatchAddsEachParentsItemsTogetherInTheirOrder)
{
  QTreeWidget tree;
  TcQtTreeView view(&tree);
  TcObject tables;
  TcObject first;
  TcObject second;
  TcObject keys;
  TcObject keyA;
  TcObject keyB;
  TcObject column;
  TcTreeNode *category = view.AddTopLevelNode(u"TABLE"_s, &tables);
  TcTreeNode *firstNode = category->AddChildNode(u"t1"_s, &first);
  int insertions = 0;
  QObject::connect(tree.model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });

  view.BeginBatch();
  // Under an item in the tree: held back, yet found.
  TcTreeNode *keysNode = firstNode->AddChildNode(u"FOREIGNKEY"_s, &keys);
  EXPECT_EQ(firstNode->FindChildNode(&keys), keysNode);
  keysNode->AddChildNode(u"k1"_s, &keyA);
  if (TcTreeNode *found = firstNode->FindChildNode(&keys))
    found->AddChildNode(u"k2"_s, &keyB);
  TcTreeNode *secondNode = category->AddChildNode(u"t2"_s, &second);
  secondNode->AddChildNode(u"c"_s, &column);
  EXPECT_EQ(TcQtTreeView::ItemOf(firstNode)->childCount(), 0);
  view.EndBatch();

  EXPECT_EQ(insertions, 2);
  QStringList shown;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
    int depth = 0;
    for (const QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent())
      ++depth;
    shown << QString(depth, u' ') + (*it)->text(0);
  }
  EXPECT_EQ(shown, QStringList({u"TABLE"_s, u" t1"_s, u"  FOREIGNKEY"_s, u"   k1"_s, u"   k2"_s, u" t2"_s,
                                u"  c"_s}));
  EXPECT_EQ(view.NodeOf(TcQtTreeView::ItemOf(keysNode)), keysNode);
  EXPECT_EQ(TcQtTreeView::ObjectOf(TcQtTreeView::ItemOf(secondNode)->child(0)), &column);

  // Outside a batch an item joins at once.
  category->AddChildNode(u"t3"_s, &first);
  EXPECT_EQ(TcQtTreeView::ItemOf(category)->childCount(), 3);
}

// A window that goes hands its tree widget over whole: out of the window at
// once, an empty one in its place, and the widget freed afterwards with every
// item once, children, an expanded and a current one included.
TEST(ControlAdapters, ReleaseWidgetTakesTheTreeOutAndFreesItAfterwards)
{
  int freed = 0;
  int made = 0;
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  auto *tree = new QTreeWidget(&window);
  layout->addWidget(tree);
  TcQtTreeView view(tree);
  TcObject root;
  QTreeWidgetItem *rootItem = TcQtTreeView::ItemOf(view.AddTopLevelNode(u"root"_s, &root));
  made += AddCountedItems(*tree, &freed);
  window.show();
  tree->expandItem(tree->topLevelItem(1));
  tree->expandItem(tree->topLevelItem(1)->child(5));
  tree->setCurrentItem(tree->topLevelItem(1)->child(5)->child(2));
  int selectionNotices = 0;
  QObject::connect(tree, &QTreeWidget::itemSelectionChanged, [&] { ++selectionNotices; });
  const QPointer<QTreeWidget> released(tree);

  auto *empty = new QTreeWidget(&window);
  delete layout->replaceWidget(tree, empty);
  view.ReleaseWidget(empty);
  EXPECT_EQ(view.Widget(), empty);
  EXPECT_EQ(view.NodeOf(rootItem), nullptr);
  EXPECT_EQ(layout->indexOf(empty), 0);
  ASSERT_FALSE(released.isNull());
  EXPECT_EQ(released->parentWidget(), nullptr);
  EXPECT_FALSE(released->isVisible());
  EXPECT_FALSE(window.findChildren<QTreeWidget *>().contains(released.data()));
  // The view goes on in the new widget.
  TcObject next;
  QTreeWidgetItem *nextItem = TcQtTreeView::ItemOf(view.AddTopLevelNode(u"next"_s, &next));
  ASSERT_NE(nextItem, nullptr);
  EXPECT_EQ(nextItem->treeWidget(), empty);
  EXPECT_NE(view.NodeOf(nextItem), nullptr);

  EXPECT_TRUE(QTest::qWaitFor([&] { return released.isNull(); }, 20000));
  QTest::qWait(20);
  EXPECT_EQ(freed, made);
  EXPECT_EQ(selectionNotices, 0);
  EXPECT_EQ(empty->topLevelItemCount(), 1);
}

class SavedQueries : public ::testing::Test
{
protected:
  void SetUp() override
  {
    TcFavorite::Shared().SetFilePath(testenv::scratchDir() + u"/Favorite Query SQL.xml"_s);
    m_workspace = new TcFormSet(&m_list);
    m_list.Add(m_workspace);
    m_workspace->OpenForm(etlSchemaExplorer, &m_frame, efmConnect, QString());
  }
  void TearDown() override
  {
    TcFavorite &favorites = TcFavorite::Shared();
    while (favorites.GetCount() > 0)
      favorites.Delete(0);
    m_list.Clear();
    processPendingEvents();
  }

  EventLog m_log;
  FakeFrame m_frame{&m_log};
  TcFormSetList m_list;
  TcFormSet *m_workspace = nullptr;
  TcPromptTestMode m_prompts;
};

TEST_F(SavedQueries, OpenInTheWorkspaceWhoseMenuWasChosen)
{
  TcFavorite *favorites = m_workspace->Favorites();
  favorites->AddSQL(u"Läufer"_s, u"SELECT 1"_s);
  favorites->AddSQL(u"Totals"_s, u"SELECT 2"_s);

  QMenu menu;
  menu.addAction(u"Manage..."_s);
  m_workspace->FillFavoritesMenu(&menu);
  m_workspace->FillFavoritesMenu(&menu);
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_EQ(menu.actions()[0]->text(), u"Manage..."_s);
  EXPECT_EQ(menu.actions()[1]->text(), u"&1 Läufer"_s);

  m_log.Events.clear();
  menu.actions()[2]->trigger();
  EXPECT_NE(m_workspace->GetFirstForm(etlSQLConsole), nullptr);
  EXPECT_TRUE(m_log.Events.contains(u"loadFavorite Totals run"_s));

  // An index that is no favorite does nothing.
  m_log.Events.clear();
  m_workspace->OpenFavorite(2);
  m_workspace->OpenFavorite(-1);
  EXPECT_TRUE(m_log.Events.isEmpty());
}

} // namespace
