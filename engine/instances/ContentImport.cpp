#include "engine/instances/ContentImport.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/ContentExport.h"
#include "engine/instances/Data.h"
#include "engine/instances/DataInternal.h"
#include "engine/instances/DataXml.h"
#include "engine/instances/ObjectEditor.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/instances/Translate.h"
#include "engine/running/Connection.h"
#include "engine/running/DataTransfer.h"
#include "engine/running/Execute.h"
#include "engine/statements/StatementList.h"
#include "foundation/DataStream.h"
#include "foundation/TextRoutines.h"
#include "platform/CompoundFile.h"
#include "platform/Exception.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <functional>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The display texts of the OBJECT instances of a tree, depth first, empty
// ones left out.
QList<std::pair<QString, TcData *>> ObjectNames(TcData *root)
{
  QList<std::pair<QString, TcData *>> names;
  ForEachData(root, [&](TcData *node) {
    if (node == root || node->Kind() != ekObject)
      return;
    const QString text = node->GetDisplayText();
    if (!text.isEmpty())
      names.append({text, node});
  });
  return names;
}

void ClearMessages(TcMetaData *definition)
{
  std::vector<TcMetaData *> pending{definition};
  while (!pending.empty()) {
    TcMetaData *node = pending.back();
    pending.pop_back();
    if (TcCollection *messages = node->Messages())
      messages->Clear();
    for (TcBag *item : node->Items())
      if (auto *child = dynamic_cast<TcMetaData *>(item))
        pending.push_back(child);
  }
}

// One typed value of a stream of the storage; absent when there is no such
// stream. A damaged stream raises TcException.
template <typename T>
std::optional<T> ReadValueStream(const TcStorageReader &storage, const QString &name,
                                 T (TcDataStream::*read)())
{
  std::unique_ptr<QIODevice> device = storage.OpenStream(name);
  if (!device)
    return std::nullopt;
  TcDataStream stream(device.get());
  return (stream.*read)();
}

std::optional<qint32> ReadIntegerStream(const TcStorageReader &storage, const QString &name)
{
  return ReadValueStream(storage, name, &TcDataStream::ReadInteger);
}

std::optional<QString> ReadStringStream(const TcStorageReader &storage, const QString &name)
{
  return ReadValueStream(storage, name, &TcDataStream::ReadString);
}

QString FieldValue(const TcData *instance, const QString &name)
{
  const TcData *field = instance->FindItemByName(name);
  return field ? field->GetValue() : QString();
}

const QString CreateFailedFormat = u"Create SQL statement for object %1 failed\\n%2\\n%3"_s;
const QString DropFailedFormat = u"Drop SQL statement for object %1 failed\\n%2\\n%3"_s;

// A log format's own escapes made into line breaks, then the texts put in as
// they are.
QString FillLogEntry(const QString &format, const QString &name, const QString &errors,
                     const QString &statement)
{
  return ExpandEscapeSequences(format).arg(name, errors, statement);
}

// The SQL errors recorded in the definition's subtree, as GetMessagesText
// lists them but with real line breaks: the statements they quote stay as
// they ran.
QString SqlErrorsText(const TcMetaData *definition)
{
  struct Sink final : TcMessageListSink
  {
    QString Text;
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void ClearRows() override { Text.clear(); }
    void AddRow(int, const QString &, const QString &messageText, TcObject *message) override
    {
      if (!message || message->GetTag() != emlSQLError)
        return;
      Text += u'[' + MessageLevelNames[emlSQLError] + u"] "_s + messageText + u"\r\n"_s;
      if (!message->GetValue().isEmpty())
        Text += message->GetValue() + u"\r\n"_s;
    }
  } sink;
  if (definition)
    definition->FillMessageList(&sink);
  return sink.Text;
}

// The warnings on the definition's nodes, depth first.
QStringList WarningTexts(TcMetaData *definition)
{
  QStringList texts;
  std::vector<TcMetaData *> pending{definition};
  while (!pending.empty()) {
    TcMetaData *node = pending.back();
    pending.pop_back();
    if (TcCollection *messages = node->Messages())
      for (TcBag *item : messages->Items())
        if (auto *message = dynamic_cast<TcObject *>(item); message && message->GetTag() == emlWarning)
          texts << message->Name();
    const QList<TcBag *> &items = node->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (auto *child = dynamic_cast<TcMetaData *>(items.at(i)))
        pending.push_back(child);
  }
  return texts;
}

// Whether the definition of the object's kind gives it this part in an
// import that creates tables (its IMPORT attribute, ignoring case):
// "BEFORE", made before a created object that uses it, after what it uses in
// turn (types, collations); "OWNED", made before a created table that uses
// it, and again when that table is dropped first (sequences); "AFTER", made
// after the rows of the created object it is below (foreign keys); "AFTER
// USED", made after the rows of the created object it depends on (indexes).
bool HasImportPart(const TcData *node, const QString &part)
{
  return node && node->Kind() == ekObject && node->MetaData() &&
         node->MetaData()->GetAttributeValue(u"IMPORT"_s).trimmed().compare(part, Qt::CaseInsensitive) == 0;
}

bool IsMadeBeforeItsUser(const TcData *node)
{
  return HasImportPart(node, u"BEFORE"_s);
}

// The script of the given TYPE for the instance, ready to be cut into
// statements.
QString ObjectScript(const TcData *instance, const QString &type)
{
  return instance->EvaluateScripts(ScriptKinds, type);
}

// The objects that the instance or a node below it depends upon.
QList<TcData *> DependencyObjects(TcData *instance)
{
  QList<TcData *> objects;
  ForEachData(instance, [&](TcData *node) {
    for (TcBag *link : node->DependsUpon().Items())
      if (auto *target = dynamic_cast<TcData *>(link))
        if (TcData *object = target->ObjectInstance(); object && !objects.contains(object))
          objects << object;
  });
  return objects;
}

// The foreign keys of the table (the objects below it made after its rows)
// with the objects each refers to: the links of the key and of its own
// fields, not of its columns, which name the key's own table as well.
void ForEachKey(TcData *table, const std::function<void(TcData *key, const QList<TcData *> &targets)> &visit)
{
  ForEachData(table, [&](TcData *node) {
    if (!HasImportPart(node, u"AFTER"_s))
      return;
    QList<TcData *> objects;
    const auto add = [&](TcData *from) {
      for (TcBag *link : from->DependsUpon().Items())
        if (auto *target = dynamic_cast<TcData *>(link))
          if (TcData *object = target->ObjectInstance(); object && !objects.contains(object))
            objects << object;
    };
    add(node);
    for (TcBag *item : node->Items())
      if (auto *field = dynamic_cast<TcData *>(item); field && field->Kind() == ekField)
        add(field);
    visit(node, objects);
  });
}

