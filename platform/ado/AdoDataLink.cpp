/*
 * Lists the installed ODBC drivers and data sources through the shared ODBC environment, and takes
 * connection strings apart and puts them back together. Parsing yields each item's key, its value
 * and whether the value was braced. Building ignores that flag and decides the braces from the
 * value itself, so AdoParseConnectionString reads each value back unchanged. AdoHidePassword
 * parses, drops items and rebuilds, so its result is rebuilt text: an item written without "="
 * comes back as "key=;". Both listing functions return an empty list when no environment could be
 * allocated.
 */
#include "platform/ado/AdoDataLink.h"

#include "platform/ado/AdoOdbc.h"

using adoodbc::Succeeded;

QList<AdoDriverInfo> AdoInstalledDrivers()
{
  QList<AdoDriverInfo> drivers;
  const SQLHENV env = adoodbc::Environment();
  if (env == SQL_NULL_HENV)
    return drivers;
  // Starts at SQL_FETCH_FIRST, then switches to SQL_FETCH_NEXT; the first call that does not
  // succeed ends the list, whether it is the end of the data or an error.
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLCHAR name[256] = {};
    std::vector<SQLCHAR> attributes(4096);
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    const SQLRETURN rc = SQLDrivers(env, direction, name, sizeof name, &nameLength, attributes.data(),
                                    SQLSMALLINT(attributes.size()), &attributesLength);
    if (!Succeeded(rc))
      break;
    direction = SQL_FETCH_NEXT;
    AdoDriverInfo info;
    info.name = adoodbc::FromOdbc(name);
    // The attributes are key=value pairs, each ended by a NUL, the list by two.
    const char *p = reinterpret_cast<const char *>(attributes.data());
    // The reported length can exceed the buffer when the list was cut short, so the end is clamped
    // to the buffer.
    const char *end = p + qMin<qsizetype>(attributesLength, qsizetype(attributes.size()));
    // Stops at the empty string that ends the list. For example, "Driver=x.so\0Setup=\0\0" gives
    // Driver "x.so" and Setup "".
    while (p < end && *p) {
      const QString pair = QString::fromUtf8(p);
      const int eq = pair.indexOf(QLatin1Char('='));
      // A pair without "=" keeps its whole text as the key, with an empty value.
      info.attributes << AdoConnectionItem{eq < 0 ? pair : pair.left(eq),
                                           eq < 0 ? QString() : pair.mid(eq + 1)};
      p += qstrlen(p) + 1;
    }
    drivers << info;
  }
  return drivers;
}

QList<AdoDataSourceInfo> AdoDataSources()
{
  QList<AdoDataSourceInfo> sources;
  const SQLHENV env = adoodbc::Environment();
  if (env == SQL_NULL_HENV)
    return sources;
  // Reads user data sources first, then system ones. Each pass starts from its own first-fetch
  // direction, which also sets the user flag.
  for (const SQLUSMALLINT first :
       {SQLUSMALLINT(SQL_FETCH_FIRST_USER), SQLUSMALLINT(SQL_FETCH_FIRST_SYSTEM)}) {
    SQLUSMALLINT direction = first;
    for (;;) {
      SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {};
      SQLCHAR description[512] = {};
      SQLSMALLINT nameLength = 0, descriptionLength = 0;
      const SQLRETURN rc = SQLDataSources(env, direction, name, sizeof name, &nameLength, description,
                                          sizeof description, &descriptionLength);
      if (!Succeeded(rc))
        break;
      direction = SQL_FETCH_NEXT;
      sources << AdoDataSourceInfo{adoodbc::FromOdbc(name), adoodbc::FromOdbc(description),
                                   first == SQL_FETCH_FIRST_USER};
    }
  }
  return sources;
}

QList<AdoConnectionItem> AdoParseConnectionString(const QString &text)
{
  QList<AdoConnectionItem> items;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    const qsizetype eq = text.indexOf(QLatin1Char('='), i);
    const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
    // Treats this as an item without a value when no "=" is left or the next ";" comes first. For
    // example, "A;B=1" gives A with no value, then B "1".
    if (eq < 0 || (semi >= 0 && semi < eq)) {
      // An item without "=": kept as a key without value.
      const QString key = text.mid(i, (semi < 0 ? n : semi) - i).trimmed();
      if (!key.isEmpty())
        items << AdoConnectionItem{key, QString()};
      i = semi < 0 ? n : semi + 1;
      continue;
    }
    const QString key = text.mid(i, eq - i).trimmed();
    qsizetype j = eq + 1;
    // Skips only spaces, so "key= {x}" still opens a braced value.
    while (j < n && text.at(j) == QLatin1Char(' '))
      ++j;
    QString value;
    const bool braced = j < n && text.at(j) == QLatin1Char('{');
    if (braced) {
      ++j;
      while (j < n) {
        if (text.at(j) == QLatin1Char('}')) {
          // A doubled closing brace stands for one. For example, "PWD={a}}b;c}" gives the value
          // "a}b;c". A brace that is never closed takes the rest of the text.
          if (j + 1 < n && text.at(j + 1) == QLatin1Char('}')) {
            value += QLatin1Char('}');
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        value += text.at(j++);
      }
      // Anything after the closing brace, up to the next ";", is dropped.
      const qsizetype next = text.indexOf(QLatin1Char(';'), j);
      i = next < 0 ? n : next + 1;
    } else {
      const qsizetype next = text.indexOf(QLatin1Char(';'), j);
      value = text.mid(j, (next < 0 ? n : next) - j).trimmed();
      i = next < 0 ? n : next + 1;
    }
    // Drops items with an empty key, such as "=x" or the gap in ";;".
    if (!key.isEmpty())
      items << AdoConnectionItem{key, value, braced};
  }
  return items;
}

QString AdoQuoteConnectionValue(const QString &value)
{
  // Unbraced values are read trimmed: white space at either end needs braces.
  const bool needsBraces = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) ||
                           value.contains(QLatin1Char('}')) || value.contains(QLatin1Char('=')) ||
                           value != value.trimmed();
  // For example, "a}b" becomes "{a}}b}", and " x" becomes "{ x}".
  if (!needsBraces)
    return value;
  QString quoted = value;
  quoted.replace(QLatin1String("}"), QLatin1String("}}"));
  return QLatin1Char('{') + quoted + QLatin1Char('}');
}

QString AdoBuildConnectionString(const QList<AdoConnectionItem> &items)
{
  QString text;
  for (const AdoConnectionItem &item : items)
    text += item.key + QLatin1Char('=') + AdoQuoteConnectionValue(item.value) + QLatin1Char(';');
  return text;
}

void AdoSetConnectionItem(QList<AdoConnectionItem> &items, const QString &key, const QString &value)
{
  // Only the first matching item changes. An appended item is unbraced.
  for (AdoConnectionItem &item : items)
    if (item.key.compare(key, Qt::CaseInsensitive) == 0) {
      item.value = value;
      return;
    }
  items << AdoConnectionItem{key, value};
}

QString AdoConnectionItemValue(const QList<AdoConnectionItem> &items, const QString &key)
{
  // Returns the first match. An absent key and an empty value both give an empty string.
  for (const AdoConnectionItem &item : items)
    if (item.key.compare(key, Qt::CaseInsensitive) == 0)
      return item.value;
  return {};
}

QString AdoHidePassword(const QString &connectionString)
{
  QList<AdoConnectionItem> items = AdoParseConnectionString(connectionString);
  // Removes every PWD or Password item, ignoring case.
  items.removeIf([](const AdoConnectionItem &item) {
    return item.key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
           item.key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
  });
  return AdoBuildConnectionString(items);
}
