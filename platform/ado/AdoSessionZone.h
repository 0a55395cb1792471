#pragma once
// Internal to the ADO layer. The PostgreSQL driver hands out a timestamp with
// time zone as the session's wall-clock time and drops the offset the server
// wrote. The offset is put back from the session's TimeZone setting, read once
// per result on the thread that reads the rows; it is what the server itself
// writes for that time, except in the hour a daylight-saving change repeats,
// where the driver's value is ambiguous and the earlier offset is taken.
#include <QHash>
#include <QString>
#include <QTimeZone>

class AdoConnectionCore;

class AdoSessionZone final
{
public:
  explicit AdoSessionZone(AdoConnectionCore &core) : m_core(core) {}
  Q_DISABLE_COPY_MOVE(AdoSessionZone)

  // The wall-clock text with the session's offset appended as the server
  // writes offsets ("+00", "+05:30", "-03:30", "+05:53:28"). A text that is
  // no wall-clock time stays as it is. Throws when the setting cannot be read.
  QString WithOffset(const QString &wallClock);

  // The offset in seconds east of UTC as the server writes it.
  static QString OffsetText(int seconds);

private:
  void Load();
  int ServerOffset(const QString &wallClock);
  QString Query(const QString &sql);

  AdoConnectionCore &m_core;
  bool m_loaded = false;
  QTimeZone m_zone;
  bool m_fixed = false;
  int m_fixedOffset = 0;
  QHash<qint64, int> m_offsets; // by minute of the wall-clock time
};
