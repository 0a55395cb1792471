#pragma once
// The object model every model class is built on.
//
// TcBag        an ordered list of item references with an owner link. A plain
//              bag never frees its items: it is the non-owning list of the
//              program (dependency lists, graph node lists, temporary lists).
// TcCollection a bag that owns its items: Delete, Remove, Clear and the
//              destructor free them, so freeing a node frees its subtree.
// TcObject     a collection with a kind, a name, a value and a running tag.
//
// Ownership rule: a child is constructed with its owner and then appended by
// the owner's Add; Add never touches the item's Owner. TcObject::Insert both
// inserts and sets the item's Owner. So a node can sit in a plain TcBag (a
// dependency list) without the bag becoming its owner, and the only way an
// Owner link changes after construction is TcObject::Insert.
//
// Virtual constructor: C++ has none, so every class that can be copied by
// TcObject::Assign overrides Create(owner), which builds an empty object of
// its own dynamic class. Every concrete subclass MUST declare it, normally
// with TC_DECLARE_CREATE(ClassName) in its body (which needs a constructor
// taking the owner). Assign verifies that a child's copy has the child's own
// class and throws otherwise, so a forgotten override shows up in the first
// test that copies a tree holding that class.
//
// Destructors: TcCollection's destructor frees the items through
// TcCollection::Delete. C++ does not dispatch to a subclass from a destructor,
// so subclass overrides of Delete, DeleteItem or Clear are NOT reached when an
// object is destroyed. A subclass that must do more than free its items (drop
// an index, detach observers) calls its own Clear() from its own destructor,
// where its overrides are still in effect.
//
// Items are TcBag pointers and may be null ("empty references"); searches,
// GetText, CountKinds, Contains and AddToControl skip null items.
#include <QList>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <limits>

class TcObject;

// Running number of TcObject constructions, shared by all threads.
extern std::atomic<int32_t> NextObjectTag;

// Depth meaning "the whole subtree" for the searches.
inline constexpr int TcUnlimitedDepth = std::numeric_limits<int32_t>::max();

// Equality that ignores the letter case of A-Z only; every other character,
// non-ASCII letters included, must match exactly.
bool AsciiSameText(const QString &a, const QString &b);

// A set of object kinds 0..31 for TcObject::CountKinds.
using TcKindSet = quint32;
constexpr TcKindSet KindSet(std::initializer_list<int> kinds)
{
  TcKindSet set = 0;
  for (int kind : kinds)
    if (kind >= 0 && kind < 32)
      set |= TcKindSet(1) << kind;
  return set;
}

// Declares the virtual constructor of a class that has a constructor taking
// its owner (TcBag *).
#define TC_DECLARE_CREATE(Class)                                                                             \
  Class *Create(TcBag *owner) const override                                                                 \
  {                                                                                                          \
    return new Class(owner);                                                                                 \
  }

// Where TcObject::AddToControl shows objects. The window layer implements
// these over its tree and list widgets; the foundation only knows this shape.
class TcControl
{
public:
  virtual ~TcControl() = default;
};

// A node of a tree view; nodes are owned by their tree view.
class TcTreeNode : public TcControl
{
public:
  virtual TcTreeNode *AddChildNode(const QString &caption, TcObject *object) = 0;
  // The first child node added for that object; null when none.
  virtual TcTreeNode *FindChildNode(const TcObject *object) const = 0;
};

class TcTreeView : public TcControl
{
public:
  virtual TcTreeNode *AddTopLevelNode(const QString &caption, TcObject *object) = 0;
};

class TcListBox : public TcControl
{
public:
  virtual void AddEntry(const QString &text, TcObject *object) = 0;
};

class TcBag
{
  Q_DISABLE_COPY_MOVE(TcBag)

public:
  explicit TcBag(TcBag *owner = nullptr);
  virtual ~TcBag();

