// Reverse engineering, first half: the walk over the definition tree, the
// catalogue statements of every kind, the dependency pass and the computed
// fields, the refresh of one object kind, and the statements run by TYPE.
#include "engine/instances/DataInternal.h"
#include "engine/instances/ReverseEngineerInternal.h"
#include "engine/instances/Translate.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "platform/ado/AdoRecordset.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

TcReverseEngineerHooks &Hooks()
{
  static TcReverseEngineerHooks hooks;
  return hooks;
}

// Events are processed at most this often in the middle of a walk.
constexpr qint64 EventInterval = 20;

// Closes the recordset however the statement's handling ends.
struct RecordsetGuard
{
  AdoRecordsetPtr recordset;
  ~RecordsetGuard()
  {
    try {
      if (recordset && (recordset->State() & adStateOpen))
        recordset->Close();
    } catch (...) {
    }
  }
};

bool IsOpen(const AdoRecordsetPtr &recordset)
{
  return recordset && (recordset->State() & adStateOpen);
}

bool HasQueries(const TcMetaData *definition)
{
  return definition->CountChildrenOfKind(ekSQL) > 0 || definition->CountChildrenOfKind(ekOpenSchema) > 0;
}

template <class Visit> void ForEachDefinition(TcMetaData *top, Visit visit)
{
  std::vector<TcMetaData *> pending{top};
  while (!pending.empty()) {
    TcMetaData *node = pending.back();
    pending.pop_back();
    visit(node);
    const QList<TcBag *> &items = node->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (auto *child = dynamic_cast<TcMetaData *>(items.at(i)))
        pending.push_back(child);
  }
}

// The instances of the tree of the wanted definitions, by definition, in
// tree order. A large schema has a million instances, of a few definitions
// that dependencies name.
QHash<const TcMetaData *, QList<TcData *>> InstancesInTreeOrder(TcData *root,
                                                                const QSet<const TcMetaData *> &wanted)
{
  QHash<const TcMetaData *, QList<TcData *>> instances;
  if (wanted.isEmpty())
    return instances;
  ForEachData(root, [&](TcData *node) {
    if (node->MetaData() && wanted.contains(node->MetaData()))
      instances[node->MetaData()].append(node);
  });
  return instances;
}

// The first node in pre-order of a list of subtrees with a value, an exact
// match before one that differs in the case of ASCII letters.
struct FirstByValue
{
  QHash<QString, TcData *> Exact;
  QHash<QString, TcData *> Folded;

  void Add(TcData *node) { Add(node, TcReverseIndex::Fold(node->GetValue())); }
  void Add(TcData *node, const QString &folded)
  {
    const QString value = node->GetValue();
    if (!Exact.contains(value))
      Exact.insert(value, node);
    if (!Folded.contains(folded))
      Folded.insert(folded, node);
  }
  TcData *Find(const QString &value) const
  {
    if (TcData *exact = Exact.value(value))
      return exact;
    return Folded.value(TcReverseIndex::Fold(value));
  }
};

} // namespace

void SetReverseEngineerHooks(TcReverseEngineerHooks hooks)
{
  Hooks() = std::move(hooks);
}

// ---------------------------------------------------------------- entry points

bool ReverseEngineer(TcMetaData *definition, TcData *root, int level, const TcValuePairs &parameters)
{
  if (!definition || !root)
    return true;
  if (!root->MetaData())
    root->SetMetaData(definition->MetaRoot());
  TcReverseWalk walk(definition, root, parameters, nullptr, Hooks());
  walk.Run(definition, level);
  return true;
}

bool ReverseEngineerOn(TcMetaData *definition, TcData *root, TcConnection *connection,
                       TcReverseEngineerHooks hooks)
{
  if (!definition || !root)
    return true;
  if (!root->MetaData())
    root->SetMetaData(definition->MetaRoot());
  TcReverseWalk walk(definition, root, {}, connection, std::move(hooks));
  walk.Run(definition, 0);
  return true;
}

