#include "engine/instances/SchemaReading.h"

#include "engine/definitions/MetaData.h"
#include "engine/definitions/MetaDataXml.h"
#include "engine/instances/Data.h"
#include "engine/instances/DataInternal.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/instances/SchemaExplorer.h"
#include "engine/running/Connection.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString CancelledText = u"The schema reading was cancelled."_s;

// Ends the walk from its event hook. Not a TcException: the walk records
// those as a statement's failure and goes on.
struct TsCancelled
{
};

QString FailureText(const std::exception &failure)
{
  if (const auto *own = dynamic_cast<const TcException *>(&failure))
    return own->Message();
  return QString::fromLocal8Bit(failure.what());
}

} // namespace

TcSchemaReading::TcSchemaReading() = default;

TcSchemaReading::~TcSchemaReading()
{
  Cancel();
  if (m_thread.joinable())
    m_thread.join();
  WaitForCache();
}

void TcSchemaReading::Cancel()
{
  m_cancel = true;
  // A catalogue statement can run for long on a server that plans it badly;
  // the walk would only see the request after it. Harmless when nothing runs.
  if (m_connection && !Done())
    if (AdoConnection *ado = m_connection->GetADOConnection())
      ado->Cancel();
}

void TcSchemaReading::WaitForCache()
{
  if (m_thread.joinable())
    m_thread.join();
  if (m_documentsThread.joinable())
    m_documentsThread.join();
}

bool TcSchemaReading::CacheWritten()
{
  WaitForCache();
  return m_cacheWritten;
}

const QString &TcSchemaReading::CacheFailure()
{
  WaitForCache();
  return m_cacheFailure;
}

QString TcSchemaReading::TakeCacheFailure()
{
  WaitForCache();
  return std::exchange(m_cacheFailure, {});
}

void TcSchemaReading::Begin(TcMetaData *definition)
{
  Finish();
  WaitForCache();
  m_definition = definition;
  m_connection = nullptr;
  m_tree = std::make_unique<TcData>();
  m_tree->SetMetaData(definition);
  m_cancel = false;
  m_graphAbandoned = false;
  m_succeeded = false;
  m_holdsPositions = false;
  m_failure.clear();
  m_xmlErrors.clear();
  m_cacheFile.clear();
  m_reverse = false;
  m_cacheWritten = false;
  m_cacheFailure.clear();
  m_graphRoot = std::exchange(m_graphRequest, std::nullopt);
  m_leaveErrorTemplates = std::exchange(m_errorTemplatesRequest, false);
  m_errorTemplates.Clear();
  m_graphDocument.reset();
  m_done = false;
}

void TcSchemaReading::StartReverseEngineering(TcMetaData *definition, TcConnection *connection,
                                              const QString &cacheFile)
{
  Begin(definition);
  // Read here, so that the worker only walks the definition's catalogue part.
  QStringList setup;
  if (TcMetaData *feature = definition->FindChildByType(ekFeature, u"CATALOGUE"_s))
    for (TcBag *item : feature->Items())
      if (auto *statement = dynamic_cast<TcMetaData *>(item);
          statement && statement->Kind() == ekSQL && !statement->GetValue().trimmed().isEmpty())
        if (const TcExpressionResult text = statement->Evaluate(statement->GetValue(), nullptr, statement);
            text.ok && !text.text.trimmed().isEmpty())
          setup << text.text;
  m_cacheFile = cacheFile;
  m_reverse = true;
  m_connection = connection;
  m_thread = std::thread([this, connection, setup] { ReverseEngineering(connection, setup); });
}

void TcSchemaReading::StartDocument(TcMetaData *definition, const QString &fileName)
{
  Begin(definition);
  m_thread = std::thread([this, fileName] { Document(fileName); });
}

