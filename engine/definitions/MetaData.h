#pragma once
// The definition tree: one TcMetaData node per element of a definition
// document, the document element being the root itself. Every lookup through
// which the program finds its product knowledge goes through this tree:
// children by element kind and TYPE, attributes, nodes by name and dotted path,
// options, sections and features. The tree keeps the messages raised while it
// is read, resolved or evaluated; its root holds the connection, the
// per-product preferences and the value provider of the running evaluation.
//
// Name index. The index of a node holds the node itself once its name has been
// set, and every node registered below it (by Add, SetName or Assign), each
// under the name it had when it was registered. Entries are ordered by name,
// descending and ignoring case; equal names stay in registration order, so a
// lookup answers the node registered first under that name. A node is in an
// index at most once; SetName moves it to the end of its new name's group.
//
// The entries are stored once per tree, in an ordered set held by the root,
// not copied into every ancestor: a per-node copy costs size x depth memory (a
// hostile document nested 10,000 levels deep would need 50 million entries).
// Registration is one insertion into that set, a lookup from the root one
// binary search. An inner node that is asked builds a sorted copy of its own
// subtree's entries on its first lookup and keeps it until the tree changes,
// so repeated lookups from object definitions (reverse engineering, reading
// instance data) are binary searches too, and only nodes that are asked pay
// for a copy. Deleting or removing a child unregisters its whole subtree;
// Clear drops the node from its own index but leaves it registered under its
// old name in its ancestors' indexes until it is named again. A node is
// registered where its owner link says it belongs: children are constructed
// with their owner, as the object model requires; Insert (which re-owns)
// moves the entries of an inserted subtree into its new tree.
//
// Deep trees: clearing, destroying, copying, writing and resolving walk the
// tree with explicit stacks, never one call per level.
//
// Objects of later layers appear here only as interfaces: TcConnection is
// opaque, instances are reached through TcBoundInstance, the list view of the
// error pane through TcMessageListSink.
#include "engine/definitions/Expression.h"
#include "foundation/ObjectLib.h"
#include "foundation/TokenStream.h"
#include "foundation/Vocabulary.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QRegularExpression;
class TcConnection;
class TcMetaData;
class TcMetaDataPreferences;
struct TcNameIndex;
struct TcSubtreeIndex;

// Which children hold a node's named values.
enum TeAttributeKind : quint8 { eakAttribute, eakProperty };
inline constexpr TeElementKind AttributeKinds[] = {ekAttribute, ekProperty};

// One DEPENDENCY entry: the path text and, once resolved, the node it names.
struct TcMetaDataDependency
{
  QString Text;
  TcMetaData *Target = nullptr;
};

// What the definition tree needs of an instance node; the instance tree's
// node class implements it.
class TcBoundInstance
{
public:
  virtual ~TcBoundInstance() = default;
  // The definition node the instance is bound to; null when unbound.
  virtual TcMetaData *MetaNode() const = 0;
  // Runs the display notification for this instance and its displayable
  // descendants.
  virtual void NotifyDisplay() = 0;
  // Character data read from an instance-data document, as stored: appended
  // to the value, and the subtree's state becomes DB.
  virtual void AppendDocumentText(const QString &text) = 0;
};

// The evaluation context of an instance. An alert raised by a RULE names that
// rule: TcMetaData::Evaluate tells the context which node is evaluating, so one
// context serves every child that EvaluateChildren evaluates.
class TcInstanceContext : public TcEvaluationContext
{
public:
  bool IsInstance() const override { return true; }
  virtual void AddRuleAlert(TcMetaData *rule, const QString &message) = 0;
  void AddRuleResult(const QString &message) final { AddRuleAlert(m_evaluatingNode, message); }

private:
  friend class TcMetaData;
  TcMetaData *m_evaluatingNode = nullptr;
};

