// Declared dependencies, resolved links, dependency sentences and the removal
// of nodes from the links.
#include "DataTestSupport.h"

#include "engine/instances/Data.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using datatest::Names;
using datatest::Tree;

namespace {

TcData *Field(TcData *object, const QString &name)
{
  for (TcBag *item : object->Items())
    if (auto *child = dynamic_cast<TcData *>(item); child && child->Name() == name)
      return child;
  return nullptr;
}

QStringList Lists(TcData *root)
{
  QStringList lists;
  std::function<void(TcData *)> visit = [&](TcData *node) {
    lists << Names(node->DependsUpon()).join(u',') + u'|' + Names(node->ProvidesSupportTo()).join(u',');
    for (TcBag *item : node->Items())
      if (auto *child = dynamic_cast<TcData *>(item))
        visit(child);
  };
  visit(root);
  return lists;
}

// Two trees linked across: in the first a view uses EMP and EMP uses DEPT's
// NAME; a view of the other tree uses DEPT and a table of its own; the first
// root points at EMP.
struct LinkedTrees
{
  LinkedTrees()
  {
    view->AddDependency(emp);
    emp->AddDependency(Field(dept, u"NAME"_s));
    outside->AddDependency(dept);
    outside->AddDependency(kept);
    tree.Root.AddDependency(emp);
  }
  Tree tree;
  TcData *emp = tree.AddTable(u"EMP"_s);
  TcData *dept = tree.AddTable(u"DEPT"_s);
  TcData *view = tree.AddView(u"V"_s);
  Tree other;
  TcData *outside = other.AddView(u"W"_s);
  TcData *kept = other.AddTable(u"KEPT"_s);
};

} // namespace

TEST(DataDependencies, AddDependencyNeverLinksAnObjectWithItselfOrItsOwnFields)
{
  Tree tree;
  TcData *emp = tree.AddTable(u"EMP"_s);
  TcData *id = tree.AddColumn(emp, u"id"_s);
  TcData *view = tree.AddView(u"V"_s);
  TcData *empName = Field(emp, u"NAME"_s);

  EXPECT_EQ(view->AddDependency(empName), 0);
  EXPECT_EQ(view->AddDependency(empName), -1);
  EXPECT_EQ(view->AddDependency(emp), 1);
  EXPECT_EQ(Names(emp->ProvidesSupportTo()), QStringList{u"VIEW="_s});

  EXPECT_EQ(emp->AddDependency(empName), -1);
  EXPECT_EQ(emp->AddDependency(emp), -1);
  EXPECT_EQ(emp->AddDependency(nullptr), -1);
  EXPECT_EQ(Names(emp->ProvidesSupportTo()), QStringList{u"VIEW="_s});

  // A sub-object is another object.
  EXPECT_EQ(emp->AddDependency(Field(id, u"NAME"_s)), 0);
  EXPECT_EQ(Names(id->ProvidesSupportTo()), QStringList{u"TABLE="_s});
  // A field may depend on a field of its own object, which supports nothing.
  TcData *comment = Field(emp, u"COMMENT"_s);
  EXPECT_EQ(comment->AddDependency(empName), 0);
  EXPECT_EQ(Names(emp->ProvidesSupportTo()), QStringList{u"VIEW="_s});
}