namespace {

int MessageCount(TcMetaData *definition)
{
  int count = 0;
  ForEachDefinition(definition, [&count](TcMetaData *node) {
    if (node->Messages())
      count += node->Messages()->GetCount();
  });
  return count;
}

// The instances a refresh replaces, out of the tree but alive and still
// linked, so that a failed read can put them back as they were.
struct TcSetAside
{
  TcCollection *Owner;
  int Index;
  TcObject *Instance;
};

} // namespace

bool RefreshInstances(TcMetaData *definition, TcData *root, QString *error)
{
  if (!definition || !root)
    return true;
  std::vector<TcSetAside> aside;
  for (TcObject *instance : definition->GetInstances(root)) {
    auto *owner = dynamic_cast<TcCollection *>(instance->Owner());
    const int index = owner && owner != instance ? owner->IndexOf(instance) : -1;
    if (index >= 0)
      aside.push_back({owner, index, instance});
  }
  // Last first, so that each index is still right when it is taken; the
  // collection's own DeleteItem keeps the links (TcData's would unlink).
  for (auto it = aside.rbegin(); it != aside.rend(); ++it)
    it->Owner->TcCollection::DeleteItem(it->Index, false);

  const int messagesBefore = MessageCount(definition);
  QString failure;
  try {
    ReverseEngineer(definition, root, 0, {});
  } catch (const TcException &exception) {
    failure = exception.Message();
  }
  const TcConnection *connection = definition->GetConnection();
  if (failure.isEmpty() && connection && connection->ConnectionLost())
    failure = ConnectionLostMessage;
  if (failure.isEmpty() && MessageCount(definition) > messagesBefore)
    failure = u"The catalogue could not be read."_s;

  if (!failure.isEmpty()) {
    // What the failed read made goes; what was there comes back in place.
    definition->ClearInstances(root);
    for (const TcSetAside &item : aside)
      item.Owner->Insert(item.Index, item.Instance);
    definition->NotifyInstances(root);
    if (error)
      *error = failure;
    return false;
  }
  for (const TcSetAside &item : aside) {
    // Back for a moment, so that leaving takes it out of every dependency list.
    item.Owner->Add(item.Instance);
    item.Owner->Remove(item.Instance);
  }
  definition->NotifyInstances(root);
  return true;
}

bool ExecuteSQLOfType(TcMetaData *definition, const QString &typeName)
{
  if (!definition)
    return true;
  bool succeeded = true;
  bool lost = false;
  ForEachDefinition(definition, [&](TcMetaData *node) {
    if (lost || node->Kind() != ekSQL || !node->HasAttribute(u"TYPE"_s) ||
        node->GetAttributeValue(u"TYPE"_s) != typeName)
      return;
    const QString statement = node->GetValue();
    TcExecute runner;
    runner.SetConnection(node->GetConnection());
    QString errors;
    try {
      if (node->GetAttributeValue(u"MODE"_s) == u"UNDIRECTION"_s) {
        if (!runner.ExecuteGenerated(statement) && runner.ErrorText().isEmpty())
          errors = u"Generated statements failed."_s;
      } else {
        RecordsetGuard guard{runner.OpenQuery(statement)};
      }
      if (errors.isEmpty())
        errors = runner.GetErrors();
    } catch (const TcException &failure) {
      errors = failure.Message();
    }
    if (!errors.isEmpty()) {
      node->AddMessage(emlSQLError, errors, statement);
      succeeded = false;
    }
    // The statements after it would fail the same way.
    if (const TcConnection *connection = node->GetConnection(); connection && connection->ConnectionLost()) {
      node->AddMessage(emlSQLError, ConnectionLostMessage, {});
      lost = true;
    }
  });
  return succeeded;
}

// ---------------------------------------------------------------- the walk

