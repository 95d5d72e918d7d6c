#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace kvr::scr::detail {

// Carries the changes a script makes to a model into the model's own thread.
// Scripts also run inside data callbacks, in the delivering thread, while views
// read the model in its own thread; a view may only see a model change, and its
// signals, in that thread. A change made in the model's thread is applied at
// once, after those still queued; a change from another thread is queued and
// applied there in the order it was made.
//
// The queued run is posted to the model's parent when it has one: the parent
// of a script model is its engine, which delivers queued calls under its script
// lock, so that script functions connected to the model's signals keep to the
// engine's rule.
class owner_queue
{
public:
    explicit owner_queue(QObject* owner) : m_owner(owner) {}
    owner_queue(const owner_queue&) = delete;
    owner_queue& operator=(const owner_queue&) = delete;

    bool in_owner_thread() const { return QThread::currentThread() == m_owner->thread(); }

    void apply(std::function<void()> change)
    {
        if (in_owner_thread()) {
            run();
            change();
            return;
        }
        bool first = false;
        {
            const std::lock_guard locker(m_mutex);
            first = m_changes.empty();
            m_changes.push_back(std::move(change));
        }
        if (!first)
            return;
        QObject* receiver = m_owner->parent() ? m_owner->parent() : m_owner;
        QMetaObject::invokeMethod(
            receiver,
            [this, owner = QPointer<QObject>(m_owner)] {
                if (owner)
                    run();
            },
            Qt::QueuedConnection);
    }

    // Applies the queued changes; owner's thread only.
    void run()
    {
        for (;;) {
            std::vector<std::function<void()>> changes;
            {
                const std::lock_guard locker(m_mutex);
                changes.swap(m_changes);
            }
            if (changes.empty())
                return;
            for (auto& change : changes)
                change();
        }
    }

    // Forgets the queued changes; for a reset that makes them void.
    void drop()
    {
        const std::lock_guard locker(m_mutex);
        m_changes.clear();
    }

private:
    QObject* m_owner;
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_changes;
};

} // namespace kvr::scr::detail
