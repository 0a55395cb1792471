#include "engine/running/DataTransfer.h"

#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "engine/running/ExecuteInternal.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "platform/ado/AdoCommand.h"
#include "platform/ado/AdoConnection.h"

#include <QIODevice>
#include <QUuid>

#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;
using namespace executeinternal;

namespace {

// A field count beyond this is taken for damage rather than allocated.
constexpr qint32 MaxStreamFields = 32767;
// Rows go in multi-row inserts: fewer round trips. The PostgreSQL driver
// garbles a statement with more than about 1000 parameters.
constexpr int MaxBatchParameters = 900;
constexpr int MaxBatchRows = 200;
// Rows between two progress reports of an export.
constexpr int ExportProgressRows = 1000;

const QString SavepointName = u"tabulex_import"_s;

[[noreturn]] void Damaged(const QString &what)
{
  throw TcException(u"Damaged data stream: "_s + what);
}

// The decimal text without a plus sign, trailing fraction zeros or a
// negative zero, for comparing two writings of one number.
QString NormalizedDecimal(const QString &text)
{
  QString t = text.trimmed();
  if (t.startsWith(u'+'))
    t.remove(0, 1);
  if (t.contains(u'.')) {
    while (t.endsWith(u'0'))
      t.chop(1);
    if (t.endsWith(u'.'))
      t.chop(1);
  }
  if (t == u"-0"_s)
    t = u"0"_s;
  return t;
}

// True when the double reads back as exactly the decimal text, so the float
// tag carries it; a decimal beyond a double's digits travels as text.
bool FloatCarries(const QString &text, double &number)
{
  bool ok = false;
  number = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(number))
    return false;
  return NormalizedDecimal(text) ==
         NormalizedDecimal(QString::number(number, 'f', QLocale::FloatingPointShortest));
}

// Writes the value as what it is: its column's kind decides only for a text
// (the exact decimals of the ADO layer, or any text SQLite keeps in a typed
// column); a value the kind's tag cannot carry travels as text.
void WriteExportValue(TcDataStream &stream, TeDataKind kind, const QVariant &value)
{
  if (!value.isValid() || value.isNull()) {
    stream.WriteTag(edkNull);
    return;
  }
  switch (value.typeId()) {
  case QMetaType::Bool:
    stream.WriteBoolean(value.toBool());
    return;
  case QMetaType::Int:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::LongLong:
    stream.WriteInteger64(value.toLongLong());
    return;
  case QMetaType::ULong:
  case QMetaType::ULongLong:
    if (value.toULongLong() <= qulonglong(std::numeric_limits<qint64>::max()))
      stream.WriteInteger64(qint64(value.toULongLong()));
    else
      stream.WriteString(value.toString());
    return;
  case QMetaType::Float:
  case QMetaType::Double:
    stream.WriteFloat(value.toDouble());
    return;
  case QMetaType::QDate:
  case QMetaType::QTime:
  case QMetaType::QDateTime:
    stream.WriteValue(edkDateTime, value);
    return;
  case QMetaType::QByteArray:
    stream.WriteBinary(value.toByteArray());
    return;
  case QMetaType::QString: {
    const QString text = value.toString();
    if (kind == edkInteger) {
      bool ok = false;
      const qint64 number = text.trimmed().toLongLong(&ok);
      if (ok) {
        stream.WriteInteger64(number);
        return;
      }
    } else if (kind == edkFloat) {
      double number = 0;
      if (FloatCarries(text, number)) {
        stream.WriteFloat(number);
        return;
      }
    }
    stream.WriteString(text);
    return;
  }
  default:
    stream.WriteString(ValueText(value));
    return;
  }
}

qint32 ClampToInt32(qlonglong value)
{
  return qint32(qBound(qlonglong(std::numeric_limits<qint32>::min()), value,
                       qlonglong(std::numeric_limits<qint32>::max())));
}

// The ADO type a NULL of a column is sent as, so that a typed server accepts it.
int NullParameterType(TeDataKind kind)
{
  switch (kind) {
  case edkInteger:
    return adBigInt;
  case edkFloat:
    return adDouble;
  case edkDateTime:
    return adDBTimeStamp;
  case edkBoolean:
    return adBoolean;
  case edkBinary:
    return adLongVarBinary;
  default:
    return adVarWChar;
  }
}