// Why the table data stream of the storage is not the rows its Row Count
// claims (rowCount, as the file was read), or empty. Every tag and length is
// checked against the bytes present without building a value, so a stream
// of millions of rows is read through quickly before any of it is inserted.
QString DataStreamProblem(const TcStorageReader &storage, qint32 rowCount,
                          const std::function<void()> &processEvents)
{
  try {
    const std::optional<qint32> claimed = ReadIntegerStream(storage, RowCountStreamName);
    std::unique_ptr<QIODevice> device = storage.OpenStream(DataStreamName);
    if (!claimed || !device)
      return u"its Data or Row Count stream is missing"_s;
    if (*claimed != rowCount)
      return u"the file changed after it was read"_s;
    TcDataStream stream(device.get());
    const qint32 rows = stream.ReadInteger();
    if (rows != *claimed)
      return u"its Row Count says %1 rows and its Data stream %2"_s.arg(*claimed).arg(rows);
    if (rows > 0) {
      const qint32 fields = stream.ReadInteger();
      if (fields < 1)
        return u"Damaged data stream: a field count of %1 is not possible"_s.arg(fields);
      for (qint32 i = 0; i < fields; ++i)
        ReadFieldDefinition(stream);
      for (qint32 row = 0; row < rows; ++row) {
        for (qint32 i = 0; i < fields; ++i)
          stream.SkipValue();
        if (row % 65536 == 65535 && processEvents)
          processEvents();
      }
    }
    if (const qint64 left = device->size() - stream.Position(); left != 0)
      return u"Damaged data stream: %1 bytes follow the last of its %2 rows"_s.arg(left).arg(rows);
  } catch (const TcException &failure) {
    return failure.Message();
  }
  return {};
}

// Why a value of the object is not one its scripts can take, naming the
// field; or empty. A value they insert as it is (a FIELD whose MODE holds
// "sql") must be one piece of SQL; a value they take from a fixed list (a
// FIELD with VALUES, comma-separated) must be one of the list or empty, since
// a script would otherwise leave it out without a word.
QString ValueProblem(TcData *object, const TcSqlSyntax &syntax)
{
  QString problem;
  ForEachDataWhile(object, [&](TcData *node) {
    if (!problem.isEmpty())
      return false;
    const TcMetaData *definition = node->MetaData();
    if (node->Kind() != ekField || !definition)
      return true;
    const QString value = node->GetValue();
    if (definition->GetAttributeValue(u"MODE"_s).contains(u"sql"_s, Qt::CaseInsensitive))
      if (const QString reason = SqlPieceProblem(value, syntax, TeSqlComments::Allowed); !reason.isEmpty())
        problem = u"the %1 of %2 is not one piece of SQL, %3: %4"_s.arg(
            definition->Name(), InstanceLabel(node->ObjectInstance()), reason, value);
    const QString values = definition->GetAttributeValue(u"VALUES"_s);
    if (problem.isEmpty() && !values.isEmpty() && !value.isEmpty()) {
      QStringList allowed = values.split(u',');
      for (QString &item : allowed)
        item = item.trimmed();
      if (!allowed.contains(value))
        problem = u"the %1 of %2 is none of the values %3: %4"_s.arg(
            definition->Name(), InstanceLabel(node->ObjectInstance()), allowed.join(u", "_s), value);
    }
    return true;
  });
  return problem;
}

// The statements of a generated script, split at the separators its
// template wrote, each of which must be one statement as the product reads
// SQL; TcException naming the first that is more. A semicolon inside
// parentheses counts here: the product's client would send the text on
// whole, and a server that takes several statements at once would run them.
QStringList OneStatementEach(const QString &script, const TcSqlSyntax &syntax)
{
  const QStringList statements = SplitGeneratedScript(script, syntax);
  TcSqlSyntax strict = syntax;
  strict.ParenthesisDepth = false;
  for (const QString &statement : statements)
    if (SplitScript(statement, strict).size() > 1)
      throw TcException(u"this generated statement holds more than one statement:\r\n"_s + statement);
  return statements;
}

// The text with a type name qualified by one of the moved schemas
// qualified by the schema they moved to instead: the whole text a type, or
// in a value, the types its casts (::) name.
QString MovedTypeNames(const QString &text, const QSet<QString> &moved, const QString &target,
                       const TcIdentifierDelimiters &delimiters, bool inCasts)
{
  const QString open = delimiters.Open.isEmpty() ? u"\""_s : delimiters.Open;
  const QString close = delimiters.Close.isEmpty() ? u"\""_s : delimiters.Close;
  const auto quoted = [&](const QString &name) {
    return open + QString(name).replace(close, close + close) + close;
  };
  static const QRegularExpression plain(u"^[a-z_][a-z0-9_]*$"_s);
  const QString replacement = (plain.match(target).hasMatch() ? target : quoted(target)) + u'.';
  QString result = text;
  for (const QString &schema : moved)
    for (const QString &prefix : {schema + u'.', quoted(schema) + u'.'}) {
      if (!inCasts) {
        if (result.startsWith(prefix))
          return replacement + result.mid(prefix.size());
        continue;
      }
      result.replace(u"::"_s + prefix, u"::"_s + replacement);
    }
  return result;
}

} // namespace

TcContentImport::TcContentImport() : m_metaData(std::make_unique<TcMetaData>(nullptr)) {}

TcContentImport::~TcContentImport()
{
  // The imports point into the trees.
  m_imports.Clear();
  m_fileData.reset();
  m_readData.reset();
}

void TcContentImport::SetMetaData(const TcMetaData *definition)
{
  m_imports.Clear();
  m_fileData.reset();
  m_readData.reset();
  m_metaData->Clear();
  if (definition)
    m_metaData->Assign(definition);
  ClearMessages(m_metaData.get());
  if (m_connection)
    m_metaData->SetConnection(m_connection);
}

void TcContentImport::SetConnection(TcConnection *connection)
{
  m_connection = connection;
  m_metaData->SetConnection(connection);
}

