#pragma once
// The program's handle on one database: an ADO connection with the profile it
// was opened from, a transaction flag and the log event through which connect,
// disconnect and statement events reach the workspace. Beside it, the small
// helpers on ADO values that the other engine units share, the listing of the
// definition documents found beside the program, and the two folders the
// program reads from and writes to.
#include "engine/running/LifeGuard.h"
#include "foundation/DataStream.h"
#include "foundation/ObjectLib.h"
#include "foundation/TextRoutines.h"
#include "foundation/Vocabulary.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class AdoConnection;
class AdoField;
class TcPreference;

class TcConnection : public TcObject
{
public:
  // Receives every log entry: the text, 1 for a statement that ran to its end
  // (0 for connect and disconnect texts and for statements that did not), and
  // the elapsed time in days. Its result is what NotifyLog returns.
  using LogHandler = std::function<int(const QString &text, quint8 flag, double elapsedDays)>;
  // The "Database Connections" dialog: fills the connection from the chosen
  // profile and connects it; true when the user connected.
  using SelectProfileHook = std::function<bool(TcConnection &connection)>;
  // The login dialog: puts the profile's values into the connection; true
  // when the user accepted.
  using LoginHook = std::function<bool(TcConnection &connection, TcPreference &profile)>;

  // XMLList lists the definition documents of the program folder this
  // connection was made with, read when it is first asked for.
  explicit TcConnection(TcBag *owner = nullptr);
  ~TcConnection() override;

  TC_DECLARE_CREATE(TcConnection)
  // Copies the profile, the workspace and the log event. The copy has its own
  // ADO connection, closed, and starts outside any transaction: a transaction
  // belongs to the session that began it.
  void Assign(const TcObject *source) override;

  // Without an installed hook these answer false, as a cancelled dialog does.
  virtual bool SelectProfile();
  // With no profile a temporary empty one is used. With connectNow set an
  // accepted login goes on to Connect, whose failure propagates.
  virtual bool Login(TcPreference *profile, bool connectNow);
  // Opens the ADO connection with ConnectionString, logs "Connected to '%s'",
  // and runs what the definition (MetaFile) runs on every connection it opens
  // (ConnectStatements), each statement logged as the runner logs one. A
  // provider failure to open propagates with the provider's text and nothing
  // is logged; a failure of those statements propagates too, after the
  // connection was closed again.
  virtual bool Connect();
  // Whether the connection was open; logs "Disconnected from '%s'" then. A
  // lost connection is closed without a log entry, and gives false.
  bool Disconnect();
  // False once the connection was lost.
  bool GetConnected() const;
  // The session broke (a failure of any statement or transaction said the
  // connection is gone); it stays so until the connection opens again.
  bool ConnectionLost() const;
  // With prompt set a closed connection is opened: a lost one (also after a
  // reconnect that failed) as its profile connects, through the login when
  // the profile asks for one and otherwise with its connection string; any
  // other through the login. A failure to open propagates.
  bool EnsureConnected(bool prompt);

  // Each answers whether it succeeded; on failure LastError holds the
  // provider's text. InTransaction follows the session: it stays set after a
  // failed commit or rollback that leaves the transaction open, so the caller
  // can still roll back. Committing or rolling back without an open
  // transaction does nothing and succeeds.
  bool BeginTrans();
  bool CommitTrans();
  bool RollbackTrans();
  // The provider's text of the last failed transaction operation; empty after
  // one that succeeded.
  const QString &LastError() const { return m_lastError; }

  void SetXMLList();
  int LogStatement(const QString &text, double elapsedDays);
  // The handler's result, or -1 when no handler is set. Off the
  // application's thread the entry reaches the handler later, there, and
  // the result is -1.
  int NotifyLog(const QString &text, quint8 flag, double elapsedDays);
  AdoConnection *GetADOConnection() const { return m_ado.get(); }
  // The schema cache file of this profile, in the per-user data folder. Its
  // name is a digest of the profile name and the connection string without
  // its password: one file per database and profile, no secret in the name,
  // and the same file after a password change.
  QString GetCrypticFileName() const;

