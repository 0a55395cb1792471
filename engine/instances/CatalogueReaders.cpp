#include "engine/instances/CatalogueReaders.h"

#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "platform/ado/AdoConnection.h"

#include <exception>

namespace {

// How many statements the sessions keep read beyond the one the walk waits
// for: each result is held whole until the walk takes it.
constexpr int Lookahead = 8;

} // namespace

TcCatalogueReaders::TcCatalogueReaders(const TcConnection &connection, QStringList statements,
                                       QStringList setup, int sessions)
    : m_connection(connection), m_setup(std::move(setup))
{
  m_statements.reserve(size_t(statements.size()));
  for (QString &text : statements) {
    auto statement = std::make_unique<TsStatement>();
    statement->Text = std::move(text);
    m_statements.push_back(std::move(statement));
  }
  // The first statement is the workspace session's own: a session that
  // broke meanwhile is found there, as without readers, and not hidden by
  // sessions that read well.
  if (m_statements.empty())
    return;
  m_statements.front()->State = TeState::Left;
  for (int i = 0; i < sessions; ++i)
    m_sessions.emplace_back([this] { Session(); });
}

TcCatalogueReaders::~TcCatalogueReaders()
{
  Cancel();
  for (std::thread &session : m_sessions)
    session.join();
}

void TcCatalogueReaders::Cancel()
{
  {
    const std::lock_guard lock(m_mutex);
    m_stop = true;
    for (TcConnection *session : m_open)
      if (AdoConnection *ado = session->GetADOConnection())
        ado->Cancel();
  }
  m_changed.notify_all();
}

TcCatalogueReaders::TsStatement *TcCatalogueReaders::NextForSession(std::unique_lock<std::mutex> &lock)
{
  for (;;) {
    if (m_stop)
      return nullptr;
    const qsizetype end = qsizetype(m_statements.size());
    int read = 0;
    for (qsizetype i = m_walkAt; i < end && read <= Lookahead; ++i) {
      TsStatement *statement = m_statements[size_t(i)].get();
      if (statement->State == TeState::Waiting)
        return statement;
      if (statement->State == TeState::Read)
        ++read;
    }
    // Nothing to read now; the walk may still insert a statement's slices,
    // until it ends.
    m_changed.wait(lock);
  }
}

void TcCatalogueReaders::Session()
{
  // A copy of the workspace's connection: its profile, connect statements
  // and log. A session that cannot be opened reads nothing; the walk runs
  // the statements itself.
  auto session = std::make_unique<TcConnection>(nullptr);
  {
    const std::lock_guard lock(m_mutex);
    if (m_stop)
      return;
    session->Assign(&m_connection);
  }
  bool transaction = false;
  try {
    if (!session->Connect())
      return;
    if (!m_setup.isEmpty()) {
      transaction = session->BeginTrans();
      for (const QString &statement : std::as_const(m_setup))
        if (transaction)
          session->GetADOConnection()->Execute(statement);
    }
  } catch (const std::exception &) {
    try {
      if (session->GetConnected() && !session->ConnectionLost())
        session->Disconnect();
    } catch (const std::exception &) {
    }
    return;
  }

  std::unique_lock lock(m_mutex);
  m_open.push_back(session.get());
  for (TsStatement *statement = NextForSession(lock); statement; statement = NextForSession(lock)) {
    statement->State = TeState::Reading;
    const QString text = statement->Text;
    lock.unlock();

    AdoRecordsetPtr rows;
    try {
      TcExecute runner;
      runner.SetConnection(session.get());
      rows = runner.OpenQuery(text);
      if (!runner.GetErrors().isEmpty() || !rows || !(rows->State() & adStateOpen))
        rows.reset();
      else
        rows->ReadAll();
    } catch (const std::exception &) {
      rows.reset();
    }
    const bool lost = session->ConnectionLost();

    lock.lock();
    // A failure is left to the walk, which runs the statement again and
    // meets its errors as it would have.
    if (rows && !statement->Passed) {
      statement->Rows = std::move(rows);
      statement->State = TeState::Read;
    } else {
      statement->State = TeState::Left;
    }
    m_changed.notify_all();
    if (lost)
      break;
  }
  std::erase(m_open, session.get());
  lock.unlock();
  // Rolled back before the session goes: the settings were for the walk only.
  try {
    if (transaction && !session->ConnectionLost())
      session->RollbackTrans();
    session->Disconnect();
  } catch (const std::exception &) {
  }
}

void TcCatalogueReaders::Insert(const QStringList &statements)
{
  {
    const std::lock_guard lock(m_mutex);
    qsizetype at = m_walkAt;
    for (const QString &text : statements) {
      auto statement = std::make_unique<TsStatement>();
      statement->Text = text;
      m_statements.insert(m_statements.begin() + at++, std::move(statement));
    }
  }
  m_changed.notify_all();
}

AdoRecordsetPtr TcCatalogueReaders::Take(const QString &statement)
{
  std::unique_lock lock(m_mutex);
  const qsizetype end = qsizetype(m_statements.size());
  qsizetype index = m_walkAt;
  while (index < end && m_statements[size_t(index)]->Text != statement)
    ++index;
  if (index >= end)
    return nullptr;
  // The statements before it were passed over (their object kind had no
  // instances to descend into): their rows go.
  for (qsizetype i = m_walkAt; i < index; ++i) {
    TsStatement &passed = *m_statements[size_t(i)];
    passed.Passed = true;
    passed.Rows.reset();
    if (passed.State != TeState::Reading)
      passed.State = TeState::Left;
  }
  m_walkAt = index + 1;
  TsStatement &wanted = *m_statements[size_t(index)];
  if (wanted.State == TeState::Waiting)
    wanted.State = TeState::Left;
  m_changed.notify_all();
  m_changed.wait(lock, [&wanted] { return wanted.State != TeState::Reading; });
  wanted.Passed = true;
  wanted.State = TeState::Left;
  return std::move(wanted.Rows);
}
