#pragma once
// A schema read off the UI thread: reverse engineering, or a schema
// document, each into a tree of its own on a worker thread. The owner's thread takes the finished tree and
// moves its instances into the tree it shows (TcData::AdoptChildren): no instance the UI reads is created or
// changed on the worker.
//
// While the worker runs, the owner keeps the definition tree unchanged,
// neither reads nor clears its messages (a failing statement adds one) and
// installs no value provider on it, as it does for the alert worker.
#include "engine/instances/DataXml.h"
#include "engine/instances/ReverseEngineer.h"

#include <QHash>
#include <QMutex>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class TcConnection;
class TcData;
class TcMetaData;

// A graph document made off the owner's thread, with the instance of each of
// its nodes but the root's: they stand for the owner's tree until it changes.
struct TcGraphDocument
{
  QString Text;
  std::vector<const TcData *> Nodes;
};

class TcSchemaReading final
{
public:
  TcSchemaReading();
  // Cancels a running read and waits for the worker.
  ~TcSchemaReading();
  Q_DISABLE_COPY_MOVE(TcSchemaReading)

  // Reverse engineering from the definition root, on connection, which the
  // owner leaves alone until the end. A definition with a CATALOGUE feature
  // has its SQL templates (settings that only cost on catalogue queries, SET
  // LOCAL) run first, in a transaction of the walk's own that is rolled
  // back after it: the session's own settings stay as they were.
  // A read that succeeds is written to cacheFile, when one is given, by
  // StartDocuments.
  void StartReverseEngineering(TcMetaData *definition, TcConnection *connection,
                               const QString &cacheFile = {});
  // The instance document in fileName, as LoadInstanceXML reads it into a
  // tree bound to definition, which holds the document's definition.
  // HoldsGraphPositions then says whether its graph had been laid out.
  void StartDocument(TcMetaData *definition, const QString &fileName);

  // The next read that succeeds also makes the graph document of its tree
  // (TakeGraphDocument), as the owner's tree shows it once it has adopted the
  // instances: root holds that tree's root attributes. A document makes it
  // on the worker, and its own position replaces root's, as the owner takes
  // it; reverse engineering makes it in StartDocuments.
  void PrepareGraph(const TcGraphRootAttributes &root) { m_graphRequest = root; }
  // The graph document made by the last read, once; none when it was not
  // asked for, the read did not succeed, or it was made for another root
  // than root (the owner's, as it is now). Waits for StartDocuments' thread.
  std::optional<TcGraphDocument> TakeGraphDocument(const TcGraphRootAttributes &root);
  // The next reverse engineering leaves its ERROR templates (Warnings on the
  // definition) to StartDocuments, which evaluates them on its thread, after
  // the owner has taken the tree: a large schema's take a while, and the
  // tree is shown meanwhile. Until DocumentsDone the owner then shows no
  // definition messages, as they are not complete.
  void LeaveErrorTemplates() { m_errorTemplatesRequest = true; }

  // After reverse engineering that succeeded (nothing otherwise), once owner
  // (the owner's tree) has adopted the instances: the graph document asked
  // for and the cache document of owner are made side by side on a thread
  // of their own, and the cache file is written (CacheWritten, else
  // CacheFailure says why not). A large schema's documents take a second
  // each, while the owner shows the tree. Until DocumentsDone (or one of the
  // calls that wait), the owner neither changes nor frees owner, as while
  // alerts are computed: showing and reading it are fine.
  void StartDocuments(const TcData &owner);
  // The graph document of owner as it is now (root: its root attributes),
  // made on StartDocuments' thread for TakeGraphDocument, whatever the last
  // read was: a large schema's takes a second, which a change to a few of
  // its objects need not cost the owner's thread. The owner neither changes
  // nor frees owner until DocumentsDone or one of the calls that wait.
  void StartGraphDocument(const TcData &owner, const TcGraphRootAttributes &root);
  // Writes owner's cache document to cacheFile on StartDocuments' thread
  // (CacheWritten, else CacheFailure says why not), as the owner closes a
  // large schema's window and keeps answering meanwhile; the owner changes
  // and frees owner only after DocumentsDone or one of the calls that wait.
  // positions, when given, are the graph nodes' places by code, stored in
  // the instances first on the same thread (StoreGraphPositions): a million
  // instances take longer to walk than the window may wait. The owner then
  // does not read the instances' places either until the thread has ended.
  void StartCacheSave(TcData &owner, const QString &cacheFile,
                      std::optional<QHash<int32_t, QPoint>> positions = std::nullopt);
  // The graph document being made is not wanted any more (its window
  // closes): it stops soon and TakeGraphDocument gives none. The rest of
  // StartDocuments' work, the cache file, goes on as before.
  void AbandonGraphDocument() { m_graphAbandoned.store(true, std::memory_order_relaxed); }
  // StartDocuments' thread has ended (true when none was started).
  bool DocumentsDone() const { return m_documentsDone.load(std::memory_order_acquire); }

