#include "engine/running/TestConnection.h"

#include "engine/running/ConnectionString.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"

#include <atomic>
#include <chrono>
#include <exception>

struct TcTestConnection::TsShared
{
  QString ConnectionString;
  int TimeoutSeconds = 0;
  // Written by the worker before Done; read by the caller after it.
  TeOutcome Outcome = etoRunning;
  QString ErrorText;
  std::atomic<bool> Done{false};
};

namespace {

void RunTest(TcTestConnection::TeOutcome &outcome, QString &errorText, const QString &connectionString,
             int timeoutSeconds)
{
  try {
    AdoConnection connection;
    connection.SetConnectionTimeout(timeoutSeconds);
    connection.Open(connectionString, {}, {});
    if (connection.IsOpen()) {
      outcome = TcTestConnection::etoSucceeded;
      connection.Close();
    } else {
      outcome = TcTestConnection::etoNotOpen;
    }
  } catch (const TcException &error) {
    outcome = TcTestConnection::etoFailed;
    errorText = HidePasswordValues(error.Message(), connectionString);
  } catch (const std::exception &error) {
    outcome = TcTestConnection::etoFailed;
    errorText = HidePasswordValues(QString::fromLocal8Bit(error.what()), connectionString);
  }
}

} // namespace

TcTestConnection::TcTestConnection(const QString &connectionString, int timeoutSeconds)
    : m_shared(std::make_shared<TsShared>())
{
  m_shared->ConnectionString = connectionString;
  m_shared->TimeoutSeconds = timeoutSeconds;
}

TcTestConnection::~TcTestConnection()
{
  if (!m_worker.joinable())
    return;
  // A connect cannot be cancelled; a worker still waiting for its server ends
  // after its timeout and frees the shared state then.
  if (m_shared->Done.load())
    m_worker.join();
  else
    m_worker.detach();
}

void TcTestConnection::Start()
{
  if (m_worker.joinable())
    return;
  m_worker = std::thread([shared = m_shared] {
    TeOutcome outcome = etoRunning;
    QString errorText;
    RunTest(outcome, errorText, shared->ConnectionString, shared->TimeoutSeconds);
    shared->ConnectionString.clear();
    shared->Outcome = outcome;
    shared->ErrorText = errorText;
    shared->Done.store(true);
  });
}

bool TcTestConnection::Finished() const
{
  return m_shared->Done.load();
}

bool TcTestConnection::Wait(int milliseconds) const
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!Finished()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TcTestConnection::TeOutcome TcTestConnection::Outcome() const
{
  return Finished() ? m_shared->Outcome : etoRunning;
}

QString TcTestConnection::ErrorText() const
{
  return Finished() ? m_shared->ErrorText : QString();
}
