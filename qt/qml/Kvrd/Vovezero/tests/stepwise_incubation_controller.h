#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QQmlIncubationController>

// Incubates asynchronous objects one step per event-loop turn, so that every
// place an incubation can be interrupted at is reached, as on a loaded
// machine. GUI thread only.
class StepwiseIncubationController : public QObject, public QQmlIncubationController
{
    Q_OBJECT

public:
    explicit StepwiseIncubationController(QObject* parent = nullptr);

    // Starts stepping what was already incubating when it was installed.
    void catchUp();
    // While held, no step is taken: what incubates stays incompletely built.
    void setHeld(bool held);
    // Completes every incubation under way (for at most `msecs`), so that the
    // controller that takes over finds none it was not told of.
    void finish(int msecs);

protected:
    void incubatingObjectCountChanged(int count) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer m_timer;
    bool m_held = false;
};