TEST(DataDependencies, SetDependenciesResolvesByPathAndValueFirstInTreeOrder)
{
  Tree tree;
  TcData *first = tree.AddTable(u"emp"_s);
  TcData *second = tree.AddTable(u"EMP"_s);
  TcData *third = tree.AddTable(u"X"_s);
  TcData *column = tree.AddColumn(third, u"EMP"_s);
  TcData *view = tree.AddView(u"V"_s);
  view->DeclareDependency(u"Emp"_s, u"TABLE.NAME"_s); // only a match ignoring case: the first
  view->DeclareDependency(u"EMP"_s, u"TABLE.NAME"_s); // an exact match: the second
  view->DeclareDependency(u"EMP"_s, u"TABLE"_s);      // the second's NAME again: no duplicate
  view->DeclareDependency(u"X"_s, u"table.name"_s);   // paths ignore case
  view->DeclareDependency(u"int"_s, u"TABLE"_s);      // any node below a table
  view->DeclareDependency(u"nothing"_s, u"TABLE.NAME"_s);
  view->DeclareDependency(u"X"_s, u"NOWHERE"_s);
  tree.Root.SetDependencies();

  ASSERT_EQ(view->DependsUpon().GetCount(), 4);
  EXPECT_EQ(view->DependsUpon().GetItem(0), Field(first, u"NAME"_s));
  EXPECT_EQ(view->DependsUpon().GetItem(1), Field(second, u"NAME"_s));
  EXPECT_EQ(view->DependsUpon().GetItem(2), Field(third, u"NAME"_s));
  EXPECT_EQ(view->DependsUpon().GetItem(3), Field(column, u"TYPE"_s));
  EXPECT_EQ(Names(first->ProvidesSupportTo()), QStringList{u"VIEW="_s});
  EXPECT_EQ(Names(second->ProvidesSupportTo()), QStringList{u"VIEW="_s});
  EXPECT_EQ(Names(column->ProvidesSupportTo()), QStringList{u"VIEW="_s});
  EXPECT_EQ(view->GetDependencyText(), u"Dependent upon emp, EMP, X and X.EMP. "_s);
}

TEST(DataDependencies, RebuildingGivesTheSameListsWithoutDuplicates)
{
  Tree tree;
  TcData *emp = tree.AddTable(u"EMP"_s);
  tree.AddColumn(emp, u"id"_s);
  TcData *view = tree.AddView(u"V"_s);
  view->DeclareDependency(u"EMP"_s, u"TABLE.NAME"_s);
  view->DeclareDependency(u"EMP"_s, u"TABLE.NAME"_s);
  view->DeclareDependency(u"kept"_s, u"TABLE.COMMENT"_s);
  view->DeclareDependency(u"id"_s, u"TABLE.COLUMN.NAME"_s);
  emp->DeclareDependency(u"V"_s, u"VIEW.NAME"_s);
  tree.Root.SetDependencies();
  const QStringList once = Lists(&tree.Root);
  tree.Root.SetDependencies();
  EXPECT_EQ(Lists(&tree.Root), once);
  EXPECT_EQ(Names(view->DependsUpon()), (QStringList{u"NAME=EMP"_s, u"COMMENT=kept"_s, u"NAME=id"_s}));
  EXPECT_EQ(Names(emp->ProvidesSupportTo()), QStringList{u"VIEW="_s});
  EXPECT_EQ(Names(view->ProvidesSupportTo()), QStringList{u"TABLE="_s});
}

TEST(DataDependencies, Sentences)
{
  Tree tree;
  TcData *a = tree.AddTable(u"A"_s);
  TcData *b = tree.AddTable(u"B"_s);
  TcData *c = tree.AddTable(u"C"_s);
  TcData *d = tree.AddView(u"D"_s);
  TcData *v = tree.AddView(u"V"_s);
  TcData *self = tree.AddTable(u"SELF"_s);
  TcData *lonely = tree.AddView(u"LONELY"_s);
  v->DeclareDependency(u"A"_s, u"TABLE.NAME"_s);
  v->DeclareDependency(u"B"_s, u"TABLE.NAME"_s);
  v->DeclareDependency(u"C"_s, u"TABLE.NAME"_s);
  d->DeclareDependency(u"V"_s, u"VIEW.NAME"_s);
  d->DeclareDependency(u"A"_s, u"TABLE.NAME"_s);
  d->DeclareDependency(u"kept"_s, u"TABLE.COMMENT"_s); // A's COMMENT: A is named twice
  self->DeclareDependency(u"SELF"_s, u"TABLE.NAME"_s); // a key on itself
  tree.Root.SetDependencies();

  EXPECT_EQ(v->GetDependencyText(), u"Dependent upon A, B and C. Provides support to D. "_s);
  EXPECT_EQ(a->GetDependencyText(), u"Provides support to D and V. "_s);
  EXPECT_EQ(b->GetDependencyText(), u"Provides support to V. "_s);
  EXPECT_EQ(d->GetDependencyText(), u"Dependent upon V, A and A. "_s);
  EXPECT_EQ(self->GetDependencyText(), QString());
  EXPECT_EQ(self->DependsUpon().GetCount(), 0);
  EXPECT_EQ(lonely->GetDependencyText(), QString());
  // The context's dependency text is the same.
  TcDataContext context(v);
  EXPECT_EQ(context.DependencyText(), v->GetDependencyText());
  Q_UNUSED(c);
}

