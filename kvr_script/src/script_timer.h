#pragma once

#include <QJSValue>
#include <QTimer>

#include <mutex>

namespace kvr::scr::detail {

// A script timer: a QTimer whose callback runs under its engine's script lock
// and that can be started and stopped from any thread (a call from another
// thread is carried out in the timer's own thread). A one-shot timer drops its
// callback and deletes itself once it has fired.
class script_timer : public QTimer
{
    Q_OBJECT

public:
    script_timer(std::recursive_mutex* script_lock, const QJSValue& callback, bool once);
    ~script_timer() override;

public slots:
    void start();
    void start(int msec);
    void stop();

private:
    void fire();

    std::recursive_mutex* m_script_lock;
    QJSValue m_callback;
    const bool m_once;
};

} // namespace kvr::scr::detail
