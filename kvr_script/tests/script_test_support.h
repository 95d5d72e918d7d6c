#pragma once

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_core/logger.h>
#include <kvr_hw/recorder_wav.h>
#include <kvr_script/engine.h>

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace test {

// The lines the process-wide logger writes, as "LEVEL|tag|text". The logger is
// started once per test program, into a folder of its own.
class log_lines
{
public:
    log_lines()
    {
        static QTemporaryDir folder;
        static bool started = kvr::logger::initChecked(folder.path(), 10, kvr::logger::megabytes, 0);
        Q_UNUSED(started);
        kvr::logger* l = kvr::logger::getInstance();
        m_connection = QObject::connect(
            l, &kvr::logger::sgn_send_to_viewer, l,
            [this](const QString& level, const QString&, const QString&, const QString& tag,
                   const QString& text) {
                QMutexLocker locker(&m_mutex);
                m_lines << level + QLatin1Char('|') + tag + QLatin1Char('|') + text;
            },
            Qt::DirectConnection);
    }
    ~log_lines() { QObject::disconnect(m_connection); }
    log_lines(const log_lines&) = delete;
    log_lines& operator=(const log_lines&) = delete;

    QStringList lines() const
    {
        QMutexLocker locker(&m_mutex);
        return m_lines;
    }
    // Lines of one tag, as "LEVEL|text".
    QStringList tagged(const QString& tag) const
    {
        QStringList out;
        for (const QString& line : lines()) {
            const QStringList parts = line.split(QLatin1Char('|'));
            if (parts.size() >= 3 && parts.at(1) == tag)
                out << parts.at(0) + QLatin1Char('|') + parts.mid(2).join(QLatin1Char('|'));
        }
        return out;
    }
    // Waits until the line has been written (the logger runs in its own thread).
    bool wait_for(const QString& line, int ms = 5000) const
    {
        QDeadlineTimer deadline(ms);
        while (!lines().contains(line)) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(5);
        }
        return true;
    }
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_lines.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    QMetaObject::Connection m_connection;
};

// A device whose channels are fed by hand, block by block, as a driver's data
// thread would: under the input lock each channel gets the block, then the
// device announces it. Answers the data-block request with the value it keeps.
class fed_device : public kvr::device
{
public:
    fed_device(const QString& id, double rate, int channels)
    {
        set_name(id);
        set_id(id);
        set_rate(rate);
        for (int i = 0; i < channels; ++i) {
            auto* ch = new kvr::analog_data(this);
            ch->set_name(QStringLiteral("ch%1").arg(i));
            add_ai(ch);
        }
        QObject::connect(this, &kvr::device::set_device_data_block, this,
                         [this](double& seconds) { data_block_seconds = seconds; });
    }
    ~fed_device() override { prepare_deleting(); }

    kvr::analog_data* channel(int i) const { return ai(size_t(i)); }

    // One block of n samples of the given value in every channel.
    void deliver(int n, double value = 0.0)
    {
        lock_ai();
        std::vector<double> block(size_t(n), value);
        for (size_t i = 0; i < count_ai(); ++i)
            ai(i)->set_data(block.begin(), block.end());
        emit_received_data();
        unlock_ai();
    }

    // One block of n frames whose values name their frame: channel c of frame f
    // holds f + c / 4 (exact in 32-bit floats for the lengths used here).
    void deliver_ramp(int n)
    {
        lock_ai();
        std::vector<double> block(static_cast<size_t>(n));
        for (size_t c = 0; c < count_ai(); ++c) {
            for (int i = 0; i < n; ++i)
                block[size_t(i)] = double(frame + quint64(i)) + double(c) * 0.25;
            ai(c)->set_data(block.begin(), block.end());
        }
        frame += quint64(n);
        emit_received_data();
        unlock_ai();
    }

    double data_block_seconds = -1.0;
    quint64 frame = 0;
};

// A WAV recording with its sidecar, written by the system's own writer:
// channels "ch0", "ch1", ... holding the ramp of fed_device::deliver_ramp.
inline QString write_recording(const QString& dir, const QString& name, double rate, int channels,
                               quint64 frames)
{
    fed_device source(QStringLiteral("source"), rate, channels);
    std::vector<kvr::analog_data*> inputs;
    for (int c = 0; c < channels; ++c)
        inputs.push_back(source.channel(c));
    kvr::hw::recorder_wav writer(inputs, 0.0);
    if (!writer.start(0, QString(), dir, name))
        return QString();
    const int block = int(rate / 10);
    for (quint64 done = 0; done < frames; done += quint64(block))
        source.deliver_ramp(int(std::min<quint64>(quint64(block), frames - done)));
    writer.finish_writing(true);
    return dir + QLatin1Char('/') + name + QStringLiteral(".wav");
}

// The engine with its protected members opened for tests.
class open_engine : public kvr::scr::engine
{
public:
    using kvr::scr::engine::engine;
    ~open_engine() override { detach_devices(); }
    using kvr::scr::engine::may_create_child_of;
    using kvr::scr::engine::own_object;
    using kvr::scr::engine::script_lock;
    kvr::hw::player* played() const { return player; }
};

// Evaluates an expression in the engine's current JavaScript engine; only
// while no device delivers to the engine.
inline QJSValue js(kvr::scr::engine& e, const QString& expression)
{
    return e.qml_engine()->evaluate(expression);
}

// The same while blocks may arrive: under the engine's script lock. The value
// is read and dropped after the lock is released, so while blocks arrive it
// serves only results held in the value itself (booleans, numbers, undefined).
template <typename Engine>
QJSValue locked_js(Engine& e, const QString& expression)
{
    const std::lock_guard locker(e.script_lock());
    return e.qml_engine()->evaluate(expression);
}

// A text result while blocks may arrive: a script string lives in the
// engine's storage, so it is read and dropped inside the lock.
template <typename Engine>
QString locked_text(Engine& e, const QString& expression)
{
    const std::lock_guard locker(e.script_lock());
    return e.qml_engine()->evaluate(expression).toString();
}

} // namespace test