// A value read from the stream as the parameter that inserts it unchanged.
AdoParameter MakeParameter(const TcFieldDefinition &field, const QVariant &value)
{
  AdoParameter parameter;
  parameter.SetDirection(adParamInput);
  if (!value.isValid() || value.isNull()) {
    parameter.SetType(NullParameterType(field.Kind));
    return parameter;
  }
  switch (value.typeId()) {
  case QMetaType::QString:
    parameter.SetType(adVarWChar);
    break;
  case QMetaType::Int:
  case QMetaType::LongLong:
    parameter.SetType(adBigInt);
    break;
  case QMetaType::Double:
    parameter.SetType(adDouble);
    break;
  case QMetaType::Bool:
    parameter.SetType(adBoolean);
    break;
  case QMetaType::QByteArray:
    parameter.SetType(adLongVarBinary);
    break;
  case QMetaType::QDateTime: {
    // A date or a time column gets a date or a time, not a time stamp that a
    // typeless product would keep as such.
    const QDateTime stamp = value.toDateTime();
    if (field.DataType == adDBDate && stamp.time() == QTime(0, 0)) {
      parameter.SetType(adDBDate);
      parameter.SetValue(stamp.date());
      return parameter;
    }
    if (field.DataType == adDBTime && stamp.date() == QDate(1899, 12, 30)) {
      parameter.SetType(adDBTime);
      parameter.SetValue(stamp.time());
      return parameter;
    }
    parameter.SetType(adDBTimeStamp);
    break;
  }
  default:
    parameter.SetType(adVarWChar);
    break;
  }
  parameter.SetValue(value);
  return parameter;
}

// The parameter's value as the import log shows it.
QString LogValueText(const QVariant &value)
{
  if (!value.isValid() || value.isNull())
    return {};
  switch (value.typeId()) {
  case QMetaType::Bool:
    return value.toBool() ? u"TRUE"_s : u"FALSE"_s;
  case QMetaType::Double:
    return QString::asprintf("%f", value.toDouble());
  case QMetaType::QDateTime:
    return value.toDateTime().toString(u"yyyy/MM/dd hh:mm:ss.zzz"_s);
  case QMetaType::QByteArray:
    return u"[binary]"_s;
  default:
    return ValueText(value);
  }
}

} // namespace

void WriteFieldDefinition(TcDataStream &stream, const TcFieldDefinition &field)
{
  stream.WriteString(field.Name);
  stream.WriteInteger(field.Attributes);
  stream.WriteInteger(field.DefinedSize);
  stream.WriteInteger(field.DataType);
  stream.WriteInteger(field.Precision);
  stream.WriteInteger(field.NumericScale);
  stream.WriteInteger(field.Kind);
}

TcFieldDefinition ReadFieldDefinition(TcDataStream &stream)
{
  TcFieldDefinition field;
  field.Name = stream.ReadString();
  field.Attributes = stream.ReadInteger();
  field.DefinedSize = stream.ReadInteger();
  field.DataType = stream.ReadInteger();
  field.Precision = stream.ReadInteger();
  field.NumericScale = stream.ReadInteger();
  const qint32 kind = stream.ReadInteger();
  if (kind < edkOther || kind > edkBinary)
    Damaged(u"the field \"%1\" has the unknown kind %2"_s.arg(field.Name).arg(kind));
  field.Kind = kind == edkOther ? AdoTypeToDataKind(field.DataType, field.Precision, field.NumericScale)
                                : TeDataKind(kind);
  return field;
}

void SplitDelimiterOption(const QString &option, QString &open, QString &close)
{
  open = ExtractField(option, u',', 0);
  close = CountFields(option, u',') > 1 ? ExtractField(option, u',', 1) : open;
}

QString QuoteIdentifier(const QString &name, const QString &open, const QString &close)
{
  const QString opening = open.isEmpty() ? u"\""_s : open;
  const QString closing = close.isEmpty() ? opening : close;
  QString inner = name;
  inner.replace(closing, closing + closing);
  return opening + inner + closing;
}

// ---- export

