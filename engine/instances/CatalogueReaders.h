#pragma once
// Catalogue statements read ahead of reverse engineering, on sessions of
// their own: while the walk turns one statement's rows into instances, the
// server already runs the next ones. Each session is a copy of the
// workspace's connection (its profile, its connect statements, its log),
// with the catalogue settings of the walk in a transaction that is rolled
// back at the end.
//
// The walk asks for a statement's rows as it comes to it (Take); a statement
// no session has begun is left to the walk, one that failed is run again by
// the walk, so that its errors, and what they do to the walk, are as without
// readers. The sessions keep at most a few statements ahead of the walk, so
// that a large schema's rows are not all held at once.
#include "platform/ado/AdoRecordset.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TcConnection;

class TcCatalogueReaders final
{
public:
  // statements: the walk's statements in the order it will run them; setup:
  // the catalogue settings (SET LOCAL) each session runs first in its
  // transaction; sessions: how many read side by side.
  TcCatalogueReaders(const TcConnection &connection, QStringList statements, QStringList setup, int sessions);
  // Cancels what the sessions run and waits for them; their rows are dropped.
  ~TcCatalogueReaders();
  Q_DISABLE_COPY_MOVE(TcCatalogueReaders)

  // Cancels what the sessions run and reads nothing more: the walk runs the
  // statements left. From any thread.
  void Cancel();
  // Statements the walk made from what it read (the slices of a statement),
  // to run next, before those still ahead.
  void Insert(const QStringList &statements);
  // The rows of statement, read whole (the session logged it as it ran);
  // null when no session read it (the walk runs it then). Waits while a
  // session reads it. Each statement is taken once, in the walk's order:
  // those before it are passed over.
  AdoRecordsetPtr Take(const QString &statement);

private:
  enum class TeState {
    Waiting,
    Reading,
    Read,
    Left, // failed, passed over, or left to the walk
  };
  struct TsStatement
  {
    QString Text;
    TeState State = TeState::Waiting;
    // The walk went past it while a session read it.
    bool Passed = false;
    AdoRecordsetPtr Rows;
  };

  void Session();
  // The next statement for a session, or null when the sessions are done.
  TsStatement *NextForSession(std::unique_lock<std::mutex> &lock);

  const TcConnection &m_connection;
  QStringList m_setup;
  // Held by pointer: a session keeps its statement while others are inserted.
  std::vector<std::unique_ptr<TsStatement>> m_statements;
  // The walk has taken the statements before this one.
  qsizetype m_walkAt = 0;
  bool m_stop = false;
  std::vector<TcConnection *> m_open;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::thread> m_sessions;
};
