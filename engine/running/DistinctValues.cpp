#include "engine/running/DistinctValues.h"

#include "engine/running/Connection.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"

#include <QObject>

using namespace Qt::StringLiterals;

namespace {
constexpr double MillisecondsPerDay = 86400000.0;
}

TcDistinctValues::TcDistinctValues() : m_events(std::make_unique<QObject>()) {}

TcDistinctValues::~TcDistinctValues()
{
  // No completion may reach a reader that is gone.
  m_events.reset();
  if (m_running && m_recordset) {
    m_recordset->Cancel();
    try {
      m_recordset->WaitForCompletion();
    } catch (...) {
      // Cancelled or failed: either way the worker has ended.
    }
  }
  m_recordset.reset();
}

bool TcDistinctValues::Start(TcConnection *connection, const QString &sql, FinishedHandler onFinished)
{
  if (m_running)
    return false;
  m_values.clear();
  m_nullIndex = -1;
  m_truncated = false;
  m_stopped = false;
  m_errorText.clear();
  m_connection = connection;
  m_sql = sql;
  m_onFinished = std::move(onFinished);

  AdoConnection *ado = connection ? connection->GetADOConnection() : nullptr;
  if (!ado || !ado->IsOpen()) {
    m_errorText = u"The connection is closed."_s;
    return false;
  }
  m_recordset = std::make_shared<AdoRecordset>();
  m_recordset->SetCursorLocation(adUseClient);
  // One more than is shown tells that there were more. The worker reads
  // them all: with some drivers (SQLite stepping) the query's work happens
  // while rows are fetched, which must not be on this thread.
  m_recordset->SetMaxRecords(Limit + 1);
  QObject::connect(ado, &AdoConnection::ExecuteComplete, m_events.get(),
                   [this](qlonglong, int status, AdoRecordset *finished) {
                     if (m_running && finished && finished == m_recordset.get())
                       Finish(status);
                   });
  m_running = true;
  m_timer.start();
  try {
    m_recordset->Open(sql, *ado, adOpenForwardOnly, adLockReadOnly,
                      int(adCmdText) | int(adAsyncExecute) | int(adAsyncFetch));
  } catch (const TcException &failure) {
    m_running = false;
    QObject::disconnect(ado, nullptr, m_events.get(), nullptr);
    m_recordset.reset();
    m_errorText = failure.Message();
    connection->NotifyLog(sql, 0, double(m_timer.elapsed()) / MillisecondsPerDay);
    return false;
  }
  return true;
}

void TcDistinctValues::Stop()
{
  if (m_running && m_recordset)
    m_recordset->Cancel();
}

void TcDistinctValues::Finish(int status)
{
  m_running = false;
  if (AdoConnection *ado = m_connection ? m_connection->GetADOConnection() : nullptr)
    QObject::disconnect(ado, nullptr, m_events.get(), nullptr);
  bool completed = false;
  if (status == adStatusCancel) {
    m_stopped = true;
  } else {
    try {
      m_recordset->WaitForCompletion();
      Read();
      completed = true;
    } catch (const TcException &failure) {
      m_errorText = failure.Message();
    }
  }
  try {
    // Values left unread stay on the server: closing drops them.
    m_recordset->Close();
  } catch (...) {
    // Nothing is left to release.
  }
  m_recordset.reset();
  if (m_connection)
    m_connection->NotifyLog(m_sql, completed ? 1 : 0, double(m_timer.elapsed()) / MillisecondsPerDay);
  // The handler may free the reader: nothing may follow it.
  if (FinishedHandler handler = m_onFinished)
    handler();
}

void TcDistinctValues::Read()
{
  if (!(m_recordset->State() & adStateOpen) || m_recordset->Fields().Count() == 0)
    return;
  while (!m_recordset->Eof()) {
    if (m_values.size() >= Limit) {
      m_truncated = true;
      break;
    }
    AdoField &field = m_recordset->Fields().Item(0);
    if (FieldIsNull(field)) {
      m_nullIndex = int(m_values.size());
      m_values.append(NullText);
    } else {
      m_values.append(FieldValueText(field));
    }
    m_recordset->MoveNext();
  }
}
