/*
 * Pumps the event loop through a guard, reporting whether its owner survived.
 */
#include "engine/running/LifeGuard.h"

#include <QCoreApplication>

bool TcLifeGuard::PumpEvents(QEventLoop::ProcessEventsFlags flags) const
{
  QCoreApplication::processEvents(flags);
  return Alive();
}
