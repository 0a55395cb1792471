/*
 * Runs SQL over a connection's ADO layer and shows the results either as fixed-width text lines or
 * in a grid. RunScript splits a script and passes each statement to RunStatement, which opens it,
 * asynchronously where set, waiting in WaitForOpen while events are pumped. FormatResult then
 * prints a caption line, a dash line and one line per row. The runner's shared state is m_stopped
 * and m_state, which Stop reads and sets, and m_errorText, which AddError fills and GetErrors
 * drains. Life guards notice when the runner is destroyed during event pumping, and NoticeGone
 * notices when the output or the connection goes away. OpenQuery, OpenLogged, ExecuteGenerated and
 * RunSingleStatement open statements without any output.
 */
#include "engine/running/Execute.h"

#include "engine/running/Connection.h"
#include "engine/running/ExecuteInternal.h"
#include "engine/statements/StatementList.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "foundation/TokenStream.h"
#include "platform/Exception.h"
#include "platform/ado/AdoCommand.h"
#include "platform/ado/AdoConnection.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDevice>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using namespace executeinternal;

// Minimum display widths per ADO type. -1 marks a type with no fixed width, so its column is sized
// by its defined size, its name or its longest value text instead.
const TcAdoTypeDisplayWidth AdoTypeDisplayWidths[38] = {
    {adEmpty, 0},           {adTinyInt, 4},         {adSmallInt, 8},         {adInteger, 10},
    {adBigInt, 10},         {adUnsignedTinyInt, 4}, {adUnsignedSmallInt, 6}, {adUnsignedInt, 6},
    {adUnsignedBigInt, 10}, {adSingle, 10},         {adDouble, 10},          {adCurrency, 10},
    {adDecimal, 10},        {adNumeric, 10},        {adBoolean, 5},          {adError, -1},
    {adUserDefined, -1},    {adVariant, -1},        {adIDispatch, -1},       {adGUID, -1},
    {adDate, 24},           {adDBDate, 24},         {adDBTime, 12},          {adDBTimeStamp, 20},
    {adBSTR, -1},           {adChar, -1},           {adVarChar, -1},         {adLongVarChar, -1},
    {adWChar, -1},          {adVarWChar, -1},       {adLongVarWChar, -1},    {adBinary, -1},
    {adVarBinary, -1},      {adLongVarBinary, -1},  {adChapter, -1},         {adFileTime, -1},
    {adVarNumeric, -1},     {adIUnknown, -1},
};

// Linear lookup over the table. An unlisted type also gives -1, which always loses to the other
// terms of the qMax in FormatResult.
int AdoTypeDisplayWidth(int adoType)
{
  for (const TcAdoTypeDisplayWidth &entry : AdoTypeDisplayWidths)
    if (entry.Type == adoType)
      return entry.Width;
  return -1;
}

// ---- text sinks

void TcStringOutput::Print(const QString &piece)
{
  // Splits the piece into lines at CR, LF or CRLF, counting CRLF as one break: "a\r\nb\nc" gives
  // "a", "b", "c". A trailing break leaves an empty last line ("a\n" gives "a", ""), and an empty
  // piece adds one empty line.
  qsizetype start = 0;
  for (qsizetype i = 0; i < piece.size(); ++i) {
    const char16_t c = piece[i].unicode();
    if (c != u'\r' && c != u'\n')
      continue;
    m_lines << piece.mid(start, i - start);
    if (c == u'\r' && i + 1 < piece.size() && piece[i + 1] == u'\n')
      ++i;
    start = i + 1;
  }
  m_lines << piece.mid(start);
}

// Only file devices are emptied and rewound; any other device is left as it is.
void TcDeviceOutput::Clear()
{
  if (auto *file = qobject_cast<QFileDevice *>(m_device)) {
    file->resize(0);
    file->seek(0);
  }
}

void TcDeviceOutput::Print(const QString &piece)
{
  if (!m_device)
    return;
  // Only CRLF pairs become LF; a lone CR is written unchanged.
  const QString text = piece.contains(u'\r') ? QString(piece).replace(u"\r\n"_s, u"\n"_s) : piece;
  // One buffer for every line: text output prints one line per row.
  m_buffer.resize(m_encoder.requiredSpace(text.size()) + 1);
  // The buffer is a member, so it is reused by every call. It is sized to the encoder's worst case
  // plus one byte for the newline appended after the text.
  char *end = m_encoder.appendToBuffer(m_buffer.data(), text);
  *end++ = '\n';
  m_device->write(m_buffer.constData(), end - m_buffer.constData());
}

