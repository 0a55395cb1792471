/*
 * Puts back the UTC offset that the driver drops from a wall-clock timestamp text. WithOffset
 * parses the text and, on first use, loads the session's TimeZone setting through Query. The
 * offset then comes from one of three places: a fixed POSIX offset, the named zone known to Qt, or
 * the server itself when Qt does not know the name. Offsets found for a time are cached by minute
 * in m_offsets. Query runs each statement on its own statement handle.
 */
#include "platform/ado/AdoSessionZone.h"

#include "platform/ado/AdoOdbc.h"

#include <QDateTime>
#include <QRegularExpression>

#include <memory>

using namespace Qt::StringLiterals;

using adoodbc::Succeeded;

namespace {

// "2024-01-01 17:30:00.123456" as the driver writes it; the fraction does not
// matter for the offset.
bool ParseWallClock(const QString &text, QDate &date, QTime &time)
{
  static const QRegularExpression pattern(
      u"^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})(\\.\\d+)?$"_s);
  const QRegularExpressionMatch match = pattern.match(text.trimmed());
  // A text that does not match, or that names an impossible date such as 2024-02-30 (which fails
  // the validity check), is left unchanged by WithOffset.
  if (!match.hasMatch())
    return false;
  date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  time = QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
  return date.isValid() && time.isValid();
}

// A POSIX zone without daylight-saving rules ("<+05:30>-05:30", "UTC+3"),
// which is what the server keeps for SET TIME ZONE with a number or an
// interval. POSIX counts hours west of UTC.
bool ParsePosixOffset(const QString &zone, int &seconds)
{
  static const QRegularExpression pattern(
      u"^(?:<[^>]*>|[A-Za-z]{3,})([+-]?)(\\d{1,2})(?::(\\d{2}))?(?::(\\d{2}))?$"_s);
  const QRegularExpressionMatch match = pattern.match(zone.trimmed());
  if (!match.hasMatch())
    return false;
  // Example: "<+05:30>-05:30" gives sign "-", 5 and 30, so west = 19800 and the result is +19800
  // (east); "UTC+3" gives -10800.
  const int west =
      match.captured(2).toInt() * 3600 + match.captured(3).toInt() * 60 + match.captured(4).toInt();
  seconds = match.captured(1) == u"-"_s ? west : -west;
  return true;
}

} // namespace

QString AdoSessionZone::OffsetText(int seconds)
{
  // Examples: 0 gives "+00", -12600 gives "-03:30", and 21208 gives "+05:53:28". Minutes appear
  // when minutes or seconds are nonzero; seconds appear only when they are nonzero.
  const QChar sign = seconds < 0 ? u'-' : u'+';
  const int magnitude = qAbs(seconds);
  QString text = sign + u"%1"_s.arg(magnitude / 3600, 2, 10, QChar(u'0'));
  const int minutes = magnitude % 3600 / 60;
  const int rest = magnitude % 60;
  if (minutes || rest)
    text += u":%1"_s.arg(minutes, 2, 10, QChar(u'0'));
  if (rest)
    text += u":%1"_s.arg(rest, 2, 10, QChar(u'0'));
  return text;
}

QString AdoSessionZone::Query(const QString &sql)
{
  SQLHSTMT handle = SQL_NULL_HSTMT;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, m_core.dbc, &handle)))
    m_core.FailHandle(SQL_HANDLE_DBC, m_core.dbc, u"The driver could not create a statement."_s);
  // The guard frees the statement handle on every exit from this method, including the failure
  // path at the read below.
  const std::unique_ptr<void, void (*)(void *)> guard(handle,
                                                      [](void *h) { SQLFreeHandle(SQL_HANDLE_STMT, h); });
  const QByteArray text = adoodbc::ToOdbc(sql);
  SQLRETURN rc =
      SQLExecDirect(handle, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.constData())), SQL_NTS);
  if (Succeeded(rc))
    rc = SQLFetch(handle);
  char16_t buffer[128] = {};
  SQLLEN indicator = 0;
  if (Succeeded(rc))
    rc = SQLGetData(handle, 1, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
  // A negative indicator covers a NULL value.
  if (!Succeeded(rc) || indicator < 0)
    m_core.FailHandle(SQL_HANDLE_STMT, handle, u"The session's time zone could not be read."_s);
  // The driver may report more bytes than fit; the length is capped at the 256-byte buffer less
  // its two-byte terminator.
  return adoodbc::FromWide(buffer, qMin<SQLLEN>(indicator, SQLLEN(sizeof buffer) - 2));
}

void AdoSessionZone::Load()
{
  // Set first, so a failed read is not retried; later calls then fall through to ServerOffset.
  m_loaded = true;
  const QString name = Query(u"SHOW TimeZone"_s).trimmed();
  if (ParsePosixOffset(name, m_fixedOffset)) {
    m_fixed = true;
    return;
  }
  // An unknown name gives an invalid QTimeZone, which routes each lookup to ServerOffset.
  m_zone = QTimeZone(name.toUtf8());
}

int AdoSessionZone::ServerOffset(const QString &wallClock)
{
  // Only digits and separators reach the statement: the text was parsed.
  return Query(u"SELECT CAST(EXTRACT(TIMEZONE FROM CAST('%1' AS timestamp) AT TIME ZONE "
               "current_setting('TimeZone')) AS integer)"_s.arg(wallClock))
      .toInt();
}

QString AdoSessionZone::WithOffset(const QString &wallClock)
{
  QDate date;
  QTime time;
  if (!ParseWallClock(wallClock, date, time))
    return wallClock;
  if (!m_loaded)
    Load();
  int offset = m_fixedOffset;
  if (!m_fixed) {
    // The key counts minutes, so two texts within the same minute share one lookup and one server
    // round trip.
    const qint64 minute = date.toJulianDay() * 1440 + time.hour() * 60 + time.minute();
    const auto known = m_offsets.constFind(minute);
    if (known != m_offsets.constEnd()) {
      offset = *known;
    } else {
      offset = m_zone.isValid()
                   ? QDateTime(date, time, m_zone).offsetFromUtc()
                   : ServerOffset(date.toString(Qt::ISODate) + u' ' + time.toString(u"HH:mm:ss"_s));
      m_offsets.insert(minute, offset);
    }
  }
  return wallClock + OffsetText(offset);
}
