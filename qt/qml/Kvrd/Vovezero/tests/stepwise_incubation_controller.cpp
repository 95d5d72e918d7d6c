#include "stepwise_incubation_controller.h"

#include <QTimerEvent>

StepwiseIncubationController::StepwiseIncubationController(QObject* parent) : QObject(parent) {}

void StepwiseIncubationController::catchUp()
{
    incubatingObjectCountChanged(incubatingObjectCount());
}

void StepwiseIncubationController::setHeld(bool held)
{
    m_held = held;
    if (held)
        m_timer.stop();
    else
        catchUp();
}

void StepwiseIncubationController::finish(int msecs)
{
    m_held = false;
    m_timer.stop();
    incubateFor(msecs);
}

void StepwiseIncubationController::incubatingObjectCountChanged(int count)
{
    if (count > 0 && !m_held && !m_timer.isActive())
        m_timer.start(0, this);
    else if (count == 0)
        m_timer.stop();
}

void StepwiseIncubationController::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // A zero budget ends the step at the first point the incubator checks it.
    incubateFor(0);
}