// The error pane's list view, as FillMessageList fills it.
class TcMessageListSink
{
public:
  virtual ~TcMessageListSink() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void ClearRows() = 0;
  // imageIndex: 2 fatal error, 1 warning, 0 SQL error. message is the message
  // object (Name the text, Value the context, Tag the level).
  virtual void AddRow(int imageIndex, const QString &nodeName, const QString &messageText,
                      TcObject *message) = 0;
};

class TcMetaData : public TcObject
{
public:
  explicit TcMetaData(TcBag *owner = nullptr);
  ~TcMetaData() override;

  TC_DECLARE_CREATE(TcMetaData)
  // Frees the children, empties name, value and kind, then ResetFields.
  void Clear() override;
  // Registers a TcMetaData child in the name index of this node and its
  // ancestors under its current name.
  int Add(TcBag *item) override;
  // Also moves the inserted subtree's index entries into this tree.
  int Insert(int index, TcBag *item) override;
  // Delete, Remove and RemoveItem all end here: the child and everything below
  // it leave the name index before the child is freed (or detached).
  int DeleteItem(int index, bool free) override;
  // The subtree as definition document text (MetaDataXml.cpp).
  QString GetXML() const override;
  // Clear, then read the document (MetaDataXml.cpp).
  void SetXML(const QString &xml) override;
  void SetName(const QString &name) override;
  // Deep copy with this class's fields; the copies are registered in the name
  // index, and a root copy is resolved.
  void Assign(const TcObject *source) override;
  // On the root each child is added; elsewhere a node shows only when its kind
  // is 0 or OBJECT, so a tree view gets the OBJECT hierarchy.
  TcTreeNode *AddToControl(TcControl *control) override;

  // Empties dependencies, messages and the node's own index entry; flags 0;
  // item spec, alias and filter empty; Pos -1; value provider, recordset and
  // tree node cleared. Connection, preferences, MTOK target, instance index and
  // sections copy stay.
  void ResetFields();

  // Reads the file's text into the tree; false when the file does not exist.
  // A text read before is copied from that reading's tree, messages and
  // reported errors included, not parsed again.
  bool LoadFromFile(const QString &path);
  // The tree LoadFromFile would copy (the last reading of the file, parsed
  // again only when its text changed), handed to inspect without a copy,
  // under the readings' lock: inspect only reads it and keeps nothing of it.
  // The reading's errors are reported as LoadFromFile reports them. False
  // when the file does not exist.
  static bool InspectFile(const QString &path, const std::function<void(const TcMetaData &)> &inspect);

  // ---- fields
  // The element name a node of kind 0 was read from (kinds 1 to 23 are written
  // under their own names).
  const QString &ElementName() const { return m_elementName; }
  void SetElementName(const QString &name) { m_elementName = name; }
  QList<TcMetaDataDependency> &Dependencies() { return m_dependencies; }
  const QList<TcMetaDataDependency> &Dependencies() const { return m_dependencies; }
  // Entries split as the DEPENDENCY attribute is: one entry for a text that
  // begins with SELECT, otherwise one per comma-separated field, untrimmed.
  void AddDependencyText(const QString &text);
  QString DependencyText() const;
  // Null until the first message.
  TcCollection *Messages() const { return m_messages.get(); }
  TcMetaData *MtokTarget() const { return m_mtokTarget; }
  void SetMtokTarget(TcMetaData *target) { m_mtokTarget = target; }
  TeCaseOptions Flags() const { return m_flags; }
  void SetFlags(TeCaseOptions flags) { m_flags = flags; }
  const QString &ItemSpec() const { return m_itemSpec; }
  void SetItemSpec(const QString &spec) { m_itemSpec = spec; }
  const QString &Alias() const { return m_alias; }
  void SetAlias(const QString &alias) { m_alias = alias; }
  qint32 Pos() const { return m_pos; }
  void SetPos(qint32 pos) { m_pos = pos; }
  const QString &Filter() const { return m_filter; }
  void SetFilter(const QString &filter) { m_filter = filter; }
  // The recordset reverse engineering is reading for this node; an opaque
  // shared reference, released by ResetFields.
  const std::shared_ptr<void> &Recordset() const { return m_recordset; }
  void SetRecordset(std::shared_ptr<void> recordset) { m_recordset = std::move(recordset); }
  // Instance nodes of this definition node, maintained by the dependency pass.
  QList<TcObject *> &InstanceIndex() { return m_instanceIndex; }
  TcTreeNode *TreeNode() const { return m_treeNode; }
  void SetTreeNode(TcTreeNode *node) { m_treeNode = node; }

