/*
 * Averages the magnitudes of the stored complex frames into one amplitude spectrum and shows it as
 * plain amplitude, dB or rms. update() rebuilds the whole result from m_frames, so set_view() can
 * switch the view without waiting for new data. The view and the output are changed under
 * using_out_mutex in set_view().
 */
#include "kvr_math/fftw_ausp.h"

#include "kvr_math/mathFunctions.h"

#include "kvr_core/analog_data.h"
#include "kvr_core/setting_entry.h"

#include <QMutexLocker>

#include <cmath>

namespace kvr::math::fftw {

namespace {
constexpr double sqrt2 = 1.4142135623730951;
}

ausp::ausp(kvr::analog_data* source, QJsonObject config) : sngl(source, config)
{
    // Blocks may already arrive: the base is connected.
    analog_data::device_lock lock(m_source);
    m_view = config.value(QLatin1String("view")).toInt(m_view);
}

ausp::ausp() = default;

void ausp::init(const QJsonObject& config)
{
    sngl::init(config);
    QMutexLocker locker(&using_out_mutex);
    // Both keys are accepted, and "view" wins if both are present because it is read last. A value
    // that is not a number leaves the view unchanged.
    for (const char* key : {"ausp_view", "view"}) {
        const QJsonValue v = config.value(QLatin1String(key));
        if (v.isDouble())
            m_view = v.toInt(m_view);
    }
}

void ausp::set_view(views value)
{
    {
        QMutexLocker locker(&using_out_mutex);
        m_view = value;
        update();
    }
    // Emitted after the mutex is released: receivers may read other
    // vovezeros, which takes it again.
    emit changed();
}

QJsonArray ausp::parameter_keys() const
{
    QJsonArray keys = sngl::parameter_keys();
    if (!keys.isEmpty())
        keys.insert(keys.size() - 1, QStringLiteral("ausp_view"));
    return keys;
}

QJsonObject ausp::parameter(const QString& name) const
{
    if (name == QLatin1String("ausp_view"))
        return setting_entry::choice(m_view, QJsonArray{tr("Unit"), tr("dB"), tr("Rms")}, tr("Axis Y"));
    return sngl::parameter(name);
}

bool ausp::set_parameter(const QString& name, const QVariant& value)
{
    if (sngl::set_parameter(name, value))
        return true;
    if (name != QLatin1String("ausp_view"))
        return false;
    set_view(views(value.toInt()));
    return true;
}

// Power values take 10 times the logarithm, whereas amplitudes go through mathFunctions::dB, which
// gets the reference first. The rms view assumes a sine: a peak of 1.414 shows as about 1.
double ausp::apply_view(double value, double reference, bool power) const
{
    switch (m_view) {
    case db:
        return power ? 10.0 * std::log10(value / reference) : mathFunctions::dB(reference, value);
    case rms:
        return value / sqrt2;
    default:
        return value;
    }
}

void ausp::compute_amplitude(std::size_t lines)
{
    assign(lines, 0.0);
    const std::size_t n = m_frames.size();
    const std::size_t half = std::size_t(m_N / 2);
    // Without frames (an average of 0) there is nothing to divide by.
    if (n == 0 || half == 0)
        return;
    for (const complex_frame& frame : m_frames) {
        const std::size_t m = std::min(lines, frame.size());
        for (std::size_t i = 0; i < m; ++i)
            (*this)[i] += std::abs(frame[i]);
    }
    // A sine of amplitude A has the magnitude A * N / 2 in its line, so dividing by half restores
    // A: for N 1000, a mean magnitude of 1500 gives 3.
    for (double& a : *this)
        a = a / double(half) / double(n);
    // The constant part has no mirrored counterpart, so it would come out doubled. The same holds
    // for the line at half the rate below. Both are halved before the view is applied, as dB
    // values could not simply be scaled.
    if (lines > 0)
        (*this)[0] *= 0.5;
    if (lines > half)
        (*this)[half] *= 0.5;
    if (m_view == amplitude)
        return;
    const double ref = source_reference();
    for (double& a : *this)
        a = apply_view(a, ref, false);
}

void ausp::update()
{
    compute_amplitude(std::size_t(m_N / 2 + 1));
}

} // namespace kvr::math::fftw