void TcSchemaReading::ReverseEngineering(TcConnection *connection, const QStringList &setup)
{
  // Settings for the catalogue queries last for a transaction of their own
  // on the workspace's session (SET LOCAL), so that the user's stay as they
  // are; the walk only reads, and the transaction is rolled back after it.
  bool transaction = false;
  if (!setup.isEmpty() && connection && connection->GetConnected() && !connection->InTransaction()) {
    try {
      transaction = connection->BeginTrans();
      for (const QString &statement : setup)
        if (transaction)
          connection->GetADOConnection()->Execute(statement);
    } catch (const std::exception &) {
      // The walk runs without them, and finds a lost connection itself.
      if (AdoConnection *ado = connection->GetADOConnection())
        ado->Errors().Clear();
    }
  }
  TcReverseEngineerHooks hooks;
  hooks.Hint = [this](const QString &text) {
    const QMutexLocker lock(&m_hintLock);
    m_hint = text;
  };
  hooks.ProcessEvents = [this] {
    if (m_cancel.load(std::memory_order_relaxed))
      throw TsCancelled();
  };
  if (m_leaveErrorTemplates)
    hooks.ErrorTemplates = &m_errorTemplates;
  try {
    ReverseEngineerOn(m_definition, m_tree.get(), connection, std::move(hooks));
    m_succeeded = true;
  } catch (const TsCancelled &) {
    m_failure = CancelledText;
  } catch (const std::exception &failure) {
    m_failure = FailureText(failure);
  }
  // A transaction the database already ended counts as rolled back, and a
  // lost session took its transaction along; any other failure leaves the
  // session in it, which the user is told.
  if (transaction && !connection->RollbackTrans() && !connection->ConnectionLost() && m_definition)
    m_definition->AddMessage(
        emlSQLError,
        u"The catalogue reading's transaction could not be rolled back: %1"_s.arg(connection->LastError()),
        u"ROLLBACK"_s);
  End();
}

void TcSchemaReading::End()
{
  m_done.store(true, std::memory_order_release);
  if (m_onDone)
    m_onDone();
}

void TcSchemaReading::StartDocuments(const TcData &owner)
{
  WaitForCache();
  if (!m_reverse || !m_succeeded || m_cancel.load()) {
    m_errorTemplates.Clear();
    return;
  }
  if (m_cacheFile.isEmpty() && !m_graphRoot && m_errorTemplates.IsEmpty())
    return;
  m_graphAbandoned = false;
  // Built here, so that the documents' evaluations and the owner's only
  // read it.
  if (TcMetaData *definition = owner.MetaData())
    definition->GetSections();
  m_documentsDone = false;
  m_documentsThread = StartOrRun([this, &owner] {
    LowerThisThreadsPriority();
    Documents(owner);
    m_documentsDone.store(true, std::memory_order_release);
  });
}

void TcSchemaReading::StartGraphDocument(const TcData &owner, const TcGraphRootAttributes &root)
{
  WaitForCache();
  m_graphRoot = root;
  m_graphDocument.reset();
  m_graphAbandoned = false;
  // No cache is written. Why an earlier one was not stays until taken: the
  // owner may not have said it yet.
  m_cacheWritten = false;
  if (TcMetaData *definition = owner.MetaData())
    definition->GetSections();
  m_documentsDone = false;
  m_documentsThread = StartOrRun([this, &owner, root] {
    LowerThisThreadsPriority();
    MakeGraphDocumentAs(owner, root);
    m_documentsDone.store(true, std::memory_order_release);
  });
}

void TcSchemaReading::StartCacheSave(TcData &owner, const QString &cacheFile,
                                     std::optional<QHash<int32_t, QPoint>> positions)
{
  WaitForCache();
  m_cacheFile = cacheFile;
  m_cacheWritten = false;
  m_cacheFailure.clear();
  if (TcMetaData *definition = owner.MetaData())
    definition->GetSections();
  m_documentsDone = false;
  m_documentsThread = StartOrRun([this, &owner, positions = std::move(positions)] {
    if (positions)
      StoreGraphPositions(owner, [&positions](const QString &name, qint32 code) {
        const auto found = positions->constFind(code);
        return found == positions->constEnd() ? QString()
                                              : QString::number(name == u"X"_s ? found->x() : found->y());
      });
    WriteCacheFile(owner);
    m_documentsDone.store(true, std::memory_order_release);
  });
}