  // ---- tree
  // The owner when it is a TcMetaData.
  TcMetaData *MetaOwner() const;
  // The topmost TcMetaData of the owner chain; this node when it has none.
  TcMetaData *MetaRoot() const;
  bool IsMetaRoot() const { return MetaOwner() == nullptr; }

  // ---- attributes (names ignore case)
  QString GetAttributeValue(const QString &name, TeAttributeKind kind = eakAttribute) const;
  // ATTRIBUTE children only.
  bool HasAttribute(const QString &name) const;
  // Finds the child or appends one named in upper case; returns it.
  TcMetaData *SetAttributeValue(const QString &name, TeAttributeKind kind, const QString &value);

  // ---- lookups (names and TYPE values ignore case; kinds are KindSet bits)
  // The first direct child of the kind whose TYPE is type; with an empty type
  // the first child of the kind.
  TcMetaData *FindChildByType(quint8 kind, const QString &type) const;
  bool HasChildOfType(quint8 kind, const QString &type) const;
  // Depth 1 looks at direct children; a child that does not match is searched
  // in turn while depth is above 1.
  bool HasChildOfTypeDepth(quint8 kind, const QString &type, int depth) const;
  // Pre-order from this node itself.
  TcMetaData *FindByKindAndName(TcKindSet kinds, const QString &name) const;
  // Depth 0 tests this node only; each level down costs one.
  TcMetaData *FindByKindAndNameDepth(TcKindSet kinds, const QString &name, int depth) const;
  // A dotted path: the first segment is an OBJECT anywhere below this node
  // (else below the root), each further segment an OBJECT or FIELD that is the
  // node found or one of its direct children (else the root or one of its).
  TcMetaData *FindByPath(const QString &path) const;
  TcMetaData *LookupName(const QString &name) const;
  // The first node registered under name whose kind is in kinds.
  TcMetaData *LookupNameOfKind(TcKindSet kinds, const QString &name) const;
  struct NameIndexEntry
  {
    QString Name;
    TcMetaData *Node = nullptr;
  };
  // This node's index in order, for inspection.
  QList<NameIndexEntry> NameIndex() const;
  int CountChildrenOfKind(quint8 kind) const;
  // This node or its nearest ancestor that is an OBJECT with a DISPLAY child.
  TcMetaData *GetDisplayObject() const;
  // A direct FIELD child has a resolved MTOK target.
  bool HasMtokField() const;
  // Names from the topmost non-empty full name down, joined by ".".
  QString GetFullName() const;
  // The nearest OBJECT's description for other nodes; else the "Description"
  // attribute or the full name.
  QString GetDescription() const;
  // Distinct TYPE values of the displayable SCRIPT nodes of OBJECTs in the
  // subtree, sorted ignoring case; "Default Script" when there is none.
  QStringList GetScriptTypes() const;

  // ---- messages
  // The text is normalised (escapes expanded, line breaks and runs of blanks
  // made one blank); a text the node already holds (ignoring ASCII case) is
  // not added again.
  void AddMessage(TeMessageLevel level, const QString &text, const QString &context);
  int MessageCount() const;
  // Adds the texts without context as AddMessage would have, had they been
  // added when the node held place messages: before those added since, and
  // a later one of the same text makes way for them.
  void InsertMessages(int place, TeMessageLevel level, const QStringList &texts);
  // "[level] text\n" (and "context\n" when there is one) for the subtree;
  // level 0 gives every level. The "\n" are the two-character escape.
  QString GetMessagesText(int level) const;
  // Clears the sink and adds one row per message of the subtree; true when any
  // row was added.
  bool FillMessageList(TcMessageListSink *sink) const;