TcReverseWalk::TcReverseWalk(TcMetaData *start, TcData *root, TcValuePairs parameters,
                             TcConnection *connection, TcReverseEngineerHooks hooks)
    : m_start(start), m_root(root), m_parameters(std::move(parameters)), m_index(root),
      m_firstTag(NextObjectTag.load()), m_connection(connection), m_hooks(std::move(hooks))
{
  m_sinceEvents.start();
}

TcConnection *TcReverseWalk::Connection(const TcMetaData *object) const
{
  return m_connection ? m_connection : object->GetConnection();
}

void TcReverseWalk::ThrowIfLost(const TcMetaData *object) const
{
  // The walk ends at a lost connection: every later statement would fail the
  // same way, and the tree would look complete when it is not.
  const TcConnection *connection = Connection(object);
  if (connection && connection->ConnectionLost())
    throw TcException(ConnectionLostMessage);
}

TcReverseWalk::~TcReverseWalk() = default;

void TcReverseWalk::Hint(const QString &text)
{
  if (m_hooks.Hint)
    m_hooks.Hint(text);
}

void TcReverseWalk::Pump(bool force)
{
  if (!force && m_sinceEvents.elapsed() < EventInterval)
    return;
  if (m_hooks.ProcessEvents)
    m_hooks.ProcessEvents();
  else if (QCoreApplication::instance())
    QCoreApplication::processEvents();
  m_sinceEvents.restart();
}

void TcReverseWalk::Run(TcMetaData *definition, int level)
{
  struct HintClear
  {
    TcReverseWalk *walk;
    ~HintClear() { walk->Hint({}); }
  } hintClear{this};

  const int sqlCount = definition->CountChildrenOfKind(ekSQL);
  int counter = sqlCount < 2 ? -1 : 0;
  const QList<TcBag *> children = definition->Items();
  for (TcBag *item : children) {
    auto *child = dynamic_cast<TcMetaData *>(item);
    if (!child)
      continue;
    Pump();
    if (child->Kind() == ekSQL && !child->HasAttribute(u"TYPE"_s)) {
      if (child->HasAttribute(u"SLICE"_s)) {
        ProcessSlicedSQL(definition, child, counter);
      } else if (child->HasAttribute(u"MODE"_s) || child->HasAttribute(u"PARAMETER"_s)) {
        if (child->GetAttributeValue(u"MODE"_s) == u"UNDIRECTION"_s)
          ProcessStatementQuery(definition, child);
        else if (child->HasAttribute(u"PARAMETER"_s))
          ProcessParameterSQL(definition, child);
      } else {
        TcDataContext context(m_root);
        const TcExpressionResult statement =
            definition->Evaluate(child->GetValue(), &context, child, {}, m_parameters);
        if (statement.ok)
          ProcessSQL(definition, child, statement.text, counter);
      }
      ++counter;
    } else if (child->Kind() == ekOpenSchema && child->HasAttribute(u"TYPE"_s)) {
      ProcessOpenSchema(definition, child, SchemaNameIndex(child->GetAttributeValue(u"TYPE"_s)));
    } else if (child->Kind() == ekObject && !HasQueries(child)) {
      NewInstance(child, m_root);
    }
  }

  if (!HasQueries(definition) || !m_index.InstancesOf(definition).isEmpty())
    for (TcBag *item : children)
      if (auto *child = dynamic_cast<TcMetaData *>(item); child && child->Kind() == ekObject)
        Run(child, level + 1);

  if (level == 0) {
    ResolveDependencies(definition);
    m_root->SetDependencies();
    ComputeScriptFields(definition);
    ReportErrorTemplates(definition);
    // Once, for the whole tree: nothing reads the states while the walk runs,
    // and a pass over every node per object kind would make the walk's cost
    // grow with the kinds times the tree.
    m_root->SetState(edsDB);
  }
  Pump(true);
}