TEST(DataDependencies, RemovedNodesLeaveEveryListOfTheTree)
{
  Tree tree;
  TcData *emp = tree.AddTable(u"EMP"_s);
  TcData *id = tree.AddColumn(emp, u"id"_s);
  TcData *dept = tree.AddTable(u"DEPT"_s);
  TcData *view = tree.AddView(u"V"_s);
  view->DeclareDependency(u"EMP"_s, u"TABLE.NAME"_s);
  view->DeclareDependency(u"id"_s, u"TABLE.COLUMN.NAME"_s);
  view->DeclareDependency(u"DEPT"_s, u"TABLE.NAME"_s);
  id->DeclareDependency(u"DEPT"_s, u"TABLE.NAME"_s);
  dept->DeclareDependency(u"V"_s, u"VIEW.NAME"_s);
  tree.Root.SetDependencies();
  ASSERT_EQ(Names(dept->ProvidesSupportTo()), (QStringList{u"COLUMN="_s, u"VIEW="_s}));

  emp->RemoveFromDependencies();
  EXPECT_EQ(Names(view->DependsUpon()), QStringList{u"NAME=DEPT"_s});
  EXPECT_EQ(Names(dept->ProvidesSupportTo()), QStringList{u"VIEW="_s});
  EXPECT_EQ(Names(view->ProvidesSupportTo()), QStringList{u"TABLE="_s});
  EXPECT_EQ(id->DependsUpon().GetCount(), 0);
  EXPECT_EQ(emp->ProvidesSupportTo().GetCount(), 0);
}

TEST(DataDependencies, DeletingAnyNodeUnlinksItsSubtreeFirst)
{
  Tree tree;
  TcData *emp = tree.AddTable(u"EMP"_s);
  TcData *dept = tree.AddTable(u"DEPT"_s);
  TcData *view = tree.AddView(u"V"_s);
  view->DeclareDependency(u"EMP"_s, u"TABLE.NAME"_s);
  view->DeclareDependency(u"DEPT"_s, u"TABLE.NAME"_s);
  Field(emp, u"COMMENT"_s)->AddDependency(Field(emp, u"NAME"_s));
  tree.Root.SetDependencies();
  Field(emp, u"COMMENT"_s)->AddDependency(Field(emp, u"NAME"_s));
  ASSERT_EQ(view->DependsUpon().GetCount(), 2);

  // A field goes: whoever pointed at it, its own object's other fields
  // included, lets go.
  emp->Delete(emp->IndexOf(Field(emp, u"NAME"_s)));
  EXPECT_EQ(Names(view->DependsUpon()), QStringList{u"NAME=DEPT"_s});
  EXPECT_EQ(Field(emp, u"COMMENT"_s)->DependsUpon().GetCount(), 0);

  // A whole object goes through Remove, as clearing a definition's
  // instances does.
  tree.Def(u"TABLE"_s)->ClearInstances(&tree.Root);
  EXPECT_EQ(view->DependsUpon().GetCount(), 0);
  EXPECT_EQ(view->GetDependencyText(), QString());
  Q_UNUSED(dept);

  // Clearing the root lets go of everything below it.
  view->AddDependency(view);
  tree.Root.Clear();
  EXPECT_EQ(tree.Root.GetCount(), 0);
  EXPECT_EQ(tree.Root.MetaData(), &tree.Meta);
}

TEST(DataDependencies, ClearingARootLetsGoOfWhatOutsideItPointsIn)
{
  // Another tree, and the root itself, point at what the clear takes.
  LinkedTrees linked;
  auto &[tree, emp, dept, view, other, outside, kept] = linked;
  ASSERT_EQ(Names(dept->ProvidesSupportTo()).size(), 2);

  tree.Root.Clear();
  EXPECT_EQ(tree.Root.GetCount(), 0);
  EXPECT_EQ(tree.Root.DependsUpon().GetCount(), 0);
  EXPECT_EQ(tree.Root.ProvidesSupportTo().GetCount(), 0);
  ASSERT_EQ(outside->DependsUpon().GetCount(), 1);
  EXPECT_EQ(outside->DependsUpon().GetItem(0), kept);
  // Nothing left refers to a freed instance.
  other.Root.Clear();
  EXPECT_EQ(other.Root.GetCount(), 0);
}