  // ---- objects held by the root
  TcConnection *GetConnection() const;
  // Sets this node and every ancestor.
  void SetConnection(TcConnection *connection);
  TcMetaDataPreferences *GetPreferences() const;
  // Sets this node and every ancestor; the root owns the object and frees the
  // one it held before.
  void SetPreferences(TcMetaDataPreferences *preferences);
  // Kept on the root. Install a provider with TcValueProviderScope, which
  // removes it again on every path; a provider left installed would answer
  // references of unrelated evaluations.
  const TcValueProvider &GetValueProvider() const;
  void SetValueProvider(TcValueProvider provider);

  // ---- features, options, sections
  // Tool kinds 0 to 2 always; 3 with a FEATURE "SESSION MANAGER" child, 4 with
  // a FEATURE "QUERY" child.
  bool SupportsFeature(int toolKind) const;
  // The Value of the root's first OPTION child of that TYPE; empty when none.
  QString GetOption(const QString &name) const;
  // Appends an OPTION child to the root unless one of that TYPE exists.
  void AddOption(const QString &name, const QString &value);
  // The root's copies of the ITEM children of its FEATURE "SECTION", as FIELD
  // nodes; built on first use and kept for the root's lifetime.
  TcObject *GetSections() const;
  // False only when the first section of that name holds exactly "FALSE".
  bool IsSectionEnabled(const QString &name) const;

  // Delimiters for quoting identifiers in generated SQL, from the root's
  // OPTION "Column Name Delimiter": opening and closing delimiter separated by
  // a comma ("[,]"); one part alone serves as both. Empty when the option is
  // missing (the expression language then uses double quotes).
  TcIdentifierDelimiters IdentifierDelimiters() const;
  // How the product's SQL quotes and comments, from the root's OPTION "SQL
  // Syntax" (SqlSyntaxFromText); standard SQL when the option is missing.
  // Every splitting of the product's scripts reads them this way.
  TcSqlSyntax SqlSyntax() const;

  // ---- values
  // Applies the case flags, the ITEM spec (index, comma, separator) and the
  // filter (the characters a value may keep).
  QString FormatValue(const QString &value) const;
  // Maps a value into this product's terms through the VALUE children, in
  // document order, then FormatValue. A child with TRANSLATION makes the
  // result its NAME when one of the comma-separated aliases equals the value
  // given (trimmed, ignoring case), so of several the last wins. A child with
  // PATTERN, a regular expression (ignoring case; a dot matches a line
  // break too), makes the result its NAME
  // when the expression matches the whole result so far; one with SEARCH
  // replaces every match in the result so far by its NAME, leaving alone the
  // spans its SKIP expression matches (string literals, quoted names). In a
  // NAME, \1 to \9 stand for the match's groups. A child with a WHEN condition takes part
  // only when the condition, evaluated in context, is true; without a context
  // it takes no part. An invalid expression is a Warning on its VALUE node.
  QString TranslateValue(const QString &value, TcEvaluationContext *context = nullptr) const;
  // As TranslateValue for a value that comes from the product source (an
  // RDBMS name). VALUE children with an OTHERWISE attribute take no part in
  // TranslateValue; here, when no other child named the value (a PATTERN
  // that matched, a TRANSLATION alias it equals, a SEARCH that found it),
  // the first of them whose OTHERWISE is source and whose PATTERN matches
  // makes the result its NAME, and *otherwise is set to that child.
  QString TranslateValueFrom(const QString &value, TcEvaluationContext *context, const QString &source,
                             const TcMetaData **otherwise) const;

  // ---- instances (nodes of an instance tree that implement TcBoundInstance)
  // Every instance of this node in instanceRoot's subtree, itself included,
  // in pre-order.
  QList<TcObject *> GetInstances(TcObject *instanceRoot) const;
  // Removes each instance from its owner, which frees it; an instance nested in
  // another one goes with it.
  void ClearInstances(TcObject *instanceRoot) const;
  void NotifyInstances(TcObject *instanceRoot) const;

