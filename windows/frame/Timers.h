#pragma once
// Starting the program's timers. A QTimer with an interval of 0 fires on every
// pass of the event loop, so an interval that is not positive (a bad stored
// preference, a design value of 0) stops the timer instead of letting it spin.
#include <QTimer>

// True when the timer runs afterwards.
inline bool StartIntervalTimer(QTimer &timer, int milliseconds)
{
  if (milliseconds <= 0) {
    timer.stop();
    return false;
  }
  timer.start(milliseconds);
  return true;
}
