#pragma once

#include "kvr_core/data_model_node.h"
#include "kvr_core/device.h"

#include <QDeadlineTimer>
#include <QDomDocument>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <thread>

namespace test {

// Tries to take a device's input lock from a second thread. join() waits until
// that thread got the lock and gave it back, so call it only once the lock can
// be had.
class lock_probe
{
public:
    explicit lock_probe(const kvr::device* d)
        : m_thread([this, d] {
              d->lock_ai(QString());
              m_got.store(true);
              d->unlock_ai(QString());
          })
    {
    }
    ~lock_probe() { join(); }
    lock_probe(const lock_probe&) = delete;
    lock_probe& operator=(const lock_probe&) = delete;

    // True when the other thread got the lock within ms milliseconds.
    bool acquired_within(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!m_got.load() && !deadline.hasExpired())
            QThread::msleep(1);
        return m_got.load();
    }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_got{false};
    std::thread m_thread;
};

// Records the structural signals that reach a node, as readable lines.
class tree_recorder
{
public:
    explicit tree_recorder(kvr::data_model_node* node)
    {
        using N = kvr::data_model_node;
        QObject::connect(node, &N::begin_insert_children, &m_context, [this](N* p, int b, int e) {
            lines << QStringLiteral("begin_insert %1 %2 %3").arg(p->name()).arg(b).arg(e);
        });
        QObject::connect(node, &N::end_insert_children, &m_context,
                         [this] { lines << QStringLiteral("end_insert"); });
        QObject::connect(node, &N::begin_remove_children, &m_context, [this](N* p, int b, int e) {
            lines << QStringLiteral("begin_remove %1 %2 %3").arg(p->name()).arg(b).arg(e);
        });
        QObject::connect(node, &N::end_remove_children, &m_context,
                         [this] { lines << QStringLiteral("end_remove"); });
        QObject::connect(node, &N::node_name_changed, &m_context,
                         [this](N* n) { lines << QStringLiteral("renamed %1").arg(n->name()); });
    }
    QStringList lines;

private:
    QObject m_context;
};

// XML text parsed back, so that documents are compared by content.
inline QDomElement reparse(const QDomDocument& doc, QDomDocument& out)
{
    out.setContent(doc.toString());
    return out.documentElement();
}

} // namespace test
