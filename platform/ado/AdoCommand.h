#pragma once
// ADO's Command with its Parameters: SQL text with "?" markers bound in order,
// or a stored procedure called through ODBC's {call} escape. Failures throw
// TcException after filling the connection's Errors, as AdoConnection does;
// executing without an open connection throws "Not connected.".
#include "platform/ado/AdoRecordset.h"
#include "platform/ado/AdoTypes.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <vector>

class AdoConnection;

class AdoParameter final
{
public:
  AdoParameter() = default;
  AdoParameter(const QString &name, int type, int direction, qlonglong size, const QVariant &value)
      : m_name(name), m_type(type), m_direction(direction), m_size(size), m_value(value)
  {
  }

  QString Name() const { return m_name; }
  void SetName(const QString &name) { m_name = name; }
  int Type() const { return m_type; }
  void SetType(int type) { m_type = type; }
  int Direction() const { return m_direction; }
  void SetDirection(int direction) { m_direction = direction; }
  // Characters or bytes; room for an output value (at least 4000 is given).
  qlonglong Size() const { return m_size; }
  void SetSize(qlonglong size) { m_size = size; }
  // A null QVariant is NULL; an empty QString is an empty string.
  QVariant Value() const { return m_value; }
  void SetValue(const QVariant &value) { m_value = value; }

private:
  QString m_name;
  int m_type = adEmpty;
  int m_direction = adParamInput;
  qlonglong m_size = 0;
  QVariant m_value;
};

class AdoParameters final
{
public:
  int Count() const { return int(m_items.size()); }
  // Throws for an index out of range.
  AdoParameter &Item(int index);
  // By name ignoring case; null when there is none.
  AdoParameter *Find(const QString &name);
  void Append(const AdoParameter &parameter) { m_items.push_back(parameter); }
  void Delete(int index);
  void Clear() { m_items.clear(); }

private:
  std::vector<AdoParameter> m_items;
};

class AdoCommand final
{
public:
  AdoCommand() = default;
  Q_DISABLE_COPY_MOVE(AdoCommand)

  void SetActiveConnection(AdoConnection *connection) { m_connection = connection; }
  AdoConnection *ActiveConnection() const { return m_connection.data(); }
  void SetCommandText(const QString &text) { m_text = text; }
  QString CommandText() const { return m_text; }
  // adCmdText or adCmdStoredProc (the text is then the procedure's name).
  void SetCommandType(int type) { m_type = type; }
  int CommandType() const { return m_type; }
  // The result's columns are described by name, type and size alone (see
  // AdoStatement::SetPlainColumns): for a reader of values only.
  void SetPlainColumns(bool plain) { m_plainColumns = plain; }
  // The result is bounded by the schema's size, as a catalogue's is, never
  // by a user table's: the driver may read it whole at the execution
  // (AdoConnectionCore::ExecDirect).
  void SetWholeResult(bool whole) { m_wholeResult = whole; }

  AdoParameter CreateParameter(const QString &name, int type, int direction, qlonglong size,
                               const QVariant &value = {}) const;
  AdoParameters &Parameters() { return m_parameters; }

  // Runs synchronously. The recordset is open when the statement returned
  // rows and closed otherwise. Output and input-output parameters (and a
  // return value, which must be the first parameter) hold their new values
  // afterwards.
  AdoRecordsetPtr Execute(qlonglong *recordsAffected = nullptr, int cursorType = adOpenForwardOnly);
  // Cancels an execution running on the connection.
  void Cancel();

private:
  QPointer<AdoConnection> m_connection;
  QString m_text;
  int m_type = adCmdText;
  bool m_plainColumns = false;
  bool m_wholeResult = false;
  AdoParameters m_parameters;
};
