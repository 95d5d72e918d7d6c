#include "kvr_hw/generator.h"

#include "kvr_hw/generator_analog_input.h"

#include <kvr_core/device.h>
#include <kvr_core/device_hold.h>
#include <kvr_core/setting_entry.h>

#include <QElapsedTimer>
#include <QJsonObject>

#include <climits>
#include <cmath>

namespace kvr::hw {

namespace {

// By value the class is constructible by its name with no parent:
// QMetaType::fromName("kvr::hw::generator").create().
void register_generator()
{
    qRegisterMetaType<kvr::hw::generator>("kvr::hw::generator");
    qRegisterMetaType<kvr::hw::generator*>("kvr::hw::generator*");
}
Q_CONSTRUCTOR_FUNCTION(register_generator)

} // namespace

generator::generator(QObject* parent) : adc(parent, false)
{
    set_channel_count(1);
}

generator::~generator()
{
    adc::stop();
}

QString generator::type() const
{
    return QStringLiteral("generator");
}

analog_input* generator::create_ai(int index)
{
    return new generator_analog_input(QStringLiteral("intput ") + QString::number(index), kvr_device());
}

QJsonObject generator::get_rate_setting_object() const
{
    return setting_entry::unbounded_number(rate(), 1, tr("Rate"));
}

bool generator::start(QString id, double rate)
{
    // The run loop reads the inputs: they are rebuilt only while it is stopped.
    if (isRunning())
        stop();
    set_id(id);
    const QJsonValue config = this->config();
    if (config.isObject())
        set_channel_count(config.toObject().value(QStringLiteral("channels")).toInt(channel_count()));
    set_ai();
    kvr_device()->set_name(tr("generator") + QLatin1Char('[') + id + QLatin1Char(']'));
    kvr_device()->set_id(id);
    set_rate(rate);
    set_running_flag(true);
    start_thread(QThread::HighestPriority);
    kvr_device()->set_status(2);
    return true;
}

bool generator::stop()
{
    const bool was_running = isRunning();
    adc::stop();
    if (was_running)
        kvr_device()->set_status(0);
    return true;
}

void generator::get_settings(QJsonObject& settings) const
{
    adc::get_settings(settings);
    settings.insert(QStringLiteral("10_enable"), setting_entry::check(!is_suspended(), tr("Enable")));
}

void generator::set_setting_value(const QString& name, const QVariant& value, bool& handled)
{
    if (name == QLatin1String("rate")) {
        set_rate(qBound(1000.0, value.toDouble(), 10000000.0));
        handled = true;
    } else if (name == QLatin1String("enable")) {
        suspend(!value.toBool());
        handled = true;
    }
    adc::set_setting_value(name, value, handled);
}

void generator::run()
{
    QElapsedTimer clock;
    clock.start();
    double t = 0;
    while (is_running_flag()) {
        if (clock.elapsed() > 99 && !is_suspended())
            produce(clock.restart(), t);
        else
            QThread::msleep(10);
    }
}

void generator::produce(qint64 elapsed_ms, double& t)
{
    const double r = rate();
    if (!std::isfinite(r) || !(r > 0))
        return;
    const double dt = 1 / r;
    double frames = std::round(double(elapsed_ms) / dt / 1000);
    if (!(frames >= 1))
        return;
    const int channels = channel_count();
    // More than the ring holds would be dropped by it anyway (a long pause at a
    // high rate): the surplus is skipped in time instead of being computed.
    // The ring is sized as its set() sizes it; at a rate it refused (more than
    // INT_MAX values, a rate read from a model file) it holds nothing of this
    // rate, so the whole block is skipped rather than built in memory.
    const double ring = std::round(buffer_length() * r * double(channels));
    const double limit = ring >= 1 && ring <= double(INT_MAX) ? std::round(buffer_length() * r) : 0.0;
    if (frames > limit) {
        t += (frames - limit) * dt;
        frames = limit;
    }
    const size_t n = size_t(frames);
    if (n == 0)
        return;

    m_frame.clear();
    {
        // The inputs are read under the device lock, so none goes away mid-block.
        const kvr::device_hold lock(kvr_device());
        m_inputs.assign(size_t(channels), nullptr);
        for (int j = 0; j < channels; ++j)
            m_inputs[size_t(j)] = qobject_cast<generator_analog_input*>(ai(j));
        m_frame.reserve(n * size_t(channels));
        for (size_t k = 0; k < n; ++k) {
            for (generator_analog_input* input : m_inputs)
                m_frame.push_back(input ? input->get_value(t) : 0.0);
            t += dt;
        }
    }
    if (!m_frame.empty())
        set_ai_data(m_frame.data(), int(m_frame.size()));
}

} // namespace kvr::hw