// ---- shared with the table data transfer

QString executeinternal::FailureText(const QString &providerErrors, const TcException &failure)
{
  // The provider's own errors win, because each one already ends in CRLF. The exception text gets
  // the same ending so that both forms join alike.
  return providerErrors.isEmpty() ? failure.Message() + u"\r\n"_s : providerErrors;
}

namespace {

// Fixed-width decimal digits, for the date and time forms below.
QChar *PutDigits(QChar *out, int value, int digits)
{
  // Fills from the right and keeps only the low digits of a value longer than the field:
  // PutDigits(out, 7, 2) writes "07" and PutDigits(out, 123, 2) writes "23".
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = QChar(char16_t(u'0' + value % 10));
    value /= 10;
  }
  return out + digits;
}

// "yyyy-MM-dd" and "hh:mm:ss" with ".zzz" when there are milliseconds, as
// VariantToText writes them, without its format parser: text output writes
// one per row and cell.
QString DateTimeText(const QDate &date, const QTime &time, bool withDate, bool withTime)
{
  // Room for the longest form: 10 for the date, 1 for the blank, 12 for "hh:mm:ss.zzz". Without
  // milliseconds the text is cut back to what was written, e.g. 19 characters for "2022-06-21
  // 07:41:50".
  QString text(withDate && withTime ? 23 : withDate ? 10 : 12, Qt::Uninitialized);
  QChar *out = text.data();
  if (withDate) {
    out = PutDigits(out, date.year(), 4);
    *out++ = u'-';
    out = PutDigits(out, date.month(), 2);
    *out++ = u'-';
    out = PutDigits(out, date.day(), 2);
    if (withTime)
      *out++ = u' ';
  }
  if (withTime) {
    out = PutDigits(out, time.hour(), 2);
    *out++ = u':';
    out = PutDigits(out, time.minute(), 2);
    *out++ = u':';
    out = PutDigits(out, time.second(), 2);
    if (time.msec()) {
      *out++ = u'.';
      out = PutDigits(out, time.msec(), 3);
    }
  }
  text.truncate(out - text.constData());
  return text;
}

} // namespace

// Width of a date or time column's longest text, with room for microseconds and a zone offset as
// in the examples. 0 means no minimum.
int DateTimeTextWidth(int adoType)
{
  switch (adoType) {
  case adDBTimeStamp:
  case adDate:
    return 32; // 2022-06-21 07:41:50.707316+05:30
  case adDBTime:
    return 21; // 07:41:50.707316+05:30
  default:
    return 0;
  }
}

// Fast paths for the common types. Dates with years outside 1000..9999 fall through to
// VariantToText, because the four-digit year field would drop digits or the sign.
QString executeinternal::ValueText(const QVariant &value)
{
  switch (value.typeId()) {
  case QMetaType::QString:
    return value.toString();
  case QMetaType::Int:
    return QString::number(value.toInt());
  case QMetaType::LongLong:
    return QString::number(value.toLongLong());
  case QMetaType::QUuid:
    return value.toUuid().toString(QUuid::WithoutBraces);
  case QMetaType::QDateTime: {
    const QDateTime stamp = value.toDateTime();
    if (stamp.isValid() && stamp.date().year() >= 1000 && stamp.date().year() <= 9999)
      return DateTimeText(stamp.date(), stamp.time(), true, true);
    break;
  }
  case QMetaType::QDate: {
    const QDate date = value.toDate();
    if (date.isValid() && date.year() >= 1000 && date.year() <= 9999)
      return DateTimeText(date, {}, true, false);
    break;
  }
  case QMetaType::QTime: {
    const QTime time = value.toTime();
    if (time.isValid())
      return DateTimeText({}, time, false, true);
    break;
  }
  default:
    break;
  }
  return VariantToText(value);
}

// Clears the provider's error list first, so that ProviderErrors after a failure reports only this
// statement. Throws when there is no connection.
AdoRecordsetPtr executeinternal::RunQuery(AdoConnection *ado, const QString &text, bool plainColumns,
                                          bool wholeResult)
{
  if (!ado)
    throw TcException(u"Not connected."_s);
  ado->Errors().Clear();
  AdoCommand command;
  command.SetActiveConnection(ado);
  command.SetCommandType(adCmdText);
  command.SetCommandText(text);
  command.SetPlainColumns(plainColumns);
  command.SetWholeResult(wholeResult);
  return command.Execute();
}