void TcContentImport::ReadSchema(const TcStorageReader &root, QHash<const TcData *, TcData *> &translated,
                                 QList<std::pair<QString, TcData *>> &fileNames)
{
  const QString product = ReadStringStream(root, ProductStreamName).value_or(QString());
  const bool sameProduct = !product.isEmpty() && product.compare(m_metaData->GetAttributeValue(u"RDBMS"_s),
                                                                 Qt::CaseInsensitive) == 0;
  if (const std::optional<QString> xml = ReadStringStream(root, DefinitionStreamName)) {
    m_readData = std::make_unique<TcData>(nullptr);
    m_readData->SetMetaData(m_metaData.get());
    // The document names the definition file of the exporting workspace;
    // the importing workspace keeps its own.
    TcConnection *connection = m_metaData->GetConnection();
    const QString metaFile = connection ? connection->MetaFile() : QString();
    const TcInstanceReading reading = ReadInstanceDocument(*m_readData, *xml);
    FinishInstanceDocument(*m_readData, *xml, reading);
    if (connection)
      connection->SetMetaFile(metaFile);
    // A schema read in part would create some tables and send the rows of
    // the others to tables that are not there.
    if (reading.Failure)
      throw TcException(u"its schema cannot be read: "_s + *reading.Failure);
    fileNames = ObjectNames(m_readData.get());
    if (sameProduct) {
      m_fileData = std::move(m_readData);
      ForEachData(m_fileData.get(), [&](TcData *node) { translated.insert(node, node); });
    } else {
      ClearMessages(m_metaData.get());
      m_fileData = std::make_unique<TcData>(nullptr);
      m_fileData->SetMetaData(m_metaData.get());
      m_fileData->Translate(m_readData.get(), product);
      ForEachData(m_fileData.get(), [&](TcData *node) {
        if (node->TranslationSource())
          translated.insert(node->TranslationSource(), node);
      });
      m_translationNotes = WarningTexts(m_metaData.get());
      ClearMessages(m_metaData.get());
    }
    MoveToDefaultSchema();
    m_fileData->SetState(edsDB);
  }
}

// A schema the database does not have becomes its default one.
void TcContentImport::MoveToDefaultSchema()
{
  const QString defaultSchema = m_metaData->GetOption(u"Default Schema"_s);
  if (defaultSchema.isEmpty())
    return;
  QStringList targetTop;
  if (m_targetData)
    for (TcBag *item : m_targetData->Items())
      if (auto *top = dynamic_cast<TcData *>(item))
        targetTop << FieldValue(top, u"NAME"_s);
  QSet<QString> moved;
  for (TcBag *item : m_fileData->Items())
    if (auto *top = dynamic_cast<TcData *>(item); top && top->Kind() == ekObject)
      if (TcData *name = top->FindItemByName(u"NAME"_s); name && !targetTop.contains(name->GetValue())) {
        moved.insert(name->GetValue());
        name->SetValue(defaultSchema);
      }
  // Fields that name a schema by its name (the schema of a referenced
  // table, of a parent table, of a sequence) follow it, and so do the
  // qualified type names of columns and domains.
  if (!moved.isEmpty())
    ForEachData(m_fileData.get(), [&](TcData *node) {
      if (node->Kind() != ekField || !node->MetaData())
        return;
      const QString &name = node->MetaData()->Name();
      if (name.endsWith(u"SCHEMA"_s, Qt::CaseInsensitive) && moved.contains(node->GetValue()))
        node->SetValue(defaultSchema);
      else if (name.endsWith(u"TYPE"_s, Qt::CaseInsensitive) ||
               name.compare(u"DEFAULT"_s, Qt::CaseInsensitive) == 0)
        if (const QString type =
                MovedTypeNames(node->GetValue(), moved, defaultSchema, m_metaData->IdentifierDelimiters(),
                               !name.endsWith(u"TYPE"_s, Qt::CaseInsensitive));
            type != node->GetValue())
          node->SetValue(type);
    });
}

void TcContentImport::ReadImport(const TcStorageReader &root, const TcStorageReader::Element &element,
                                 const QList<std::pair<QString, TcData *>> &fileNames,
                                 const QHash<const TcData *, TcData *> &translated)
{
  QString reason;
  std::unique_ptr<TcStorageReader> storage = root.OpenStorage(element.Name, &reason);
  if (!storage)
    throw TcException(reason);
  auto *item = new TcImport(nullptr);
  m_imports.Add(item);
  item->StorageName = element.Name;
  item->SetName(ReadStringStream(*storage, CaptionStreamName).value_or(element.Name));
  item->SetTag(ReadIntegerStream(*storage, ReferenceStreamName).value_or(0));
  // Rows are there only with both their count and their stream.
  bool hasDataStream = false;
  for (const TcStorageReader::Element &stream : storage->Elements())
    hasDataStream = hasDataStream || (!stream.IsStorage && stream.Name == DataStreamName);
  if (const std::optional<qint32> rows = ReadIntegerStream(*storage, RowCountStreamName)) {
    if (*rows < 0)
      throw TcException(u"The row count %1 of \"%2\" is not possible."_s.arg(*rows).arg(item->Name()));
    item->RowCount = *rows;
    if (hasDataStream)
      item->Flags |= eifHasData;
  }
  // An exact match first: two objects may differ only in case.
  TcData *source = nullptr;
  for (const auto &[name, instance] : fileNames)
    if (name == item->Name()) {
      source = instance;
      break;
    }
  if (!source)
    for (const auto &[name, instance] : fileNames)
      if (name.compare(item->Name(), Qt::CaseInsensitive) == 0) {
        source = instance;
        break;
      }
  item->Instance = source ? translated.value(source) : nullptr;
  if (item->Instance) {
    item->CreationScript = item->Instance->EvaluateScripts(ScriptKinds, u"CREATE"_s);
    const QString targetName = item->Instance->GetDisplayText();
    item->Flags |= m_databaseNames.contains(targetName, Qt::CaseInsensitive) ? eifExists : eifCreate;
  }
}

