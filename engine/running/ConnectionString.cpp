#include "engine/running/ConnectionString.h"

#include "foundation/TextRoutines.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

bool IsPasswordKey(const QString &key)
{
  const QString trimmed = key.trimmed();
  return trimmed.compare(u"PWD"_s, Qt::CaseInsensitive) == 0 ||
         trimmed.compare(u"Password"_s, Qt::CaseInsensitive) == 0;
}

bool IsValidConnectionKey(const QString &key)
{
  if (key.isEmpty() || key != key.trimmed())
    return false;
  for (const QChar c : key)
    if (c == u';' || c == u'=' || c == u'{' || c == u'}')
      return false;
  return true;
}

QString BuildOdbcConnectionString(const QList<AdoConnectionItem> &items)
{
  QString text;
  for (const AdoConnectionItem &item : items)
    text += item.key + u'=' + QuoteOdbcValue(item.value) + u';';
  return text;
}

QString MaskPasswords(const QString &connectionString)
{
  QList<AdoConnectionItem> items = AdoParseConnectionString(connectionString);
  for (AdoConnectionItem &item : items)
    if (IsPasswordKey(item.key) && !item.value.isEmpty())
      item.value = PasswordMask;
  return BuildOdbcConnectionString(items);
}

QList<AdoConnectionItem> RestorePasswords(QList<AdoConnectionItem> items,
                                          const QList<AdoConnectionItem> &shownFrom)
{
  for (AdoConnectionItem &item : items)
    if (IsPasswordKey(item.key) && item.value == PasswordMask)
      item.value = AdoConnectionItemValue(shownFrom, item.key);
  return items;
}

QString HidePasswordValues(const QString &text, const QString &connectionString)
{
  QString hidden = text;
  for (const AdoConnectionItem &item : AdoParseConnectionString(connectionString))
    if (IsPasswordKey(item.key) && !item.value.isEmpty())
      hidden.replace(item.value, PasswordMask);
  return hidden;
}

QString MissingDriverOrDataSource(const QString &connectionString)
{
  const QList<AdoConnectionItem> items = AdoParseConnectionString(connectionString);
  const QString driver = AdoConnectionItemValue(items, u"Driver"_s).trimmed();
  if (!driver.isEmpty()) {
    // unixODBC also takes the driver library's path.
    if (driver.contains(u'/'))
      return QFileInfo(driver).isFile() ? QString()
                                        : u"The ODBC driver file '%1' does not exist."_s.arg(driver);
    for (const AdoDriverInfo &installed : AdoInstalledDrivers())
      if (installed.name.compare(driver, Qt::CaseInsensitive) == 0)
        return {};
    return u"The ODBC driver '%1' is not installed."_s.arg(driver);
  }
  const QString source = AdoConnectionItemValue(items, u"DSN"_s).trimmed();
  if (!source.isEmpty()) {
    for (const AdoDataSourceInfo &defined : AdoDataSources())
      if (defined.name.compare(source, Qt::CaseInsensitive) == 0)
        return {};
    return u"The ODBC data source '%1' is not defined."_s.arg(source);
  }
  return {};
}