void TcReverseWalk::ReportErrorTemplates(TcMetaData *definition)
{
  // An object the definition reads but cannot script says so; its fields
  // always hold what the product gave, so only objects are asked.
  TcErrorTemplateReport own;
  TcErrorTemplateReport &report = m_hooks.ErrorTemplates ? *m_hooks.ErrorTemplates : own;
  report.Clear();
  ForEachDefinition(definition, [&](TcMetaData *node) {
    if (node->Kind() == ekObject && node->CountChildrenOfKind(ekError) > 0)
      report.Add(node, m_index.InstancesOf(node));
  });
  if (!m_hooks.ErrorTemplates)
    report.Run();
}

void TcErrorTemplateReport::Add(TcMetaData *object, QList<TcData *> instances)
{
  if (!instances.isEmpty())
    m_objects.push_back({object, object->MessageCount(), std::move(instances)});
}

void TcErrorTemplateReport::Run()
{
  // The pass only reads the tree: a read scope keeps a schema's fields from
  // being looked for among all its objects once per object below it. A large
  // schema has tens of thousands of such objects: they are asked on several
  // threads, each with a read scope of its own, and the warnings are added
  // in the objects' order.
  if (!m_objects.empty())
    m_objects.front().Definition->GetSections();
  for (const TsObject &object : m_objects) {
    std::vector<QStringList> texts(size_t(object.Instances.size()));
    RunInSlices(texts.size(), 2048, [&](size_t, size_t first, size_t last) {
      const TcDataReadScope scope;
      for (size_t i = first; i < last; ++i)
        texts[i] = ErrorTemplateTexts(object.Instances.at(qsizetype(i)));
    });
    QStringList warnings;
    for (const QStringList &instanceTexts : texts)
      warnings << instanceTexts;
    object.Definition->InsertMessages(object.Place, emlWarning, warnings);
  }
  m_objects.clear();
}

// ---------------------------------------------------------------- statements

void TcReverseWalk::RecordFailure(TcMetaData *object, const QString &text, const QString &statement)
{
  // A walk ended from outside cancels the statement it waits for: it ends
  // here, without blaming the statement.
  Pump(true);
  object->AddMessage(emlSQLError, text, statement);
}

void TcReverseWalk::RecordErrors(TcMetaData *object, TcMetaData *query, const QString &statement,
                                 const QString &errors)
{
  Pump(true);
  bool templated = false;
  for (TcBag *item : query->Items()) {
    auto *error = dynamic_cast<TcMetaData *>(item);
    if (!error || error->Kind() != ekError)
      continue;
    templated = true;
    TcDataContext context(m_root);
    TcValuePairs parameters = m_parameters;
    parameters.append({u"$ERROR"_s, errors});
    const TcExpressionResult message = query->Evaluate(error->GetValue(), &context, error, {}, parameters);
    if (!message.text.isEmpty())
      object->AddMessage(emlSQLError, message.text, statement);
  }
  if (!templated)
    object->AddMessage(emlSQLError, errors, statement);
}

void TcReverseWalk::ProcessSQL(TcMetaData *object, TcMetaData *query, const QString &statement, int counter)
{
  if (statement.isEmpty())
    return;
  const QString description = object->GetDescription();
  Hint(counter == -1 ? u"Processing %1"_s.arg(description)
                     : u"Processing %1 (%2)"_s.arg(description).arg(counter));
  Pump(true);
  RunAndLoad(object, query, statement, nullptr);
}

void TcReverseWalk::RunAndLoad(TcMetaData *object, TcMetaData *query, const QString &statement,
                               TcData *instance)
{
  try {
    TcExecute runner;
    runner.SetConnection(Connection(object));
    // The walk reads values by column name: its results need no
    // nullability or base tables, which the driver may look up per table.
    runner.SetPlainColumns(true);
    // A catalogue's rows, as many as the schema has objects: read whole.
    runner.SetWholeResult(true);
    RecordsetGuard guard{runner.OpenQuery(statement)};
    const QString errors = runner.GetErrors();
    if (!errors.isEmpty())
      RecordErrors(object, query, statement, errors);
    else if (IsOpen(guard.recordset) && !(instance && guard.recordset->Eof()))
      LoadRecordset(object, query, *guard.recordset, instance, statement);
  } catch (const TcException &failure) {
    RecordFailure(object, failure.Message(), statement);
  }
  ThrowIfLost(object);
}

