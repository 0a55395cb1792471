#include "engine/instances/ContentExport.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/running/Connection.h"
#include "engine/running/DataTransfer.h"
#include "engine/running/Execute.h"
#include "foundation/DataStream.h"
#include "foundation/TextRoutines.h"
#include "platform/CompoundFile.h"
#include "platform/Exception.h"

#include <QTemporaryFile>

#include <cerrno>
#include <vector>

QString ExportStorageName(const QString &caption, QSet<QString> &used)
{
  if (IsValidCompoundName(caption) && !used.contains(caption.toUpper())) {
    used.insert(caption.toUpper());
    return caption;
  }
  // The caption's start, with the characters the format refuses replaced,
  // then "~" and a number that makes it unique. The real caption travels in
  // the storage itself.
  QString base;
  for (qsizetype i = 0; i < caption.size() && base.size() < 24; ++i) {
    const QChar c = caption[i];
    if (c.isSurrogate()) {
      if (c.isHighSurrogate() && i + 1 < caption.size() && caption[i + 1].isLowSurrogate() &&
          base.size() < 23) {
        base += c;
        base += caption[++i];
      }
      continue;
    }
    base += (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c.unicode() < 32) ? u'_' : c;
  }
  for (int number = 1;; ++number) {
    const QString name = base + u'~' + QString::number(number);
    if (IsValidCompoundName(name) && !used.contains(name.toUpper())) {
      used.insert(name.toUpper());
      return name;
    }
  }
}

QList<TcData *> ExportableInstances(TcMetaData *definition, TcData *data)
{
  QList<TcData *> instances;
  if (!definition || !data)
    return instances;
  std::vector<TcMetaData *> pending{definition->MetaRoot()};
  while (!pending.empty()) {
    TcMetaData *node = pending.back();
    pending.pop_back();
    if (node->Kind() == ekObject && node->FindChildByType(ekSQL, u"EXPORT"_s))
      for (TcObject *instance : node->GetInstances(data))
        if (auto *item = dynamic_cast<TcData *>(instance))
          instances << item;
    const QList<TcBag *> &items = node->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (auto *child = dynamic_cast<TcMetaData *>(items.at(i)))
        pending.push_back(child);
  }
  return instances;
}

TcContentExport::TcContentExport(TcData *data, TcMetaData *definition, TcConnection *connection)
    : m_data(data), m_definition(definition), m_connection(connection)
{
}

namespace {

// A write to the export file, or to the rows' temporary file, failed: the
// export stops there.
class TcFileFailure final : public TcException
{
public:
  using TcException::TcException;
};

// One typed value in a new stream of the storage.
bool WriteValueStream(TcStorageWriter &storage, const QString &name,
                      const std::function<void(TcDataStream &)> &write, QString *error)
{
  std::unique_ptr<QIODevice> device = storage.CreateStream(name, error);
  if (!device)
    return false;
  TcDataStream stream(device.get());
  write(stream);
  device->close();
  return true;
}

void CopyDevice(QFileDevice &from, QIODevice &to)
{
  QByteArray block;
  while (!from.atEnd()) {
    block = from.read(1 << 20);
    if (block.isEmpty() && from.error() != QFileDevice::NoError)
      throw TcException(from.errorString());
    errno = 0;
    if (to.write(block) != block.size())
      throw TcException(WriteFailureReason(to, errno));
  }
}

bool StorageClassLiterals(const TcMetaData *definition)
{
  return definition && definition->GetOption(QStringView(ExportValueFormOption).toString())
                               .compare(StorageClassLiteralForm, Qt::CaseInsensitive) == 0;
}

// The export's own session, reading with the product's cursor: the
// workspace's connection string with the definition's "Export Connection
// Options" added, so memory stays flat however the profile was written. None
// when the options are already in the string, or there are none, or the
// session does not open (the workspace's connection reads then).
std::unique_ptr<TcConnection> CursorConnection(TcConnection *connection, const TcMetaData *definition)
{
  if (!connection || !definition || !connection->GetConnected())
    return nullptr;
  const QString options = definition->GetOption(u"Export Connection Options"_s).trimmed();
  if (options.isEmpty())
    return nullptr;
  QString text = connection->ConnectionString();
  QString compact = text;
  compact.remove(u' ');
  bool present = true;
  for (const QString &pair : options.split(u';', Qt::SkipEmptyParts))
    present = present && (compact.startsWith(pair.trimmed(), Qt::CaseInsensitive) ||
                          compact.contains(u';' + pair.trimmed(), Qt::CaseInsensitive));
  if (present)
    return nullptr;
  if (!text.trimmed().endsWith(u';'))
    text += u';';
  auto reader = std::make_unique<TcConnection>(nullptr);
  reader->Assign(connection);
  // The options come last: a driver takes the last value of a repeated key.
  reader->SetConnectionString(text + options);
  try {
    if (reader->Connect())
      return reader;
  } catch (const TcException &) {
  }
  return nullptr;
}

// The names of the columns the object's export query lists, as the schema
// has them: the columns whose EXPORTNAME script names them, in order. None
// when the definition lists its columns otherwise (the result's labels are
// the names then).
QStringList ExportColumnNames(const TcData *instance)
{
  QStringList names;
  for (TcBag *item : instance->Items()) {
    const auto *column = dynamic_cast<const TcData *>(item);
    if (!column || column->Kind() != ekObject || !column->MetaData() ||
        !column->MetaData()->FindChildByType(ekScript, u"EXPORTNAME"_s) ||
        column->EvaluateScripts(ScriptKinds, u"EXPORTNAME"_s).trimmed().isEmpty())
      continue;
    const TcData *name = column->FindItemByName(u"NAME"_s);
    names << (name ? name->GetValue() : QString());
  }
  return names;
}

} // namespace

