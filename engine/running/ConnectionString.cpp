#include "engine/running/ConnectionString.h"

#include "foundation/TextRoutines.h"

#include <QFileInfo>
#include <QRegularExpression>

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

namespace {

bool SameKey(const QString &a, const QString &b)
{
  return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The value of the n-th item (from 0) with that key; the first one's when
// there are fewer.
QString NthValue(const QList<AdoConnectionItem> &items, const QString &key, int n)
{
  QString first;
  int seen = 0;
  for (const AdoConnectionItem &item : items) {
    if (!SameKey(item.key, key))
      continue;
    if (seen == 0)
      first = item.value;
    if (seen++ == n)
      return item.value;
  }
  return first;
}

} // namespace

QList<AdoConnectionItem> RestorePasswords(QList<AdoConnectionItem> items,
                                          const QList<AdoConnectionItem> &shownFrom)
{
  // A key given twice is masked twice: each mask stands for the value at its
  // own place.
  for (qsizetype i = 0; i < items.size(); ++i) {
    AdoConnectionItem &item = items[i];
    if (!IsPasswordKey(item.key))
      continue;
    int occurrence = 0;
    for (qsizetype j = 0; j < i; ++j)
      occurrence += SameKey(items.at(j).key, item.key) ? 1 : 0;
    if (item.value == PasswordMask)
      item.value = NthValue(shownFrom, item.key, occurrence);
  }
  return items;
}

QString HidePasswordValues(const QString &text, const QString &connectionString)
{
  // Only where the message quotes the connection string: the key, "=", then
  // the value as the string writes it. The same characters elsewhere in a
  // server's message are its own words.
  QString hidden = text;
  for (const AdoConnectionItem &item : AdoParseConnectionString(connectionString)) {
    if (!IsPasswordKey(item.key) || item.value.isEmpty())
      continue;
    QStringList forms{QRegularExpression::escape(item.value)};
    QString braced = item.value;
    braced.replace(u"}"_s, u"}}"_s);
    forms.prepend(QRegularExpression::escape(u'{' + braced + u'}'));
    // A driver that echoes the string may spell the key either way.
    const QRegularExpression written(
        u"((?:^|[;\\s{])\\s*(?:PWD|Password)\\s*=\\s*)(?:%1)(?=$|[;\\s}])"_s.arg(forms.join(u'|')),
        QRegularExpression::CaseInsensitiveOption);
    hidden.replace(written, u"\\1"_s + PasswordMask);
  }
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
