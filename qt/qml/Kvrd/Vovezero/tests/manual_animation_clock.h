#pragma once

#include <QAnimationDriver>

// An animation driver whose time moves only when told: while installed, the
// GUI thread's animations (QML animations and Behaviors included) stand still
// between two steps and each step moves them by exactly the given time,
// however slow the machine is. GUI thread only.
class ManualAnimationClock : public QAnimationDriver
{
    Q_OBJECT

public:
    explicit ManualAnimationClock(QObject* parent = nullptr);

    // Moves the animation time on by `msecs` and updates every running
    // animation to it.
    void step(int msecs);

    qint64 elapsed() const override;

protected:
    void start() override;

private:
    qint64 m_time = 0;
};
