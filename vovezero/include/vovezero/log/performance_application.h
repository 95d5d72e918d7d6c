#pragma once

// The program's application object: while a performance report is written it
// times the outermost delivery of every event on the GUI thread. Deliveries of
// other threads and deliveries nested in another one (a nested event loop) are
// not timed.

#include <QGuiApplication>

class PerformanceApplication : public QGuiApplication
{
    Q_OBJECT

public:
    PerformanceApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    bool inNotify_ = false;
};
