/*
 * Turns the spectra kept by sngl into one phase per line, averaged over the frames. Each angle is
 * moved into the chosen range before it is added, and the mean is converted to degrees at the end
 * if asked for. The view setters recompute from m_frames in the caller's thread, so they share
 * using_out_mutex with the thread that completes frames.
 */
#include "kvr_math/fftw_phase.h"

#include "kvr_core/analog_data.h"
#include "kvr_core/setting_entry.h"

#include <QMutexLocker>

#include <cmath>
#include <numbers>

namespace kvr::math::fftw {

namespace {
constexpr double pi = std::numbers::pi;
constexpr double degrees_per_radian = 57.29577951308232;
} // namespace

phase::phase(kvr::analog_data* source, QJsonObject config) : sngl(source, config)
{
    analog_data::device_lock lock(m_source);
    // The base constructor can only reach sngl::init(), so these keys are read here.
    m_view = config.value(QLatin1String("view")).toInt(m_view);
    m_range = config.value(QLatin1String("range")).toInt(m_range);
}

phase::phase() = default;

void phase::init(const QJsonObject& config)
{
    sngl::init(config);
    QMutexLocker locker(&using_out_mutex);
    // The short name comes second, so view wins over phase_view when both are given.
    for (const char* key : {"phase_view", "view"}) {
        const QJsonValue v = config.value(QLatin1String(key));
        if (v.isDouble())
            m_view = v.toInt(m_view);
    }
    for (const char* key : {"phase_range", "range"}) {
        const QJsonValue v = config.value(QLatin1String(key));
        if (v.isDouble())
            m_range = v.toInt(m_range);
    }
}

void phase::set_view(views value)
{
    {
        // The mutex is not recursive. It is released before changed() goes out, so a handler may
        // call a setter again.
        QMutexLocker locker(&using_out_mutex);
        m_view = value;
        update();
    }
    emit changed();
}

void phase::set_range(ranges value)
{
    {
        QMutexLocker locker(&using_out_mutex);
        m_range = value;
        update();
    }
    emit changed();
}

QJsonArray phase::parameter_keys() const
{
    QJsonArray keys = sngl::parameter_keys();
    if (!keys.isEmpty()) {
        // Inserting before the last key keeps acq_time at the end. An empty list means there is no
        // source and stays empty.
        keys.insert(keys.size() - 1, QStringLiteral("phase_view"));
        keys.insert(keys.size() - 1, QStringLiteral("phase_range"));
    }
    return keys;
}

QJsonObject phase::parameter(const QString& name) const
{
    if (name == QLatin1String("phase_view"))
        return setting_entry::choice(m_view, QJsonArray{tr("rad"), tr("deg")}, tr("View"));
    if (name == QLatin1String("phase_range")) {
        const QString half = m_view == deg ? QStringLiteral("180") : QStringLiteral("\u03c0");
        const QJsonArray items{QStringLiteral("\u00b1") + half, QStringLiteral("0 - ") + half,
                               QStringLiteral("-") + half + QStringLiteral(" - 0")};
        return setting_entry::choice(m_range, items, tr("Range"));
    }
    return sngl::parameter(name);
}

bool phase::set_parameter(const QString& name, const QVariant& value)
{
    // When the base refuses a name it has already released using_out_mutex, which set_view() and
    // set_range() lock themselves.
    if (sngl::set_parameter(name, value))
        return true;
    if (name == QLatin1String("phase_view")) {
        set_view(views(value.toInt()));
        return true;
    }
    if (name == QLatin1String("phase_range")) {
        set_range(ranges(value.toInt()));
        return true;
    }
    return false;
}

void phase::update()
{
    const std::size_t lines = std::size_t(m_N / 2 + 1);
    // With no kept frames the output stays at these zeros.
    assign(lines, 0.0);
    const std::size_t n = m_frames.size();
    if (n == 0)
        return;
    for (const complex_frame& frame : m_frames) {
        const std::size_t m = std::min(lines, frame.size());
        for (std::size_t i = 0; i < m; ++i) {
            double a = std::atan2(frame[i].imag(), frame[i].real());
            // atan2 yields -pi to pi. In the positive range -pi/2 becomes 3pi/2, in the negative
            // one pi/2 becomes -3pi/2. This has to happen per frame, since the mean of unshifted
            // angles would differ.
            if (m_range == positive && a < 0)
                a += 2 * pi;
            else if (m_range == negative && a > 0)
                a -= 2 * pi;
            (*this)[i] += a;
        }
    }
    const double scale = m_view == deg ? degrees_per_radian : 1.0;
    // Two frames at 0.5 and 0.7 rad give 0.6 rad, or about 34.4 degrees.
    for (double& a : *this)
        a = a / double(n) * scale;
}

} // namespace kvr::math::fftw