bool TcExecute::ExportToStream(const QString &sql, TcDataStream &stream)
{
  m_errorText.clear();
  m_stopped = false;
  m_rowCount = 0;
  const IdleOnExit idle{this};

  const QString text = Unquote(sql);
  if (text.isEmpty())
    return false;
  if (AdoConnection *ado = Ado())
    ado->Errors().Clear();

  const qint64 start = stream.Position();
  stream.WriteInteger(0);

  const AdoRecordsetPtr recordset = OpenLogged(text);

  bool opened = false;
  if (recordset && (recordset->State() & adStateOpen)) {
    m_state = esFetching;
    try {
      if (!recordset->Eof()) {
        const AdoFields &fields = recordset->Fields();
        const int count = fields.Count();
        QList<TeDataKind> kinds;
        stream.WriteInteger(count);
        for (int i = 0; i < count; ++i) {
          const AdoField &field = fields.Item(i);
          TcFieldDefinition definition;
          definition.Name = field.Name();
          definition.Attributes = field.Attributes();
          definition.DefinedSize = ClampToInt32(field.DefinedSize());
          definition.DataType = field.Type();
          definition.Precision = qBound(0, field.Precision(), 255);
          definition.NumericScale = qBound(0, field.NumericScale(), 255);
          definition.Kind =
              AdoTypeToDataKind(definition.DataType, definition.Precision, definition.NumericScale);
          WriteFieldDefinition(stream, definition);
          kinds << definition.Kind;
        }
        int reported = 0;
        while (!recordset->Eof() && !m_stopped) {
          for (const QVariantList &row : recordset->GetRows(20)) {
            for (int i = 0; i < count; ++i)
              WriteExportValue(stream, kinds[i], row.at(i));
            ++m_rowCount;
          }
          // Progress per batch; the handler may Stop, which ends the export
          // here with the rows written so far.
          if (m_onProgress && m_rowCount - reported >= ExportProgressRows) {
            reported = m_rowCount;
            m_onProgress(m_rowCount);
          }
        }
        if (m_onProgress && m_rowCount != reported)
          m_onProgress(m_rowCount);
      }
      opened = true;
    } catch (const TcException &failure) {
      // The stream keeps the rows written whole; the export failed.
      AddError(StatementErrorFormat, text, FailureText(ProviderErrors(), failure));
    }
    recordset->Close();
  }

  const qint64 end = stream.Position();
  stream.Seek(start);
  stream.WriteInteger(m_rowCount);
  stream.Seek(end);
  return opened;
}

// ---- import

namespace {

class TcTableImport final
{
public:
  TcTableImport(AdoConnection &ado, const QString &table, const QString &tableText,
                const std::vector<TcFieldDefinition> &fields, QIODevice *log,
                std::function<QString()> providerErrors)
      : m_ado(ado), m_tableText(tableText), m_fields(fields), m_log(log),
        m_providerErrors(std::move(providerErrors))
  {
    QStringList columns;
    QStringList markers;
    QStringList questions;
    for (int i = 0; i < int(fields.size()); ++i) {
      columns << fields[size_t(i)].Name;
      markers << u":p%1"_s.arg(i + 1);
      questions << u"?"_s;
    }
    m_head = u"insert into %1 (%2) values "_s.arg(table, columns.join(u", "_s));
    m_displayStatement = m_head + u"("_s + markers.join(u", "_s) + u")"_s;
    m_rowMarks = u"("_s + questions.join(u", "_s) + u")"_s;
    m_command.SetActiveConnection(&m_ado);
    m_command.SetCommandType(adCmdText);
  }

  const QString &DisplayStatement() const { return m_displayStatement; }
  bool Failed() const { return m_failed; }

  // Whether savepoints work inside the transaction just begun. A product that
  // aborts its transaction on a failed statement (PostgreSQL) needs them, so
  // that a failing row does not take the rows before it along.
  void ProbeSavepoints() { m_savepoints = Run(u"savepoint "_s + SavepointName) && Release(); }

  // Inserts rows from the first given; the count really inserted. Failed
  // rows are written to the log. Stops at a row that failed only because the
  // transaction is no longer usable (SQLSTATE class 25: an earlier failure
  // left it aborted, and committing it would silently roll it back): then
  // broken is set and done tells how many rows were dealt with.
  int Insert(const QList<QVariantList> &rows, qsizetype first, qsizetype &done, bool &broken)
  {
    done = first;
    broken = false;
    if (rows.size() - first > 1) {
      const bool marked = Mark();
      try {
        const qlonglong affected = Execute(rows.mid(first));
        if (marked)
          Release();
        done = rows.size();
        return affected < 0 ? int(rows.size() - first) : int(affected);
      } catch (const TcException &) {
        if (marked)
          Undo();
        m_ado.Errors().Clear();
      }
    }
    int inserted = 0;
    for (; done < rows.size(); ++done) {
      const QVariantList &row = rows[done];
      const bool marked = Mark();
      try {
        const qlonglong affected = Execute({row});
        if (marked)
          Release();
        inserted += affected < 0 ? 1 : int(affected);
      } catch (const TcException &failure) {
        if (TransactionLost()) {
          broken = true;
          m_brokenReason = failure.Message();
          m_ado.Errors().Clear();
          return inserted;
        }
        LogRow(row, failure.Message());
        if (marked)
          Undo();
      }
    }
    return inserted;
  }