// ---- the runner

namespace {

const QString ExecutionStopped = u"\r\n([Execution] Stopped by User)"_s;

constexpr int DefaultFieldWidth = PrefSqlConsoleFieldWidth.Default;
// Rows are printed between two looks at pending events at most this long.
constexpr qint64 EventIntervalMs = 15;

// Preference store used by WidestColumn when the runner has none of its own.
TcPreferenceList *g_framePreferences = nullptr;

// The longest text a value of a fixed-size type can have, so that no number
// or time loses characters in text output (the display widths are minimums
// meant for the grid, and a cut number reads as another number).
int LongestValueText(const AdoField &field)
{
  // Example: adInteger gives 11 for "-2147483648", adUnsignedSmallInt gives 5 for "65535", and a
  // decimal of precision 10 gives 12. A 0 lets the other terms of FormatResult's width decide.
  switch (field.Type()) {
  case adTinyInt:
    return 4;
  case adUnsignedTinyInt:
    return 3;
  case adSmallInt:
    return 6;
  case adUnsignedSmallInt:
    return 5;
  case adInteger:
    return 11;
  case adUnsignedInt:
    return 10;
  case adBigInt:
  case adUnsignedBigInt:
    return 20;
  case adSingle:
    return 15;
  case adDouble:
  case adCurrency:
    return 24;
  case adDecimal:
  case adNumeric:
  case adVarNumeric:
    // Sign and decimal point; 255 means the driver did not say.
    return field.Precision() > 0 && field.Precision() < 255 ? field.Precision() + 2 : 0;
  case adDBTimeStamp:
  case adDate:
  case adDBTime:
    return DateTimeTextWidth(field.Type());
  case adGUID:
    return 36;
  default:
    return 0;
  }
}

// Writes the text at the column's place of a line filled with blanks, cut to
// the width, with control characters as blanks; other characters, non-ASCII
// ones included, are kept.
void PutCell(QChar *line, const QString &text, int width)
{
  // Keeps at most width characters. If the last kept unit is a high surrogate, it is dropped as
  // well: with width 3 and "ab" followed by a surrogate pair, only "ab" is written and the third
  // place stays blank.
  qsizetype n = qMin<qsizetype>(text.size(), width);
  // A pair cut in half would leave half a character.
  if (n > 0 && n < text.size() && text[n - 1].isHighSurrogate())
    --n;
  const QChar *source = text.constData();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = source[i].unicode();
    line[i] = c < 32 || c == 127 ? QChar(u' ') : source[i];
  }
}

} // namespace

// State of one RunScript call, handed to RunStatement, FormatResult and ProcessEvents.
struct TcExecute::Run
{
  TcTextOutput *text = nullptr;
  TcGridOutput *grid = nullptr;
  // Set when the output is a QObject, so that its going away is noticed.
  std::optional<TcLifeGuard> textAlive;
  std::optional<TcLifeGuard> gridAlive;
  // Tracks the connection during the run. adoGuarded tells a connection that went away apart from
  // one that was never there.
  QPointer<AdoConnection> ado;
  bool adoGuarded = false;
  TeExecuteOptions options;
  // Upper bound for a column's natural width. Widths configured with SetColumnWidth are not capped
  // by it.
  int widest = DefaultFieldWidth;
  bool result = true;
  // The connection or the output went away: the run ends.
  bool abandoned = false;
  QElapsedTimer sinceEvents;

  void Print(const QString &piece) const
  {
    if (text)
      text->Print(piece);
  }
};

// m_events is the context of the completion connections, so they end with the runner.
TcExecute::TcExecute(TcBag *owner) : TcObject(owner), m_events(std::make_unique<QObject>()) {}

TcExecute::~TcExecute() = default;

void TcExecute::Clear()
{
  TcObject::Clear();
  m_columnWidths.clear();
}

void TcExecute::SetFramePreferences(TcPreferenceList *preferences)
{
  g_framePreferences = preferences;
}

void TcExecute::SetCommitInterval(int rows)
{
  // -1 leaves the current interval unchanged.
  if (rows != -1)
    m_commitInterval = rows;
}

QString TcExecute::GetErrors()
{
  QString errors;
  // Hands over the collected errors and leaves the error text empty, so no error is reported
  // twice.
  errors.swap(m_errorText);
  return errors;
}