  // The worker has ended (true when nothing was started).
  bool Done() const { return m_done.load(std::memory_order_acquire); }
  // Called on the worker's thread as each read ends, once Done is true, so
  // that the owner can wake instead of polling; set while no read runs.
  void SetOnDone(std::function<void()> onDone) { m_onDone = std::move(onDone); }
  // Ends the walk at once: the catalogue statement it waits for is cancelled
  // on the server (from this thread), else it ends at its next row; the tree
  // read so far is dropped.
  void Cancel();
  // Waits for the worker and hands over the tree it read; null when nothing
  // was started or the read was cancelled. A failure is kept in Failure.
  std::unique_ptr<TcData> Finish();
  bool Succeeded() const { return m_succeeded; }
  // The document read holds a graph position (HoldsGraphPositions).
  bool HoldsGraphPositions() const { return m_holdsPositions; }
  // The error that ended the read early, or why the document was refused.
  const QString &Failure() const { return m_failure; }
  // These two wait for StartDocuments' thread.
  bool CacheWritten();
  const QString &CacheFailure();
  // CacheFailure handed over once: kept, also across StartGraphDocument,
  // until taken.
  QString TakeCacheFailure();
  // Waits for the worker and for StartDocuments' thread: before anything
  // else writes the cache file or changes the owner's tree.
  void WaitForCache();
  // The walk's latest hint line, for the owner's thread.
  QString Hint() const;
  // The document errors the reader reported; the owner shows them
  // (ReportXmlError) once the worker is done.
  const QStringList &XmlErrors() const { return m_xmlErrors; }

private:
  void Begin(TcMetaData *definition);
  void ReverseEngineering(TcConnection *connection, const QStringList &setup);
  void Document(const QString &fileName);
  void Documents(const TcData &owner);
  void MakeGraphDocument(const TcData &tree, bool ownPosition);
  void MakeGraphDocumentAs(const TcData &tree, const TcGraphRootAttributes &root);
  // Writes the tree as the cache file; sets m_cacheWritten, and
  // m_cacheFailure when it fails.
  void WriteCacheFile(const TcData &owner);
  // Done turns true, and the owner is told.
  void End();

  TcMetaData *m_definition = nullptr;
  // The connection reverse engineering reads, while it does.
  TcConnection *m_connection = nullptr;
  std::unique_ptr<TcData> m_tree;
  std::thread m_thread;
  std::thread m_documentsThread;
  std::atomic<bool> m_done = true;
  std::atomic<bool> m_documentsDone = true;
  std::atomic<bool> m_cancel = false;
  std::atomic<bool> m_graphAbandoned = false;
  // Written by the worker, read after it was joined.
  bool m_succeeded = false;
  bool m_holdsPositions = false;
  QString m_failure;
  QStringList m_xmlErrors;
  QString m_cacheFile;
  // The read is reverse engineering, whose documents StartDocuments makes.
  bool m_reverse = false;
  bool m_cacheWritten = false;
  QString m_cacheFailure;
  std::optional<TcGraphRootAttributes> m_graphRequest;
  std::optional<TcGraphRootAttributes> m_graphRoot;
  std::optional<TcGraphDocument> m_graphDocument;
  bool m_errorTemplatesRequest = false;
  bool m_leaveErrorTemplates = false;
  TcErrorTemplateReport m_errorTemplates;
  std::function<void()> m_onDone;
  mutable QMutex m_hintLock;
  QString m_hint;
};
