#pragma once
// Test Connection: opens a connection string on a connection of its own, on a
// worker thread, with empty user name and password, and closes it again.
//
// The user-interface thread starts the test and polls Finished() while its
// event loop runs, so a slow or silent server never freezes a window; the
// connection gives up after the timeout. The worker shares only its outcome
// with the caller, written before the finished flag is set. Destroying a test
// that still runs does not wait for it: the worker ends on its own after the
// timeout and frees what it used.
//
// Nothing here keeps, logs or returns the connection string; ErrorText has
// the string's password values masked.
#include <QString>

#include <memory>
#include <thread>

class TcTestConnection final
{
public:
  enum TeOutcome : quint8 { etoRunning, etoSucceeded, etoNotOpen, etoFailed };

  TcTestConnection(const QString &connectionString, int timeoutSeconds);
  ~TcTestConnection();
  Q_DISABLE_COPY_MOVE(TcTestConnection)

  // Once; the test runs from here on.
  void Start();
  bool Finished() const;
  // For callers without an event loop: waits up to the milliseconds given,
  // true when the test finished.
  bool Wait(int milliseconds) const;
  // etoRunning until finished.
  TeOutcome Outcome() const;
  // The provider's text of a failure (etoFailed).
  QString ErrorText() const;

private:
  struct TsShared;
  std::shared_ptr<TsShared> m_shared;
  std::thread m_worker;
};
