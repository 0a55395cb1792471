#pragma once
// The instance tree: one TcData per object or field found in a database, each
// bound to the definition node (TcMetaData) that describes its kind. Reverse
// engineering builds it, the instance-data reader rebuilds it from a document,
// the object editor edits a copy of one object and merges it back, and the
// Schema Explorer shows it as a tree, as text and as a graph.
//
// Read paths never change the tree. GetFieldValue, GetDisplayText,
// GetDependencyText, EvaluateScripts and the evaluation context TcDataContext
// look instances up without creating any (FindItem, FindItemByName), so the
// alert worker may evaluate RULEs over a tree the UI thread is showing; it
// passes its own alert list, and AttachRuleResults moves the alerts into their
// instances on the UI thread afterwards. Only ItemFor and ItemByName, which
// the object editor uses to reach the fields it shows, create a missing field.
//
// Dependency links (DependsUpon, ProvidesSupportTo) are kept consistent by the
// tree itself: every child that leaves a TcData through DeleteItem (Delete,
// Remove, Clear) is first unlinked with its whole subtree, so no list ever
// refers to a freed instance. Links are only made by AddDependency and
// SetDependencies (DataDependencies.cpp).
//
// Deep trees (a self-referencing object kind nests as deep as its data) are
// walked with explicit stacks.
#include "engine/definitions/Expression.h"
#include "engine/definitions/MetaData.h"
#include "foundation/ObjectLib.h"
#include "foundation/Vocabulary.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <vector>

class TcData;
class TcMetaDataPreferences;

// Frees a detached tree (TcData::TakeTree) on a thread of its own, at a
// lower priority: freeing a large schema's million instances takes a second
// that the window's thread need not wait. Nothing may refer to the tree any
// more; its instances touch no definition node while they are freed. Where
// no thread can be started it is freed here.
void FreeInBackground(std::unique_ptr<TcData> tree);
// Waits until every tree handed to FreeInBackground has been freed (the
// program's end waits too).
void WaitForBackgroundFrees();

// One alert: Name the display text of the alerted instance's display object
// when it was raised, Value the message. Its owner is the alerted instance.
class TcRuleResult final : public TcObject
{
public:
  explicit TcRuleResult(TcBag *owner = nullptr);
  TC_DECLARE_CREATE(TcRuleResult)

  TeAlertLevel Level() const { return m_level; }
  void SetLevel(TeAlertLevel level) { m_level = level; }
  // The RULE definition node that raised it; not owned.
  TcMetaData *Rule() const { return m_rule; }
  void SetRule(TcMetaData *rule) { m_rule = rule; }
  // The alerted instance.
  TcData *Instance() const;

private:
  TcMetaData *m_rule = nullptr;
  TeAlertLevel m_level = ealNone;
};

// Kinds of definition children for EvaluateScripts and ExecuteScript.
inline constexpr TcKindSet SqlKinds = KindSet({ekSQL});
inline constexpr TcKindSet ScriptKinds = KindSet({ekScript});
inline constexpr TcKindSet RuleKinds = KindSet({ekRule});

class TcData final : public TcObject, public TcBoundInstance
{
public:
  using DisplayHandler = std::function<void(TcData *instance)>;

  // Unbound, Found, State DB, X, Y and Icon -1. The caller appends it to its
  // owner.
  explicit TcData(TcBag *owner = nullptr);
  ~TcData() override;
  // A large schema has a million instances: they come from a pool of their own.
  static void *operator new(std::size_t size);
  static void operator delete(void *instance, std::size_t size) noexcept;

  TC_DECLARE_CREATE(TcData)
  // Frees the children (unlinked first), this node's alerts and declared
  // dependencies, unlinks the node itself and empties the value. Name and kind
  // stay those of the definition.
  void Clear() override;
  // A TcData child leaves the dependency lists of the tree, with its whole
  // subtree, before it is taken out (and freed).
  int DeleteItem(int index, bool free) override;