bool TcContentImport::ReadExportFile(const QString &fileName, QString *error)
{
  QStringList databaseNames;
  for (const auto &[name, instance] : ObjectNames(m_targetData))
    databaseNames << name;
  m_databaseNames = databaseNames;
  m_translationNotes.clear();
  m_imports.Clear();
  m_fileData.reset();
  m_readData.reset();
  if (error)
    error->clear();
  m_readFailure = erfUnreadable;
  if (!QFileInfo(fileName).isFile())
    return false;

  QString reason;
  TcCompoundReader::TeOpenFailure openFailure = TcCompoundReader::ofNone;
  std::unique_ptr<TcCompoundReader> reader = TcCompoundReader::Open(fileName, &reason, &openFailure);
  const QString notExportFile = u"\"%1\" is not an export file."_s.arg(QFileInfo(fileName).fileName());
  if (!reader) {
    m_readFailure = openFailure == TcCompoundReader::ofDamaged       ? erfDamaged
                    : openFailure == TcCompoundReader::ofNotCompound ? erfNotExportFile
                                                                     : erfUnreadable;
    if (error)
      *error = m_readFailure == erfNotExportFile ? notExportFile : reason;
    return false;
  }
  try {
    const TcStorageReader &root = reader->Root();
    // Every export file begins with the program's version; a compound file
    // of another program has none.
    bool application = false;
    for (const TcStorageReader::Element &element : root.Elements())
      application = application || (!element.IsStorage && element.Name == ApplicationStreamName);
    if (!application || ReadStringStream(root, ApplicationStreamName).value_or(QString()).isEmpty()) {
      m_readFailure = erfNotExportFile;
      throw TcException(notExportFile);
    }
    m_readFailure = erfDamaged;

    // The schema, translated into the target definition when it comes from
    // another product.
    QHash<const TcData *, TcData *> translated;
    QList<std::pair<QString, TcData *>> fileNames;
    ReadSchema(root, translated, fileNames);
    for (const TcStorageReader::Element &element : root.Elements())
      if (element.IsStorage)
        ReadImport(root, element, fileNames, translated);
  } catch (const TcException &failure) {
    m_imports.Clear();
    m_fileData.reset();
    m_readData.reset();
    m_translationNotes.clear();
    if (error)
      *error =
          m_readFailure == erfDamaged ? u"The file is damaged: "_s + failure.Message() : failure.Message();
    return false;
  }
  m_readFailure = erfNone;
  return true;
}

TcContentImport::TcKeyGraph TcContentImport::KeyGraph(bool createObjects) const
{
  TcKeyGraph graph;
  // The database's objects by name, ignoring case, for the tables it has.
  QHash<QString, TcData *> targetByName;
  for (const auto &[name, instance] : ObjectNames(m_targetData))
    if (!targetByName.contains(name.toCaseFolded()))
      targetByName.insert(name.toCaseFolded(), instance);
  QHash<const TcData *, int> byInstance;
  QHash<const TcData *, int> byTarget;
  QList<TcData *> targets;
  for (int i = 0; i < m_imports.GetCount(); ++i) {
    TcImport *item = Import(i);
    graph.Imports << item;
    if (item->Instance)
      byInstance.insert(item->Instance, i);
    const QString name = item->Instance ? item->Instance->GetDisplayText() : item->Name();
    targets << ((item->Flags & eifExists) ? targetByName.value(name.toCaseFolded()) : nullptr);
    if (targets.last())
      byTarget.insert(targets.last(), i);
  }
  graph.Needs.resize(graph.Imports.size());
  graph.Enforced.resize(graph.Imports.size());
  // The import whose object holds the node, or -1.
  const auto owner = [](const QHash<const TcData *, int> &objects, const TcData *node) {
    for (; node; node = node->DataOwner())
      if (const auto found = objects.constFind(node); found != objects.cend())
        return *found;
    return -1;
  };
  for (int i = 0; i < graph.Imports.size(); ++i) {
    const TcImport *item = graph.Imports[i];
    // A table this run makes gets its keys after every row is in; one the
    // database has keeps the keys it has there.
    const bool made = createObjects && item->Instance && (item->Flags & eifCreate);
    // What the object itself depends upon (the parent table it inherits)
    // is made before it.
    if (item->Instance)
      for (TcBag *link : item->Instance->DependsUpon().Items())
        if (auto *target = dynamic_cast<TcData *>(link))
          if (const int needed = owner(byInstance, target->ObjectInstance()); needed >= 0)
            graph.Needs[i].insert(needed);
    if (item->Instance)
      ForEachKey(item->Instance, [&](TcData *key, const QList<TcData *> &objects) {
        // A key the creation script leaves to the table's own statement is
        // there while the rows go in.
        const bool checked = made ? ObjectScript(key, u"CREATE"_s).trimmed().isEmpty() : !targets[i];
        for (TcData *object : objects)
          if (const int needed = owner(byInstance, object); needed >= 0) {
            graph.Needs[i].insert(needed);
            if (checked)
              graph.Enforced[i].insert(needed);
          }
      });
    if (targets[i] && !made)
      ForEachKey(targets[i], [&](TcData *, const QList<TcData *> &objects) {
        for (TcData *object : objects)
          if (const int needed = owner(byTarget, object); needed >= 0) {
            graph.Needs[i].insert(needed);
            graph.Enforced[i].insert(needed);
          }
      });
  }

  // Tables that need each other, found as the strongly connected parts of
  // the graph (Tarjan), in an order where each part follows the parts it
  // needs; ties keep the file's order.
  const int count = int(graph.Imports.size());
  QList<int> index(count, -1), low(count, 0), stack;
  QList<bool> onStack(count, false);
  QList<QList<int>> parts;
  int next = 0;
  const std::function<void(int)> connect = [&](int v) {
    index[v] = low[v] = next++;
    stack << v;
    onStack[v] = true;
    QList<int> needs(graph.Needs[v].cbegin(), graph.Needs[v].cend());
    std::sort(needs.begin(), needs.end());
    for (const int w : std::as_const(needs)) {
      if (index[w] < 0) {
        connect(w);
        low[v] = qMin(low[v], low[w]);
      } else if (onStack[w]) {
        low[v] = qMin(low[v], index[w]);
      }
    }
    if (low[v] != index[v])
      return;
    QList<int> part;
    int w = -1;
    do {
      w = stack.takeLast();
      onStack[w] = false;
      part << w;
    } while (w != v);
    std::sort(part.begin(), part.end());
    parts << part;
  };
  // Objects without schema come last, as they always did.
  for (const bool withInstance : {true, false})
    for (int v = 0; v < count; ++v)
      if (index[v] < 0 && (graph.Imports[v]->Instance != nullptr) == withInstance)
        connect(v);
  // Tarjan closes a part only after every part it needs.
  for (const QList<int> &part : std::as_const(parts)) {
    QList<TcImport *> members;
    bool cycle = part.size() > 1;
    for (const int v : part) {
      members << graph.Imports[v];
      cycle = cycle || graph.Enforced[v].contains(v);
    }
    graph.Ordered += members;
    // Only keys the database checks while the rows go in make a cycle.
    if (cycle) {
      bool enforced = false;
      for (const int v : part)
        for (const int w : graph.Enforced[v])
          enforced = enforced || part.contains(w);
      if (enforced)
        graph.Cycles << members;
    }
  }
  return graph;
}

