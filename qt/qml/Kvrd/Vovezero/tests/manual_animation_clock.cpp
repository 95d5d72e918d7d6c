#include "manual_animation_clock.h"

ManualAnimationClock::ManualAnimationClock(QObject* parent) : QAnimationDriver(parent) {}

void ManualAnimationClock::step(int msecs)
{
    m_time += msecs;
    if (isRunning())
        advance();
}

qint64 ManualAnimationClock::elapsed() const
{
    return m_time;
}

void ManualAnimationClock::start()
{
    // The animation timer adds this driver's time to its own at the start.
    m_time = 0;
    QAnimationDriver::start();
}
