/*
 * Keeps the Errors collection under a mutex so that each call sees a whole list, and turns a list
 * of records into the text an exception carries.
 */
#include "platform/ado/AdoError.h"

#include <QStringList>

int AdoErrors::Count() const
{
  std::lock_guard lock(m_mutex);
  return int(m_items.size());
}

AdoError AdoErrors::Item(int index) const
{
  std::lock_guard lock(m_mutex);
  // An index out of range gives a default AdoError.
  return m_items.value(index);
}

QList<AdoError> AdoErrors::Items() const
{
  std::lock_guard lock(m_mutex);
  return m_items;
}

void AdoErrors::Clear()
{
  std::lock_guard lock(m_mutex);
  m_items.clear();
}

void AdoErrors::Replace(const QList<AdoError> &errors)
{
  std::lock_guard lock(m_mutex);
  m_items = errors;
}

QString AdoErrors::Descriptions() const
{
  QString text;
  // Items copies the list under the lock, so this loop runs without holding it.
  for (const AdoError &error : Items())
    text += error.Description + QLatin1Char('\n');
  return text;
}

QString AdoErrorText(const QList<AdoError> &errors, const QString &fallback)
{
  QStringList lines;
  for (const AdoError &error : errors)
    if (!error.Description.isEmpty())
      lines << error.Description;
  // Skips records with no description. The fallback is used only when none remain.
  return lines.isEmpty() ? fallback : lines.join(QLatin1Char('\n'));
}