TcContentExport::TeOutcome TcContentExport::Run(const QString &path, QList<TcExportEntry> &entries,
                                                const Hooks &hooks, QString *error)
{
  const auto cancelled = [&] { return hooks.Cancelled && hooks.Cancelled(); };
  std::unique_ptr<TcCompoundWriter> writer = TcCompoundWriter::Create(path, error);
  if (!writer)
    return ecFileFailed;
  try {
    if (!WriteValueStream(
            writer->Root(), ApplicationStreamName,
            [](TcDataStream &stream) { stream.WriteString(ProgramVersionText()); }, error))
      return ecFileFailed;
    if (m_data) {
      const QString xml = m_data->GetXML();
      if (!WriteValueStream(
              writer->Root(), DefinitionStreamName, [&](TcDataStream &stream) { stream.WriteString(xml); },
              error))
        return ecFileFailed;
    }
    const QString product =
        m_definition ? m_definition->MetaRoot()->GetAttributeValue(u"RDBMS"_s) : QString();
    if (!product.isEmpty() && !WriteValueStream(
                                  writer->Root(), ProductStreamName,
                                  [&](TcDataStream &stream) { stream.WriteString(product); }, error))
      return ecFileFailed;
  } catch (const TcException &failure) {
    if (error)
      *error = failure.Message();
    return ecFileFailed;
  }

  const std::unique_ptr<TcConnection> cursorReader = CursorConnection(m_connection, m_definition);
  TcConnection *reading = cursorReader ? cursorReader.get() : m_connection;
  QSet<QString> used{ApplicationStreamName.toUpper(), DefinitionStreamName.toUpper(),
                     ProductStreamName.toUpper()};
  for (int index = 0; index < entries.size(); ++index) {
    TcExportEntry &entry = entries[index];
    entry.Written = entry.HasData = entry.Failed = false;
    entry.Rows = 0;
    entry.Error.clear();
    if (hooks.ObjectStarted)
      hooks.ObjectStarted(index);
    if (cancelled())
      return ecCancelled;
    if (!entry.Instance)
      continue;
    try {
      TcMetaData *definition = entry.Instance->MetaData();
      entry.HasData = definition && definition->FindChildByType(ekSQL, u"EXPORT"_s);
      // The rows go to a temporary file first: an object whose query fails
      // is left out of the export file, so that no import takes it for a
      // table without rows and empties the real one.
      QTemporaryFile rows;
      if (entry.HasData) {
        if (!rows.open())
          throw TcFileFailure(
              u"The rows could not be written to a temporary file: %1"_s.arg(rows.errorString()));
        const QString sql = entry.Instance->EvaluateScripts(SqlKinds, u"EXPORT"_s).trimmed();
        TcDataStream stream(&rows);
        TcExecute runner;
        runner.SetConnection(reading);
        bool stopped = false;
        runner.SetOnProgress([&](int written) {
          if (hooks.Rows)
            hooks.Rows(index, written);
          if (cancelled()) {
            stopped = true;
            runner.Stop();
          }
        });
        // A write that failed (a full disk) stops the export there, without
        // reading the rows of the objects after it.
        const auto writeFailure = [&] {
          return TcFileFailure(u"The rows could not be written to a temporary file: %1"_s.arg(
              stream.WriteFailure().isEmpty() ? rows.errorString() : stream.WriteFailure()));
        };
        bool opened = false;
        try {
          opened = runner.ExportToStream(sql, stream, StorageClassLiterals(m_definition),
                                         ExportColumnNames(entry.Instance));
          // An empty query writes nothing; the stream still holds its row count.
          if (stream.Position() == 0)
            stream.WriteInteger(0);
        } catch (const TcException &) {
          if (!stream.WriteFailure().isEmpty())
            throw writeFailure();
          throw;
        }
        if (stopped)
          return ecCancelled;
        entry.Rows = runner.RowCount();
        if (!stream.WriteFailure().isEmpty() || !rows.flush())
          throw writeFailure();
        if (!opened || !runner.ErrorText().isEmpty())
          throw TcException(runner.ErrorText().isEmpty() ? u"The export query returned no rows to read."_s
                                                         : runner.ErrorText());
        if (!rows.seek(0))
          throw TcFileFailure(rows.errorString());
      }
      // From here on a failure is the file's: the rest of it would fail too.
      try {
        entry.StorageName = ExportStorageName(entry.Caption, used);
        QString problem;
        std::unique_ptr<TcStorageWriter> storage = writer->Root().CreateStorage(entry.StorageName, &problem);
        if (!storage)
          throw TcException(problem);
        if (entry.StorageName != entry.Caption &&
            !WriteValueStream(
                *storage, CaptionStreamName, [&](TcDataStream &stream) { stream.WriteString(entry.Caption); },
                &problem))
          throw TcException(problem);
        if (!WriteValueStream(
                *storage, ReferenceStreamName,
                [&](TcDataStream &stream) { stream.WriteInteger(entry.Instance->GetTag()); }, &problem))
          throw TcException(problem);
        if (entry.HasData) {
          std::unique_ptr<QIODevice> device = storage->CreateStream(DataStreamName, &problem);
          if (!device)
            throw TcException(problem);
          CopyDevice(rows, *device);
          device->close();
          if (!WriteValueStream(
                  *storage, RowCountStreamName,
                  [&](TcDataStream &rowCount) { rowCount.WriteInteger(entry.Rows); }, &problem))
            throw TcException(problem);
        }
        if (!storage->Close(&problem))
          throw TcException(problem);
        if (!writer->Failure().isEmpty())
          throw TcException(writer->Failure());
      } catch (const TcException &failure) {
        throw TcFileFailure(failure.Message());
      }
      entry.Written = true;
    } catch (const TcFileFailure &failure) {
      entry.Failed = true;
      entry.Error = failure.Message();
      if (error)
        *error = failure.Message();
      if (hooks.ObjectDone)
        hooks.ObjectDone(index);
      return ecFileFailed;
    } catch (const TcException &failure) {
      entry.Failed = true;
      entry.Error = failure.Message();
    }
    if (hooks.ObjectDone)
      hooks.ObjectDone(index);
    if (cancelled())
      return ecCancelled;
    // The objects after it would fail the same way: the file written so far
    // would hold the schema without the rows, in place of a complete one.
    if (entry.Failed &&
        ((reading && reading->ConnectionLost()) || (m_connection && m_connection->ConnectionLost()))) {
      if (error)
        *error = ConnectionLostMessage;
      return ecConnectionLost;
    }
  }
  int failed = 0;
  for (const TcExportEntry &entry : entries)
    failed += entry.Failed ? 1 : 0;
  // A file without any of the objects asked for replaces nothing.
  if (failed > 0 && failed == entries.size())
    return ecAllObjectsFailed;
  if (!writer->Commit(error))
    return ecFileFailed;
  return failed > 0 ? ecObjectsFailed : ecCompleted;
}
