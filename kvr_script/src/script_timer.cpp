/*
 * Carries start and stop requests to the timer's own thread and turns timeouts into callback calls
 * made under the shared script lock.
 */
#include "script_timer.h"

#include <QThread>

namespace kvr::scr::detail {

script_timer::script_timer(std::recursive_mutex* script_lock, const QJSValue& callback, bool once)
    : m_script_lock(script_lock), m_callback(callback), m_once(once)
{
    // A one-shot timer is connected even without a callable, since fire() is also what deletes it.
    if (m_once || m_callback.isCallable())
        connect(this, &QTimer::timeout, this, &script_timer::fire, Qt::DirectConnection);
}

script_timer::~script_timer() = default;

void script_timer::start()
{
    if (QThread::currentThread() == thread())
        QTimer::start();
    else
        QMetaObject::invokeMethod(
            this, [this] { QTimer::start(); }, Qt::QueuedConnection);
}

void script_timer::start(int msec)
{
    // From another thread this returns before the timer has started, so msec is captured by value.
    if (QThread::currentThread() == thread())
        QTimer::start(msec);
    else
        QMetaObject::invokeMethod(
            this, [this, msec] { QTimer::start(msec); }, Qt::QueuedConnection);
}

void script_timer::stop()
{
    if (QThread::currentThread() == thread())
        QTimer::stop();
    else
        QMetaObject::invokeMethod(
            this, [this] { QTimer::stop(); }, Qt::QueuedConnection);
}

void script_timer::fire()
{
    const std::lock_guard locker(*m_script_lock);
    // This copy keeps the function callable after m_callback is cleared below.
    QJSValue fn = m_callback;
    if (m_once) {
        m_callback = QJSValue();
        deleteLater();
    }
    if (fn.isCallable())
        fn.call();
}

} // namespace kvr::scr::detail
