/*
 * Carries out ADO's parameter collection and command execution. Execute copies each parameter into
 * an ODBC buffer in collection order, builds the statement text (a {call} escape for stored
 * procedures), and binds and runs it on a new statement of the connection's core. It then copies
 * output values back into the parameters and hands the statement to a recordset. A failure
 * releases the statement before the core throws.
 */
#include "platform/ado/AdoCommand.h"

#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoParams.h"
#include "platform/ado/AdoStatement.h"

#include <QStringList>

using namespace Qt::StringLiterals;

AdoParameter &AdoParameters::Item(int index)
{
  if (index < 0 || index >= Count())
    throw TcException(u"Item cannot be found in the collection corresponding to the requested "
                      "name or ordinal."_s);
  return m_items[size_t(index)];
}

AdoParameter *AdoParameters::Find(const QString &name)
{
  // With two names equal but for case, the first one wins.
  for (AdoParameter &p : m_items)
    if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
      return &p;
  return nullptr;
}

void AdoParameters::Delete(int index)
{
  // Only for Item's range check: an out-of-range index throws before erase touches the vector.
  Item(index);
  m_items.erase(m_items.begin() + index);
}

AdoParameter AdoCommand::CreateParameter(const QString &name, int type, int direction, qlonglong size,
                                         const QVariant &value) const
{
  return AdoParameter(name, type, direction, size, value);
}

namespace {

// {call name(?, ?)} or, with a return value first, {? = call name(?)}.
QString callText(const QString &procedure, const AdoParameters &parameters, int count)
{
  // A return value takes the "? = " marker, so it is left out of the argument list: three
  // parameters with a return value first give "{? = call p(?, ?)}".
  const bool returns =
      count > 0 && const_cast<AdoParameters &>(parameters).Item(0).Direction() == adParamReturnValue;
  QStringList marks;
  for (int i = returns ? 1 : 0; i < count; ++i)
    marks << u"?"_s;
  return u"{%1call %2(%3)}"_s.arg(returns ? u"? = "_s : QString(), procedure, marks.join(u", "_s));
}

} // namespace

AdoRecordsetPtr AdoCommand::Execute(qlonglong *recordsAffected, int cursorType)
{
  if (!m_connection)
    throw TcException(u"Not connected."_s);
  const std::shared_ptr<AdoConnectionCore> core = m_connection->Core();
  core->EnsureUsable();

  // Buffers follow the parameter order, so (*params)[i] below belongs to Item(i).
  auto params = std::make_shared<std::vector<AdoParamBuffer>>();
  params->reserve(size_t(m_parameters.Count()));
  for (int i = 0; i < m_parameters.Count(); ++i) {
    const AdoParameter &p = m_parameters.Item(i);
    params->push_back(AdoMakeParam(p.Value(), p.Type(), p.Direction(), p.Size()));
  }
  const QString text =
      m_type == adCmdStoredProc ? callText(m_text, m_parameters, m_parameters.Count()) : m_text;

  const std::shared_ptr<AdoStatement> statement = core->NewStatement(core);
  statement->SetPlainColumns(m_plainColumns);
  const AdoExecResult result = statement->Run([&](SQLHSTMT h) {
    const SQLRETURN bound = AdoBindParams(h, *params);
    if (!adoodbc::Succeeded(bound))
      return bound;
    return core->ExecDirect(h, text, !params->empty(), m_wholeResult);
  });
  if (!result.ok) {
    statement->Release();
    core->Fail(result.errors, u"The command failed."_s);
  }

  // Output values are complete once the statement ran (the drivers here fill
  // them at execution, before any rows are read).
  for (int i = 0; i < m_parameters.Count(); ++i) {
    AdoParameter &p = m_parameters.Item(i);
    if (p.Direction() == adParamInput)
      continue;
    const AdoParamBuffer &buffer = (*params)[size_t(i)];
    // A text output that filled its buffer, or whose length the driver cannot tell, fails rather
    // than being cut short. Example: with 8 bytes of room, an indicator of 7 exceeds 8 - 2 = 6 and
    // fails.
    if (buffer.cType == SQL_C_WCHAR && buffer.indicator != SQL_NULL_DATA &&
        (buffer.indicator == SQL_NO_TOTAL ||
         buffer.indicator > SQLLEN(buffer.data.size()) - SQLLEN(sizeof(char16_t)))) {
      statement->Release();
      core->Fail(
          {AdoConnectionCore::MakeError(
              u"22001"_s, u"The value of output parameter '%1' is longer than its size."_s.arg(p.Name()))},
          {});
    }
    p.SetValue(AdoReadParam(buffer));
  }

  auto recordset = std::make_shared<AdoRecordset>();
  recordset->AttachResult(statement, m_connection.data(), result, cursorType, adLockReadOnly);
  if (recordsAffected)
    *recordsAffected = result.rowsAffected;
  emit m_connection->ExecuteComplete(result.rowsAffected, adStatusOK, recordset.get());
  return recordset;
}

void AdoCommand::Cancel()
{
  // Without a connection there is nothing running, so this does nothing.
  if (m_connection)
    m_connection->Cancel();
}