void TcReverseWalk::ProcessStatementQuery(TcMetaData *object, TcMetaData *query)
{
  TcDataContext context(m_root);
  const TcExpressionResult evaluated = object->Evaluate(query->GetValue(), &context, query, {}, m_parameters);
  if (!evaluated.ok || evaluated.text.isEmpty())
    return;
  const QString statement = evaluated.text;
  Hint(u"Processing %1"_s.arg(object->GetDescription()));
  Pump(true);
  // The generating result is read whole first: the generated statements run
  // on the same connection, and may change what it reads.
  QStringList generated;
  try {
    TcExecute runner;
    runner.SetConnection(Connection(object));
    runner.SetPlainColumns(true);
    runner.SetWholeResult(true);
    RecordsetGuard guard{runner.OpenQuery(statement)};
    const QString errors = runner.GetErrors();
    if (!errors.isEmpty())
      RecordErrors(object, query, statement, errors);
    else if (IsOpen(guard.recordset) && guard.recordset->Fields().Count() > 0)
      while (!guard.recordset->Eof()) {
        Pump();
        generated << FieldValueText(guard.recordset->Fields().Item(0));
        guard.recordset->MoveNext();
      }
  } catch (const TcException &failure) {
    RecordFailure(object, failure.Message(), statement);
  }
  ThrowIfLost(object);
  // Each generated statement runs as the database gave it, never evaluated
  // again: its quotes and operators are SQL, not the expression language.
  for (const QString &text : std::as_const(generated)) {
    Pump();
    ProcessSQL(object, query, text, -1);
  }
}

void TcReverseWalk::ProcessParameterSQL(TcMetaData *object, TcMetaData *query)
{
  auto *driver =
      dynamic_cast<TcMetaData *>(object->MetaRoot()->FindByName(query->GetAttributeValue(u"PARAMETER"_s)));
  if (!driver || query->GetValue().isEmpty())
    return;
  const QList<TcData *> instances = m_index.InstancesOf(driver);
  for (TcData *instance : instances) {
    Pump();
    TcDataContext context(instance);
    const TcExpressionResult evaluated =
        object->Evaluate(query->GetValue(), &context, query, {}, m_parameters);
    if (evaluated.ok)
      ProcessInstanceSQL(object, query, evaluated.text, instance);
  }
}

void TcReverseWalk::ProcessInstanceSQL(TcMetaData *object, TcMetaData *query, const QString &statement,
                                       TcData *instance)
{
  if (statement.isEmpty())
    return;
  Hint(u"Processing %1"_s.arg(object->GetDescription()));
  Pump();
  RunAndLoad(object, query, statement, instance);
}

