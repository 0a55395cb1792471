// Reverse engineering, second half: the rows of a catalogue result become
// instances. Columns are matched to FIELD definitions by MAP, NAME or ALIAS;
// a row's object is found again by KEY or ID or created under its parent
// (the instance a per-instance query ran for, the instance its MTOK field
// names, or the root); each field keeps the first non-empty value the walk
// reads for it.
#include "engine/instances/ReverseEngineerInternal.h"
#include "engine/running/Connection.h"
#include "platform/Exception.h"
#include "platform/ado/AdoRecordset.h"

using namespace Qt::StringLiterals;

namespace {

bool SameName(const QString &a, const QString &b)
{
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

QList<TcMetaData *> ChildrenOfKind(const TcMetaData *node, quint8 kind)
{
  QList<TcMetaData *> children;
  for (TcBag *item : node->Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item); child && child->Kind() == kind)
      children.append(child);
  return children;
}

// The column that feeds a FIELD: its MAP position, else the first column
// named like the field or its ALIAS; -1 when none.
int RecordsetColumn(AdoRecordset &recordset, const TcMetaData *field, const TcMetaData *source)
{
  const AdoFields &fields = recordset.Fields();
  if (source) {
    const int position = FindMapPosition(source, field->Name());
    if (position != -1)
      return position >= 0 && position < fields.Count() ? position : -1;
  }
  for (int i = 0; i < fields.Count(); ++i) {
    const QString name = fields.Item(i).Name();
    if (SameName(name, field->Name()) || (!field->Alias().isEmpty() && SameName(name, field->Alias())))
      return i;
  }
  return -1;
}

int ColumnNamed(AdoRecordset &recordset, const QString &name)
{
  const AdoFields &fields = recordset.Fields();
  for (int i = 0; i < fields.Count(); ++i)
    if (SameName(fields.Item(i).Name(), name))
      return i;
  return -1;
}

QString ColumnText(AdoRecordset &recordset, int column)
{
  return FieldValueText(recordset.Fields().Item(column));
}

// The load leaves nothing behind, however it ends: the recordset is closed,
// and the query node holds no recordset (the value provider goes with its
// own scope).
struct LoadCleanup
{
  TcMetaData *source;
  AdoRecordset &recordset;
  ~LoadCleanup()
  {
    source->SetRecordset({});
    try {
      if (recordset.State() & adStateOpen)
        recordset.Close();
    } catch (...) {
    }
  }
};

} // namespace

// ---------------------------------------------------------------- lookups

TcMetaData *FindField(const TcMetaData *objectDefinition, const QString &columnName)
{
  if (!objectDefinition)
    return nullptr;
  for (TcMetaData *field : ChildrenOfKind(objectDefinition, ekField))
    if (SameName(field->Name(), columnName) ||
        (!field->Alias().isEmpty() && SameName(field->Alias(), columnName)))
      return field;
  return nullptr;
}

int FindMapPosition(const TcMetaData *sourceNode, const QString &name)
{
  if (!sourceNode)
    return -1;
  for (TcMetaData *map : ChildrenOfKind(sourceNode, ekMap))
    if (SameName(map->GetValue(), name))
      return map->Pos();
  return -1;
}

QString FindMapName(const TcMetaData *sourceNode, int position)
{
  if (!sourceNode)
    return {};
  for (TcMetaData *map : ChildrenOfKind(sourceNode, ekMap))
    if (map->Pos() == position)
      return map->GetValue();
  return {};
}

TcReverseIndex::ValueMap *TcReverseWalk::FieldMapOf(const TcMetaData *definition, const QString &fieldName)
{
  if (!definition)
    return nullptr;
  if (definition->Kind() == ekField)
    if (TcMetaData *owner = definition->MetaOwner(); owner && owner->Kind() == ekObject)
      definition = owner;
  return m_index.FieldMap(definition, fieldName.mid(fieldName.lastIndexOf(u'.') + 1));
}

// ---------------------------------------------------------------- loading

// What a load works out once from the columns of its result.
struct TcReverseWalk::LoadPlan
{
  struct Column
  {
    int Index = -1;
    TcMetaData *Field = nullptr;
    bool Display = false;
    QChar Replacement;
  };
  QList<Column> Columns;
  // Two columns feed the same field.
  bool SharedFields = false;
  QString KeyText;
  int KeyColumn = -1;
  TcReverseIndex::ValueMap *KeyMap = nullptr;
  TcMetaData *MtokField = nullptr;
  int MtokColumn = -1;
  TcReverseIndex::ValueMap *MtokMap = nullptr;
  TcMetaData *IdField = nullptr;
  int IdColumn = -1;
  // Keys the definition leaves out on purpose (an object's LEFTOUT): of the
  // object's own rows, and of the parents its rows name.
  const QSet<QString> *OwnLeftOut = nullptr;
  const QSet<QString> *ParentLeftOut = nullptr;
  // Keys of parent rows that went with a parent of their own.
  const QSet<QString> *ParentWentWith = nullptr;
};

