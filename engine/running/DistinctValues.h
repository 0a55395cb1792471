#pragma once
// Reads the distinct values of one column for the condition dialogs, without
// freezing the window over a huge table: the statement runs and its rows are
// read on a worker thread of the ADO layer (asynchronous open and fetch), the
// UI thread gets the end through the connection's completion event and only
// copies the rows read, and Stop cancels the statement or the reading on the
// server. At most Limit values are read; the rest are left unread.
//
// Lives on the UI thread. The connection must outlive a running read, and
// nothing else may run on it meanwhile (the dialogs that read are modal).
// Destroying the reader stops a running read and waits for its worker.
#include "platform/ado/AdoRecordset.h"

#include <QElapsedTimer>
#include <QStringList>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

class QObject;
class TcConnection;

class TcDistinctValues final
{
public:
  // A few thousand values are what a list can offer to pick from.
  static constexpr int Limit = 5000;
  // The text an entry shows for NULL.
  static inline const QString NullText = u"NULL"_s;

  using FinishedHandler = std::function<void()>;

  TcDistinctValues();
  ~TcDistinctValues();
  Q_DISABLE_COPY_MOVE(TcDistinctValues)

  // Starts the statement; onFinished runs on the UI thread when the values
  // are read, the statement failed or was stopped, never inside Start. False
  // when it could not start (ErrorText says why; onFinished does not run).
  bool Start(TcConnection *connection, const QString &sql, FinishedHandler onFinished);
  // Cancels a running statement; the read finishes as stopped.
  void Stop();
  bool Running() const { return m_running; }

  // The values in the order read; NullIndex is the entry standing for NULL
  // (shown as NullText), -1 when there is none.
  const QStringList &Values() const { return m_values; }
  int NullIndex() const { return m_nullIndex; }
  // More than Limit values: the rest were not read.
  bool Truncated() const { return m_truncated; }
  bool Stopped() const { return m_stopped; }
  // The provider's errors of a failed statement; empty otherwise.
  const QString &ErrorText() const { return m_errorText; }

private:
  void Finish(int status);
  void Read();

  std::unique_ptr<QObject> m_events;
  AdoRecordsetPtr m_recordset;
  TcConnection *m_connection = nullptr;
  QString m_sql;
  FinishedHandler m_onFinished;
  QElapsedTimer m_timer;
  QStringList m_values;
  int m_nullIndex = -1;
  bool m_truncated = false;
  bool m_stopped = false;
  bool m_running = false;
  QString m_errorText;
};
