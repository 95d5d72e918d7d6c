#pragma once
// The tests' scripted HTTP peer on a thread of its own, for the transfer
// benchmarks: the client under test and the floor's raw socket run on the
// main thread, the peer's reading, hashing and answering on this one.

#include "../kvrd/tests/http_test_peer.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QThread>

#include <functional>
#include <memory>

class bench_peer_thread
{
public:
    // `setUp` runs on the peer's thread before it listens: it sets the
    // handler, the tweak and the body cap, and whatever they keep lives in
    // them. Returns once the peer listens on 127.0.0.1.
    explicit bench_peer_thread(const std::function<void(kvrd_test::http_test_peer&)>& setUp)
    {
        QSemaphore ready;
        thread.reset(QThread::create([this, &ready, &setUp] {
            kvrd_test::http_test_peer peer;
            setUp(peer);
            peer.start();
            port = peer.port();
            QEventLoop loop;
            this->loop = &loop;
            ready.release();
            loop.exec();
        }));
        thread->start();
        ready.acquire();
    }
    ~bench_peer_thread()
    {
        QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
        thread->wait();
    }
    bench_peer_thread(const bench_peer_thread&) = delete;
    bench_peer_thread& operator=(const bench_peer_thread&) = delete;

    // The peer's URL of `path`, as its url() gives it.
    QUrl url(const QString& path = QString()) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }

    int port = 0;

private:
    std::unique_ptr<QThread> thread;
    QEventLoop* loop = nullptr;
};
