#pragma once
// Internal to reverse engineering: the lookups of one walk and the walk
// itself.
#include "engine/instances/Data.h"
#include "engine/instances/ReverseEngineer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>

class AdoRecordset;
class TcConnection;

// The lookups reverse engineering makes for every row, answered by hash
// tables kept in step with the instances the walk creates, so that a row
// costs the same however many objects the database holds. The tables are
// built from the tree when first asked; the walk reports every instance it
// adds and every field value it sets. Values are compared ignoring the case
// of ASCII letters, an exact match being preferred; of several matches the
// first in tree order is answered, as a search of the tree would.
class TcReverseIndex final
{
public:
  struct ValueMap;

  explicit TcReverseIndex(TcData *root);
  ~TcReverseIndex();
  Q_DISABLE_COPY_MOVE(TcReverseIndex)

  TcData *Root() const { return m_root; }
  // Those in the tree when the walk began, in tree order, then those the
  // walk created, in creation order.
  QList<TcData *> InstancesOf(const TcMetaData *definition) const;
  void InstanceAdded(TcData *instance);
  // A field instance got its value: a new one, or one whose value changed
  // from previous.
  void FieldValueChanged(TcData *field, const QString &previous, bool isNew);

  // The instances of objectDefinition by the value of their first FIELD child
  // named fieldName: a handle for Find, kept for the walk.
  ValueMap *FieldMap(const TcMetaData *objectDefinition, const QString &fieldName);
  TcData *Find(ValueMap *map, const QString &value) const;
  // The field instance bound to definition with value whose object is a
  // direct child of parent: the instance a row meets again by its ID.
  TcData *FindByValue(TcData *parent, const TcMetaData *definition, const QString &value);

  // Whether a precedes b in pre-order.
  static bool Precedes(const TcData *a, const TcData *b);
  // ASCII letters in lower case, everything else as it is.
  static QString Fold(const QString &value);
  static TcData *FirstField(const TcData *object, const QString &name);

private:
  ValueMap &ValueMapOf(const TcMetaData *definition);

  TcData *m_root;
  QHash<const TcMetaData *, QList<TcData *>> m_instances;
  const TcMetaData *m_lastDefinition = nullptr;
  QList<TcData *> *m_lastInstances = nullptr;
  QHash<const TcMetaData *, QList<ValueMap *>> m_fieldMaps;
  QHash<const TcMetaData *, ValueMap *> m_valueMaps;
  std::vector<std::unique_ptr<ValueMap>> m_maps;
};

// One reverse engineering from its start node.
class TcReverseWalk final
{
public:
  // Statements run on connection, or on the definition's when null.
  TcReverseWalk(TcMetaData *start, TcData *root, TcValuePairs parameters, TcConnection *connection,
                TcReverseEngineerHooks hooks);
  ~TcReverseWalk();
  Q_DISABLE_COPY_MOVE(TcReverseWalk)

  // The walk of one definition node at a level; level 0 ends with the
  // dependencies and the computed fields.
  void Run(TcMetaData *definition, int level);

  // ---- queries (ReverseEngineer.cpp)
  // Runs an evaluated statement and loads its rows.
  void ProcessSQL(TcMetaData *object, TcMetaData *query, const QString &statement, int counter);
  void ProcessStatementQuery(TcMetaData *object, TcMetaData *query);
  void ProcessParameterSQL(TcMetaData *object, TcMetaData *query);
  // Runs the query once per slice of the instances its SLICE names, at most
  // SIZE of them: $SLICE is their field values, comma-separated.
  void ProcessSlicedSQL(TcMetaData *object, TcMetaData *query, int counter);
  void ProcessOpenSchema(TcMetaData *object, TcMetaData *query, int schemaIndex);
  void ResolveDependencies(TcMetaData *definition);
  void ComputeScriptFields(TcMetaData *definition);
  // The ERROR templates of the objects of definition's subtree, for each of
  // their instances: Warnings on the definitions.
  void ReportErrorTemplates(TcMetaData *definition);

  // ---- rows to instances (ReverseEngineerLoad.cpp)
  // Turns the remaining rows into instances; the recordset is closed and the
  // value provider removed on every path.
  void LoadRecordset(TcMetaData *object, TcMetaData *source, AdoRecordset &recordset, TcData *parentHint,
                     const QString &contextText);
  // The instances of definition (of its object, for a FIELD) by the value of
  // their first field named like the last part of fieldName ("TABLE.NAME"
  // looks at NAME): how MTOK and KEY find an instance.
  TcReverseIndex::ValueMap *FieldMapOf(const TcMetaData *definition, const QString &fieldName);

  // Hint line and event processing; events are processed at most every few
  // milliseconds unless forced.
  void Hint(const QString &text);
  void Pump(bool force = false);

private:
  struct LoadPlan;
  TcData *RowInstance(TcMetaData *object, TcMetaData *source, AdoRecordset &recordset, TcData *parent,
                      const LoadPlan &plan);
  TcData *NewInstance(TcMetaData *definition, TcData *parent);
  // An instance a row meets again by ID or KEY.
  void MeetAgain(TcData *instance);
  void LoadFields(TcData *instance, AdoRecordset &recordset, const LoadPlan &plan, bool fresh);
  // Opens statement on the object's connection: its rows, or null when it
  // returned none or failed (its errors then went to the object).
  std::shared_ptr<AdoRecordset> OpenStatement(TcMetaData *object, TcMetaData *query,
                                              const QString &statement);
  // Adds the query's error text, or its ERROR templates, to the object.
  void RecordErrors(TcMetaData *object, TcMetaData *query, const QString &statement, const QString &errors);
  void RecordFailure(TcMetaData *object, const QString &text, const QString &statement);
  void DeclareOnce(TcData *declaring, const TcData *target);
  void RunDependencyQuery(TcMetaData *definition, const QString &statement);
  // The keys an object's LEFTOUT statement gives, run once per walk; null
  // without one.
  const QSet<QString> *LeftOutKeys(TcMetaData *object);
  bool CreatedInWalk(const TcData *node) const { return node->GetTag() >= m_firstTag; }
  TcConnection *Connection(const TcMetaData *object) const;
  void ThrowIfLost(const TcMetaData *object) const;

  TcMetaData *m_start;
  TcData *m_root;
  TcValuePairs m_parameters;
  TcReverseIndex m_index;
  // Nodes created by the walk have tags from here on.
  int32_t m_firstTag;
  // Fields from before the walk that got their value in it: a later row of
  // the same object keeps the value, as it keeps that of a field the walk
  // created, while a value from before the walk is replaced by the
  // database's current one.
  QSet<const TcData *> m_setInWalk;
  // Objects from before the walk that a row met again (by ID or KEY): they
  // lose their declared dependencies, which the walk's dependency pass
  // declares again from the current rows.
  QSet<const TcData *> m_metInWalk;
  // Node-based, so the sets keep their addresses as more are added.
  std::map<const TcMetaData *, QSet<QString>> m_leftOut;
  // The ID keys of rows left out because their parent was: their own rows
  // go with them.
  std::map<const TcMetaData *, QSet<QString>> m_wentWithParent;
  QElapsedTimer m_sinceEvents;
  TcConnection *m_connection;
  TcReverseEngineerHooks m_hooks;
};