void TcSchemaReading::WriteCacheFile(const TcData &owner)
{
  QString error;
  try {
    m_cacheWritten = SaveTextFile(m_cacheFile, owner.GetXML(), &error);
  } catch (const std::exception &failure) {
    error = FailureText(failure);
  }
  if (!m_cacheWritten)
    m_cacheFailure = u"The schema cache file '%1' could not be written.\r\n%2"_s.arg(m_cacheFile, error);
}

void TcSchemaReading::Documents(const TcData &owner)
{
  // A large schema's cache document and graph document take a second each
  // to make: side by side, while the owner shows the tree; they only read it.
  std::thread graph = StartOrRun([this, &owner] { MakeGraphDocument(owner, false); });
  std::thread templates = StartOrRun([this] {
    try {
      m_errorTemplates.Run();
    } catch (const std::exception &failure) {
      // As a walk that failed there: a Fatal Error on the definition.
      if (m_definition)
        m_definition->AddMessage(emlFatalError, FailureText(failure), {});
    }
    m_errorTemplates.Clear();
  });
  if (!m_cacheFile.isEmpty())
    WriteCacheFile(owner);
  if (graph.joinable())
    graph.join();
  if (templates.joinable())
    templates.join();
}

void TcSchemaReading::Document(const QString &fileName)
{
  TcXmlErrorCapture capture;
  try {
    const QString text = LoadTextFile(fileName);
    m_succeeded = LoadInstanceXML(text, *m_definition, *m_tree, &m_failure);
    // A large schema's million instances are looked at here, not by the
    // owner.
    if (m_succeeded)
      m_holdsPositions = ::HoldsGraphPositions(*m_tree);
  } catch (const std::exception &failure) {
    m_failure = FailureText(failure);
  }
  m_xmlErrors = capture.Messages();
  if (m_tree)
    MakeGraphDocument(*m_tree, true);
  End();
}

void TcSchemaReading::MakeGraphDocument(const TcData &tree, bool ownPosition)
{
  if (!m_succeeded || !m_graphRoot || m_cancel.load())
    return;
  TcGraphRootAttributes root = *m_graphRoot;
  if (ownPosition) {
    root.X = tree.X();
    root.Y = tree.Y();
  }
  m_graphRoot = root;
  MakeGraphDocumentAs(tree, root);
}

void TcSchemaReading::MakeGraphDocumentAs(const TcData &tree, const TcGraphRootAttributes &root)
{
  try {
    TcGraphDocument made;
    made.Text = GraphXMLAs(tree, root, &made.Nodes, &m_graphAbandoned);
    if (m_graphAbandoned.load(std::memory_order_relaxed))
      m_graphDocument.reset();
    else
      m_graphDocument = std::move(made);
  } catch (const std::exception &) {
    // The owner builds the document itself.
    m_graphDocument.reset();
  }
}

std::unique_ptr<TcData> TcSchemaReading::Finish()
{
  if (m_thread.joinable())
    m_thread.join();
  m_done = true;
  if (m_cancel.load()) {
    m_succeeded = false;
    m_failure = CancelledText;
    m_errorTemplates.Clear();
    m_tree.reset();
    m_graphDocument.reset();
  }
  return std::move(m_tree);
}

std::optional<TcGraphDocument> TcSchemaReading::TakeGraphDocument(const TcGraphRootAttributes &root)
{
  WaitForCache();
  std::optional<TcGraphDocument> document = std::exchange(m_graphDocument, std::nullopt);
  // Also one made before it was abandoned.
  if (m_graphAbandoned.load(std::memory_order_relaxed))
    return std::nullopt;
  const bool same = m_graphRoot && m_graphRoot->Code == root.Code && m_graphRoot->X == root.X &&
                    m_graphRoot->Y == root.Y && m_graphRoot->Icon == root.Icon;
  return same ? document : std::nullopt;
}

QString TcSchemaReading::Hint() const
{
  const QMutexLocker lock(&m_hintLock);
  return m_hint;
}
