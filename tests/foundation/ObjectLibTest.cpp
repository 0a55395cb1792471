/*
 * Tests a tree of named objects and the lists that hold them. TcObject carries a name, a value, a
 * kind and a tag taken from the global counter NextObjectTag, and lists items of its own. TcBag
 * never frees its items, while TcCollection and TcObject free what they delete, clear or hold when
 * destroyed. The cases cover tag numbering, ASCII-only case-insensitive searches with depth and
 * kind limits, and index errors. They also cover which calls set an owner or free, Assign's deep
 * copy through each class's Create, and filling tree and list controls. Helper classes count live
 * instances, log deletes or look themselves up while freed, and fake controls record what they are
 * given.
 */
#include "foundation/ObjectLib.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Counts live instances so that frees (and missing frees) are visible.
class CountedObject : public TcObject
{
public:
  // alive is a static shared by every test, so tests set it to 0 before counting.
  explicit CountedObject(TcBag *owner = nullptr) : TcObject(owner) { ++alive; }
  ~CountedObject() override { --alive; }
  // TC_DECLARE_CREATE lets Assign rebuild a copy of this class; ForgetfulObject shows the error
  // without it.
  TC_DECLARE_CREATE(CountedObject)
  static inline int alive = 0;
};

// A subclass with a field of its own, copied by its Assign override.
class ExtraObject final : public CountedObject
{
public:
  explicit ExtraObject(TcBag *owner = nullptr) : CountedObject(owner) {}
  TC_DECLARE_CREATE(ExtraObject)
  void Assign(const TcObject *source) override
  {
    // The base copies the fields and children first; extra_ is copied only when the source is an
    // ExtraObject too.
    CountedObject::Assign(source);
    if (auto *extra = dynamic_cast<const ExtraObject *>(source))
      extra_ = extra->extra_;
  }
  // The presented value appends "!" to the stored one, so a test can tell what uses GetValue from
  // what uses the stored value.
  QString GetValue() const override { return TcObject::GetValue() + u"!"_s; }
  // Wraps the name and the base text in angle brackets, so nesting shows in the combined text, as
  // in "<b<c>>".
  QString GetText() const override { return u"<"_s + Name() + TcObject::GetText() + u">"_s; }
  int extra_ = 0;
};

// Forgets to declare its own Create.
class ForgetfulObject final : public TcObject
{
public:
  // Has no TC_DECLARE_CREATE, so copying a tree that holds one is reported as an error.
  explicit ForgetfulObject(TcBag *owner = nullptr) : TcObject(owner) {}
};

// Records every Delete that reaches it.
class LoggingCollection final : public TcCollection
{
public:
  using TcCollection::TcCollection;
  TC_DECLARE_CREATE(LoggingCollection)
  int Delete(int index) override
  {
    // Records every Delete, including those Clear makes.
    deletes.push_back(index);
    return TcCollection::Delete(index);
  }
  std::vector<int> deletes;
};

// Looks for itself in its owner's list while being freed.
class SelfLookupObject final : public TcObject
{
public:
  explicit SelfLookupObject(TcBag *owner = nullptr) : TcObject(owner) {}
  // Dereferences Owner(), so it must be built with an owner. The index it finds shows whether it
  // is still in the owner's list when freed.
  ~SelfLookupObject() override { indexSeenFromDestructor = Owner()->IndexOf(this); }
  TC_DECLARE_CREATE(SelfLookupObject)
  static inline int indexSeenFromDestructor = 0;
};

// Add does not set the owner, so the owner is also given to the constructor; the child becomes a
// direct item with the given name and kind.
template <class T = TcObject> T *AddChild(TcObject *owner, const QString &name, quint8 kind = 0)
{
  auto *child = new T(owner);
  child->SetName(name);
  child->SetKind(kind);
  owner->Add(child);
  return child;
}

// Returns the message of the TcException thrown, or "<no exception>", so a call that fails to
// throw shows up as a wrong text.
QString ErrorText(const std::function<void()> &action)
{
  try {
    action();
  } catch (const TcException &e) {
    return e.Message();
  }
  return u"<no exception>"_s;
}

