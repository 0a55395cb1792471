#pragma once
// The connection's Errors collection: the driver's diagnostic records of the
// last failed operation, in the driver's order. Notices (SQL_SUCCESS_WITH_INFO)
// are not errors and never appear here.
#include <QList>
#include <QString>

#include <mutex>

struct AdoError
{
  qint64 Number = 0;   // ADO's HRESULT-style number (E_FAIL for driver errors)
  int NativeError = 0; // the database's own error code
  QString SQLState;    // five characters
  QString Description; // the driver's text
  QString Source;
};

class AdoErrors final
{
public:
  AdoErrors() = default;
  Q_DISABLE_COPY_MOVE(AdoErrors)

  int Count() const;
  AdoError Item(int index) const;
  QList<AdoError> Items() const;
  void Clear();
  // As ADO does, a new failure replaces the records of the previous one.
  void Replace(const QList<AdoError> &errors);
  // Every Description, each followed by a line break.
  QString Descriptions() const;

private:
  mutable std::mutex m_mutex;
  QList<AdoError> m_items;
};

// The text of the error that every use of a connection gives once its
// session broke.
inline constexpr char AdoConnectionLostText[] = "The connection to the database was lost.";

// Whether a diagnostic record says the session is gone: a connection-class
// SQLSTATE (08...) or the server ending the session (57P0x: shutdown, crash,
// database dropped, idle timeout).
inline bool AdoSaysConnectionLost(const AdoError &error)
{
  return error.SQLState.startsWith(QLatin1String("08")) || error.SQLState.startsWith(QLatin1String("57P0"));
}

// ADO's number for a failure reported by the driver.
constexpr qint64 AdoProviderErrorNumber = -2147467259; // 0x80004005

// The text an exception carries for a list of records: their descriptions,
// one per line, or the fallback when the driver gave none.
QString AdoErrorText(const QList<AdoError> &errors, const QString &fallback);