void TcExecute::SetColumnWidth(const QString &caption, int width)
{
  // Entries are positional, so the Nth call for a new caption sets column N. A caption already
  // present, compared case-insensitively, only changes its width.
  for (TcColumnWidth &entry : m_columnWidths)
    if (entry.Caption.compare(caption, Qt::CaseInsensitive) == 0) {
      entry.Width = width;
      return;
    }
  m_columnWidths.append({caption, width});
}

bool TcExecute::ConnectionLost() const
{
  return m_connection && m_connection->ConnectionLost();
}

AdoConnection *TcExecute::Ado() const
{
  return m_connection ? m_connection->GetADOConnection() : nullptr;
}

int TcExecute::WidestColumn() const
{
  TcPreferenceList *store = m_preferences ? m_preferences : g_framePreferences;
  if (!store)
    return DefaultFieldWidth;
  // A preference of 0 or below falls back to the default width.
  const int width = store->GetPrefInteger(PrefSqlConsoleFieldWidth);
  return width > 0 ? width : DefaultFieldWidth;
}

void TcExecute::SetRunState(TeRunState state)
{
  if (m_onRunState)
    m_onRunState(state);
}

QString TcExecute::Unquote(const QString &text)
{
  const QString trimmed = TrimText(text);
  // Strips one pair of enclosing double quotes after trimming. A lone '"' both starts and ends
  // with a quote and yields an empty string.
  if (!trimmed.isEmpty() && trimmed.startsWith(u'"') && trimmed.endsWith(u'"'))
    return trimmed.size() < 2 ? QString() : trimmed.mid(1, trimmed.size() - 2);
  return trimmed;
}

QString TcExecute::ProviderErrors()
{
  AdoConnection *ado = Ado();
  if (!ado)
    return {};
  QString text;
  // Each description ends in CRLF. The list is then cleared, so the same errors are not reported
  // again.
  for (const AdoError &error : ado->Errors().Items())
    text += error.Description + u"\r\n"_s;
  ado->Errors().Clear();
  return text;
}

void TcExecute::AddError(const QString &format, const QString &statement, const QString &errors)
{
  // Each collected text is trimmed, so a line break keeps two of them apart.
  if (!m_errorText.isEmpty())
    m_errorText += u"\r\n"_s;
  m_errorText += FillMessage(format, statement, errors);
}

bool TcExecute::ProcessEvents(Run &run)
{
  // False when the runner was destroyed while events were pumped. Callers then return at once
  // without touching any member.
  if (!m_life.Guard().PumpEvents())
    return false;
  run.sinceEvents.restart();
  NoticeGone(run);
  return true;
}

// Marks the run as abandoned, and sets m_stopped, when the connection or a QObject output was
// destroyed, so that the loops stop at their next check.
void TcExecute::NoticeGone(Run &run)
{
  if (run.adoGuarded && !run.ado) {
    // It went with its TcConnection.
    m_connection = nullptr;
    run.abandoned = true;
  }
  if (run.textAlive && !*run.textAlive) {
    run.text = nullptr;
    run.abandoned = true;
  }
  if (run.gridAlive && !*run.gridAlive) {
    run.grid = nullptr;
    run.abandoned = true;
  }
  if (run.abandoned)
    m_stopped = true;
}

bool TcExecute::Execute(const QString &sql, TcTextOutput *output)
{
  return ExecuteEx(sql, output, eoReportSuccess);
}

bool TcExecute::Execute(const QString &sql, TcGridOutput *output)
{
  return ExecuteEx(sql, output, eoReportSuccess);
}

bool TcExecute::ExecuteEx(const QString &sql, TcTextOutput *output, TeExecuteOptions options)
{
  return RunScript(sql, nullptr, output, nullptr, options);
}

bool TcExecute::ExecuteEx(const QString &sql, TcGridOutput *output, TeExecuteOptions options)
{
  return RunScript(sql, nullptr, nullptr, output, options);
}

bool TcExecute::ExecuteStatements(const QStringList &statements, TcTextOutput *output)
{
  return RunScript({}, &statements, output, nullptr, eoReportSuccess);
}

bool TcExecute::ExecuteStatements(const QStringList &statements, TcGridOutput *output)
{
  return RunScript({}, &statements, nullptr, output, eoReportSuccess);
}

