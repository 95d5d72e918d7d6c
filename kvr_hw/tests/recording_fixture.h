#pragma once

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_core/logger.h>

#include <QMetaObject>
#include <QMutex>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace fixture {

// The value of channel c in frame f of a test device: every value names its
// own frame, and is exact in float up to 2^22 frames.
inline double ramp(quint64 f, int c)
{
    return double(f) + c * 0.25;
}

// A device with plain channels under it, fed block by block the way a driver
// delivers: every channel's block, then recieved_data, under the input lock.
class source
{
public:
    using value_fn = std::function<double(quint64 frame, int channel)>;

    source(double rate, int channels, const QString& name = QStringLiteral("Dev"))
        : device(std::make_unique<kvr::device>())
    {
        device->set_name(name);
        device->set_rate(rate);
        for (int c = 0; c < channels; ++c) {
            auto* ch = new kvr::analog_data(device.get());
            ch->set_name(QStringLiteral("ch%1").arg(c));
            device->add_ai(ch);
            inputs.push_back(ch);
        }
    }

    // One block of n frames, values from fn (the ramp by default).
    void feed(quint64 n, const value_fn& fn = ramp)
    {
        device->lock_ai();
        std::vector<double> block(n);
        for (size_t c = 0; c < inputs.size(); ++c) {
            for (quint64 i = 0; i < n; ++i)
                block[i] = fn(frame + i, int(c));
            inputs[c]->set_data(block.begin(), block.end());
        }
        frame += n;
        device->emit_received_data();
        device->unlock_ai();
    }

    // blocks x n frames.
    void run(int blocks, quint64 n, const value_fn& fn = ramp)
    {
        for (int b = 0; b < blocks; ++b)
            feed(n, fn);
    }

    std::unique_ptr<kvr::device> device;
    std::vector<kvr::analog_data*> inputs;
    quint64 frame = 0;
};

// Lines that the file logger hands to a viewer, as "LEVEL|tag|text".
class log_capture
{
public:
    explicit log_capture(const QString& folder)
    {
        kvr::logger::initChecked(folder, 1, kvr::logger::megabytes, 0);
        kvr::logger* l = kvr::logger::getInstance();
        m_connection = QObject::connect(
            l, &kvr::logger::sgn_send_to_viewer, l,
            [this](const QString& level, const QString&, const QString&, const QString& tag,
                   const QString& text) {
                const QMutexLocker lock(&m_mutex);
                m_lines << level + u'|' + tag + u'|' + text;
            },
            Qt::DirectConnection);
    }
    ~log_capture() { QObject::disconnect(m_connection); }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    // Everything logged so far, once the logger thread has handled it.
    QStringList take()
    {
        QMetaObject::invokeMethod(
            kvr::logger::getInstance(), [] {}, Qt::BlockingQueuedConnection);
        const QMutexLocker lock(&m_mutex);
        QStringList out;
        out.swap(m_lines);
        return out;
    }

private:
    QMutex m_mutex;
    QStringList m_lines;
    QMetaObject::Connection m_connection;
};

} // namespace fixture
