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
// A driver may open a database lazily, or make a missing one: what a test
// must add to show that the database is there and readable comes from the
// definition (TsConnectionTest). Nothing is created by a test that the
// definition knows how to prevent.
//
// Nothing here keeps, logs or returns the connection string; ErrorText has
// the string's password values masked.
#include <QString>
#include <QStringList>

#include <memory>
#include <thread>

class TcMetaData;

// A definition's FEATURE TYPE="TEST CONNECTION": its SCRIPT pieces, evaluated
// with the profile's parameter values, go before the connection string (as
// the first of an attribute counts); its SQL is read once the connection is
// open. A failure says more when a file parameter names a file that is not
// there (MissingFileNote): that the file does not exist, and the feature's
// INFO, which says what Connect does then.
struct TsConnectionTest
{
  QString Prefix;
  QString Statement;
  QString MissingFileNote;
};
// Empty without the feature; a failed SCRIPT leaves the prefix empty.
TsConnectionTest ConnectionTestOf(TcMetaData *definition, const QStringList &parameterLines = {});

class TcTestConnection final
{
public:
  enum TeOutcome : quint8 { etoRunning, etoSucceeded, etoNotOpen, etoFailed };

  TcTestConnection(const QString &connectionString, int timeoutSeconds, const TsConnectionTest &steps = {});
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