bool TcExecute::RunScript(const QString &sql, const QStringList *given, TcTextOutput *text,
                          TcGridOutput *grid, TeExecuteOptions options)
{
  // Kept for the catch block, where the exception handler may have destroyed the runner.
  const TcLifeGuard alive = m_life.Guard();
  Run run;
  run.text = text;
  run.grid = grid;
  if (const auto *object = dynamic_cast<QObject *>(text))
    run.textAlive.emplace(object);
  if (const auto *object = dynamic_cast<QObject *>(grid))
    run.gridAlive.emplace(object);
  if (AdoConnection *ado = Ado()) {
    run.ado = ado;
    run.adoGuarded = true;
  }
  run.options = options;
  run.sinceEvents.start();

  m_errorText.clear();
  m_stopped = false;
  run.widest = WidestColumn();
  // The text sink is kept with eoKeepOutput, and also with eoHideRows, where no rows are printed.
  if (text && !(options & (eoKeepOutput | eoHideRows)))
    text->Clear();
  SetRunState({});

  try {
    const QStringList statements = given ? *given : SplitScript(sql, m_sqlSyntax);
    for (qsizetype i = 0; i < statements.size(); ++i) {
      QElapsedTimer timer;
      timer.start();
      // Events are pumped before each statement so that a Stop clicked meanwhile is seen.
      if (!ProcessEvents(run))
        return false;
      if (run.abandoned)
        break;
      // Given statements run exactly as they were made.
      const QString statement = given ? TrimText(statements.at(i)) : Unquote(statements.at(i));
      if (statement.isEmpty())
        continue;
      // A stop requested before the statement opened: it does not run.
      if (m_stopped) {
        run.Print(ExecutionStopped);
        break;
      }
      if (!RunStatement(run, statement, timer))
        return false;
      if (ConnectionLost()) {
        // Work stops there; the next run connects again. The grid says so
        // with its own errors.
        if (!run.grid)
          m_errorText += (m_errorText.isEmpty() ? QString() : u"\r\n"_s) + ConnectionLostMessage;
        run.result = false;
        break;
      }
      // A stop, a lost output or a stop request from the grid ends the script after the current
      // statement.
      if (m_stopped || run.abandoned || (run.grid && run.grid->StopRequested()))
        break;
    }
    if (!m_errorText.isEmpty()) {
      const QString errors = TrimText(GetErrors());
      if (run.grid) {
        // Statements run without display in grid output: nobody else shows
        // their errors.
        run.grid->ShowErrors(errors);
        run.result = false;
      } else {
        run.Print(u"\r\n"_s + errors);
      }
    }
  } catch (const TcException &failure) {
    run.result = false;
    if (m_onException)
      m_onException(failure.Message());
    else
      run.Print(u"\r\n"_s + failure.Message());
    // The handler may have destroyed the runner; nothing below may run then.
    if (!alive)
      return false;
  }

  // The run ends stopped and idle, so a Stop after it finds nothing to cancel.
  SetRunState(rsStart);
  m_stopped = true;
  m_state = esIdle;
  return run.result;
}