  // Instance-data document (DataXml.cpp).
  QString GetXML() const override;
  // Reads an instance-data document into this node, which the caller has
  // bound to the definition root and emptied (DataXml.cpp).
  void SetXML(const QString &xml) override;
  // Formats the text through the definition; a value that differs in any way,
  // letter case included, moves a node in State DB (or none) and its subtree
  // to MODIFIED.
  void SetValue(const QString &value) override;
  // Deep copy carrying the source's tags, definitions, positions and extra
  // attributes; every node of the copy has State DB and Found set, its
  // PreviousValue the source node's value, and no links, declared
  // dependencies or alerts. From a TcMetaData only the binding is taken.
  void Assign(const TcObject *source) override;
  // The OBJECT or FIELD of that name in the definition's subtree, then
  // ItemFor of it.
  TcObject *ItemByName(const QString &name) const override;
  // This node or its direct child named like the definition node (ignoring
  // case); a missing one is created, bound, in State DB. Never a deeper
  // descendant: a sub-object's field of the same name is not this object's.
  TcObject *ItemFor(const TcObject *object) const override;

  // TcBoundInstance
  TcMetaData *MetaNode() const override { return m_metaData; }
  void NotifyDisplay() override { NotifyDisplayObjects(); }
  void AppendDocumentText(const QString &text) override;

  // ---- binding and fields
  TcMetaData *MetaData() const { return m_metaData; }
  // Copies the definition's name and kind.
  void SetMetaData(TcMetaData *definition);
  TcTreeNode *TreeNode() const { return m_treeNode; }
  void SetTreeNode(TcTreeNode *node) { m_treeNode = node; }
  // Only the root's handler is called.
  const DisplayHandler &OnDisplay() const { return Existing().OnDisplay; }
  void SetOnDisplay(DisplayHandler handler) { Extra().OnDisplay = std::move(handler); }
  const TcBag &DependsUpon() const { return Existing().DependsUpon; }
  const TcBag &ProvidesSupportTo() const { return Existing().ProvidesSupportTo; }
  // Name the target's value, Value the target definition's full name. The
  // lists that can be changed are made on first use: read through a const
  // instance where nothing is added.
  TcCollection &DeclaredDependencies() { return Extra().DeclaredDependencies; }
  const TcCollection &DeclaredDependencies() const { return Existing().DeclaredDependencies; }
  TcCollection &Alerts() { return Extra().Alerts; }
  const TcCollection &Alerts() const { return Existing().Alerts; }
  // The node of another tree this one was translated from; not owned.
  const TcData *TranslationSource() const { return m_translationSource; }
  void SetTranslationSource(const TcData *source) { m_translationSource = source; }
  // Name=Value of the attributes a read document gave this node beside X, Y
  // and XML.
  QStringList &ExtraAttributes() { return m_extraAttributes; }
  const QStringList &ExtraAttributes() const { return m_extraAttributes; }
  qint32 X() const { return m_x; }
  void SetX(qint32 x) { m_x = x; }
  qint32 Y() const { return m_y; }
  void SetY(qint32 y) { m_y = y; }
  qint32 Icon() const { return m_icon; }
  void SetIcon(qint32 icon) { m_icon = icon; }
  const QString &PreviousValue() const { return m_previousValue; }
  void SetPreviousValue(const QString &value) { m_previousValue = value; }

  // ---- state and flags
  TeDataState GetState() const { return m_state; }
  // This node and every descendant.
  void SetState(TeDataState state);
  // SetValue on this node and every descendant named name (ignoring case).
  void SetValueByName(const QString &name, const QString &value);
  bool GetFound() const { return m_found; }
  // True also sets every TcData ancestor; false also clears every descendant.
  void SetFound(bool found);
  // Deletes every descendant whose Found is false, with its subtree.
  void RemoveUnfound();
  // The value of the node named by the definition's ID attribute among this
  // node and its direct children; empty when there is none.
  void GetIDPair(TcValuePair &pair) const;

  // ---- tree
  // Moves every child of source, with all below it and the dependencies
  // among them, to the end of this node's children; source keeps none.
  void AdoptChildren(TcData &source);
  // Empties a whole tree (this node has no owner) as Clear does, but hands
  // the children over in a new unbound node instead of freeing them. Only
  // their links with this node and with other trees are undone; the links
  // among them go with them, so a million instances leave without being
  // unlinked one by one. The caller frees the node returned
  // (FreeInBackground).
  std::unique_ptr<TcData> TakeTree();
  // The owner when it is a TcData.
  TcData *DataOwner() const;
  // This node when it is an OBJECT, else its nearest OBJECT owner.
  TcData *ObjectInstance() const;