  const QString &ConnectionString() const { return m_connectionString; }
  void SetConnectionString(const QString &text) { m_connectionString = text; }
  // The profile's parameter values (Name=Value lines) the connection string
  // was built from; the definition's statements run after connecting are
  // made from them. Empty for a string given by hand. Never logged.
  const QStringList &Parameters() const { return m_parameters; }
  void SetParameters(const QStringList &lines) { m_parameters = lines; }
  bool LoginPrompt() const { return m_loginPrompt; }
  void SetLoginPrompt(bool prompt) { m_loginPrompt = prompt; }
  // Never while the connection is lost: the transaction went with the session.
  bool InTransaction() const { return m_inTransaction && GetConnected(); }
  const QString &MetaFile() const { return m_metaFile; }
  void SetMetaFile(const QString &path) { m_metaFile = path; }
  TeToolKind DefaultForm() const { return m_defaultForm; }
  void SetDefaultForm(TeToolKind kind) { m_defaultForm = kind; }
  // One TcObject per definition document: Name its full path, Value the
  // RDBMS attribute of its document element.
  TcCollection *XMLList();
  const LogHandler &OnLog() const { return m_onLog; }
  void SetOnLog(LogHandler handler) { m_onLog = std::move(handler); }
  bool RefreshSchemaCache() const { return m_refreshSchemaCache; }
  void SetRefreshSchemaCache(bool refresh) { m_refreshSchemaCache = refresh; }
  // The workspace whose title (GetText) names the connection in log texts;
  // not owned.
  TcObject *FormSet() const { return m_formSet; }
  void SetFormSet(TcObject *workspace) { m_formSet = workspace; }

  // Installed by the windows layer; an empty hook removes it.
  static void SetSelectProfileHook(SelectProfileHook hook);
  static void SetLoginHook(LoginHook hook);

private:
  // The workspace title put into withTitle, or the bare text without a workspace.
  QString LogText(const QString &bare, const QString &withTitle) const;
  bool RunTransaction(const std::function<void(AdoConnection &)> &operation);
  // ConnectStatements of MetaFile and Parameters on the open session; a
  // statement whose result is GeneratedStatementColumn runs the statements
  // it lists. Each is logged, flag 1 when it ran, 0 when it failed; the
  // first failure raises its text.
  void RunConnectStatements();

  QString m_connectionString;
  QStringList m_parameters;
  // Guards the log entries of a worker thread on their way to this thread.
  TcLifeToken m_lifeToken;
  // A copy's log is the log of the connection it was copied from: entries it
  // makes on a worker thread reach that log while that connection lives,
  // also when the copy is gone by then.
  std::optional<TcLifeGuard> m_logOwner;
  std::unique_ptr<AdoConnection> m_ado;
  bool m_loginPrompt = true;
  bool m_inTransaction = false;
  QString m_metaFile;
  TeToolKind m_defaultForm = etlSchemaExplorer;
  // The program folder when this connection was made, and its definition
  // documents, read when first asked for.
  QString m_xmlFolder;
  std::unique_ptr<TcCollection> m_xmlList;
  LogHandler m_onLog;
  bool m_refreshSchemaCache = false;
  TcObject *m_formSet = nullptr;
  QString m_lastError;
  // The session was lost and has not been opened again since (a reconnect
  // may have failed meanwhile); a Disconnect clears it.
  bool m_broken = false;
};

// What every window says where work stopped because the connection was lost.
extern const QString ConnectionLostMessage;

// A statement whose result has this one column hands over statements made
// from what the database holds: each row's text runs after it, in order.
inline const QString GeneratedStatementColumn = QStringLiteral("tabulex statement");

// The statements the definition document at definitionFile runs on every
// connection it opens: its FEATURE TYPE="LOGON" SQL children, in order,
// evaluated with [Name] standing for each profile parameter (parameterLines,
// Name=Value), those that come out empty left out. False, with the reason in
// problem, when one does not evaluate; a file that does not load has none.
bool ConnectStatements(const QString &definitionFile, const QStringList &parameterLines,
                       QStringList *statements, QString *problem);

// Empties the list and appends one TcObject per "*.xml" file of the folder
// whose document is well-formed and whose first node is the document element
// with an RDBMS attribute (name ignoring case): Name the file's full path,
// Value the attribute. Files are taken in name order; anything unreadable is
// skipped. Entities are never resolved: a document with a DTD is not listed.
// False, and nothing done, when the list is not a TcCollection.
bool LoadRdbmsDefinitions(TcBag *list, const QString &folder = ProgramFolder());

// Numbers are true when not zero, booleans are themselves, texts are true when
// not empty (so "0" and "False" are true); everything else is false.
bool VariantToBoolean(const QVariant &value);
TeDataKind AdoTypeToDataKind(int adoType, int precision, int numericScale);
// A value as text: numbers in the C locale (shortest form that reads back the
// same), dates as "yyyy-MM-dd hh:mm:ss" with milliseconds when there are any,
// booleans "true"/"false", bytes one character per byte; empty for NULL.
QString VariantToText(const QVariant &value);
// The field's whole value as text (empty for NULL); long values are never cut.
QString FieldValueText(AdoField &field);
// As FieldValueText, except that a variable-length binary value shows one
// character per byte, a zero byte becoming replacement.
QString FieldDisplayText(AdoField &field, QChar replacement);
bool FieldIsNull(AdoField &field);
// -1 for NULL, the element count of an array or byte array, the length of a
// text, 16 for anything else.
qlonglong VariantDataSize(const QVariant &value);
