#include "engine/running/Connection.h"

#include "engine/definitions/Expression.h"
#include "engine/definitions/MetaData.h"
#include "engine/definitions/MetaDataXml.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoDataLink.h"
#include "platform/ado/AdoField.h"
#include "platform/ado/AdoRecordset.h"
#include "platform/ado/AdoTypes.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QTime>
#include <QXmlStreamReader>

#include <map>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

const QString ConnectionLostMessage =
    u"The connection to the database was lost. The next action connects again."_s;

namespace {

TcConnection::SelectProfileHook &selectProfileHook()
{
  static TcConnection::SelectProfileHook hook;
  return hook;
}

TcConnection::LoginHook &loginHook()
{
  static TcConnection::LoginHook hook;
  return hook;
}

constexpr double NanosecondsPerDay = 86400.0 * 1e9;

double elapsedDays(const QElapsedTimer &timer)
{
  return double(timer.nsecsElapsed()) / NanosecondsPerDay;
}

// The RDBMS attribute of the document element when the file is a well-formed
// document that begins with that element.
std::optional<QString> definitionRdbms(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QXmlStreamReader reader(&file);
  std::optional<QString> rdbms;
  bool atRoot = false;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::Invalid)
      return {};
    if (!atRoot) {
      switch (token) {
      case QXmlStreamReader::StartDocument:
        // Only a declaration that is present gives a version: the document
        // element is then not the first node.
        if (!reader.documentVersion().isEmpty())
          return {};
        continue;
      case QXmlStreamReader::Characters:
        if (reader.isWhitespace())
          continue;
        return {};
      case QXmlStreamReader::StartElement: {
        atRoot = true;
        for (const QXmlStreamAttribute &attribute : reader.attributes()) {
          if (attribute.qualifiedName().compare(QLatin1String("RDBMS"), Qt::CaseInsensitive) == 0) {
            rdbms = attribute.value().toString();
            break;
          }
        }
        if (!rdbms)
          return {};
        continue;
      }
      default:
        // A comment, processing instruction or DTD comes first. Stopping here
        // also means no entity declared in a DTD is ever expanded.
        return {};
      }
    }
  }
  if (reader.hasError() || !atRoot)
    return {};
  return rdbms;
}