QList<TcImport *> TcContentImport::OrderedImports(bool createObjects) const
{
  return KeyGraph(createObjects).Ordered;
}

QStringList TcContentImport::ObjectsToDrop(bool createObjects) const
{
  QStringList names;
  if (!createObjects)
    return names;
  constexpr quint8 all = eifChosen | eifCreate | eifExists;
  for (TcImport *item : OrderedImports(createObjects))
    if ((item->Flags & all) == all && item->Instance)
      names << item->Name();
  return names;
}

QString TcContentImport::DefaultLogFileName(const QDateTime &created)
{
  return u"%1Tabulex %2.log"_s.arg(UserDataFolder(), created.toString(u"yyyyMMddhhmmsszzz"_s));
}

void TcContentImport::AddLogLine(const QString &text)
{
  if (!text.trimmed().isEmpty())
    m_log += (text + u"\r\n"_s).toUtf8();
}

int TcContentImport::CreateRequired(TcImport *item, QSet<const TcData *> &made, bool dropped)
{
  int failures = 0;
  // The sequences and types the table uses, and what those types use in
  // turn (a domain over an enum, a collation), each before its user.
  const std::function<void(TcData *, bool)> create = [&](TcData *instance, bool isTable) {
    for (TcData *object : DependencyObjects(instance)) {
      if (made.contains(object) || object == instance)
        continue;
      const bool type = IsMadeBeforeItsUser(object);
      if (!type && !(isTable && HasImportPart(object, u"OWNED"_s)))
        continue;
      made.insert(object);
      const QString name = object->GetDisplayText();
      // A table dropped here took the sequences it owned with it.
      if ((type || !dropped) && m_databaseNames.contains(name, Qt::CaseInsensitive))
        continue;
      if (type)
        create(object, false);
      failures += RunScript(ObjectScript(object, u"CREATE"_s), name, false);
    }
  };
  create(item->Instance, true);
  return failures;
}

QList<TcData *> TcContentImport::AfterRowsObjects(const TcImport *item) const
{
  QList<TcData *> objects;
  ForEachData(item->Instance, [&](TcData *node) {
    if (HasImportPart(node, u"AFTER"_s))
      objects << node;
  });
  ForEachData(m_fileData.get(), [&](TcData *node) {
    if (HasImportPart(node, u"AFTER USED"_s) && DependencyObjects(node).contains(item->Instance))
      objects << node;
  });
  return objects;
}

QString TcContentImport::CheckImport(const TcStorageReader &root, const TcImport *item, bool createObjects,
                                     const std::function<void()> &processEvents) const
{
  // Every object of an export comes from the schema the file holds: a name
  // the schema does not have is one changed in either, and the rows would go
  // to a table the schema does not describe.
  if (m_fileData && !item->Instance)
    return u"the file's schema has no object named %1 (the NAME of its schema differs from its data's)"_s.arg(
        item->Name());
  if (item->Flags & eifHasData) {
    std::unique_ptr<TcStorageReader> storage = root.OpenStorage(item->StorageName);
    if (!storage)
      return u"its storage is missing"_s;
    if (const QString problem = DataStreamProblem(*storage, item->RowCount, processEvents);
        !problem.isEmpty())
      return problem;
  }
  if (!createObjects || !item->Instance || !(item->Flags & eifCreate))
    return {};
  // Everything the import would run for it: the drop, the sequences its
  // columns draw on, its creation, and its keys and indexes after the rows.
  QList<TcData *> objects{item->Instance};
  QStringList scripts{item->CreationScript};
  if (item->Flags & eifExists)
    scripts << ObjectScript(item->Instance, u"DROP"_s);
  for (TcData *object : DependencyObjects(item->Instance))
    if (HasImportPart(object, u"OWNED"_s)) {
      objects << object;
      scripts << ObjectScript(object, u"CREATE"_s);
    }
  // The types and collations it uses, and what those use in turn, as
  // CreateRequired makes them.
  const std::function<void(TcData *)> addUsed = [&](TcData *instance) {
    for (TcData *object : DependencyObjects(instance))
      if (object != instance && !objects.contains(object) && IsMadeBeforeItsUser(object)) {
        objects << object;
        scripts << ObjectScript(object, u"CREATE"_s);
        addUsed(object);
      }
  };
  addUsed(item->Instance);
  for (TcData *object : AfterRowsObjects(item)) {
    objects << object;
    scripts << ObjectScript(object, u"CREATE"_s);
  }
  const TcSqlSyntax syntax = m_metaData->SqlSyntax();
  for (TcData *object : std::as_const(objects))
    if (const QString problem = ValueProblem(object, syntax); !problem.isEmpty())
      return problem;
  try {
    for (const QString &script : std::as_const(scripts))
      OneStatementEach(script, syntax);
  } catch (const TcException &failure) {
    return failure.Message();
  }
  return {};
}

void TcContentImport::CreateAfterRows(const QList<TcImport *> &created)
{
  QSet<const TcData *> tables;
  for (const TcImport *item : created)
    tables.insert(item->Instance);
  // Indexes on the created tables, wherever the schema keeps them.
  QHash<const TcData *, QList<TcData *>> indexes;
  ForEachData(m_fileData.get(), [&](TcData *node) {
    if (!HasImportPart(node, u"AFTER USED"_s))
      return;
    for (TcData *object : DependencyObjects(node))
      if (tables.contains(object)) {
        indexes[object] << node;
        break;
      }
  });
  for (TcImport *item : created) {
    QList<TcData *> objects;
    ForEachData(item->Instance, [&](TcData *node) {
      if (HasImportPart(node, u"AFTER"_s))
        objects << node;
    });
    objects += indexes.value(item->Instance);
    int failures = 0;
    for (TcData *object : std::as_const(objects))
      failures += RunScript(ObjectScript(object, u"CREATE"_s), InstanceLabel(object), false);
    if (failures > 0)
      ++item->Errors;
  }
}

void TcContentImport::AddLog(const QString &message)
{
  // Entries quote names, statements and the server's errors: they are
  // written as they are, each ended by a line break.
  if (TrimText(message).isEmpty())
    return;
  m_log += (message + u"\r\n"_s).toUtf8();
}