void TcReverseWalk::ProcessSlicedSQL(TcMetaData *object, TcMetaData *query, int counter)
{
  // "TABLE.OBJECTID": the values of the OBJECTID field of the TABLE instances.
  const QString slice = query->GetAttributeValue(u"SLICE"_s);
  const qsizetype dot = slice.lastIndexOf(u'.');
  auto *driver =
      dot > 0 ? dynamic_cast<TcMetaData *>(object->MetaRoot()->FindByName(slice.left(dot))) : nullptr;
  if (!driver || query->GetValue().isEmpty())
    return;
  const QString fieldName = slice.mid(dot + 1);
  bool sized = false;
  const int size = query->GetAttributeValue(u"SIZE"_s).toInt(&sized);
  const QList<TcData *> sliced = m_index.InstancesOf(driver);
  // The values of the sliced instances below owner (all of them without one).
  const auto valuesBelow = [&](const TcData *owner) {
    QStringList values;
    for (const TcData *instance : sliced) {
      if (owner) {
        const TcBag *above = instance->Owner();
        while (above && above != owner)
          above = above->Owner();
        if (!above)
          continue;
      }
      if (const TcData *field = TcReverseIndex::FirstField(instance, fieldName);
          field && !field->GetValue().isEmpty())
        values << field->GetValue();
    }
    return values;
  };
  // Each slice evaluated in the context of owner (the root without one).
  const auto runSlices = [&](TcData *owner, const QStringList &values) {
    const qsizetype step = sized && size > 0 ? size : std::max<qsizetype>(values.size(), 1);
    for (qsizetype first = 0; first < values.size(); first += step) {
      Pump();
      TcValuePairs parameters = m_parameters;
      parameters.append({u"$SLICE"_s, values.mid(first, step).join(u',')});
      TcDataContext context(owner ? owner : m_root);
      const TcExpressionResult statement =
          object->Evaluate(query->GetValue(), &context, query, {}, parameters);
      if (!statement.ok)
        continue;
      if (owner)
        ProcessInstanceSQL(object, query, statement.text, owner);
      else
        ProcessSQL(object, query, statement.text, counter);
    }
  };
  if (!query->HasAttribute(u"PARAMETER"_s)) {
    runSlices(nullptr, valuesBelow(nullptr));
    return;
  }
  // With a PARAMETER the query runs per instance of that object, as a
  // per-instance query does, once per slice of the instances below it.
  auto *parameter =
      dynamic_cast<TcMetaData *>(object->MetaRoot()->FindByName(query->GetAttributeValue(u"PARAMETER"_s)));
  if (!parameter)
    return;
  for (TcData *owner : m_index.InstancesOf(parameter))
    runSlices(owner, valuesBelow(owner));
}

void TcReverseWalk::ProcessOpenSchema(TcMetaData *object, TcMetaData *query, int schemaIndex)
{
  const int index = schemaIndex >= 0 && schemaIndex < SchemaCount ? schemaIndex : 0;
  const QString context = u"OpenSchema(%1)"_s.arg(SchemaNames[index]);
  Hint(u"Processing OpenSchema for %1"_s.arg(object->GetDescription()));
  Pump(true);
  QVariant restriction;
  const QString id = FindValuePair(m_parameters, u"$ID"_s);
  if (!id.isEmpty())
    restriction = id;
  try {
    TcExecute runner;
    runner.SetConnection(Connection(object));
    RecordsetGuard guard{runner.OpenSchema(SchemaValues[index], restriction)};
    const QString errors = runner.GetErrors();
    if (!errors.isEmpty())
      RecordErrors(object, query, context, errors);
    else if (IsOpen(guard.recordset))
      LoadRecordset(object, query, *guard.recordset, nullptr, context);
  } catch (const TcException &failure) {
    RecordFailure(object, failure.Message(), context);
  }
  ThrowIfLost(object);
}

// ---------------------------------------------------------------- dependencies

void TcReverseWalk::DeclareOnce(TcData *declaring, const TcData *target)
{
  const QString name = target->GetValue();
  const QString path = target->MetaData() ? target->MetaData()->GetFullName() : QString();
  for (TcBag *item : declaring->DeclaredDependencies().Items())
    if (auto *declared = dynamic_cast<TcObject *>(item);
        declared && declared->Name() == name && declared->GetValue() == path)
      return;
  declaring->DeclareDependency(name, path);
}

