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

protected:
    void incubatingObjectCountChanged(int count) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer m_timer;
};