struct FakeNode final : TcTreeNode
{
  // Keeps the caption and object it was made for, so tests can check what AddToControl passed.
  FakeNode(const QString &c, TcObject *o) : caption(c), object(o) {}
  TcTreeNode *AddChildNode(const QString &c, TcObject *o) override
  {
    children.push_back(std::make_unique<FakeNode>(c, o));
    return children.back().get();
  }
  // Never finds an existing node, so every call adds a new one.
  TcTreeNode *FindChildNode(const TcObject *) const override { return nullptr; }
  QString caption;
  TcObject *object;
  std::vector<std::unique_ptr<FakeNode>> children;
};

struct FakeTree final : TcTreeView
{
  TcTreeNode *AddTopLevelNode(const QString &c, TcObject *o) override
  {
    // Top-level nodes are kept in the order they arrive.
    roots.push_back(std::make_unique<FakeNode>(c, o));
    return roots.back().get();
  }
  std::vector<std::unique_ptr<FakeNode>> roots;
};

struct FakeList final : TcListBox
{
  // Records each entry's text and object in order.
  void AddEntry(const QString &text, TcObject *object) override { entries.push_back({text, object}); }
  std::vector<std::pair<QString, TcObject *>> entries;
};

// A control that is neither a tree nor a list, for the case where AddToControl has nothing to
// fill.
struct OtherControl final : TcControl
{
};

} // namespace

TEST(ObjectTag, EachConstructionTakesTheNextNumber)
{
  TcObject first;
  TcObject second;
  EXPECT_EQ(second.GetTag(), first.GetTag() + 1);
  // NextObjectTag holds the number the next construction will take.
  EXPECT_EQ(NextObjectTag.load(), second.GetTag() + 1);
}

TEST(ObjectTag, AssignGivesCopiesFreshTagsAndKeepsTheSource)
{
  TcObject source;
  TcObject *child = AddChild(&source, "a");
  TcObject *grandchild = AddChild(child, "b");
  TcObject *second = AddChild(&source, "c");
  const std::vector<int32_t> sourceTags{source.GetTag(), child->GetTag(), grandchild->GetTag(),
                                        second->GetTag()};

  TcObject target;
  // The target keeps its own tag and the copies take new ones, so exactly three numbers are used:
  // for the child, the grandchild and the second child.
  const int32_t before = NextObjectTag.load();
  const int32_t targetTag = target.GetTag();
  target.Assign(&source);

  EXPECT_EQ(NextObjectTag.load() - before, 3);
  EXPECT_EQ(target.GetTag(), targetTag);
  EXPECT_EQ(std::vector<int32_t>({source.GetTag(), child->GetTag(), grandchild->GetTag(), second->GetTag()}),
            sourceTags);
  const std::set<int32_t> copyTags{target.ObjectAt(0)->GetTag(), target.ObjectAt(0)->ObjectAt(0)->GetTag(),
                                   target.ObjectAt(1)->GetTag()};
  EXPECT_EQ(copyTags.size(), 3u);
  // The copies were made after before was read, so every copy tag is at least before.
  EXPECT_GE(*copyTags.begin(), before);
}

TEST(ObjectTag, ConcurrentConstructionKeepsTagsUnique)
{
  constexpr int threadCount = 8;
  constexpr int perThread = 4000;
  std::vector<std::vector<int32_t>> tags(threadCount);
  std::vector<std::thread> threads;
  const int32_t before = NextObjectTag.load();
  // 8 threads of 4000 objects make 32000 constructions. With all tags distinct and the counter
  // moved by exactly that many, each construction took its own number.
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([&tags, t] {
      for (int i = 0; i < perThread; ++i) {
        TcObject object;
        tags[t].push_back(object.GetTag());
      }
    });
  for (auto &thread : threads)
    thread.join();

  std::set<int32_t> all;
  for (const auto &list : tags)
    all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), size_t(threadCount * perThread));
  EXPECT_EQ(NextObjectTag.load() - before, threadCount * perThread);
}