  const QString &BrokenReason() const { return m_brokenReason; }

private:
  bool Run(const QString &sql)
  {
    try {
      m_ado.Execute(sql);
      return true;
    } catch (const TcException &) {
      m_ado.Errors().Clear();
      return false;
    }
  }
  bool Mark() { return m_savepoints && Run(u"savepoint "_s + SavepointName); }
  bool TransactionLost() const
  {
    for (const AdoError &error : m_ado.Errors().Items())
      if (error.SQLState.startsWith(u"25"_s))
        return true;
    return false;
  }
  bool Release() { return Run(u"release savepoint "_s + SavepointName); }
  void Undo()
  {
    Run(u"rollback to savepoint "_s + SavepointName);
    Release();
  }

  qlonglong Execute(const QList<QVariantList> &rows)
  {
    QString &text = rows.size() == 1 ? m_singleText : m_batchText;
    if (text.isEmpty() || (rows.size() > 1 && m_batchRows != rows.size())) {
      QStringList marks;
      for (qsizetype i = 0; i < rows.size(); ++i)
        marks << m_rowMarks;
      text = m_head + marks.join(u", "_s);
      if (rows.size() > 1)
        m_batchRows = rows.size();
    }
    m_command.SetCommandText(text);
    AdoParameters &parameters = m_command.Parameters();
    parameters.Clear();
    for (const QVariantList &row : rows)
      for (int i = 0; i < int(m_fields.size()); ++i)
        parameters.Append(MakeParameter(m_fields[size_t(i)], row.at(i)));
    qlonglong affected = -1;
    m_command.Execute(&affected);
    return affected;
  }

  void LogRow(const QVariantList &row, const QString &message)
  {
    m_failed = true;
    QString description;
    for (int i = 0; i < int(m_fields.size()); ++i)
      description += u"\\np%1: %2"_s.arg(i + 1).arg(LogValueText(row.at(i)));
    const QString detail = message + u"\r\n"_s + m_displayStatement + u"\r\n"_s + description;
    Write(ExpandEscapes(u"[%1]\\n%2\\n%3\\n"_s.arg(m_tableText, detail, m_providerErrors())));
  }

  void Write(const QString &block)
  {
    if (m_log && !block.isEmpty())
      // Each block is trimmed; a line break keeps the next one apart.
      m_log->write((block + u"\r\n"_s).toUtf8());
  }

  AdoConnection &m_ado;
  QString m_tableText;
  const std::vector<TcFieldDefinition> &m_fields;
  QIODevice *m_log;
  std::function<QString()> m_providerErrors;
  AdoCommand m_command;
  QString m_head;
  QString m_displayStatement;
  QString m_rowMarks;
  QString m_singleText;
  QString m_batchText;
  qsizetype m_batchRows = 0;
  bool m_savepoints = false;
  bool m_failed = false;
  QString m_brokenReason;
};

} // namespace

void TcExecute::ImportFromStream(const QString &tableName, TcDataStream *stream, const TcMetaData *definition,
                                 QIODevice *log, TcImportResult &result)
{
  ImportFromStream(QStringList{tableName}, stream, definition, log, result);
}