bool TcExecute::RunStatement(Run &run, const QString &statement, const QElapsedTimer &timer)
{
  const TcLifeGuard alive = m_life.Guard();
  AdoRecordsetPtr recordset;
  try {
    quint8 completed = 0;
    if (run.grid) {
      SetRunState(rsStop | rsBusy);
      if (!(run.options & eoHideRows)) {
        run.grid->SetIsUpdatable(!m_readOnly);
        run.grid->SetIsAsynchronous(m_asynchronous);
        run.grid->ClearColumnSettings();
        for (int i = 0; i < m_columnWidths.size(); ++i) {
          run.grid->SetColumnCaption(i, m_columnWidths[i].Caption);
          run.grid->SetColumnWidthChars(i, m_columnWidths[i].Width);
        }
        // The grid waits for an asynchronous open itself, processing events.
        run.grid->Open(statement);
        if (!alive)
          return false;
        NoticeGone(run);
        if (run.abandoned)
          return true;
      } else {
        // Without rows shown, the grid's recordset is closed and the statement runs only for its
        // effects, opened synchronously.
        run.grid->CloseRecordset();
        m_state = esExecuting;
        SetRunState(rsBusy);
        recordset = OpenStatement(statement, 0);
        if (!recordset)
          run.result = false;
      }
      completed = run.grid->StopRequested() ? 0 : 1;
    } else {
      AdoRecordset *awaited = nullptr;
      // Removes the completion connection on every way out of this block, exceptions included.
      struct Disconnect
      {
        QMetaObject::Connection connection;
        ~Disconnect() { QObject::disconnect(connection); }
      } completion;
      // Connected before the open so that no completion is missed. The handler reacts only once
      // awaited is set, and only to this statement's recordset.
      if (m_asynchronous && run.ado)
        completion.connection =
            QObject::connect(run.ado.data(), &AdoConnection::ExecuteComplete, m_events.get(),
                             [this, &awaited](qlonglong, int, AdoRecordset *finished) {
                               if (finished && finished == awaited)
                                 ExecuteComplete();
                             });
      m_completed = false;
      m_state = esExecuting;
      SetRunState(rsStop | rsBusy);
      recordset = OpenStatement(statement, m_asynchronous ? adAsyncExecute : 0);
      // A schema rowset opens at once, asynchronous or not.
      if (m_asynchronous && recordset && (recordset->State() & adStateExecuting)) {
        awaited = recordset.get();
        // Completion is waited for through the event loop, so that Stop and repaints still run.
        // The wait ends false only when the runner is gone.
        const bool present = WaitForOpen(run);
        if (!present)
          return false;
        if (!m_stopped && !run.abandoned) {
          try {
            // Brings out the errors of the asynchronous execution, which the open itself did not
            // raise.
            recordset->WaitForCompletion();
          } catch (const TcException &failure) {
            AddError(ErrorExecutingFormat, statement, FailureText(ProviderErrors(), failure));
            recordset.reset();
          }
        }
      }
      const double elapsed = ElapsedDays(timer);
      if (m_stopped) {
        run.Print(ExecutionStopped);
      } else {
        m_state = esFetching;
        if (!recordset)
          run.result = false;
        else if (!(run.options & eoHideRows)) {
          const bool printed = FormatResult(run, *recordset);
          if (!alive)
            return false;
          run.result = run.result && printed;
        }
      }
      // The statement is logged as completed only if it got as far as fetching its rows.
      completed = m_state == esFetching ? 1 : 0;
      if (m_connection)
        m_connection->NotifyLog(statement, completed, elapsed);
      if (recordset && (recordset->State() & adStateOpen))
        recordset->Close();
      return true;
    }
    if (m_connection) {
      // The time the grid spent waiting on a prompt, converted from milliseconds to days, is not
      // counted. The result is clamped at zero.
      const double waited = run.grid ? double(run.grid->OpenPromptMs()) / 86400000.0 : 0.0;
      m_connection->NotifyLog(statement, completed, std::max(0.0, ElapsedDays(timer) - waited));
    }
  } catch (const TcException &failure) {
    run.Print(FillMessage(StatementErrorFormat, statement, FailureText(ProviderErrors(), failure)));
    run.result = false;
  }
  if (recordset && (recordset->State() & adStateOpen))
    recordset->Close();
  return true;
}

// Loops until the statement completes or a stop is requested.
bool TcExecute::WaitForOpen(Run &run)
{
  const TcLifeGuard alive = m_life.Guard();
  // Wakes the event loop at least every 20 ms; the completion itself wakes it
  // at once.
  QTimer tick;
  // WaitForMoreEvents could block without end; the timer wakes the loop at least every 20 ms so
  // that m_stopped is checked.
  tick.start(20);
  while (!m_completed && !m_stopped) {
    if (!alive.PumpEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents))
      return false;
    NoticeGone(run);
  }
  return true;
}

AdoRecordsetPtr TcExecute::OpenStatement(const QString &text, int options)
{
  try {
    AdoConnection *ado = Ado();
    if (!ado)
      throw TcException(u"Not connected."_s);
    ado->Errors().Clear();
    // "OPENSCHEMA n" opens schema rowset n with four empty restrictions. Without a plain integer
    // after it, the result is null and no error is added.
    if (TrimText(text).left(10).toUpper() == u"OPENSCHEMA"_s) {
      TcTokenStream tokens(text);
      tokens.Match(etkAny);
      int schema = -1;
      if (!tokens.AtEnd()) {
        bool ok = false;
        const int number = tokens.Current().Text.toInt(&ok, 10);
        if (ok && IsIntegerText(tokens.Current().Text))
          schema = number;
      }
      if (schema == -1)
        return nullptr;
      return ado->OpenSchema(schema, {QVariant(), QVariant(), QVariant(), QVariant()});
    }
    auto recordset = std::make_shared<AdoRecordset>();
    recordset->SetCursorLocation(adUseClient);
    // Text output reads every row once: a forward-only cursor keeps none of
    // them, so memory stays flat however long the result.
    recordset->Open(text, *ado, adOpenForwardOnly, adLockReadOnly, adCmdText | options);
    return recordset;
  } catch (const TcException &failure) {
    // Failures are collected as errors and give a null recordset; nothing is thrown.
    AddError(ErrorExecutingFormat, text, FailureText(ProviderErrors(), failure));
    return nullptr;
  }
}