TEST(ObjectSearch, NamesIgnoreAsciiCaseOnlyAndIsEqualIsExact)
{
  TcObject root;
  TcObject *orders = AddChild(&root, "Orders");
  TcObject *accented = AddChild(&root, u"caf\u00e9"_s);

  // Only A-Z fold: "CAFé" finds "café", but É (U+00C9) and é stay different letters.
  EXPECT_EQ(root.FindByName("oRDERS"), orders);
  EXPECT_EQ(root.FindByName(u"CAF\u00e9"_s), accented);
  EXPECT_EQ(root.FindByName(u"CAF\u00c9"_s), nullptr) << "only A-Z fold";
  EXPECT_EQ(root.FindByName("Orders "), nullptr);

  TcObject a, b;
  a.SetName("Orders");
  b.SetName("orders");
  // IsEqual compares name, value and kind exactly, with no case folding.
  EXPECT_FALSE(a.IsEqual(&b));
  b.SetName("Orders");
  EXPECT_TRUE(a.IsEqual(&b));
  b.SetValue("X");
  EXPECT_FALSE(a.IsEqual(&b));
  a.SetValue("x");
  EXPECT_FALSE(a.IsEqual(&b));
  a.SetValue("X");
  b.SetKind(3);
  EXPECT_FALSE(a.IsEqual(&b));

  // IsEqual compares the stored value with the other's presented value.
  ExtraObject presented;
  presented.SetName("Orders");
  presented.SetValue("X");
  a.SetValue("X!");
  EXPECT_TRUE(a.IsEqual(&presented));
  EXPECT_FALSE(presented.IsEqual(&a));
}

