#pragma once

#include "zevaziru_service.h"

#include <QMetaObject>
#include <QString>
#include <QThread>

#include <type_traits>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// A zevaziru service on its own thread, for tests and manual runs: owns the
// thread and the Zevaziru_service that lives on it. call() runs a function on
// the service's thread and waits for it, so a test scripts the service from
// its own thread without locks:
//
//   Zevaziru_simulator sim;
//   const int port = sim.call([](Zevaziru_service& s) { return s.add_slot(4, counter); });
//   sim.call([](Zevaziru_service& s) { s.queue_reply("/zevaziruConfig", reply); });
class Zevaziru_simulator
{
public:
    // Listens for HTTP on 127.0.0.1 at the port (0: ephemeral).
    explicit Zevaziru_simulator(quint16 http_port = 0);
    ~Zevaziru_simulator();
    Zevaziru_simulator(const Zevaziru_simulator&) = delete;
    Zevaziru_simulator& operator=(const Zevaziru_simulator&) = delete;

    template <class F>
    auto call(F&& f)
    {
        using R = std::invoke_result_t<F, Zevaziru_service&>;
        Zevaziru_service* s = m_service;
        if constexpr (std::is_void_v<R>) {
            handed_over([&] {
                QMetaObject::invokeMethod(
                    s, [&] { taken_over([&] { f(*s); }); }, Qt::BlockingQueuedConnection);
            });
        } else {
            R result{};
            handed_over([&] {
                QMetaObject::invokeMethod(
                    s, [&] { taken_over([&] { result = f(*s); }); }, Qt::BlockingQueuedConnection);
            });
            return result;
        }
    }

    // 0 when the HTTP port could not be listened on.
    quint16 http_port() const { return m_http_port; }
    // "127.0.0.1:<http port>::<slot>".
    QString identifier(int slot = 0) const;
    // Thread-safe views of the record.
    QList<Zevaziru_request> requests() const { return m_service->requests(); }
    int request_count(const QByteArray& path) const { return m_service->request_count(path); }

private:
    // A blocking queued call hands the caller's stack to the service thread and
    // back through Qt's event queue and semaphore, which the thread sanitizer
    // does not see: the two sides name the hand-over on this object.
    template <class G>
    void handed_over(G&& g)
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
        g();
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
    }
    template <class G>
    void taken_over(G&& g)
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
        g();
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }

    QThread m_thread;
    Zevaziru_service* m_service = nullptr;
    quint16 m_http_port = 0;
};