bool TcExecute::FormatResult(Run &run, AdoRecordset &recordset)
{
  QString footer;
  if (recordset.State() & adStateOpen) {
    if (run.text) {
      const AdoFields &fields = recordset.Fields();
      const int count = fields.Count();
      QList<int> widths(count);
      QStringList captions;
      int lineWidth = 0;
      for (int i = 0; i < count; ++i) {
        const AdoField &field = fields.Item(i);
        // Natural width is the largest of the type's display width, the defined size, the name
        // length and the longest value text, capped at run.widest. Example: column "id" of
        // adInteger gives max(10, 4, 2, 11) = 11.
        const qlonglong natural =
            qMax<qlonglong>(qMax<qlonglong>(AdoTypeDisplayWidth(field.Type()), field.DefinedSize()),
                            qMax<qlonglong>(field.Name().size(), LongestValueText(field)));
        int width = int(qMin<qlonglong>(run.widest, natural));
        QString caption = field.Name();
        // A configured entry at this position replaces both the width and, when set, the caption,
        // with no cap.
        if (i < m_columnWidths.size()) {
          width = m_columnWidths[i].Width;
          if (!m_columnWidths[i].Caption.isEmpty())
            caption = m_columnWidths[i].Caption;
        }
        widths[i] = qMax(0, width);
        captions << caption;
        // Every cell is followed by one blank separator.
        lineWidth += widths[i] + 1;
      }

      QString line;
      // Each line is blanked first, so PutCell only writes the text and short cells keep their
      // padding.
      auto buildLine = [&](auto cellText) {
        line.fill(u' ', lineWidth);
        QChar *out = line.data();
        for (int i = 0; i < count; ++i) {
          PutCell(out, cellText(i), widths[i]);
          out += widths[i] + 1;
        }
      };
      buildLine([&](int i) { return captions[i]; });
      run.Print(line);
      line.fill(u' ', lineWidth);
      {
        QChar *out = line.data();
        for (int i = 0; i < count; ++i) {
          std::fill(out, out + widths[i], QChar(u'-'));
          out += widths[i] + 1;
        }
      }
      run.Print(line);

      const QString null = u"(null)"_s;
      qlonglong rows = 0;
      while (!m_stopped && !recordset.Eof()) {
        // Events are pumped at most every 15 ms of printing, so that Stop and repaints are seen
        // without slowing long results.
        if (run.sinceEvents.elapsed() >= EventIntervalMs) {
          if (!ProcessEvents(run))
            return false;
          // The text sink may have gone during pumping; run.text is then null.
          if (m_stopped || !run.text)
            break;
        }
        // One row is fetched at a time, so memory does not grow with the size of the result.
        const QList<QVariantList> fetched = recordset.GetRows(1);
        for (const QVariantList &row : fetched) {
          buildLine([&](int i) -> QString {
            const QVariant &value = row.at(i);
            return value.isNull() ? null : ValueText(value);
          });
          run.Print(line);
          ++rows;
        }
      }
      footer = m_stopped ? u"\r\n([Fetch] Stopped by User)"_s
                         : u"\r\n(%1 row%2)"_s.arg(rows).arg(PluralSuffix(rows));
    }
  } else if (run.options & eoReportSuccess) {
    footer = u"\r\nSuccess.\r\n"_s;
  }
  run.Print(footer);
  // Errors collected during fetching are printed after the footer and make the result false.
  if (!m_errorText.isEmpty()) {
    run.Print(u"\r\n"_s + TrimText(GetErrors()));
    return false;
  }
  return true;
}

void TcExecute::Stop()
{
  m_stopped = true;
  // Only the asynchronous execution phase is cancelled on the server. Elsewhere the loops stop at
  // their next check of m_stopped.
  if (m_state == esExecuting && m_asynchronous)
    if (AdoConnection *ado = Ado())
      ado->Cancel();
}

// ---- single statements

AdoRecordsetPtr TcExecute::OpenQuery(const QString &sql)
{
  m_errorText.clear();
  const QString text = Unquote(sql);
  // An empty statement gives null without any error.
  if (text.isEmpty())
    return nullptr;
  return OpenLogged(text, m_plainColumns, m_wholeResult);
}