void TcReverseWalk::ResolveDependencies(TcMetaData *start)
{
  QSet<const TcMetaData *> wanted;
  ForEachDefinition(start, [&](TcMetaData *definition) {
    for (const TcMetaDataDependency &entry : definition->Dependencies()) {
      wanted.insert(definition);
      if (entry.Target)
        wanted.insert(entry.Target);
    }
  });
  const QHash<const TcMetaData *, QList<TcData *>> ordered = InstancesInTreeOrder(m_root, wanted);
  // A target's subtrees hold most of a large schema (a table's columns and
  // fields): only the nodes whose value, letter case aside, is looked up
  // there are indexed. The lookups are those of the pass below.
  QHash<const TcMetaData *, QSet<QString>> looked;
  ForEachDefinition(start, [&](TcMetaData *definition) {
    const QList<TcData *> instances = ordered.value(definition);
    if (instances.isEmpty())
      return;
    for (const TcMetaDataDependency &entry : definition->Dependencies())
      if (entry.Target) {
        QSet<QString> &values = looked[entry.Target];
        for (const TcData *instance : instances)
          if (!instance->GetValue().isEmpty())
            values.insert(TcReverseIndex::Fold(instance->GetValue()));
      }
  });
  QHash<const TcMetaData *, FirstByValue> targets;
  auto targetsOf = [&](const TcMetaData *definition) -> const FirstByValue & {
    auto it = targets.find(definition);
    if (it != targets.end())
      return *it;
    FirstByValue &found = targets[definition];
    const QSet<QString> values = looked.value(definition);
    // An instance inside a subtree already indexed was indexed with it.
    QSet<const TcData *> tops;
    for (TcData *instance : ordered.value(definition)) {
      bool inside = false;
      for (const TcData *node = instance; node && !inside; node = node->DataOwner())
        inside = tops.contains(node);
      if (inside)
        continue;
      tops.insert(instance);
      ForEachData(instance, [&](TcData *node) {
        const QString folded = TcReverseIndex::Fold(node->GetValue());
        if (values.contains(folded))
          found.Add(node, folded);
      });
    }
    return found;
  };

  ForEachDefinition(start, [&](TcMetaData *definition) {
    const QList<TcData *> instances = ordered.value(definition);
    if (definition->Dependencies().isEmpty() || instances.isEmpty())
      return;
    for (const TcMetaDataDependency &entry : definition->Dependencies()) {
      Pump();
      if (entry.Target) {
        const FirstByValue &candidates = targetsOf(entry.Target);
        for (TcData *instance : instances) {
          // An empty value names nothing.
          if (instance->GetValue().isEmpty())
            continue;
          TcData *found = candidates.Find(instance->GetValue());
          if (!found)
            continue;
          for (TcData *object = instance->ObjectInstance(); object;) {
            if (object->MetaData() && !object->MetaData()->HasAttribute(u"PARENTDEPENDENCY"_s) &&
                object->IsDisplayObject()) {
              DeclareOnce(object, found);
              break;
            }
            TcData *owner = object->DataOwner();
            object = owner ? owner->ObjectInstance() : nullptr;
          }
        }
      } else if (entry.Text.left(6).compare(u"SELECT"_s, Qt::CaseInsensitive) == 0) {
        RunDependencyQuery(definition, entry.Text);
      }
    }
  });
}

const QSet<QString> *TcReverseWalk::LeftOutKeys(TcMetaData *object)
{
  const QString statement = object ? object->GetAttributeValue(u"LEFTOUT"_s) : QString();
  if (statement.isEmpty())
    return nullptr;
  if (const auto found = m_leftOut.find(object); found != m_leftOut.end())
    return &found->second;
  QSet<QString> &keys = m_leftOut[object];
  TcExecute runner;
  runner.SetConnection(Connection(object));
  runner.SetPlainColumns(true);
  runner.SetWholeResult(true);
  RecordsetGuard guard;
  QString errors;
  try {
    guard.recordset = runner.OpenQuery(statement);
    errors = runner.GetErrors();
  } catch (const TcException &failure) {
    errors = failure.Message();
  }
  if (errors.isEmpty() && IsOpen(guard.recordset)) {
    AdoRecordset &recordset = *guard.recordset;
    while (!recordset.Eof()) {
      keys.insert(FieldValueText(recordset.Fields().Item(0)));
      recordset.MoveNext();
    }
  } else {
    object->AddMessage(
        emlSQLError, u"The LEFTOUT statement of object '%1' failed: %2"_s.arg(object->GetFullName(), errors),
        statement);
  }
  return &keys;
}