  // ---- evaluation
  // Evaluates expression on behalf of metaNode (the node the expression
  // belongs to; this node when null): failures become messages on this node,
  // sections are those of metaNode, a RULE metaNode raises alerts on an
  // instance context, the root's value provider answers references.
  TcExpressionResult Evaluate(const QString &expression, TcEvaluationContext *context, TcMetaData *metaNode,
                              const QString &typeText = {}, const TcValuePairs &parameters = {});
  // Evaluates the Value of every direct child whose kind is in kinds (and whose
  // TYPE is type, when type is not empty) and concatenates the texts; with the
  // kind set {RULE} each non-empty text is followed by CR LF. When any child
  // fails the whole result fails with empty text.
  TcExpressionResult EvaluateChildren(TcEvaluationContext *context, TcKindSet kinds, const QString &type);

  // Resolves MTOK attributes and dependency paths of the subtree against the
  // root; invalid ones become Warning messages.
  void ResolveReferences();

private:
  friend class TcValueProviderScope;

  bool InOwnIndex() const { return m_inOwnIndex; }
  TcNameIndex *IndexOfTree() const;
  bool IndexHolds(const TcMetaData *node) const;
  TcMetaData *LookupInIndex(const QString &name, std::optional<TcKindSet> kinds) const;
  void Register();
  void Reregister();
  void Unregister();
  static void UnregisterSubtree(TcMetaData *top);
  void AdoptSubtreeIndex(TcMetaData *top);
  // The PATTERN or SEARCH attribute of a VALUE node, compiled ignoring case
  // (PATTERN anchored at both ends).
  QRegularExpression ValuePattern(const QString &attribute);
  // Frees every child, deepest first, without recursion.
  void ReleaseChildren();
  void CopyFieldsFrom(const TcMetaData *source);
  // This root made a copy of the tree of an earlier reading (LoadFromFile).
  void CopyReadDocument(const TcMetaData &read);
  void ResolveNodeReferences(TcMetaData *root);
  // The tokens of this node's own value when expression is that value (the
  // template of every instance), else null.
  std::shared_ptr<const TcExpressionTokens> ValueTokens(const QString &expression) const;

  QString m_elementName;
  TcConnection *m_connection = nullptr;
  QList<TcMetaDataDependency> m_dependencies;
  std::unique_ptr<TcCollection> m_messages;
  TcMetaData *m_mtokTarget = nullptr;
  TeCaseOptions m_flags = 0;
  QString m_itemSpec;
  QString m_alias;
  qint32 m_pos = -1;
  TcValueProvider m_valueProvider;
  std::shared_ptr<void> m_recordset;
  QString m_filter;
  QList<TcObject *> m_instanceIndex;
  TcMetaDataPreferences *m_preferences = nullptr;
  mutable std::unique_ptr<TcObject> m_sections;
  // Scanned on first use, by whichever thread evaluates first.
  mutable std::atomic<std::shared_ptr<const TcExpressionTokens>> m_valueTokens;
  TcTreeNode *m_treeNode = nullptr;

  // Name index bookkeeping: the set (held by a tree's root), where this node's
  // entry lives, its key, and whether the node is in its own index.
  std::unique_ptr<TcNameIndex> m_nameIndex;
  mutable std::unique_ptr<TcSubtreeIndex> m_subtreeIndex;
  TcMetaData *m_indexHome = nullptr;
  QString m_indexKey;
  quint64 m_indexSequence = 0;
  bool m_inOwnIndex = false;
};

// Installs a value provider on a definition tree's root for one scope and puts
// back the provider it had before on every path. The tree must outlive the
// scope.
class TcValueProviderScope final
{
public:
  TcValueProviderScope(TcMetaData *node, TcValueProvider provider);
  ~TcValueProviderScope();
  Q_DISABLE_COPY_MOVE(TcValueProviderScope)

private:
  TcMetaData *m_root;
  TcValueProvider m_previous;
};