  // ---- lookups that never create
  // This node or its direct child named like the definition node.
  TcData *FindItem(const TcObject *definition) const;
  // ItemByName without creation.
  TcData *FindItemByName(const QString &name) const;
  // First descendant in pre-order (this node excluded) of that kind whose Name
  // equals name exactly.
  TcData *FindDescendant(quint8 kind, const QString &name) const;
  // The text of an identifier as seen from this instance: a field of this
  // instance or of an ancestor, or the scripts of the sub-objects it names.
  // An identifier nothing knows gives "[identifier]" and a message on this
  // node's definition.
  QString GetFieldValue(const QString &identifier, const QString &scriptType) const;

  // ---- display
  bool IsDisplayObject() const;
  // This node or its nearest displayable ancestor; null when there is none.
  TcData *GetDisplayObject() const;
  TcTreeNode *GetTreeNode() const;
  // The definition's first DISPLAY child evaluated for this instance; empty
  // when there is none or it fails.
  QString GetDisplayText() const;
  // Calls the root's OnDisplay for this node and every displayable descendant,
  // in a TcDataReadScope: the handler only reads the tree.
  void NotifyDisplayObjects();
  // The displayable instances of this subtree that have a definition, in the
  // order NotifyDisplayObjects hands them over.
  QList<TcData *> DisplayObjects();

  // ---- scripts
  // The definition's children of those kinds (and of that TYPE, when given)
  // evaluated for this instance and concatenated. Alerts raised by RULEs go
  // to alertTarget when given, else to this instance's Alerts.
  QString EvaluateScripts(TcKindSet kinds, const QString &scriptType,
                          TcCollection *alertTarget = nullptr) const;
  // As EvaluateScripts, telling a failed evaluation (ok false, no text) from
  // an empty script.
  TcExpressionResult EvaluateScriptsResult(TcKindSet kinds, const QString &scriptType,
                                           TcCollection *alertTarget = nullptr) const;
  // Runs the evaluated text as one statement on the definition's connection.
  // A failure becomes an SQL Error message on the definition, with the text
  // as context, and the result is false; so is a template that fails to
  // evaluate (its message is on the definition), and nothing runs then.
  bool ExecuteScript(TcKindSet kinds, const QString &scriptType);

  // ---- alerts
  // Null when rule is null. The alert is owned by this instance and goes to
  // target when given (the alert worker's own list), else to Alerts.
  TcRuleResult *AddRuleResult(TcMetaData *rule, const QString &message, TcCollection *target = nullptr);
  // This node's and every descendant's.
  void ClearAlerts();
  // Moves every TcRuleResult of the list into the Alerts of the instance that
  // owns it; anything else stays in the list.
  static void AttachRuleResults(TcCollection &results);

  // ---- copy and merge
  // Brings this subtree in line with an edited copy made from it by Assign:
  // nodes are paired by Tag; nodes missing from the copy or marked DELETED
  // there go, nodes new in the copy are added.
  void Merge(const TcData *edited);
  // A new instance takes the values of its parent's fields that its own
  // definition also has.
  void InheritParentFields();

  // ---- dependencies (DataDependencies.cpp)
  void DeclareDependency(const QString &name, const QString &fullName);
  void DeclareDependencyOn(const TcData *target);
  // The index in DependsUpon, or -1 when nothing was added there.
  int AddDependency(TcData *target);
  // Rebuilds every link of this subtree from the declared dependencies.
  void SetDependencies();
  // Takes this node and its subtree out of every dependency list of its tree.
  void RemoveFromDependencies();
  // "Dependent upon A, B and C. Provides support to D. "
  QString GetDependencyText() const;

  // ---- translation (Translate.cpp)
  // Builds this tree, whose root is bound to another definition's root, from
  // the instance tree source. sourceProduct names the product source was read
  // from when its own definition does not (empty: its definition's RDBMS).
  void Translate(const TcData *source, const QString &sourceProduct = {});