TEST(DataDependencies, TakingATreeKeepsTheLinksAmongItsNodesAndUndoesTheOthers)
{
  // Another tree points in and is pointed at; the root points in and is
  // pointed at.
  LinkedTrees linked;
  auto &[tree, emp, dept, view, other, outside, kept] = linked;
  view->AddDependency(kept);
  dept->AddDependency(&tree.Root);
  ASSERT_EQ(kept->ProvidesSupportTo().GetCount(), 2);

  std::unique_ptr<TcData> taken = tree.Root.TakeTree();
  EXPECT_EQ(tree.Root.GetCount(), 0);
  EXPECT_EQ(tree.Root.MetaData(), &tree.Meta);
  EXPECT_EQ(tree.Root.DependsUpon().GetCount(), 0);
  EXPECT_EQ(tree.Root.ProvidesSupportTo().GetCount(), 0);
  ASSERT_EQ(taken->GetCount(), 3);
  EXPECT_EQ(emp->DataOwner(), taken.get());
  // Inside, the links stand; none leads out.
  ASSERT_EQ(view->DependsUpon().GetCount(), 1);
  EXPECT_EQ(view->DependsUpon().GetItem(0), emp);
  ASSERT_EQ(emp->ProvidesSupportTo().GetCount(), 1);
  EXPECT_EQ(emp->ProvidesSupportTo().GetItem(0), view);
  EXPECT_EQ(Names(emp->DependsUpon()), QStringList{u"NAME=DEPT"_s});
  ASSERT_EQ(dept->ProvidesSupportTo().GetCount(), 1);
  EXPECT_EQ(dept->ProvidesSupportTo().GetItem(0), emp);
  EXPECT_EQ(dept->DependsUpon().GetCount(), 0);
  // Outside, nothing refers to a taken node.
  ASSERT_EQ(outside->DependsUpon().GetCount(), 1);
  EXPECT_EQ(outside->DependsUpon().GetItem(0), kept);
  ASSERT_EQ(kept->ProvidesSupportTo().GetCount(), 1);
  EXPECT_EQ(kept->ProvidesSupportTo().GetItem(0), outside);

  FreeInBackground(std::move(taken));
  WaitForBackgroundFrees();
  other.Root.Clear();
  // The root takes a new tree.
  tree.AddTable(u"NEW"_s);
  EXPECT_EQ(tree.Root.GetCount(), 1);
  EXPECT_THROW(Field(tree.Root.ItemAs<TcData>(0), u"NAME"_s)->TakeTree(), TcException);
}

TEST(DataDependencies, ManySupportersOfOneTargetResolveAndUnlinkInOnePass)
{
  // Quadratic list handling would take minutes here.
  Tree tree;
  TcData *hub = tree.AddTable(u"HUB"_s);
  constexpr int Views = 40000;
  for (int i = 0; i < Views; ++i) {
    TcData *view = tree.AddView(u"V%1"_s.arg(i));
    view->DeclareDependency(u"HUB"_s, u"TABLE.NAME"_s);
    view->DeclareDependency(u"V%1"_s.arg(i + 1), u"VIEW.NAME"_s);
  }
  tree.Root.SetDependencies();
  ASSERT_EQ(hub->ProvidesSupportTo().GetCount(), Views);
  tree.Root.SetFound(true);
  for (int i = 1; i < tree.Root.GetCount(); i += 2)
    tree.Root.ItemAs<TcData>(i)->SetFound(false);
  tree.Root.RemoveUnfound();
  EXPECT_EQ(hub->ProvidesSupportTo().GetCount(), Views / 2);
  for (int i = 1; i < tree.Root.GetCount(); ++i)
    EXPECT_EQ(tree.Root.ItemAs<TcData>(i)->ProvidesSupportTo().GetCount(), 0) << i;
}
