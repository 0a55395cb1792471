#pragma once
// The SQL runner: splits a script into statements (or takes statements
// already split), runs them one after the other over a TcConnection and prints every result set as
// fixed-width text into a text sink, or hands the statements to the result grid. Provider errors are
// collected as text rather than raised; the run state goes to the window and every statement, with its
// elapsed time, to the connection's log.
//
// Everything runs on the UI thread. A run processes pending events before
// each statement, while rows are printed and while an asynchronous open is
// awaited, so Stop and the rest of the window stay alive; the runner notices
// when it, its connection or its output went away meanwhile and ends at once.
#include "engine/running/LifeGuard.h"
#include "foundation/DataStream.h"
#include "foundation/ObjectLib.h"
#include "foundation/TokenStream.h"
#include "platform/ado/AdoRecordset.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringEncoder>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class AdoConnection;
class QElapsedTimer;
class QIODevice;
class QObject;
class TcConnection;
class TcMetaData;
class TcPreferenceList;
struct TcImportResult;

// What the window's run controls may do; sent whenever it changes.
enum TeRunStateMember : quint8 {
  rsStart = 0x01,   // Start enabled
  rsStop = 0x02,    // Stop enabled
  rsRestart = 0x04, // never sent
  rsPause = 0x08,   // never sent
  rsBusy = 0x10,    // a run is going on
};
Q_DECLARE_FLAGS(TeRunState, TeRunStateMember)
Q_DECLARE_OPERATORS_FOR_FLAGS(TeRunState)

enum TeExecuteState : quint8 {
  esIdle = 0,
  esExecuting = 1, // a statement is being opened
  esFetching = 2,  // a statement was opened and its rows are being printed
};

enum TeExecuteOption : quint8 {
  eoReportSuccess = 0x01, // "Success." after a statement without rows
  eoAnalyzeStep = 0x02,   // set by the console's Analyze steps; no effect here
  eoKeepOutput = 0x04,    // do not clear the output when the run begins
  eoHideRows = 0x08,      // run without showing rows; keeps the output too
};
Q_DECLARE_FLAGS(TeExecuteOptions, TeExecuteOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TeExecuteOptions)

// The minimum text width of a column by its ADO type; -1: the field's defined
// size decides. Shared by the text output and the result grid.
struct TcAdoTypeDisplayWidth
{
  int Type;
  int Width;
};
extern const TcAdoTypeDisplayWidth AdoTypeDisplayWidths[38];
// -1 for a type that is not listed.
int AdoTypeDisplayWidth(int adoType);
// The longest text of a date, time or timestamp value with every fraction
// digit and an offset, as the databases write them (0 for other types): text
// output and the grid make such a column that wide at least, so that no digit
// of a time is cut.
int DateTimeTextWidth(int adoType);

// Where text output goes: the console's text pane, a spool file, a test.
class TcTextOutput
{
public:
  virtual ~TcTextOutput() = default;
  virtual void Clear() = 0;
  // Adds the piece as one more line; a line break inside it (CR LF or LF)
  // starts a new line, so "\r\nSuccess." prints an empty line first.
  virtual void Print(const QString &piece) = 0;
};

// Keeps the lines in memory.
class TcStringOutput final : public TcTextOutput
{
public:
  void Clear() override { m_lines.clear(); }
  void Print(const QString &piece) override;
  const QStringList &Lines() const { return m_lines; }
  // The lines joined by LF.
  QString Text() const { return m_lines.join(u'\n'); }

private:
  QStringList m_lines;
};

// Writes UTF-8 lines ending in LF to a device it does not own; memory stays
// flat however much is printed. Clear empties a file; other devices ignore it.
class TcDeviceOutput final : public TcTextOutput
{
public:
  explicit TcDeviceOutput(QIODevice *device) : m_device(device) {}
  void Clear() override;
  void Print(const QString &piece) override;

private:
  QIODevice *m_device;
  QStringEncoder m_encoder{QStringEncoder::Utf8};
  QByteArray m_buffer;
};

// The result grid as the runner drives it. The grid opens, pages and shows a
// statement itself and reports its own errors; the runner only sets it up.
class TcGridOutput
{
public:
  virtual ~TcGridOutput() = default;
  virtual void SetIsUpdatable(bool updatable) = 0;
  virtual void SetIsAsynchronous(bool asynchronous) = 0;
  virtual void ClearColumnSettings() = 0;
  virtual void SetColumnCaption(int index, const QString &caption) = 0;
  virtual void SetColumnWidthChars(int index, int chars) = 0;
  virtual void Open(const QString &sql) = 0;
  virtual void CloseRecordset() = 0;
  // Set by the grid's own Stop, cleared when it opens a statement.
  virtual bool StopRequested() const = 0;
  // Errors of statements the runner opened without showing them: the grid
  // shows them as it shows its own.
  virtual void ShowErrors(const QString &text) = 0;
  // How long the last Open waited for the user to close a message it showed
  // (a stop, an error): no part of the statement's time.
  virtual qint64 OpenPromptMs() const { return 0; }
};