int TcContentImport::RunScript(const QString &script, const QString &name, bool drop)
{
  // An export file is outside input: its names, defaults and comments are
  // values in the statements the definition's scripts made, which run as the
  // console runs a generated script, split once at the scripts' own
  // separators and sent as they are.
  QStringList statements;
  try {
    statements = OneStatementEach(script, m_metaData ? m_metaData->SqlSyntax() : TcSqlSyntax{});
  } catch (const TcException &failure) {
    AddLog(FillLogEntry(drop ? DropFailedFormat : CreateFailedFormat, name, failure.Message(), script));
    return 1;
  }
  int failures = 0;
  TcExecute runner;
  runner.SetConnection(m_connection);
  for (const QString &statement : std::as_const(statements)) {
    if (TrimText(statement).isEmpty())
      continue;
    // The statements after a lost connection would fail the same way.
    if (m_connection && m_connection->ConnectionLost()) {
      ++failures;
      break;
    }
    QString errors;
    try {
      const AdoRecordsetPtr result = runner.OpenQuery(statement);
      errors = runner.GetErrors();
      if (result && (result->State() & adStateOpen))
        result->Close();
    } catch (const TcException &failure) {
      errors = failure.Message();
    }
    if (errors.isEmpty()) {
      AddLog((drop ? u"Dropped object %1"_s : u"Created object %1"_s).arg(name));
      m_changedSchema = true;
      continue;
    }
    AddLog(FillLogEntry(drop ? DropFailedFormat : CreateFailedFormat, name, errors, statement));
    ++failures;
  }
  return failures;
}

QStringList TcContentImport::TableName(const TcImport *item) const
{
  if (!item->Instance) {
    // Only the caption: "schema.table" names a table of that schema, of the
    // database's own name for it; "table" alone is the table.
    const QString caption = item->Name();
    QStringList schemas;
    if (m_targetData)
      for (TcBag *bag : m_targetData->Items())
        if (auto *top = dynamic_cast<TcData *>(bag); top && top->Kind() == ekObject)
          schemas << FieldValue(top, u"NAME"_s);
    qsizetype dot = -1;
    for (qsizetype at = caption.indexOf(u'.'); at > 0 && dot < 0; at = caption.indexOf(u'.', at + 1))
      if (schemas.contains(caption.left(at), Qt::CaseInsensitive))
        dot = at;
    if (dot < 0)
      dot = caption.indexOf(u'.');
    if (dot <= 0 || dot == caption.size() - 1)
      return {caption};
    QString schema = caption.left(dot);
    for (const QString &known : schemas)
      if (known.compare(schema, Qt::CaseInsensitive) == 0)
        schema = known;
    const QString defaultSchema = m_metaData->GetOption(u"Default Schema"_s);
    if (!schemas.contains(schema) && !defaultSchema.isEmpty())
      schema = defaultSchema;
    return {schema, caption.mid(dot + 1)};
  }
  // The qualified name of the translated instance: the NAME of the object
  // and of each object above it.
  QStringList parts;
  for (const TcData *node = item->Instance; node && node != m_fileData.get(); node = node->DataOwner()) {
    if (node->Kind() != ekObject)
      continue;
    const QString name = FieldValue(node, u"NAME"_s);
    if (name.isEmpty())
      return {item->Name()};
    parts.prepend(name);
  }
  return parts.isEmpty() ? QStringList{item->Name()} : parts;
}

// One run of the import, step by step, with what the steps share: the
// progress bar's numbers, whether every step went well, whether the
// connection was lost.
class TcImportRun final
{
public:
  TcImportRun(TcContentImport &import, const TcStorageReader &root, const TcContentImport::Hooks &hooks,
              bool createObjects)
      : m_import(import), m_root(root), m_hooks(hooks), m_createObjects(createObjects),
        m_graph(import.KeyGraph(createObjects))
  {
  }

  void Begin();
  void CheckFile();
  void CreateObjects();
  // The definition's statements of the type, logged as done or failed.
  void DefinitionStatements(const QString &type, const QString &done, const QString &failed);
  void FillTables(const QString &commitText);
  void CreateAfterRows();
  bool Finish();

private:
  static constexpr quint8 Filled = eifHasData | eifChosen;

  void ProcessEvents()
  {
    if (m_hooks.ProcessEvents)
      m_hooks.ProcessEvents();
  }
  void InProgress(const QString &name)
  {
    if (m_hooks.ObjectInProgress)
      m_hooks.ObjectInProgress(name);
    ProcessEvents();
  }
  void Progress(qint64 value)
  {
    m_position = qMin(value, m_maximum);
    if (m_hooks.Progress)
      m_hooks.Progress(int(m_position / m_scale), int(m_maximum / m_scale));
  }
  // A lost connection stops the import where it is: the steps after it are
  // neither tried nor reported as done.
  bool Lost()
  {
    if (!m_stopped && m_import.m_connection && m_import.m_connection->ConnectionLost()) {
      m_stopped = true;
      m_success = false;
      m_import.AddLog(ConnectionLostMessage + u" The import stopped there."_s);
    }
    return m_stopped;
  }
  void CreateObject(TcImport *item, QSet<const TcData *> &made);
  // The cycles whose tables this run fills, said in the log; by import, its
  // cycle.
  void PlanCycles();
  bool BeginCycle(int index);
  void EndCycle();
  // The table's statements of the type (PRE- or POST-TABLE-IMPORT).
  bool TableStatements(TcImport *item, const QString &type);
  void FillTable(TcImport *item, const TcStorageReader &storage, int commitInterval, bool inCycle);

  TcContentImport &m_import;
  const TcStorageReader &m_root;
  const TcContentImport::Hooks &m_hooks;
  const bool m_createObjects;
  const TcContentImport::TcKeyGraph m_graph;
  qint64 m_maximum = 0;
  qint64 m_scale = 1;
  qint64 m_position = 0;
  bool m_success = true;
  bool m_stopped = false;
  QList<TcImport *> m_created;
  QString m_deferKeys;
  QList<QList<TcImport *>> m_cycles;
  QHash<const TcImport *, int> m_cycleOf;
  int m_openCycle = -1; // the cycle whose transaction is open
};

