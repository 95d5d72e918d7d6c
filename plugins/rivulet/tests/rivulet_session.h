#pragma once

// A driver started against a simulated zevaziru service, with what it
// publishes recorded: the samples of every input, the zevaziru info texts and
// the device statuses in order, with their times.
#include "rivulet_analog_input.h"
#include "rivulet_device.h"
#include "zevaziru_simulator.h"

#include <kvr_core/device.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QObject>
#include <QRegularExpression>

#include <memory>
#include <vector>

// Samples as the inputs publish them, per port, in the buffer's thread.
class Rivulet_capture
{
public:
    void attach(kvr::device* device)
    {
        QObject::connect(
            device, &kvr::device::recieved_data, device, [this](kvr::device* d) { take(d); },
            Qt::DirectConnection);
    }
    std::vector<std::vector<double>> samples() const
    {
        QMutexLocker lock(&m_mutex);
        return m_samples;
    }
    // The fewest samples of any port so far.
    size_t frames() const
    {
        QMutexLocker lock(&m_mutex);
        size_t n = m_samples.empty() ? 0 : SIZE_MAX;
        for (const auto& s : m_samples)
            n = std::min(n, s.size());
        return n;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_samples.clear();
    }

private:
    void take(kvr::device* d)
    {
        QMutexLocker lock(&m_mutex);
        if (m_samples.size() < d->count_ai())
            m_samples.resize(d->count_ai());
        for (size_t i = 0; i < d->count_ai(); ++i) {
            const kvr::analog_data* input = d->ai(i);
            m_samples[i].insert(m_samples[i].end(), input->begin(), input->end());
        }
    }

    mutable QMutex m_mutex;
    std::vector<std::vector<double>> m_samples;
};

struct Rivulet_event
{
    qint64 ms;
    QString info;
    int status;
};

class Rivulet_session
{
public:
    Rivulet_session() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    // Starts a new driver on the identifier (the simulator's slot 0 unless
    // given).
    void start(QString identifier = QString(), double rate = 1000, const QJsonValue& config = QJsonValue())
    {
        if (identifier.isNull())
            identifier = sim.identifier(0);
        driver = std::make_unique<Rivulet_device>();
        driver->set_config(config);
        capture.attach(driver->kvr_device());
        clock.start();
        Rivulet_device* d = driver.get();
        QObject::connect(d->kvr_device(), &kvr::data_model_node::parameter_changed, d,
                         [this, d](QString name) {
                             if (name == QLatin1String("zevaziru_info"))
                                 events.push_back({clock.elapsed(), d->zevaziru_info(), -1});
                         });
        QObject::connect(d->kvr_device(), &kvr::device::status_changed, d, [this, d] {
            events.push_back({clock.elapsed(), QString(), d->kvr_device()->status_()});
        });
        driver->start(identifier, rate);
    }

    QStringList infos() const
    {
        QStringList list;
        for (const Rivulet_event& e : events)
            if (e.status < 0)
                list << e.info;
        return list;
    }
    QList<int> statuses() const
    {
        QList<int> list;
        for (const Rivulet_event& e : events)
            if (e.status >= 0)
                list << e.status;
        return list;
    }
    // Time of the first info text, -1 when none.
    qint64 time_of(const QString& info, int from = 0) const
    {
        for (size_t i = size_t(from); i < events.size(); ++i)
            if (events[i].status < 0 && events[i].info == info)
                return events[i].ms;
        return -1;
    }
    int status() const { return driver->kvr_device()->status_(); }
    Rivulet_analog_input* input(int i) const { return dynamic_cast<Rivulet_analog_input*>(driver->ai(i)); }
    int config_requests() const { return sim.request_count("/zevaziruConfig"); }
    int state_requests() const { return sim.request_count("/slotState"); }

    // Destroyed in reverse: the driver first, so that no block reaches the
    // capture afterwards, the service last.
    Zevaziru_simulator sim;
    Rivulet_capture capture;
    std::vector<Rivulet_event> events;
    QElapsedTimer clock;
    std::unique_ptr<Rivulet_device> driver;
};

// Helpers of the driver tests.

inline constexpr const char* config_path = "/zevaziruConfig";
inline constexpr const char* state_path = "/slotState";

inline QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

inline QJsonArray named_channels(int n)
{
    QJsonArray a;
    for (int k = 0; k < n; ++k)
        a.append(QJsonObject{{"name", QStringLiteral("z%1").arg(k)}});
    return a;
}

inline QRegularExpression log_line(const QString& text)
{
    return QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d \[Rivulet\] )") +
                              QRegularExpression::escape(text) + QLatin1Char('$'));
}

// Checks that port k carries the counter (j * channels + k) mod 2^24 from
// frame `first` on.
inline bool counter_run(const std::vector<std::vector<double>>& samples, int channels, qint64 first,
                        QString* why)
{
    for (int k = 0; k < channels; ++k)
        for (size_t j = 0; j < samples[size_t(k)].size(); ++j) {
            const double expected = double(((first + qint64(j)) * channels + k) % (qint64(1) << 24));
            if (samples[size_t(k)][j] != expected) {
                *why = QStringLiteral("port %1 frame %2: %3, expected %4")
                           .arg(k)
                           .arg(j)
                           .arg(samples[size_t(k)][j])
                           .arg(expected);
                return false;
            }
        }
    return true;
}