// A caption override with its width, applied to result columns by position.
struct TcColumnWidth
{
  QString Caption;
  int Width = 0;
};

class TcExecute : public TcObject
{
public:
  using RunStateHandler = std::function<void(TeRunState state)>;
  using ProgressHandler = std::function<void(int rows)>;
  // An exception that escaped the handling of single statements; the console
  // shows it in a message box captioned "Exception".
  using ExceptionHandler = std::function<void(const QString &message)>;

  explicit TcExecute(TcBag *owner = nullptr);
  ~TcExecute() override;

  TC_DECLARE_CREATE(TcExecute)
  // Also empties ColumnWidths; the console calls it before every run.
  void Clear() override;

  TcConnection *Connection() const { return m_connection; }
  // Not owned.
  void SetConnection(TcConnection *connection) { m_connection = connection; }

  // How the scripts given to Execute are read when they are split: the
  // product's syntax (TcMetaData::SqlSyntax), standard SQL unless set.
  const TcSqlSyntax &SqlSyntax() const { return m_sqlSyntax; }
  void SetSqlSyntax(const TcSqlSyntax &syntax) { m_sqlSyntax = syntax; }

  // Where "SQL Console Field Width" is read; the frame's store unless set.
  void SetPreferences(TcPreferenceList *preferences) { m_preferences = preferences; }
  // The frame's store, used by every runner without one of its own.
  static void SetFramePreferences(TcPreferenceList *preferences);

  int RowCount() const { return m_rowCount; }
  int CommitInterval() const { return m_commitInterval; }
  // -1 leaves it unchanged; below 1 the import commits only at its end.
  void SetCommitInterval(int rows);
  const QString &ErrorText() const { return m_errorText; }
  // Returns the collected errors and empties them.
  QString GetErrors();
  // No run is going on: true before the first run and after each one ends,
  // whether it ran to its end or was stopped.
  bool Idle() const { return m_stopped && m_state == esIdle; }
  TeExecuteState State() const { return m_state; }
  bool ReadOnly() const { return m_readOnly; }
  void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
  bool Asynchronous() const { return m_asynchronous; }
  void SetAsynchronous(bool asynchronous) { m_asynchronous = asynchronous; }
  bool Completed() const { return m_completed; }

  const QList<TcColumnWidth> &ColumnWidths() const { return m_columnWidths; }
  // Finds the caption (ignoring case) or appends it; the n-th entry applies
  // to the n-th result column whatever its name.
  void SetColumnWidth(const QString &caption, int width);

  void SetOnRunState(RunStateHandler handler) { m_onRunState = std::move(handler); }
  void SetOnProgress(ProgressHandler handler) { m_onProgress = std::move(handler); }
  void SetOnException(ExceptionHandler handler) { m_onException = std::move(handler); }

  // Runs a script. True when every statement printed as text produced its
  // result without errors and no statement failed unseen. A lost connection
  // ends the run after its statement, with ConnectionLostMessage after the
  // errors in text output (the grid shows it with its own errors).
  bool Execute(const QString &sql, TcTextOutput *output);
  bool Execute(const QString &sql, TcGridOutput *output);
  bool ExecuteEx(const QString &sql, TcTextOutput *output, TeExecuteOptions options);
  bool ExecuteEx(const QString &sql, TcGridOutput *output, TeExecuteOptions options);
  // Runs the statements as they are, one after the other, never split again:
  // a script the program generated, split once (SplitGeneratedScript).
  bool ExecuteStatements(const QStringList &statements, TcTextOutput *output);
  bool ExecuteStatements(const QStringList &statements, TcGridOutput *output);
  // Ends the run after the current open or row; cancels an asynchronous open.
  void Stop();
  void Pause() {}
  void Restart() {}
  // Completion of an asynchronous open of this runner.
  void ExecuteComplete() { m_completed = true; }

  // One statement. Never raises for a failing statement: its error is
  // collected as "[%s]\n%s\n" and the result is null. Logged in every case.
  AdoRecordsetPtr OpenQuery(const QString &sql);
  // The results OpenQuery opens next describe their columns by name, type
  // and size alone, without nullability or base tables, which cost the
  // PostgreSQL driver queries of its own: for readers of values only.
  void SetPlainColumns(bool plain) { m_plainColumns = plain; }
  // The results OpenQuery opens next are a catalogue's, bounded by the
  // schema's size: the driver may read each whole at its execution.
  void SetWholeResult(bool whole) { m_wholeResult = whole; }
  // A schema rowset with the restriction third of four; provider failures
  // reach the caller.
  AdoRecordsetPtr OpenSchema(int schema, const QVariant &restriction = {});
  // Runs the text of the first column of every row of the query as a
  // statement. Keeps the errors of every statement; false when the query or
  // any generated statement failed. Stops at a lost connection.
  bool ExecuteGenerated(const QString &sql);