  // ---- documents (DataXml.cpp)
  // " STATE="..."" for a State other than DB.
  QString GetStateAttribute() const;
  QString GetGraphXML() const;
  // The definition has a DISPLAY of TYPE exactly "GRAPH" and the product's
  // switch for it is on.
  bool IsGraphNode(const TcMetaDataPreferences *preferences) const;

private:
  friend class TSAXContentHandler_Data;

  // Text read from a document, appended as it stands.
  void AppendStoredText(const QString &text);
  // Takes the nodes of the subtrees out of every list that refers to them.
  static void UnlinkSubtrees(const QList<TcData *> &tops);

  // What few instances have: the links, declarations and alerts of objects,
  // the root's display handler. Made on first change, so that the million
  // fields of a large schema do not each carry empty lists.
  struct Extras
  {
    explicit Extras(TcData *owner)
        : DependsUpon(owner), ProvidesSupportTo(owner), DeclaredDependencies(owner), Alerts(owner)
    {
    }
    DisplayHandler OnDisplay;
    TcBag DependsUpon;
    TcBag ProvidesSupportTo;
    TcCollection DeclaredDependencies;
    TcCollection Alerts;
  };
  Extras &Extra();
  const Extras &Existing() const { return m_extras ? *m_extras : NoExtras(); }
  static const Extras &NoExtras();

  TcMetaData *m_metaData = nullptr;
  TcTreeNode *m_treeNode = nullptr;
  std::unique_ptr<Extras> m_extras;
  const TcData *m_translationSource = nullptr;
  QStringList m_extraAttributes;
  bool m_found = true;
  qint32 m_x = -1;
  qint32 m_y = -1;
  TeDataState m_state = edsDB;
  QString m_previousValue;
  qint32 m_icon = -1;
};

// The item as an instance, or null. The instance class is final, so the
// item's exact type answers what a dynamic_cast would, for a fraction of its
// cost: walks over a large schema ask it a million times.
inline TcData *AsData(TcBag *item)
{
  return item && typeid(*item) == typeid(TcData) ? static_cast<TcData *>(item) : nullptr;
}
inline const TcData *AsData(const TcBag *item)
{
  return item && typeid(*item) == typeid(TcData) ? static_cast<const TcData *>(item) : nullptr;
}

// The displayable instances of a tree, in the order DisplayObjects gives
// them, a batch at a time: a window spreads a large schema's walk over the
// steps that show it. The tree does not change meanwhile.
class TcDisplayObjectWalk final
{
public:
  explicit TcDisplayObjectWalk(TcData *top);
  // The next count of them; fewer only at the end.
  QList<TcData *> Next(qsizetype count);

private:
  std::vector<TcData *> m_pending;
  std::unordered_map<const TcMetaData *, bool> m_shown;
};

// Declares that no instance tree is changed on this thread while it lives (a
// walk that only reads: showing the tree, writing the graph, computing
// alerts). Meanwhile field lookups remember the children of a node with many
// children by name, so the instances below a large schema do not each walk
// all of the schema's children again to find its fields. Scopes nest; the
// outermost one keeps what was remembered, and forgets it when it ends.
class TcDataReadScope final
{
public:
  TcDataReadScope();
  ~TcDataReadScope();
  Q_DISABLE_COPY_MOVE(TcDataReadScope)

  struct Memo;

private:
  std::unique_ptr<Memo> m_memo;
};

// The evaluation context of one instance. Lookups never create items; RULE
// alerts go to the list given, or to the instance's own Alerts.
class TcDataContext final : public TcInstanceContext
{
public:
  explicit TcDataContext(TcData *instance, TcCollection *alertTarget = nullptr)
      : m_instance(instance), m_alertTarget(alertTarget)
  {
  }
  TcData *Instance() const { return m_instance; }

  QString DependencyText() const override;
  bool HasItem(const QString &name) const override;
  bool ItemHasState(const QString &name, TeDataState state) const override;
  QString ItemPreviousValue(const QString &name) const override;
  QString FieldValue(const QString &reference, const QString &typeOrQualifier) const override;
  void AddRuleAlert(TcMetaData *rule, const QString &message) override;

private:
  TcData *m_instance;
  TcCollection *m_alertTarget;
};