void TcImportRun::Begin()
{
  m_import.m_log.clear();
  m_import.m_changedSchema = false;
  for (const QString &note : std::as_const(m_import.m_translationNotes))
    m_import.AddLogLine(note);
  for (TcImport *item : m_graph.Ordered) {
    item->RowsInserted = 0;
    item->Errors = 0;
    item->Imported = false;
    item->CreationFailed = false;
    item->Refusal.clear();
  }
  // Row counts come from the file: summed in 64 bits, and reported scaled
  // down when the sum does not fit the progress bar's numbers.
  for (TcImport *item : m_graph.Ordered)
    if (item->Flags & eifChosen)
      m_maximum += qint64(item->RowCount) + 1;
  m_scale = m_maximum / std::numeric_limits<int>::max() + 1;
  Progress(0);
}

void TcImportRun::CheckFile()
{
  // The file is checked whole before the first statement: what it holds for
  // an object that fails is not used at all.
  for (TcImport *item : m_graph.Ordered) {
    if (!(item->Flags & eifChosen))
      continue;
    InProgress(item->Name());
    item->Refusal = m_import.CheckImport(m_root, item, m_createObjects, [this] { ProcessEvents(); });
    if (item->Refusal.isEmpty())
      continue;
    m_import.AddLog(u"%1 was refused; nothing of it was imported: %2"_s.arg(item->Name(), item->Refusal));
    ++item->Errors;
    m_success = false;
  }
}

void TcImportRun::CreateObjects()
{
  if (!m_createObjects)
    return;
  QSet<const TcData *> made;
  for (TcImport *item : m_graph.Ordered) {
    if (Lost())
      break;
    InProgress(item->Name());
    if ((item->Flags & eifChosen) && item->Instance && item->Refusal.isEmpty())
      CreateObject(item, made);
  }
}

void TcImportRun::CreateObject(TcImport *item, QSet<const TcData *> &made)
{
  const TcMetaData *definition = item->Instance->MetaData();
  if (!(item->Flags & eifHasData) && definition && definition->FindChildByType(ekSQL, u"EXPORT"_s)) {
    // The export did not get this object's rows: dropping or creating it
    // would leave an empty table in place of the rows it has.
    m_import.AddLog(
        u"%1: the export file holds no rows for this object; it was left as it is"_s.arg(item->Name()));
    ++item->Errors;
    item->CreationFailed = true;
    Progress(m_position + 1);
    return;
  }
  int dropFailures = 0;
  int createFailures = 0;
  const bool drop = (item->Flags & (eifCreate | eifExists)) == (eifCreate | eifExists);
  if (drop)
    dropFailures =
        m_import.RunScript(item->Instance->EvaluateScripts(ScriptKinds, u"DROP"_s), item->Name(), true);
  int requiredFailures = 0;
  if (item->Flags & eifCreate) {
    requiredFailures = m_import.CreateRequired(item, made, drop && dropFailures == 0);
    createFailures = m_import.RunScript(item->CreationScript, item->Name(), false);
  }
  if (dropFailures + createFailures + requiredFailures > 0)
    ++item->Errors;
  // A drop that failed because the object was already gone leaves a new,
  // empty object behind: its rows still belong in it.
  item->CreationFailed = createFailures > 0;
  if ((item->Flags & eifCreate) && !item->CreationFailed)
    m_created << item;
  Progress(m_position + 1);
}

void TcImportRun::DefinitionStatements(const QString &type, const QString &done, const QString &failed)
{
  TcMetaData *definition = m_import.m_metaData.get();
  ClearMessages(definition);
  if (Lost())
    return;
  const bool performed = ExecuteSQLOfType(definition, type);
  if (!Lost())
    m_import.AddLog(performed ? done : failed + SqlErrorsText(definition));
}

void TcImportRun::PlanCycles()
{
  // Tables whose keys refer to each other (or a table to itself) cannot be
  // filled one after the other, each committed on its own: their rows go in
  // one transaction, with the checks the product lets wait until its commit.
  m_deferKeys = m_import.m_metaData->GetOption(u"Defer Keys"_s).trimmed();
  for (const QList<TcImport *> &cycle : m_graph.Cycles) {
    QList<TcImport *> filled;
    QStringList names;
    for (TcImport *item : cycle)
      if ((item->Flags & Filled) == Filled && item->Refusal.isEmpty() && !item->CreationFailed) {
        filled << item;
        names << item->Name();
      }
    if (filled.isEmpty())
      continue;
    const QString which =
        names.size() == 1 ? u"%1 refers to itself through a foreign key"_s.arg(names[0])
                          : u"%1 refer to each other through their foreign keys"_s.arg(names.join(u", "_s));
    if (m_deferKeys.isEmpty()) {
      m_import.AddLog(which + u": the product has no way to let key checks wait, so a row that refers to one "
                              "not yet imported fails."_s);
      continue;
    }
    m_import.AddLog(which + u": their rows are imported in one transaction, after \"%1\", so that the keys "
                            "the product lets wait are checked when it commits."_s.arg(m_deferKeys));
    for (TcImport *item : std::as_const(filled))
      m_cycleOf.insert(item, int(m_cycles.size()));
    m_cycles << filled;
  }
}

bool TcImportRun::BeginCycle(int index)
{
  TcConnection *connection = m_import.m_connection;
  if (!connection->BeginTrans()) {
    m_import.AddLog(u"%1: %2"_s.arg(m_cycles[index].first()->Name(), connection->LastError()));
    return false;
  }
  TcExecute runner;
  runner.SetConnection(connection);
  QString errors;
  try {
    const AdoRecordsetPtr result = runner.OpenQuery(m_deferKeys);
    errors = runner.GetErrors();
    if (result && (result->State() & adStateOpen))
      result->Close();
  } catch (const TcException &failure) {
    errors = failure.Message();
  }
  if (!errors.isEmpty())
    m_import.AddLog(u"%1: %2"_s.arg(m_deferKeys, errors));
  m_openCycle = index;
  return true;
}

void TcImportRun::EndCycle()
{
  const QList<TcImport *> &cycle = m_cycles[m_openCycle];
  m_openCycle = -1;
  TcConnection *connection = m_import.m_connection;
  if (connection->InTransaction() && connection->CommitTrans())
    return;
  const QString reason = connection->LastError();
  if (connection->InTransaction())
    connection->RollbackTrans();
  QStringList names;
  for (TcImport *item : cycle) {
    names << item->Name();
    item->RowsInserted = 0;
    ++item->Errors;
  }
  m_success = false;
  m_import.AddLog(u"The rows of %1 were rolled back: %2"_s.arg(names.join(u", "_s), reason));
}