void TcReverseWalk::LoadRecordset(TcMetaData *object, TcMetaData *source, AdoRecordset &recordset,
                                  TcData *parentHint, const QString &contextText)
{
  LoadCleanup cleanup{source, recordset};
  if (!(recordset.State() & adStateOpen))
    return;
  const AdoFields &fields = recordset.Fields();
  LoadPlan plan;

  if (source->HasAttribute(u"KEY"_s)) {
    plan.KeyText = source->GetAttributeValue(u"KEY"_s);
    const int position = FindMapPosition(source, plan.KeyText);
    if (position != -1)
      plan.KeyColumn = position >= 0 && position < fields.Count() ? position : -1;
    else if (!plan.KeyText.isEmpty())
      plan.KeyColumn = ColumnNamed(recordset, plan.KeyText);
    if (plan.KeyColumn >= 0)
      plan.KeyMap = FieldMapOf(object, plan.KeyText);
    else
      object->AddMessage(emlWarning,
                         u"Object '%1': Key '%2' for %3 does not match any of the query fields"_s.arg(
                             object->Name(), plan.KeyText, contextText),
                         source->GetValue());
  }

  const bool checkColumns = object->GetOption(u"Query field and Object field Match Warning"_s)
                                .compare(u"FALSE"_s, Qt::CaseInsensitive) != 0;
  for (int i = 0; i < fields.Count(); ++i) {
    const QString columnName = fields.Item(i).Name();
    const QString mapped = FindMapName(source, i);
    const QString name = mapped.isEmpty() ? columnName : mapped;
    TcMetaData *field = FindField(object, name);
    if (checkColumns && !field && FindMapPosition(source, columnName) == -1 && !FindField(object, columnName))
      object->AddMessage(emlWarning,
                         u"Object '%1': Query field '%2' for %3 does not match to any object field"_s.arg(
                             object->Name(), columnName, contextText),
                         source->GetValue());
    if (!field)
      continue;
    LoadPlan::Column column;
    column.Index = i;
    column.Field = field;
    // The separator of an ITEM attribute also stands in for the zero
    // bytes of a binary value shown as text.
    const QString spec = field->ItemSpec();
    const qsizetype comma = spec.indexOf(u',');
    if (comma >= 0 && comma + 1 < spec.size()) {
      column.Display = true;
      column.Replacement = spec.at(comma + 1);
    }
    for (const LoadPlan::Column &earlier : std::as_const(plan.Columns))
      plan.SharedFields = plan.SharedFields || earlier.Field->Name() == field->Name();
    plan.Columns.append(column);
  }

  bool mtokWithoutColumn = false;
  for (TcMetaData *field : ChildrenOfKind(object, ekField)) {
    if (!field->MtokTarget())
      continue;
    const int column = RecordsetColumn(recordset, field, source);
    if (column < 0) {
      mtokWithoutColumn = true;
      continue;
    }
    plan.MtokField = field;
    plan.MtokColumn = column;
    plan.MtokMap = FieldMapOf(field->MtokTarget(), field->GetAttributeValue(u"MTOK"_s));
    plan.ParentLeftOut = LeftOutKeys(field->MtokTarget()->MetaOwner());
    plan.ParentWentWith = &m_wentWithParent[field->MtokTarget()->MetaOwner()];
    break;
  }
  const QString id = object->GetAttributeValue(u"ID"_s);
  if (!id.isEmpty())
    if (TcMetaData *field = object->FindByKindAndNameDepth(KindSet({ekField}), id, 1);
        field && field->MetaOwner() == object) {
      plan.IdField = field;
      plan.IdColumn = RecordsetColumn(recordset, field, source);
      if (plan.IdColumn < 0)
        plan.IdField = nullptr;
      else
        plan.OwnLeftOut = LeftOutKeys(object);
    }

  TcData *parent = parentHint && parentHint->MetaData() && parentHint->MetaData() == object->MetaOwner()
                       ? parentHint
                       : nullptr;
  if (!parent && !plan.MtokField && mtokWithoutColumn)
    object->AddMessage(
        emlWarning,
        u"Object '%1': no query field for %2 names the parent; its rows are placed under the root"_s.arg(
            object->Name(), contextText),
        source->GetValue());

  TcMetaData *clause = source->FindChildByType(ekClause, {});
  std::optional<TcValueProviderScope> provider;
  if (clause) {
    source->SetRecordset(std::shared_ptr<void>(recordset.shared_from_this()));
    provider.emplace(source, [&recordset](const QString &name) -> QString {
      if (name.isEmpty() || !(recordset.State() & adStateOpen))
        return {};
      const int column = ColumnNamed(recordset, name);
      return column < 0 ? QString() : ColumnText(recordset, column);
    });
  }

  // A catalogue's rows are many and each is worked on: the next ones are
  // read meanwhile where the driver allows.
  recordset.ReadAhead();
  while (!recordset.Eof()) {
    Pump();
    if (clause) {
      const TcExpressionResult accepted = source->Evaluate(clause->GetValue(), nullptr, clause);
      if (!accepted.ok || accepted.text.compare(u"True"_s, Qt::CaseInsensitive) != 0) {
        recordset.MoveNext();
        continue;
      }
    }
    if (plan.OwnLeftOut && plan.OwnLeftOut->contains(ColumnText(recordset, plan.IdColumn))) {
      recordset.MoveNext();
      continue;
    }
    TcData *instance = nullptr;
    if (plan.KeyMap)
      if ((instance = m_index.Find(plan.KeyMap, ColumnText(recordset, plan.KeyColumn))))
        MeetAgain(instance);
    bool fresh = false;
    if (!instance) {
      instance = RowInstance(object, source, recordset, parent, plan);
      if (!instance) {
        recordset.MoveNext();
        continue;
      }
      fresh = CreatedInWalk(instance) && instance->GetCount() == 0;
    }
    LoadFields(instance, recordset, plan, fresh);
    recordset.MoveNext();
  }
}