  // The table data stream of the query's result at the stream's position
  // (DataTransfer.cpp). True when the query returned an open result. The
  // progress handler hears the rows written per batch; Stop from it ends the
  // export there, the stream holding the rows written so far. With
  // storageClassLiterals every value of the result is the text
  // "<storage class>:<SQL literal>" (SQLite's typeof and quote), which keeps
  // what the driver's own text would lose: the class of each value and every
  // digit of a double; the columns' types are those the result declares.
  // Names, one for each column of the result, are written in place of the
  // result's labels (a driver may shorten a label, as SQLite's takes what
  // precedes a dot for a table's name).
  bool ExportToStream(const QString &sql, TcDataStream &stream, bool storageClassLiterals = false,
                      const QStringList &names = {});
  // Inserts the rows of a table data stream into the table (DataTransfer.cpp).
  // A qualified name is given as its parts (schema, table).
  void ImportFromStream(const QString &tableName, TcDataStream *stream, const TcMetaData *definition,
                        QIODevice *log, TcImportResult &result);
  void ImportFromStream(const QStringList &tableName, TcDataStream *stream, const TcMetaData *definition,
                        QIODevice *log, TcImportResult &result);
  // Columns of the stream the next imports leave out of their inserts (the
  // table computes them), by name as the stream has it.
  void SetLeftOutColumns(const QStringList &names) { m_leftOutColumns = names; }
  // The next imports run inside the transaction the caller began on the
  // connection, which the caller commits: they neither begin nor commit one,
  // the commit interval aside, and RowsInserted counts the rows inserted,
  // which the caller's commit confirms or takes back. Tables whose keys refer
  // to each other are filled so, with the key checks waiting for the commit.
  void SetInCallersTransaction(bool inside) { m_inCallersTransaction = inside; }

  // Trimmed, and without one pair of enclosing double quotes.
  static QString Unquote(const QString &text);
  // Every provider error description followed by CR LF; empties the errors.
  QString ProviderErrors();

private:
  struct Run;
  // Leaves the runner stopped and idle however a transfer ends.
  struct IdleOnExit
  {
    TcExecute *runner;
    ~IdleOnExit();
  };
  // Opens text as one logged statement; its failure is collected, not raised.
  AdoRecordsetPtr OpenLogged(const QString &text, bool plainColumns = false, bool wholeResult = false);
  // Splits sql, or runs the given statements as they are.
  bool RunScript(const QString &sql, const QStringList *given, TcTextOutput *text, TcGridOutput *grid,
                 TeExecuteOptions options);
  // False when the runner went away meanwhile.
  bool RunStatement(Run &run, const QString &statement, const QElapsedTimer &timer);
  AdoRecordsetPtr OpenStatement(const QString &text, int options);
  bool FormatResult(Run &run, AdoRecordset &recordset);
  // False when the runner went away meanwhile.
  bool WaitForOpen(Run &run);
  // Processes pending events; false when the runner or its connection went
  // away meanwhile (the caller must return without touching the runner).
  bool ProcessEvents(Run &run);
  // Ends the run when its connection or output went away.
  void NoticeGone(Run &run);
  void SetRunState(TeRunState state);
  void AddError(const QString &format, const QString &statement, const QString &errors);
  bool ConnectionLost() const;
  AdoConnection *Ado() const;
  int WidestColumn() const;

  TcConnection *m_connection = nullptr;
  int m_rowCount = 0;
  int m_commitInterval = 10;
  QStringList m_leftOutColumns;
  bool m_inCallersTransaction = false;
  QString m_errorText;
  bool m_stopped = true;
  RunStateHandler m_onRunState;
  TeExecuteState m_state = esIdle;
  ProgressHandler m_onProgress;
  bool m_readOnly = false;
  bool m_asynchronous = false;
  bool m_plainColumns = false;
  bool m_wholeResult = false;
  QList<TcColumnWidth> m_columnWidths;
  bool m_completed = false;
  ExceptionHandler m_onException;
  TcPreferenceList *m_preferences = nullptr;
  TcSqlSyntax m_sqlSyntax;
  // Expires with the runner: a run that processed events checks it before
  // touching the runner again.
  TcLifeToken m_life;
  // Context of the connections made for asynchronous completion.
  std::unique_ptr<QObject> m_events;
};

// Runs one statement synchronously on the connection (logged like every
// statement there) and hands each row it returns to row until row returns
// false. The statement's errors, or empty.
QString RunSingleStatement(TcConnection *connection, const QString &statement,
                           const std::function<bool(AdoRecordset &)> &row = {});
