#pragma once
// The headless side of the connection-string dialog: the installed ODBC
// drivers and data sources, and connection strings taken apart and put back
// together.
#include <QList>
#include <QString>

struct AdoConnectionItem
{
  QString key;
  QString value;
  bool braced = false; // the value was written in braces
};

struct AdoDriverInfo
{
  QString name;
  QList<AdoConnectionItem> attributes; // from odbcinst.ini (Driver, Setup, ...)
};

struct AdoDataSourceInfo
{
  QString name;
  QString description; // the driver's name
  bool user = false;   // a user data source (else a system one)
};

// SQLDrivers and SQLDataSources.
QList<AdoDriverInfo> AdoInstalledDrivers();
QList<AdoDataSourceInfo> AdoDataSources();

// key=value items separated by ";"; a value in braces may hold ";" and "}}"
// stands for "}" inside braces. Keys keep their spelling.
QList<AdoConnectionItem> AdoParseConnectionString(const QString &text);
// A value as the driver reads it back unchanged: in braces, each closing
// brace doubled, when it holds ";", "{", "}", "=" or white space at either
// end; otherwise as it is.
QString AdoQuoteConnectionValue(const QString &value);
// The items joined as "key=value;", each value quoted as above.
QString AdoBuildConnectionString(const QList<AdoConnectionItem> &items);
// Replaces the value of the key (ignoring case) or appends the item.
void AdoSetConnectionItem(QList<AdoConnectionItem> &items, const QString &key, const QString &value);
QString AdoConnectionItemValue(const QList<AdoConnectionItem> &items, const QString &key);

// The connection string without its password items (PWD, Password), for
// showing and logging: a completed string may echo the password.
QString AdoHidePassword(const QString &connectionString);
