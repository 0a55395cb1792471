#pragma once
// Internal to the SQL runner and the table data transfer.
#include "foundation/TextRoutines.h"
#include "platform/ado/AdoRecordset.h"

#include <QElapsedTimer>
#include <QString>
#include <QVariant>

using namespace Qt::StringLiterals;

class AdoConnection;
class TcException;

namespace executeinternal {

inline double ElapsedDays(const QElapsedTimer &timer)
{
  return double(timer.nsecsElapsed()) / 1e6 / 86400000.0;
}

// The provider's descriptions, or the failure's own text when it left none.
QString FailureText(const QString &providerErrors, const TcException &failure);

// A statement through an ADO command (forward-only: no row is kept once read).
// Throws "Not connected." without a connection. plainColumns: the columns
// get names, types and sizes only (AdoCommand::SetPlainColumns); wholeResult:
// a catalogue's result, which the driver may read whole
// (AdoCommand::SetWholeResult).
AdoRecordsetPtr RunQuery(AdoConnection *ado, const QString &text, bool plainColumns = false,
                         bool wholeResult = false);

// A value as text output and the import log show it: VariantToText, with a
// GUID written as the databases write it (no braces).
QString ValueText(const QVariant &value);

inline const QString ErrorExecutingFormat = u"Error Executing [%1]\\n%2\\n"_s;
inline const QString StatementErrorFormat = u"[%1]\\n%2\\n"_s;

// A message format's own escapes made into line breaks, then the texts put
// in as they are: a statement or a value keeps its backslashes and tabs.
template <typename... Texts> QString FillMessage(const QString &format, const Texts &...texts)
{
  return ExpandEscapeSequences(format).arg(texts...);
}

} // namespace executeinternal