bool isPasswordKey(const QString &key)
{
  return key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
         key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------- TcConnection

TcConnection::TcConnection(TcBag *owner)
    : TcObject(owner), m_ado(std::make_unique<AdoConnection>()), m_xmlFolder(ProgramFolder())
{
}

TcConnection::~TcConnection() = default;

void TcConnection::Assign(const TcObject *source)
{
  TcObject::Assign(source);
  const auto *other = dynamic_cast<const TcConnection *>(source);
  if (!other || other == this)
    return;
  m_connectionString = other->m_connectionString;
  m_parameters = other->m_parameters;
  m_loginPrompt = other->m_loginPrompt;
  m_metaFile = other->m_metaFile;
  m_defaultForm = other->m_defaultForm;
  m_formSet = other->m_formSet;
  m_onLog = other->m_onLog;
  m_logOwner = other->m_logOwner ? *other->m_logOwner : other->m_lifeToken.Guard();
  m_refreshSchemaCache = other->m_refreshSchemaCache;
  // This object's own session, if open, is not the other's.
  m_inTransaction = m_ado->IsOpen() && m_ado->InTransaction();
}

void TcConnection::SetSelectProfileHook(SelectProfileHook hook)
{
  selectProfileHook() = std::move(hook);
}

void TcConnection::SetLoginHook(LoginHook hook)
{
  loginHook() = std::move(hook);
}

bool TcConnection::SelectProfile()
{
  const SelectProfileHook &hook = selectProfileHook();
  return hook && hook(*this);
}

bool TcConnection::Login(TcPreference *profile, bool connectNow)
{
  const LoginHook &hook = loginHook();
  if (!hook)
    return false;
  std::unique_ptr<TcPreference> temporary;
  if (!profile) {
    temporary = std::make_unique<TcPreference>();
    profile = temporary.get();
  }
  if (!hook(*this, *profile))
    return false;
  if (connectNow)
    Connect();
  return true;
}

QString TcConnection::LogText(const QString &bare, const QString &withTitle) const
{
  return m_formSet ? withTitle.arg(m_formSet->GetText()) : bare;
}

namespace {

// Definitions read for their connect statements, one per file, read again
// when the file changes: every session of a workspace connects, and reading
// a whole document each time would cost more than the connect.
struct TsConnectDefinition
{
  QDateTime Modified;
  qint64 Size = -1;
  std::unique_ptr<TcMetaData> Root;
  QList<TcMetaData *> Statements;
};

std::mutex &connectDefinitionsMutex()
{
  static std::mutex mutex;
  return mutex;
}

std::map<QString, TsConnectDefinition> &connectDefinitions()
{
  static std::map<QString, TsConnectDefinition> definitions;
  return definitions;
}

// The SQL children of the definition's LOGON feature, in order.
QList<TcMetaData *> logonStatements(const TcMetaData &root)
{
  QList<TcMetaData *> statements;
  if (TcMetaData *logon = root.FindChildByType(ekFeature, u"LOGON"_s))
    for (TcBag *item : logon->Items())
      if (auto *sql = dynamic_cast<TcMetaData *>(item); sql && sql->Kind() == ekSQL)
        statements << sql;
  return statements;
}

} // namespace

bool ConnectStatements(const QString &definitionFile, const QStringList &parameterLines,
                       QStringList *statements, QString *problem)
{
  statements->clear();
  if (definitionFile.isEmpty())
    return true;
  const QFileInfo file(definitionFile);
  // Evaluations on the shared trees take turns.
  const std::lock_guard lock(connectDefinitionsMutex());
  TsConnectDefinition &definition = connectDefinitions()[file.absoluteFilePath()];
  if (!definition.Root || definition.Modified != file.lastModified() || definition.Size != file.size()) {
    definition = {file.lastModified(), file.size(), std::make_unique<TcMetaData>(nullptr), {}};
    // Most documents run none: the reading the workspace makes anyway is
    // looked at as it stands, and only one that runs some is copied into a
    // tree of its own, where they are evaluated.
    bool runsSome = false;
    TcMetaData::InspectFile(
        definitionFile, [&runsSome](const TcMetaData &read) { runsSome = !logonStatements(read).isEmpty(); });
    if (runsSome) {
      // The reading's errors were said just now.
      const TcXmlErrorCapture said;
      if (definition.Root->LoadFromFile(definitionFile))
        definition.Statements = logonStatements(*definition.Root);
    }
  }
  TcTextListContext context(parameterLines);
  for (TcMetaData *sql : std::as_const(definition.Statements)) {
    if (TcCollection *messages = sql->Messages())
      messages->Clear();
    const TcExpressionResult result = sql->Evaluate(sql->GetValue(), &context, sql);
    if (!result.ok) {
      *problem = u"A statement %1 runs after connecting does not evaluate:\n%2"_s.arg(
          file.fileName(), sql->GetMessagesText(0).trimmed());
      statements->clear();
      return false;
    }
    if (!result.text.trimmed().isEmpty())
      statements->append(result.text.trimmed());
  }
  return true;
}

void TcConnection::RunConnectStatements()
{
  QStringList statements;
  QString problem;
  if (!ConnectStatements(m_metaFile, m_parameters, &statements, &problem))
    throw TcException(problem);
  // Each is logged as it ran, as the runner logs a statement: one that
  // failed with flag 0, before its failure goes up.
  const auto run = [this](const QString &statement) {
    QElapsedTimer timer;
    timer.start();
    AdoRecordsetPtr result;
    try {
      result = m_ado->Execute(statement);
    } catch (const TcException &) {
      NotifyLog(statement, 0, elapsedDays(timer));
      throw;
    }
    QStringList generated;
    if (result && (result->State() & adStateOpen)) {
      if (result->Fields().Count() == 1 &&
          result->Fields().Item(0).Name().compare(GeneratedStatementColumn, Qt::CaseInsensitive) == 0)
        for (; !result->Eof(); result->MoveNext())
          generated << FieldValueText(result->Fields().Item(0));
      result->Close();
    }
    LogStatement(statement, elapsedDays(timer));
    return generated;
  };
  for (const QString &statement : std::as_const(statements))
    for (const QString &text : run(statement))
      run(text);
}

bool TcConnection::Connect()
{
  QElapsedTimer timer;
  timer.start();
  // Opening replaces any earlier session, and its transaction with it; a
  // lost one is remembered until an open succeeds.
  m_inTransaction = false;
  if (ConnectionLost())
    m_broken = true;
  m_ado->Open(m_connectionString);
  if (!GetConnected())
    return false;
  // Logged before the statements the definition runs on the new session,
  // so the log reads in the order things happened.
  NotifyLog(LogText(u"Connected"_s, u"Connected to '%1'"_s), 0, elapsedDays(timer));
  try {
    RunConnectStatements();
  } catch (const TcException &error) {
    // A session without what the profile attaches to it would show another
    // database than the one asked for.
    m_ado->Close();
    throw TcException(u"Connected, but a statement the definition runs after connecting failed; the "
                      "connection was closed.\n%1"_s.arg(error.Message()));
  }
  m_broken = false;
  return true;
}

bool TcConnection::Disconnect()
{
  if (ConnectionLost()) {
    // Frees what is left of the session; nothing was open to log.
    m_ado->Close();
    m_inTransaction = false;
    return false;
  }
  if (!GetConnected())
    return false;
  QElapsedTimer timer;
  timer.start();
  m_ado->Close();
  m_inTransaction = false; // closing rolled back what was open
  m_broken = false;
  NotifyLog(LogText(u"Disconnected"_s, u"Disconnected from '%1'"_s), 0, elapsedDays(timer));
  return true;
}

bool TcConnection::GetConnected() const
{
  return (m_ado->State() & adStateOpen) != 0;
}

bool TcConnection::ConnectionLost() const
{
  return m_ado->Lost();
}

bool TcConnection::EnsureConnected(bool prompt)
{
  if (!prompt || GetConnected())
    return GetConnected();
  if (ConnectionLost())
    m_broken = true;
  // A session that broke (this one, or a reconnect that failed since) opens
  // again as its profile opens it: without the login unless it asks for one.
  if (m_broken && !m_loginPrompt && !m_connectionString.isEmpty())
    return Connect();
  return Login(nullptr, true) && GetConnected();
}

bool TcConnection::RunTransaction(const std::function<void(AdoConnection &)> &operation)
{
  m_lastError.clear();
  bool ok = true;
  try {
    operation(*m_ado);
  } catch (const TcException &e) {
    m_lastError = e.Message();
    ok = false;
  }
  m_inTransaction = GetConnected() && m_ado->InTransaction();
  return ok;
}

bool TcConnection::BeginTrans()
{
  if (m_inTransaction) {
    m_lastError.clear();
    return true;
  }
  return RunTransaction([](AdoConnection &ado) { ado.BeginTrans(); });
}

bool TcConnection::CommitTrans()
{
  if (!m_inTransaction) {
    m_lastError.clear();
    return true;
  }
  return RunTransaction([](AdoConnection &ado) { ado.CommitTrans(); });
}

bool TcConnection::RollbackTrans()
{
  if (!m_inTransaction) {
    m_lastError.clear();
    return true;
  }
  return RunTransaction([](AdoConnection &ado) { ado.RollbackTrans(); });
}

void TcConnection::SetXMLList()
{
  if (!m_xmlList)
    m_xmlList = std::make_unique<TcCollection>();
  LoadRdbmsDefinitions(m_xmlList.get(), m_xmlFolder);
}

TcCollection *TcConnection::XMLList()
{
  // Read when first asked for: every connection is made with one, and only
  // a few dialogs list the products.
  if (!m_xmlList)
    SetXMLList();
  return m_xmlList.get();
}

int TcConnection::LogStatement(const QString &text, double elapsedDays)
{
  return NotifyLog(text, 1, elapsedDays);
}

int TcConnection::NotifyLog(const QString &text, quint8 flag, double elapsedDays)
{
  if (!m_onLog)
    return -1;
  // A statement run on a worker thread (the schema reading) is logged on the
  // application's thread, where the log and its window live.
  if (QCoreApplication *application = QCoreApplication::instance();
      application && QThread::currentThread() != application->thread()) {
    if (m_logOwner) {
      QMetaObject::invokeMethod(
          application,
          [onLog = m_onLog, alive = *m_logOwner, text, flag, elapsedDays] {
            if (alive)
              onLog(text, flag, elapsedDays);
          },
          Qt::QueuedConnection);
      return -1;
    }
    QMetaObject::invokeMethod(
        application,
        [this, alive = m_lifeToken.Guard(), text, flag, elapsedDays] {
          if (alive && m_onLog)
            m_onLog(text, flag, elapsedDays);
        },
        Qt::QueuedConnection);
    return -1;
  }
  return m_onLog(text, flag, elapsedDays);
}

QString TcConnection::GetCrypticFileName() const
{
  // Keys of a connection string ignore case, so they are compared lower-case;
  // values keep their case (file paths and database names may depend on it).
  QList<AdoConnectionItem> items = AdoParseConnectionString(m_connectionString);
  items.removeIf([](const AdoConnectionItem &item) { return isPasswordKey(item.key.trimmed()); });
  for (AdoConnectionItem &item : items)
    item.key = item.key.trimmed().toLower();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(Name().toUtf8());
  hash.addData(QByteArrayView("\0", 1)); // no name can run into the connection string
  hash.addData(AdoBuildConnectionString(items).toUtf8());
  return UserDataFolder() + QString::fromLatin1(hash.result().toHex().left(40)) + u".xcf"_s;
}

// ---------------------------------------------------------------- folders

bool LoadRdbmsDefinitions(TcBag *list, const QString &folder)
{
  auto *collection = dynamic_cast<TcCollection *>(list);
  if (!collection)
    return false;
  collection->Clear();
  if (folder.isEmpty())
    return true;
  const QDir dir(folder);
  const QStringList files =
      dir.entryList({u"*.xml"_s}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString &file : files) {
    const QString path = dir.absoluteFilePath(file);
    const std::optional<QString> rdbms = definitionRdbms(path);
    if (!rdbms)
      continue;
    auto *entry = new TcObject(collection);
    entry->SetName(path);
    entry->SetValue(*rdbms);
    collection->Add(entry);
  }
  return true;
}

// ---------------------------------------------------------------- values

bool VariantToBoolean(const QVariant &value)
{
  switch (value.metaType().id()) {
  case QMetaType::Bool:
    return value.toBool();
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar:
  case QMetaType::Long:
  case QMetaType::LongLong:
    return value.toLongLong() != 0;
  case QMetaType::ULong:
  case QMetaType::ULongLong:
    return value.toULongLong() != 0;
  case QMetaType::Float:
  case QMetaType::Double:
    return value.toDouble() != 0.0;
  case QMetaType::QString:
    return !value.toString().isEmpty();
  default:
    return false;
  }
}

TeDataKind AdoTypeToDataKind(int adoType, int precision, int numericScale)
{
  if (AdoTypeIsInteger(adoType))
    return edkInteger;
  switch (adoType) {
  case adVarNumeric:
    return edkInteger;
  case adDecimal:
  case adNumeric:
    return precision <= 10 && numericScale == 0 ? edkInteger : edkFloat;
  case adSingle:
  case adDouble:
  case adCurrency:
    return edkFloat;
  case adDate:
  case adDBDate:
  case adDBTime:
  case adDBTimeStamp:
    return edkDateTime;
  case adBSTR:
  case adChar:
  case adVarChar:
    return edkString;
  case adBoolean:
    return edkBoolean;
  case adWChar:
  case adLongVarChar:
  case adVarWChar:
  case adLongVarWChar:
    return edkText;
  case adBinary:
  case adVarBinary:
  case adLongVarBinary:
    return edkBinary;
  default:
    return edkOther;
  }
}

QString VariantToText(const QVariant &value)
{
  if (!value.isValid() || value.isNull())
    return {};
  switch (value.metaType().id()) {
  case QMetaType::QString:
    return *static_cast<const QString *>(value.constData());
  case QMetaType::Bool:
    return value.toBool() ? u"true"_s : u"false"_s;
  case QMetaType::Float:
  case QMetaType::Double:
    return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
  case QMetaType::QByteArray:
    return QString::fromLatin1(value.toByteArray());
  case QMetaType::QDate:
    return value.toDate().toString(u"yyyy-MM-dd"_s);
  case QMetaType::QTime: {
    const QTime time = value.toTime();
    return time.toString(time.msec() ? u"hh:mm:ss.zzz"_s : u"hh:mm:ss"_s);
  }
  case QMetaType::QDateTime: {
    const QDateTime stamp = value.toDateTime();
    return stamp.toString(stamp.time().msec() ? u"yyyy-MM-dd hh:mm:ss.zzz"_s : u"yyyy-MM-dd hh:mm:ss"_s);
  }
  default:
    return value.toString();
  }
}

QString FieldValueText(AdoField &field)
{
  // The ADO layer holds a long value whole once its row is read, so it is
  // taken in one piece: reading it in chunks would depend on where an earlier
  // reader of the same row left the chunk position.
  return VariantToText(field.Cell());
}

QString FieldDisplayText(AdoField &field, QChar replacement)
{
  const QVariant &value = field.Cell();
  if (field.Type() != adVarBinary || value.isNull())
    return VariantToText(value);
  const QByteArray bytes = value.toByteArray();
  QString text(bytes.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const uchar byte = uchar(bytes.at(i));
    text[i] = byte == 0 ? replacement : QChar(byte);
  }
  return text;
}

bool FieldIsNull(AdoField &field)
{
  return field.IsNull();
}

qlonglong VariantDataSize(const QVariant &value)
{
  if (!value.isValid() || value.isNull())
    return -1;
  switch (value.metaType().id()) {
  case QMetaType::QByteArray:
    return value.toByteArray().size();
  case QMetaType::QVariantList:
    return value.toList().size();
  case QMetaType::QStringList:
    return value.toStringList().size();
  case QMetaType::QString:
    return value.toString().size();
  default:
    return 16;
  }
}
