#pragma once
// Connection strings as the connection wizard and the connection-string
// dialog show, edit and build them. Values are quoted by ODBC's rules
// (QuoteOdbcValue), so no value can end early or add an attribute. The
// values of password keys are shown as PasswordMask; text edited with the
// mask in place gets the real value back from the string it was shown from.
#include "platform/ado/AdoDataLink.h"

#include <QList>
#include <QString>

using namespace Qt::StringLiterals;

inline const QString PasswordMask = u"********"_s;

// "PWD" or "Password", ignoring case.
bool IsPasswordKey(const QString &key);
// A key that a connection string can carry: not empty, no ";", "=", "{" or
// "}", and no blank at either end.
bool IsValidConnectionKey(const QString &key);

// key=value; for each item in order, values quoted as ODBC reads them back.
QString BuildOdbcConnectionString(const QList<AdoConnectionItem> &items);
// The string with the value of every password key replaced by PasswordMask.
QString MaskPasswords(const QString &connectionString);
// Items read from text that showed masked passwords: a password item whose
// value is PasswordMask takes the value of the item with the same key at the
// same occurrence (second PWD from the second PWD) in shownFrom.
QList<AdoConnectionItem> RestorePasswords(QList<AdoConnectionItem> items,
                                          const QList<AdoConnectionItem> &shownFrom);
// The text with each password value of the connection string replaced by
// PasswordMask where the text quotes it as a connection string item (a
// password key, "=", the value as written): for driver messages that echo
// the string. Elsewhere the message stays as the server wrote it.
QString HidePasswordValues(const QString &text, const QString &connectionString);

// Why the string cannot open on this machine before any server is asked: a
// Driver that is not installed (nor a driver file that exists) or a DSN that
// is not defined. Empty when neither applies.
QString MissingDriverOrDataSource(const QString &connectionString);