TEST(ObjectSearch, AsciiSameText)
{
  struct Case
  {
    const char16_t *a;
    const char16_t *b;
    bool same;
  };
  // '[' and '{', like '@' and '`', differ by the same bit as upper- and lower-case letters but are
  // not letters. Dotless ı and ß show that no Unicode case rules apply.
  const Case cases[] = {
      {u"", u"", true},         {u"abcXYZ", u"ABCxyz", true},
      {u"a", u"ab", false},     {u"[", u"{", false},
      {u"@", u"`", false},      {u"\u00e9", u"\u00c9", false},
      {u"\u0131", u"I", false}, {u"straße", u"STRASSE", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(AsciiSameText(QString::fromUtf16(c.a), QString::fromUtf16(c.b)), c.same)
        << QString::fromUtf16(c.a).toStdString() << " vs " << QString::fromUtf16(c.b).toStdString();
}

TEST(ObjectSearch, DepthLimitsOfNameValueAndTagSearches)
{
  TcObject root;
  root.SetName("root");
  root.SetValue("v0");
  TcObject *child = AddChild(&root, "child", 1);
  child->SetValue("v1");
  TcObject *grandchild = AddChild(child, "grandchild", 2);
  grandchild->SetValue("v2");

  struct Case
  {
    const char *name;
    int depth;
    TcObject *expected;
  };
  // Depth 0 matches only the object itself, and each further level reaches one more generation. A
  // negative depth still matches the object itself but none of its items.
  const Case nameCases[] = {
      {"root", 0, &root},
      {"child", 0, nullptr},
      {"child", 1, child},
      {"grandchild", 1, nullptr},
      {"grandchild", 2, grandchild},
      {"root", -1, &root},
      {"child", -1, nullptr},
      {"GRANDCHILD", TcUnlimitedDepth, grandchild},
  };
  for (const Case &c : nameCases) {
    EXPECT_EQ(root.FindByNameToDepth(c.name, c.depth), c.expected) << c.name << " depth " << c.depth;
    // The value search also ignores ASCII case, so upper-cased values must find the same objects.
    // Kind 0 puts no kind filter on it, and no object holds "none".
    EXPECT_EQ(root.FindByValueToDepth(c.expected ? c.expected->GetValue().toUpper() : "none", c.depth, 0),
              c.expected)
        << c.name << " depth " << c.depth;
  }
  EXPECT_EQ(root.FindByName("grandchild"), grandchild);

  // The tag search limits only the first level: depth 0 or 1 reaches a grandchild.
  const Case tagCases[] = {{"", 1, grandchild}, {"", 0, grandchild}, {"", -1, nullptr}};
  for (const Case &c : tagCases)
    EXPECT_EQ(root.FindByTagToDepth(grandchild->GetTag(), c.depth), c.expected) << "depth " << c.depth;
  EXPECT_EQ(root.FindByTagToDepth(root.GetTag(), -1), &root);
  // Without a depth the tag search covers the whole tree; no object holds -12345.
  EXPECT_EQ(root.FindByTag(grandchild->GetTag()), grandchild);
  EXPECT_EQ(root.FindByTag(-12345), nullptr);

  TcBag bag;
  bag.Add(child);
  // For a bag, depth 0 already reaches its items, and -1 finds nothing.
  EXPECT_EQ(bag.FindByNameToDepth("child", -1), nullptr);
  EXPECT_EQ(bag.FindByNameToDepth("child", 0), child);
  EXPECT_EQ(bag.FindByNameToDepth("grandchild", 0), nullptr);
  EXPECT_EQ(bag.FindByTagToDepth(grandchild->GetTag(), 0), grandchild);
  EXPECT_EQ(bag.FindByName("GrandChild"), grandchild);
  // The bag's list is emptied before it goes out of scope; child belongs to root.
  bag.ClearList();
}

TEST(ObjectSearch, PreOrderKindFilterAndPresentedValues)
{
  TcObject root;
  TcObject *first = AddChild(&root, "first", 1);
  TcObject *deep = AddChild(first, "twin", 2);
  TcObject *later = AddChild(&root, "twin", 3);
  deep->SetValue("same");
  later->SetValue("same");

  EXPECT_EQ(root.FindByName("twin"), deep) << "an earlier item's subtree comes before a later item";
  EXPECT_EQ(root.FindByValueToDepth("SAME", TcUnlimitedDepth, 0), deep);
  // A kind filter of 3 passes over deep, which is kind 2, and finds later; no object has kind 4.
  EXPECT_EQ(root.FindByValueToDepth("same", TcUnlimitedDepth, 3), later);
  EXPECT_EQ(root.FindByValueToDepth("same", TcUnlimitedDepth, 4), nullptr);

  auto *computed = AddChild<ExtraObject>(&root, "computed", 5);
  computed->SetValue("raw");
  // The search compares the presented value, so the ExtraObject's "raw!" matches and its stored
  // "raw" does not.
  EXPECT_EQ(root.FindByValueToDepth("raw!", TcUnlimitedDepth, 0), computed);
  EXPECT_EQ(root.FindByValueToDepth("raw", TcUnlimitedDepth, 0), nullptr);

  // Null references are skipped.
  root.Add(nullptr);
  // The null item just added must be passed over by every search below.
  EXPECT_EQ(root.FindByName("missing"), nullptr);
  EXPECT_EQ(root.FindByTag(-777), nullptr);
  EXPECT_EQ(root.ItemByName("COMPUTED"), computed);
  EXPECT_EQ(root.ItemFor(later), deep);
  EXPECT_EQ(root.FindMatch(later), nullptr);
}

TEST(ObjectList, IndexErrorsNameCountAndIndexAndChangeNothing)
{
  TcCollection list;
  TcObject *items[3];
  for (auto *&item : items) {
    item = new TcObject(&list);
    list.Add(item);
  }
  const QString deleteError = ErrorText([&] { list.Delete(3); });
  // The message gives the list size and the requested index, 3 and 3 here, since the last valid
  // index is 2.
  EXPECT_EQ(deleteError, "Index out of range! List is 3 items, while requested element is 3.");

  struct Case
  {
    const char *operation;
    std::function<void()> action;
    const char *expected;
  };
  const Case cases[] = {
      {"Delete(-1)", [&] { list.Delete(-1); },
       "Index out of range! List is 3 items, while requested element is -1."},
      {"DeleteItem(7)", [&] { list.DeleteItem(7, false); },
       "Index out of range! List is 3 items, while requested element is 7."},
      {"GetItem(4)", [&] { list.GetItem(4); },
       "Index out of range! List is 3 items, while requested element is 4."},
      {"SetItem(3)", [&] { list.SetItem(3, nullptr); },
       "Index out of range! List is 3 items, while requested element is 3."},
      {"SetItem(-2)", [&] { list.SetItem(-2, nullptr); },
       "Index out of range! List is 3 items, while requested element is -2."},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ErrorText(c.action), QString::fromUtf8(c.expected)) << c.operation;

  // -1 fails too, and after all the failures the list still holds the same three items in order.
  EXPECT_THROW(list.GetItem(-1), TcException);
  EXPECT_EQ(list.GetCount(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(list.GetItem(i), items[i]);

  TcObject stranger;
  // A pointer not in the list fails the same way for a collection, with or without freeing, and
  // for a bag.
  EXPECT_EQ(ErrorText([&] { list.Remove(&stranger); }), "Pointer not found. Check the code.");
  EXPECT_EQ(ErrorText([&] { list.RemoveItem(&stranger, false); }), "Pointer not found. Check the code.");
  TcBag bag;
  bag.Add(items[0]);
  EXPECT_EQ(ErrorText([&] { bag.Remove(&stranger); }), "Pointer not found. Check the code.");
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(bag.GetCount(), 1);
  // Emptied by ClearList, since items[0] belongs to list.
  bag.ClearList();
}

TEST(ObjectList, ClearDeleteAndRemoveFreeOnlyWhatIsOwned)
{
  CountedObject::alive = 0;
  std::vector<CountedObject *> objects;
  for (int i = 0; i < 3; ++i)
    objects.push_back(new CountedObject);

  {
    TcBag bag;
    for (auto *object : objects)
      bag.Add(object);
    // Remove, Delete and Clear on a bag free none of the three, and neither does the bag's
    // destruction.
    bag.Remove(objects[1]);
    bag.Delete(0);
    bag.Clear();
    EXPECT_TRUE(bag.GetIsEmpty());
    for (auto *object : objects)
      bag.Add(object);
  }
  EXPECT_EQ(CountedObject::alive, 3) << "a plain bag frees nothing";

  TcCollection collection;
  for (auto *object : objects)
    collection.Add(object);
  // The grandchild hangs under objects[0], so freeing objects[0] frees it as well.
  auto *grandchild = new CountedObject(objects[0]);
  objects[0]->Add(grandchild);
  EXPECT_EQ(CountedObject::alive, 4);

  // RemoveItem returns the index the item had, 2 here, and with false it leaves the item alive.
  EXPECT_EQ(collection.RemoveItem(objects[2], false), 2);
  EXPECT_EQ(CountedObject::alive, 4) << "RemoveItem without free";
  // Remove frees what it takes out: index 1, leaving three alive.
  EXPECT_EQ(collection.Remove(objects[1]), 1);
  EXPECT_EQ(CountedObject::alive, 3);
  // Clear frees objects[0] and its grandchild, leaving only objects[2], which was taken out
  // unfreed.
  collection.Clear();
  EXPECT_EQ(CountedObject::alive, 1) << "the subtree goes with its owner";
  EXPECT_TRUE(collection.GetIsEmpty());

  {
    TcObject owner;
    // objects[2] was built with no owner, yet when owner is destroyed it is freed with everything
    // else in owner's list.
    owner.Add(objects[2]);
    auto *inner = new CountedObject(objects[2]);
    objects[2]->Add(inner);
    owner.Add(new CountedObject(&owner));
    EXPECT_EQ(CountedObject::alive, 3);
  }
  EXPECT_EQ(CountedObject::alive, 0) << "destruction frees the whole tree";
}

TEST(ObjectList, ObjectClearKeepsTagAndResetsFields)
{
  CountedObject::alive = 0;
  TcObject object;
  object.SetName("n");
  object.SetValue("v");
  object.SetKind(9);
  object.SetTag(4242);
  AddChild<CountedObject>(&object, "c");
  // Clear resets name, value and kind and frees the child, but keeps the tag set by SetTag.
  object.Clear();
  EXPECT_EQ(object.Name(), "");
  EXPECT_EQ(object.GetValue(), "");
  EXPECT_EQ(object.Kind(), 0);
  EXPECT_EQ(object.GetTag(), 4242);
  EXPECT_EQ(object.GetCount(), 0);
  EXPECT_EQ(CountedObject::alive, 0);
}

TEST(ObjectList, FreeAllGoesThroughDeleteAndFreesOutsideTheList)
{
  LoggingCollection list;
  for (int i = 0; i < 3; ++i)
    list.Add(new TcObject(&list));
  // Clearing three items calls Delete(0) three times, so an override of Delete sees every removal.
  list.Clear();
  EXPECT_EQ(list.deletes, std::vector<int>({0, 0, 0}));

  TcObject owner;
  owner.Add(new TcObject(&owner));
  owner.Add(new SelfLookupObject(&owner));
  SelfLookupObject::indexSeenFromDestructor = 99;
  owner.Delete(1);
  // -1 shows the item has left the list before it is freed; Clear below must do the same.
  EXPECT_EQ(SelfLookupObject::indexSeenFromDestructor, -1);
  owner.Add(new SelfLookupObject(&owner));
  SelfLookupObject::indexSeenFromDestructor = 99;
  owner.Clear();
  EXPECT_EQ(SelfLookupObject::indexSeenFromDestructor, -1);
}

TEST(ObjectList, SetItemExchangeInsertAndNullItems)
{
  TcObject owner;
  TcObject *a = AddChild(&owner, "a");
  TcObject *b = AddChild(&owner, "b");
  TcObject *c = AddChild(&owner, "c");
  // Exchange swaps two positions; an index out of range throws and leaves the order as it was.
  owner.Exchange(0, 2);
  EXPECT_EQ(owner.GetItem(0), c);
  EXPECT_EQ(owner.GetItem(2), a);
  EXPECT_THROW(owner.Exchange(0, 3), TcException);
  EXPECT_EQ(owner.GetItem(0), c);

  TcObject replacement(&owner);
  // SetItem replaces the slot without freeing what was there, so b can be put back.
  owner.SetItem(1, &replacement);
  EXPECT_EQ(owner.GetItem(1), &replacement);
  owner.SetItem(1, b);

  // A null slot is allowed; owner's text is then empty.
  owner.SetItem(1, nullptr);
  EXPECT_EQ(owner.ObjectAt(1), nullptr);
  EXPECT_EQ(owner.GetText(), "");
  owner.Delete(1); // frees nothing
  // b left the list without being freed, so it is deleted by hand.
  delete b;

  TcBag plain;
  owner.Add(&plain);
  // ObjectAt gives null for an item that is no TcObject, while ItemAs casts to the type asked for.
  EXPECT_EQ(owner.ObjectAt(2), nullptr);
  EXPECT_EQ(owner.ItemAs<TcBag>(2), &plain);
  EXPECT_EQ(owner.ItemAs<TcObject>(0), c);
  // The stack bag is taken out unfreed before owner is destroyed.
  owner.RemoveItem(&plain, false);
}

TEST(ObjectOwnership, AddKeepsOwnerInsertSetsIt)
{
  TcObject first;
  TcObject second;
  auto *child = new TcObject(&first);
  // Add returns the new index but leaves child's owner as first; first does not list child, so its
  // index is -1.
  EXPECT_EQ(second.Add(child), 0);
  EXPECT_EQ(child->Owner(), &first) << "Add does not touch the owner";
  EXPECT_EQ(child->GetIndex(), -1);
  // Taken out unfreed so that child can be inserted below.
  second.RemoveItem(child, false);

  TcObject *existing = AddChild(&second, "existing");
  // Insert sets the owner and moves existing from index 0 to 1.
  EXPECT_EQ(second.Insert(0, child), 0);
  EXPECT_EQ(child->Owner(), &second);
  EXPECT_EQ(child->GetIndex(), 0);
  EXPECT_EQ(existing->GetIndex(), 1);
  // Index 5 is past the count of 2.
  EXPECT_THROW(second.Insert(5, child), TcException);

  TcBag bag;
  TcObject loose;
  EXPECT_EQ(bag.Insert(0, &loose), 0);
  EXPECT_EQ(loose.Owner(), nullptr) << "a plain bag's Insert does not adopt";
  // The bag drops the stack object before both go out of scope.
  bag.ClearList();
}

TEST(ObjectOwnership, RootDepthAndOwnerOfKind)
{
  TcObject root;
  root.SetKind(1);
  TcObject *mid = AddChild(&root, "mid", 2);
  TcObject *leaf = AddChild(mid, "leaf", 3);

  EXPECT_EQ(root.GetDepth(), 0);
  EXPECT_EQ(leaf->GetDepth(), 2);
  EXPECT_EQ(leaf->GetRoot(), &root);
  EXPECT_EQ(root.GetRoot(), &root);
  // FindOwnerOfKind starts with the object itself and walks up through the owners.
  EXPECT_EQ(leaf->FindOwnerOfKind(3), leaf);
  EXPECT_EQ(leaf->FindOwnerOfKind(1), &root);
  EXPECT_EQ(leaf->FindOwnerOfKind(7), nullptr);
  EXPECT_EQ(mid->FindOwnerOfKind(3), nullptr) << "never looks down";
  EXPECT_TRUE(root.Contains(leaf));
  // Contains counts an object as containing itself.
  EXPECT_TRUE(leaf->Contains(leaf));
  EXPECT_FALSE(mid->Contains(&root));

  // An owner link to the object itself counts as none.
  auto *self = new TcObject;
  // Inserting an object into its own list makes it its own owner.
  self->Insert(0, self);
  EXPECT_EQ(self->Owner(), self);
  EXPECT_EQ(self->GetDepth(), 0);
  EXPECT_EQ(self->GetRoot(), self);
  EXPECT_EQ(self->GetIndex(), -1);
  // Taken out unfreed first, so deleting it does not reach itself through its own list.
  self->RemoveItem(self, false);
  delete self;

  TcBag bagRoot;
  TcObject inBag(&bagRoot);
  // A bag owner counts for depth but is no TcObject, so GetRoot fails with a cast error.
  EXPECT_EQ(inBag.GetDepth(), 1);
  EXPECT_EQ(ErrorText([&] { inBag.GetRoot(); }), "Invalid class typecast");
}

TEST(ObjectAssign, RecreatesChildrenOfTheirOwnClass)
{
  CountedObject::alive = 0;
  {
    TcObject source;
    source.SetName("src");
    source.SetValue("val");
    source.SetKind(4);
    auto *extra = AddChild<ExtraObject>(&source, "extra", 5);
    extra->extra_ = 17;
    extra->SetValue("stored");
    auto *counted = AddChild<CountedObject>(extra, "counted", 6);
    source.Add(new LoggingCollection(&source));
    source.Add(nullptr);

    TcObject target;
    AddChild<CountedObject>(&target, "old");
    // Three counted objects: extra, counted and the target's old child.
    EXPECT_EQ(CountedObject::alive, 3);
    target.Assign(&source);
    EXPECT_EQ(CountedObject::alive, 4) << "old child freed, two copies made";

    EXPECT_EQ(target.Name(), "src");
    EXPECT_EQ(target.GetValue(), "val");
    EXPECT_EQ(target.Kind(), 4);
    // Three items: the ExtraObject copy, a new LoggingCollection, and the null slot, kept as null.
    ASSERT_EQ(target.GetCount(), 3);
    auto *extraCopy = target.ItemAs<ExtraObject>(0);
    ASSERT_NE(extraCopy, nullptr);
    EXPECT_NE(extraCopy, extra);
    EXPECT_EQ(extraCopy->extra_, 17);
    EXPECT_EQ(extraCopy->TcObject::GetValue(), "stored") << "the stored value, not the presented one";
    EXPECT_EQ(extraCopy->Owner(), &target);
    // The copy keeps its source's class, not a plain TcObject.
    EXPECT_EQ(typeid(*target.GetItem(1)), typeid(LoggingCollection));
    EXPECT_EQ(target.GetItem(2), nullptr);
    auto *countedCopy = extraCopy->ObjectAt(0);
    ASSERT_NE(countedCopy, nullptr);
    EXPECT_EQ(typeid(*countedCopy), typeid(CountedObject));
    EXPECT_EQ(countedCopy->Name(), counted->Name());
    EXPECT_EQ(countedCopy->Owner(), extraCopy);
    EXPECT_FALSE(extraCopy->IsEqual(extra)) << "the source presents \"stored!\"";
    EXPECT_EQ(target.GetText(), source.GetText());

    target.Assign(&target);
    EXPECT_EQ(target.GetCount(), 3) << "assigning an object to itself keeps it";
  }
  // Destroying source and target frees every counted object.
  EXPECT_EQ(CountedObject::alive, 0);
}

TEST(ObjectAssign, MissingCreateOverrideIsReported)
{
  TcObject source;
  AddChild<ForgetfulObject>(&source, "f");
  TcObject target;
  // Assign stops with an error naming the missing Create and leaves target with no items.
  const QString error = ErrorText([&] { target.Assign(&source); });
  EXPECT_TRUE(error.contains("does not override Create")) << error.toStdString();
  EXPECT_EQ(target.GetCount(), 0);
}

TEST(ObjectDisplay, TreeCaptionsAndRecursion)
{
  TcObject root;
  root.SetName(QString(200, QChar('x')));
  TcObject *child = AddChild(&root, "child");
  AddChild(child, "grandchild");
  root.Add(nullptr);
  AddChild(&root, "second");

  FakeTree tree;
  TcTreeNode *node = root.AddToControl(&tree);
  ASSERT_EQ(tree.roots.size(), 1u);
  FakeNode &top = *tree.roots[0];
  EXPECT_EQ(node, &top);
  // Captions keep the first 128 characters of the name.
  EXPECT_EQ(top.caption, QString(128, QChar('x')));
  EXPECT_EQ(top.object, &root);
  // The null item gets no node, so root has two child nodes, and the grandchild gets one under
  // child.
  ASSERT_EQ(top.children.size(), 2u);
  EXPECT_EQ(top.children[0]->caption, "child");
  EXPECT_EQ(top.children[0]->object, child);
  ASSERT_EQ(top.children[0]->children.size(), 1u);
  EXPECT_EQ(top.children[0]->children[0]->caption, "grandchild");
  EXPECT_EQ(top.children[1]->caption, "second");

  // Under an existing node: a child node with the same caption rule.
  TcObject emoji;
  // 127 letters and an emoji are 128 characters but 129 UTF-16 units, so the pair counts as one
  // character and only the tail is cut.
  emoji.SetName(QString(127, QChar('a')) + u"\U0001F600tail"_s);
  TcTreeNode *under = emoji.AddToControl(&top);
  ASSERT_EQ(top.children.size(), 3u);
  EXPECT_EQ(under, top.children[2].get());
  EXPECT_EQ(top.children[2]->caption, QString(127, QChar('a')) + u"\U0001F600"_s)
      << "a surrogate pair is one character";
}

TEST(ObjectDisplay, ListBoxShowsItemsWithFullNames)
{
  TcObject root;
  root.SetName("root");
  const QString longName(200, QChar('n'));
  TcObject *first = AddChild(&root, longName);
  AddChild(first, "grandchild");
  root.Add(nullptr);
  TcObject *second = AddChild(&root, "second");

  FakeList list;
  // A list box gets only the direct items, with full names and no entry for the null item, and no
  // node comes back.
  EXPECT_EQ(root.AddToControl(&list), nullptr);
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0], std::make_pair(longName, first));
  EXPECT_EQ(list.entries[1], std::make_pair(u"second"_s, second));

  OtherControl other;
  // Any other control, or none, is given nothing, and the call returns nullptr.
  EXPECT_EQ(root.AddToControl(&other), nullptr);
  EXPECT_EQ(root.AddToControl(nullptr), nullptr);
}

TEST(ObjectText, TextXmlAndKindCounts)
{
  TcObject root;
  EXPECT_EQ(root.GetText(), "");
  EXPECT_EQ(root.GetXML(), "");
  root.SetXML("<X/>");
  // The XML stays empty after SetXML on a plain object.
  EXPECT_EQ(root.GetXML(), "");

  AddChild<ExtraObject>(&root, "a", 1);
  AddChild(&root, "plain", 2);
  root.Add(nullptr);
  auto *b = AddChild<ExtraObject>(&root, "b", 31);
  AddChild<ExtraObject>(b, "c", 40);
  // Only ExtraObject adds text, so plain and the null item add nothing, and c nests inside b.
  EXPECT_EQ(root.GetText(), "<a><b<c>>");

  struct Case
  {
    TcKindSet kinds;
    int expected;
  };
  // CountKinds counts root's direct items whose kind is in the set. For the full set, a (1), plain
  // (2) and b (31) give 3; c is no direct item of root.
  const Case cases[] = {
      {0, 0},
      {KindSet({1}), 1},
      {KindSet({1, 2}), 2},
      {KindSet({31}), 1},
      {KindSet({40}), 0},
      {~TcKindSet(0), 3},
  };
  for (const Case &c : cases)
    EXPECT_EQ(root.CountKinds(c.kinds), c.expected) << std::hex << c.kinds;
  EXPECT_EQ(b->CountKinds(~TcKindSet(0)), 0) << "kind 40 never counts";
}