TcData *TcReverseWalk::RowInstance(TcMetaData *object, TcMetaData *source, AdoRecordset &recordset,
                                   TcData *parent, const LoadPlan &plan)
{
  if (!parent && plan.MtokField) {
    const QString value = ColumnText(recordset, plan.MtokColumn);
    const QString mtok = plan.MtokField->GetAttributeValue(u"MTOK"_s);
    parent = m_index.Find(plan.MtokMap, value);
    // A row of a parent left out on purpose goes with it, and so do the
    // rows that name it as their parent in turn.
    if (!parent && ((plan.ParentLeftOut && plan.ParentLeftOut->contains(value)) ||
                    (plan.ParentWentWith && plan.ParentWentWith->contains(value)))) {
      if (plan.IdField)
        m_wentWithParent[object].insert(ColumnText(recordset, plan.IdColumn));
      return nullptr;
    }
    // A row whose parent is missing goes under the root, where it shows as
    // what it is, never under an unrelated object.
    if (!parent)
      object->AddMessage(emlFatalError,
                         u"Meta data '%1', instance data '%2' of type '%3' did not find a parent."_s.arg(
                             object->GetFullName(), value, mtok),
                         source->GetValue());
  }
  if (!parent)
    parent = m_root;
  if (plan.IdField)
    if (TcData *field = m_index.FindByValue(parent, plan.IdField, ColumnText(recordset, plan.IdColumn)))
      if (TcData *owner = field->DataOwner()) {
        MeetAgain(owner);
        return owner;
      }
  return NewInstance(object, parent);
}

TcData *TcReverseWalk::NewInstance(TcMetaData *definition, TcData *parent)
{
  Pump();
  auto *instance = new TcData(parent);
  instance->SetMetaData(definition);
  parent->Add(instance);
  instance->SetFound(true);
  m_index.InstanceAdded(instance);
  return instance;
}

void TcReverseWalk::MeetAgain(TcData *instance)
{
  if (!CreatedInWalk(instance) && !m_metInWalk.contains(instance)) {
    m_metInWalk.insert(instance);
    if (!std::as_const(*instance).DeclaredDependencies().GetIsEmpty())
      instance->DeclaredDependencies().Clear();
  }
  instance->SetFound(true);
}

void TcReverseWalk::LoadFields(TcData *instance, AdoRecordset &recordset, const LoadPlan &plan, bool fresh)
{
  // A fresh instance holds only the fields this row gave it so far.
  const bool search = !fresh || plan.SharedFields;
  for (const LoadPlan::Column &column : plan.Columns) {
    TcData *existing = nullptr;
    if (search)
      for (TcBag *item : instance->Items())
        if (auto *child = AsData(item);
            child && child->Kind() == ekField && child->Name() == column.Field->Name()) {
          existing = child;
          break;
        }
    if (existing && (CreatedInWalk(existing) || m_setInWalk.contains(existing))) {
      existing->SetFound(true);
      continue;
    }
    AdoField &field = recordset.Fields().Item(column.Index);
    // Most cells of a catalogue are NULL, and a NULL is kept as nothing.
    const QVariant &cell = field.Cell();
    if (cell.isNull())
      continue;
    const QString read = column.Display ? FieldDisplayText(field, column.Replacement) : VariantToText(cell);
    // A value is kept in the product's own terms; VALUE maps serve translation
    // from another product only.
    const QString text = column.Field->FormatValue(read);
    if (text.isEmpty())
      continue;
    if (!existing) {
      TcData *created = NewInstance(column.Field, instance);
      created->SetValue(text);
      m_index.FieldValueChanged(created, {}, true);
      continue;
    }
    const QString previous = existing->GetValue();
    existing->SetValue(text);
    if (existing->GetValue() != previous)
      m_index.FieldValueChanged(existing, previous, false);
    existing->SetFound(true);
    m_setInWalk.insert(existing);
  }
}