  // Virtual operations, in the order the classes introduce them.
  virtual bool GetIsEmpty() const;
  virtual TcBag *Create(TcBag *owner) const;
  virtual void Clear();
  virtual int Add(TcBag *item);
  virtual TcObject *FindByName(const QString &name) const;
  virtual TcObject *FindByNameToDepth(const QString &name, int depth) const;
  virtual TcObject *FindByTagToDepth(int32_t tag, int depth) const;
  // kind 0 accepts any kind.
  virtual TcObject *FindByValueToDepth(const QString &value, int depth, quint8 kind) const;
  virtual int Delete(int index);
  virtual int Remove(TcBag *item);
  virtual int IndexOf(const TcBag *item) const;
  virtual int Insert(int index, TcBag *item);

  int GetCount() const { return m_items.size(); }
  TcBag *GetItem(int index) const;
  // Replaces the reference only: the previous item is not freed, even by an
  // owning collection.
  void SetItem(int index, TcBag *item);
  void ClearList();
  // The topmost owner; throws when it is not a TcObject.
  TcObject *GetRoot() const;

  TcBag *Owner() const { return m_owner; }
  const QList<TcBag *> &Items() const { return m_items; }

  // The item as T, null when it is empty or of another class.
  template <class T> T *ItemAs(int index) const { return dynamic_cast<T *>(GetItem(index)); }
  TcObject *ObjectAt(int index) const;

protected:
  // Throws the list's index error when index is not in [0, count).
  void CheckIndex(int index) const;
  static void SetOwnerOf(TcBag *item, TcBag *owner) { item->m_owner = owner; }
  // Owner link, with a link to the object itself counting as none.
  TcBag *OwnerLink() const { return m_owner == this ? nullptr : m_owner; }
  TcBag *TakeAt(int index) { return m_items.takeAt(index); }

private:
  TcBag *m_owner = nullptr;
  QList<TcBag *> m_items;
};

class TcCollection : public TcBag
{
public:
  explicit TcCollection(TcBag *owner = nullptr);
  ~TcCollection() override;

  TC_DECLARE_CREATE(TcCollection)
  void Clear() override;
  int Delete(int index) override;
  int Remove(TcBag *item) override;
  // Takes the item out of the list, then frees it when asked.
  virtual int DeleteItem(int index, bool free);
  virtual int RemoveItem(TcBag *item, bool free);

  void FreeAll();
};

class TcObject : public TcCollection
{
public:
  explicit TcObject(TcBag *owner = nullptr);

  TC_DECLARE_CREATE(TcObject)
  // Frees the items and resets kind, name and value; the tag stays.
  void Clear() override;
  TcObject *FindByNameToDepth(const QString &name, int depth) const override;
  TcObject *FindByTagToDepth(int32_t tag, int depth) const override;
  TcObject *FindByValueToDepth(const QString &value, int depth, quint8 kind) const override;
  // Also makes this object the item's owner.
  int Insert(int index, TcBag *item) override;

  virtual QString GetXML() const;
  virtual void SetXML(const QString &xml);
  virtual void SetValue(const QString &value);
  virtual QString GetValue() const;
  virtual void SetTag(int32_t tag);
  virtual int32_t GetTag() const;
  virtual void SetName(const QString &name);
  // Deep copy: clears this object, copies kind, name and stored value (not the
  // tag) and re-creates every item of the source through the item's own
  // Create. Overrides call this first, then copy their own fields.
  virtual void Assign(const TcObject *source);
  virtual bool IsEqual(const TcObject *other) const;
  virtual QString GetText() const;
  // Returns the created tree node; null for a list box or any other control.
  virtual TcTreeNode *AddToControl(TcControl *control);
  virtual TcObject *FindMatch(const TcObject *object) const;
  virtual bool Contains(const TcBag *object) const;
  virtual TcObject *ItemByName(const QString &name) const;
  virtual TcObject *ItemFor(const TcObject *object) const;

  const QString &Name() const { return m_name; }
  quint8 Kind() const { return m_kind; }
  void SetKind(quint8 kind) { m_kind = kind; }

  int CountKinds(TcKindSet kinds) const;
  TcObject *FindByTag(int32_t tag) const;
  TcObject *FindOwnerOfKind(quint8 kind) const;
  int GetDepth() const;
  int GetIndex() const;
  void Exchange(int index1, int index2);

private:
  quint8 m_kind = 0;
  QString m_name;
  QString m_value;
  int32_t m_tag;
};