void TcExecute::ImportFromStream(const QStringList &tableName, TcDataStream *stream,
                                 const TcMetaData *definition, QIODevice *log, TcImportResult &result)
{
  m_errorText.clear();
  result = TcImportResult();
  QString columnOpen, columnClose, tableOpen, tableClose;
  if (definition) {
    SplitDelimiterOption(definition->GetOption(u"Column Name Delimiter"_s), columnOpen, columnClose);
    SplitDelimiterOption(definition->GetOption(u"Table Name Delimiter"_s), tableOpen, tableClose);
  }
  if (!stream)
    return;

  m_stopped = false;
  const IdleOnExit idle{this};

  AdoConnection *ado = Ado();
  if (columnOpen.isEmpty() && ado)
    columnOpen = columnClose = ado->IdentifierQuote();
  if (tableOpen.isEmpty()) {
    tableOpen = columnOpen;
    tableClose = columnClose;
  }
  QStringList tableParts;
  for (const QString &part : tableName)
    tableParts << QuoteIdentifier(part, tableOpen, tableClose);
  const QString table = tableParts.join(u'.');
  const QString tableText = tableName.join(u'.');

  auto fail = [&](const QString &message) {
    const QString block = ExpandEscapes(StatementErrorFormat.arg(tableText, message));
    if (log)
      log->write((block + u"\r\n"_s).toUtf8());
    if (!m_errorText.isEmpty())
      m_errorText += u"\r\n"_s;
    m_errorText += block;
  };

  if (!ado || !ado->IsOpen() || !m_connection) {
    fail(u"Not connected."_s);
    return;
  }

  std::vector<TcFieldDefinition> fields;
  try {
    stream->Reset();
    ado->Errors().Clear();
    const qint32 rows = stream->ReadInteger();
    if (rows < 0)
      Damaged(u"the row count %1 is negative"_s.arg(rows));
    result.RowsInStream = rows;
    if (rows > 0) {
      const qint32 count = stream->ReadInteger();
      if (count < 1 || count > MaxStreamFields)
        Damaged(u"a field count of %1 is not possible"_s.arg(count));
      for (qint32 i = 0; i < count; ++i) {
        fields.push_back(ReadFieldDefinition(*stream));
        fields.back().Name = QuoteIdentifier(fields.back().Name, columnOpen, columnClose);
      }
    }
  } catch (const TcException &failure) {
    fail(failure.Message());
    return;
  }
  if (result.RowsInStream == 0) {
    result.Succeeded = true;
    return;
  }

  TcTableImport import(*ado, table, tableText, fields, log, [this] { return ProviderErrors(); });
  if (!m_connection->BeginTrans()) {
    fail(m_connection->LastError());
    return;
  }
  import.ProbeSavepoints();

  const int interval = m_commitInterval;
  const int fieldCount = int(fields.size());
  const int batchRows = qBound(1, MaxBatchParameters / fieldCount, MaxBatchRows);
  int committed = 0;
  int pending = 0;
  int read = 0;
  bool damaged = false;
  bool commitFailed = false;
  bool abandoned = false;

  // Rows count once their transaction is committed: a failed commit takes
  // them back.
  auto commit = [&]() -> bool {
    if (m_connection->CommitTrans()) {
      committed += pending;
      pending = 0;
      return true;
    }
    const QString reason = m_connection->LastError();
    m_connection->RollbackTrans();
    pending = 0;
    commitFailed = true;
    fail(reason);
    return false;
  };

  QList<QVariantList> batch;
  while (read < result.RowsInStream && !damaged) {
    int wanted = qMin(batchRows, result.RowsInStream - read);
    if (interval >= 1)
      wanted = qMax(1, qMin(wanted, interval - pending));
    batch.clear();
    try {
      for (int r = 0; r < wanted; ++r) {
        QVariantList row;
        row.reserve(fieldCount);
        for (const TcFieldDefinition &field : fields) {
          if (field.Kind == edkBinary) {
            // A binary marker stands for content that was not stored: the
            // column gets NULL, not an empty value.
            const qint64 at = stream->Position();
            if (stream->ReadTag() == edkBinary) {
              row << QVariant();
              continue;
            }
            stream->Seek(at);
          }
          row << stream->ReadValue();
        }
        batch << row;
        ++read;
      }
    } catch (const TcException &failure) {
      damaged = true;
      fail(failure.Message());
    }
    for (qsizetype first = 0, attempts = 0; first < batch.size() && !abandoned;) {
      qsizetype done = 0;
      bool broken = false;
      pending += import.Insert(batch, first, done, broken);
      first = done;
      if (!broken)
        break;
      // The rows since the last commit went with the transaction: roll it
      // back, say so, and go on in a new one (once per batch).
      const QString lost =
          u"%1 rows since the last commit were rolled back: %2"_s.arg(pending).arg(import.BrokenReason());
      m_connection->RollbackTrans();
      pending = 0;
      fail(lost);
      if (++attempts > 1 || !m_connection->BeginTrans()) {
        abandoned = true;
        break;
      }
      import.ProbeSavepoints();
    }
    if (abandoned)
      break;
    if (interval >= 1 && pending >= interval) {
      commit();
      if (m_onProgress)
        m_onProgress(committed);
      if (!m_connection->BeginTrans()) {
        fail(m_connection->LastError());
        break;
      }
      if (m_stopped)
        break;
    }
  }
  if (m_connection->InTransaction())
    commit();
  if (m_onProgress)
    m_onProgress(committed);
  result.RowsInserted = committed;
  result.Succeeded =
      !damaged && !commitFailed && !abandoned && !import.Failed() && committed == result.RowsInStream;
}