// The statement is logged whether or not it failed. A failure gives a null recordset and an entry
// in the error text.
AdoRecordsetPtr TcExecute::OpenLogged(const QString &text, bool plainColumns, bool wholeResult)
{
  QElapsedTimer timer;
  timer.start();
  AdoRecordsetPtr recordset;
  try {
    recordset = RunQuery(Ado(), text, plainColumns, wholeResult);
  } catch (const TcException &failure) {
    AddError(StatementErrorFormat, text, FailureText(ProviderErrors(), failure));
  }
  if (m_connection)
    m_connection->LogStatement(text, ElapsedDays(timer));
  return recordset;
}

// Leaves the runner stopped and idle on every exit of the scope that holds it.
TcExecute::IdleOnExit::~IdleOnExit()
{
  runner->m_stopped = true;
  runner->m_state = esIdle;
}

// The restriction goes in the third of four slots. Unlike OpenStatement, failures propagate as
// exceptions. The log entry reads like "OpenSchema 20".
AdoRecordsetPtr TcExecute::OpenSchema(int schema, const QVariant &restriction)
{
  m_errorText.clear();
  AdoConnection *ado = Ado();
  if (!ado)
    throw TcException(u"Not connected."_s);
  ado->Errors().Clear();
  QElapsedTimer timer;
  timer.start();
  AdoRecordsetPtr recordset = ado->OpenSchema(schema, {QVariant(), QVariant(), restriction, QVariant()});
  if (m_connection)
    m_connection->LogStatement(u"%1 %2"_s.arg(u"OpenSchema"_s).arg(schema), ElapsedDays(timer));
  return recordset;
}

// Runs each first-column value of the query's rows as a statement of its own. True when nothing
// failed; an empty query does nothing and succeeds.
bool TcExecute::ExecuteGenerated(const QString &sql)
{
  m_errorText.clear();
  const QString query = Unquote(sql);
  if (query.isEmpty())
    return true;
  bool succeeded = true;
  QStringList generated;
  {
    AdoRecordsetPtr source = OpenQuery(query);
    if (!source)
      return false;
    // Read whole before anything runs: a generated statement may change what
    // the query reads (a drop of a listed table).
    if ((source->State() & adStateOpen) && source->Fields().Count() > 0) {
      while (!source->Eof()) {
        try {
          generated << ValueText(source->Fields().Item(0).Value());
        } catch (const TcException &failure) {
          AddError(StatementErrorFormat, query, FailureText(ProviderErrors(), failure));
          succeeded = false;
        }
        try {
          source->MoveNext();
        } catch (const TcException &failure) {
          AddError(StatementErrorFormat, query, FailureText(ProviderErrors(), failure));
          succeeded = false;
          break;
        }
      }
    }
    source->Close();
  }
  for (const QString &statement : generated) {
    if (ConnectionLost()) {
      m_errorText += (m_errorText.isEmpty() ? QString() : u"\r\n"_s) + ConnectionLostMessage;
      succeeded = false;
      break;
    }
    // OpenQuery starts a fresh error text; every statement's errors are kept.
    QString kept = GetErrors();
    AdoRecordsetPtr result = OpenQuery(statement);
    const QString added = GetErrors();
    m_errorText = kept;
    if (!added.isEmpty()) {
      if (!m_errorText.isEmpty())
        m_errorText += u"\r\n"_s;
      m_errorText += added;
      succeeded = false;
    }
    if (result && (result->State() & adStateOpen))
      result->Close();
  }
  return succeeded;
}

// Runs one statement read-only and synchronously, calling row for each row until it returns false.
// Returns the error text, which is empty on success. A TcException gives its message, any other
// exception its what() text.
QString RunSingleStatement(TcConnection *connection, const QString &statement,
                           const std::function<bool(AdoRecordset &)> &row)
{
  try {
    TcExecute runner;
    runner.SetConnection(connection);
    runner.SetReadOnly(true);
    runner.SetAsynchronous(false);
    AdoRecordsetPtr result = runner.OpenQuery(statement);
    const QString errors = runner.GetErrors().trimmed();
    if (result && (result->State() & adStateOpen)) {
      while (row && !result->Eof() && row(*result))
        result->MoveNext();
      result->Close();
    }
    return errors;
  } catch (const std::exception &failure) {
    const auto *own = dynamic_cast<const TcException *>(&failure);
    const QString text = (own ? own->Message() : QString::fromLocal8Bit(failure.what())).trimmed();
    return text.isEmpty() ? u"The statement failed."_s : text;
  }
}