bool TcImportRun::TableStatements(TcImport *item, const QString &type)
{
  if (!item->Instance)
    return true;
  TcMetaData *definition = item->Instance->MetaData();
  if (definition)
    ClearMessages(definition);
  if (item->Instance->ExecuteScript(SqlKinds, type))
    return true;
  m_import.AddLog(u"%1: %2"_s.arg(item->Name(), SqlErrorsText(definition)));
  return false;
}

void TcImportRun::FillTables(const QString &commitText)
{
  int commitInterval = -1;
  bool numeric = false;
  const int typed = commitText.trimmed().toInt(&numeric);
  if (numeric)
    commitInterval = typed;

  PlanCycles();
  for (TcImport *item : m_graph.Ordered) {
    if ((item->Flags & Filled) != Filled || !item->Refusal.isEmpty())
      continue;
    int cycle = m_cycleOf.value(item, -1);
    if (m_openCycle >= 0 && m_openCycle != cycle)
      EndCycle();
    if (Lost())
      break;
    if (cycle >= 0 && m_openCycle < 0 && !BeginCycle(cycle))
      cycle = -1;
    std::unique_ptr<TcStorageReader> storage = m_root.OpenStorage(item->StorageName);
    if (!storage)
      continue;
    InProgress(item->Name());
    if (m_hooks.DataStarted)
      m_hooks.DataStarted(item);
    ProcessEvents();
    if (!TableStatements(item, u"PRE-TABLE-IMPORT"_s))
      ++item->Errors;
    if (item->CreationFailed) {
      // The table was not made, so a table of the same name (one that differs
      // only in case, where the database ignores case) would get its rows.
      m_import.AddLog(u"%1: Imported 0 out of %2 records"_s.arg(item->Name()).arg(item->RowCount));
      m_success = false;
    } else {
      FillTable(item, *storage, commitInterval, cycle >= 0);
    }
    if (!TableStatements(item, u"POST-TABLE-IMPORT"_s))
      ++item->Errors;
    if (m_hooks.DataDone)
      m_hooks.DataDone(item);
    ProcessEvents();
  }
  if (m_openCycle >= 0)
    EndCycle();
}

void TcImportRun::FillTable(TcImport *item, const TcStorageReader &storage, int commitInterval, bool inCycle)
{
  std::unique_ptr<QIODevice> device = storage.OpenStream(DataStreamName);
  if (!device)
    return;
  TcDataStream stream(device.get());
  TcExecute runner;
  runner.SetConnection(m_import.m_connection);
  runner.SetCommitInterval(commitInterval);
  QStringList leftOut;
  if (item->Instance)
    for (TcBag *entry : item->Instance->Items())
      if (auto *column = dynamic_cast<TcData *>(entry);
          column && column->Kind() == ekObject && column->MetaData() &&
          column->MetaData()->FindChildByType(ekScript, u"NOTINSERTED"_s) &&
          !column->EvaluateScripts(ScriptKinds, u"NOTINSERTED"_s).trimmed().isEmpty())
        leftOut << FieldValue(column, u"NAME"_s);
  runner.SetLeftOutColumns(leftOut);
  runner.SetInCallersTransaction(inCycle);
  const qint64 base = m_position;
  runner.SetOnProgress([&](int rows) {
    if (m_hooks.RowsImported)
      m_hooks.RowsImported(rows);
    Progress(base + rows);
    ProcessEvents();
  });
  QBuffer logBuffer;
  logBuffer.open(QIODevice::WriteOnly);
  TcImportResult result;
  runner.ImportFromStream(m_import.TableName(item), &stream, m_import.m_metaData.get(), &logBuffer, result);
  m_import.m_log += logBuffer.data();
  item->RowsInserted = result.RowsInserted;
  item->Imported = true;
  const bool complete =
      result.Succeeded && result.RowsInserted == result.RowsInStream && result.RowsInStream == item->RowCount;
  if (complete) {
    m_import.AddLog(u"%1: Imported successfuly %2 records"_s.arg(item->Name()).arg(result.RowsInserted));
  } else {
    m_import.AddLog(u"%1: Imported %2 out of %3 records"_s.arg(item->Name())
                        .arg(result.RowsInserted)
                        .arg(qMax(result.RowsInStream, item->RowCount)));
    ++item->Errors;
  }
  if (m_hooks.RowsImported)
    m_hooks.RowsImported(result.RowsInserted);
  Progress(base + qMax(result.RowsInStream, item->RowCount) + qint64(1));
  m_success = m_success && complete;
}

void TcImportRun::CreateAfterRows()
{
  // Keys and indexes once every row is in: the rows may come in any order,
  // and tables may refer to each other.
  if (!m_created.isEmpty() && !Lost())
    m_import.CreateAfterRows(m_created);
}

bool TcImportRun::Finish()
{
  if (m_hooks.ObjectInProgress)
    m_hooks.ObjectInProgress(QString());
  Lost();
  const bool succeeded = m_success && m_import.FailedObjects() == 0;
  m_import.AddLog(succeeded ? u"Import was Successful."_s
                            : u"Import presented warning and/or errors. Check log file for details."_s);
  return succeeded;
}

bool TcContentImport::Run(const QString &fileName, const QString &commitText, bool createObjects,
                          const Hooks &hooks, QString *error)
{
  std::unique_ptr<TcCompoundReader> reader = TcCompoundReader::Open(fileName, error);
  if (!reader)
    return false;
  TcImportRun run(*this, reader->Root(), hooks, createObjects);
  run.Begin();
  run.CheckFile();
  run.CreateObjects();
  run.DefinitionStatements(u"PRE-IMPORT"_s, u"Performed Successfuly Pre-Import Operations"_s,
                           u"Failed Pre-Import Operations: "_s);
  run.FillTables(commitText);
  run.CreateAfterRows();
  run.DefinitionStatements(u"POST-IMPORT"_s, u"Performed Successfuly Post-Import Operations"_s,
                           u"Failed Post-Import Operations: "_s);
  return run.Finish();
}

int TcContentImport::FailedObjects() const
{
  int failed = 0;
  for (int i = 0; i < m_imports.GetCount(); ++i)
    if (TcImport *item = Import(i); item->Flags & eifChosen && item->Errors > 0)
      ++failed;
  return failed;
}

bool TcContentImport::WriteLog(const QString &fileName, QString *error) const
{
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(m_log) != m_log.size() || !file.commit()) {
    if (error)
      *error = file.errorString();
    return false;
  }
  return true;
}