void TcReverseWalk::RunDependencyQuery(TcMetaData *definition, const QString &statement)
{
  Hint(u"Dependencies for %1"_s.arg(definition->GetDescription()));
  Pump(true);
  auto fail = [&](const QString &message) {
    return TcException(
        u"Dependency Query statement for object '%1' failed:\\n Message: '%2'\\nQuery: '%3'"_s.arg(
            m_start->Name(), message, statement));
  };
  TcExecute runner;
  runner.SetConnection(Connection(definition));
  runner.SetPlainColumns(true);
  runner.SetWholeResult(true);
  RecordsetGuard guard;
  try {
    guard.recordset = runner.OpenQuery(statement);
  } catch (const TcException &failure) {
    throw fail(failure.Message());
  }
  const QString errors = runner.GetErrors();
  if (!errors.isEmpty())
    throw fail(errors);
  if (!IsOpen(guard.recordset))
    throw fail(u"The statement returned no result."_s);
  AdoRecordset &recordset = *guard.recordset;
  const int columns = recordset.Fields().Count();
  if (columns != 2) {
    definition->AddMessage(
        emlSQLError,
        u"Dependency Query statement for object '%1' failed: The dependency SQL statement must "
        "have 2 columns. Column 1 is the name and value of the object field, Column 2 is the "
        "dependency object name."_s.arg(definition->GetFullName()),
        {});
    return;
  }
  if (definition->Kind() != ekField) {
    definition->AddMessage(
        emlSQLError,
        u"Dependency Query statement for object '%1' failed: A SQL dependency can only be attached to an object field."_s
            .arg(definition->GetFullName()),
        {});
    return;
  }
  FirstByValue fields;
  for (TcData *instance : m_index.InstancesOf(definition)) {
    if (instance->Kind() == ekField)
      fields.Add(instance);
    for (TcBag *item : instance->Items())
      if (auto *child = AsData(item); child && child->Kind() == ekField)
        fields.Add(child);
  }
  FirstByValue objects;
  ForEachData(m_root, [&](TcData *node) {
    if (node->Kind() == ekObject)
      objects.Add(node);
  });
  recordset.ReadAhead();
  while (!recordset.Eof()) {
    Pump();
    TcData *field = fields.Find(FieldValueText(recordset.Fields().Item(0)));
    TcData *target = field ? objects.Find(FieldValueText(recordset.Fields().Item(1))) : nullptr;
    if (field && target)
      if (TcData *object = field->ObjectInstance())
        DeclareOnce(object, target);
    recordset.MoveNext();
  }
}

// ---------------------------------------------------------------- computed fields

void TcReverseWalk::ComputeScriptFields(TcMetaData *start)
{
  ForEachDefinition(start, [&](TcMetaData *definition) {
    TcMetaData *owner = definition->MetaOwner();
    if (definition->Kind() != ekField || !owner || definition->CountChildrenOfKind(ekScript) == 0)
      return;
    QList<TcMetaData *> scripts;
    for (TcBag *item : definition->Items())
      if (auto *script = dynamic_cast<TcMetaData *>(item);
          script && script->Kind() == ekScript && !script->GetValue().isEmpty())
        scripts.append(script);
    const QList<TcData *> objects = m_index.InstancesOf(owner);
    for (TcData *object : objects) {
      Pump();
      TcData *field = object->FindItem(definition);
      if (!field) {
        field = new TcData(object);
        field->SetMetaData(definition);
        object->Add(field);
      }
      field->SetValue({});
      for (TcMetaData *script : std::as_const(scripts)) {
        TcDataContext context(object);
        const TcExpressionResult result = owner->Evaluate(script->GetValue(), &context, owner);
        field->SetValue(ExpandEscapes(result.text));
      }
      field->SetFound(true);
    }
  });
}
