/*
 * Computes a test signal sample by sample: sine, square, triangle, white noise or pink noise.
 * Waveform, frequency, amplitude and phase are relaxed atomics, so they can be changed while
 * generator::produce() calls get_value() on its own thread; each is read separately, so a change
 * takes effect between samples without a lock. The setters drop unchanged or unusable values,
 * store the rest and then emit their signal, whereas load() stores silently. The settings calls
 * handle the signal's own parameters here and leave the others to analog_input.
 */
#include "kvr_hw/generator_analog_input.h"

#include <kvr_core/setting_entry.h>

#include <QDomElement>
#include <QJsonArray>
#include <QJsonObject>
#include <QResource>

#include <bit>
#include <cmath>
#include <numbers>

namespace kvr::hw {

namespace {

// The fallback covers both a missing attribute and text that does not parse as a number.
double read_double(const QDomElement& element, const QString& name, double fallback)
{
    bool ok = false;
    const double value = element.attribute(name).toDouble(&ok);
    return ok ? value : fallback;
}

QByteArray sine_icon()
{
    const QResource icon(QStringLiteral(":/icon/sin"));
    return icon.isValid() ? icon.uncompressedData() : QByteArray();
}

} // namespace

generator_analog_input::generator_analog_input(QString name, kvr::device* device)
    : analog_input(std::move(name), false, false, device), m_random(QRandomGenerator::securelySeeded())
{
    // The rows are the held random values of the pink noise. m_total has to stay their sum,
    // because get_value() corrects it by differences and does not add the rows up again.
    for (double& row : m_rows) {
        row = uniform();
        m_total += row;
    }
    set_sensitivity(1);
    set_reference(1);
    set_calibration_offered(false);
    set_icon(sine_icon());
}

generator_analog_input::~generator_analog_input()
{
    prepare_deleting();
}

double generator_analog_input::uniform()
{
    // generateDouble() lies in [0, 1), so the result lies in [-1, 1).
    return 2.0 * m_random.generateDouble() - 1.0;
}

void generator_analog_input::set_signal(int value)
{
    if (value < sin || value > pink_noise || value == signal())
        return;
    m_signal.store(value, std::memory_order_relaxed);
    emit signal_changed();
}

void generator_analog_input::set_freq(double value)
{
    // The comparison is negated so that NaN, for which it is false, is refused along with changes
    // of 1e-9 or less.
    if (!(std::abs(value - freq()) > 1e-9))
        return;
    m_freq.store(value, std::memory_order_relaxed);
    emit freq_changed();
}

void generator_analog_input::set_ampl(double value)
{
    // Zero, negative and NaN amplitudes leave the old value in place.
    if (!(std::abs(value - ampl()) > 1e-9) || !(value > 0))
        return;
    m_ampl.store(value, std::memory_order_relaxed);
    emit ampl_changed();
}

void generator_analog_input::set_phase(double value)
{
    // 360 and above are refused, since a full turn equals 0; negative phases pass.
    if (!(std::abs(value - phase()) > 1e-9) || !(value < 360))
        return;
    m_phase.store(value, std::memory_order_relaxed);
    emit phase_changed();
}

// t is in seconds. The noise branches advance the random generator, the counter and the rows
// without a lock, so calls must not overlap.
double generator_analog_input::get_value(double t)
{
    const double a = ampl();
    switch (signal()) {
    case sin:
        // Inside this class plain sin is the waveform constant, so the function needs its std::
        // prefix.
        return a * std::sin(2 * std::numbers::pi * freq() * t + phase() / 180 * std::numbers::pi);
    case square: {
        // x counts cycles, and its fractional part is the position within the current one. At 100
        // Hz, phase 0 and t = 0.0075, x is 0.75, in the second half, which gives -a.
        const double x = freq() * t + phase() / 360;
        return x - std::floor(x) < 0.5 ? a : -a;
    }
    case triangle: {
        const double x = freq() * t + phase() / 360;
        // The quarter-cycle shift makes the triangle start at 0 and rise, like the sine. At cycle
        // positions 0, 0.25, 0.5 and 0.75 the result is 0, a, 0 and -a.
        const double y = x - std::floor(x) + 0.25;
        return a * (1 - 4 * std::abs(y - std::floor(y) - 0.5));
    }
    case white_noise:
        return a * uniform();
    case pink_noise: {
        // Row i changes every 2^(i+1) samples: the lowest set bit of the counter.
        ++m_counter;
        // Counter 12 is binary 1100, so row 2 is renewed. When the low 16 bits are all zero no row
        // changes, which keeps the index within 0..15.
        if (const quint32 low = m_counter & 0xFFFFu; low != 0) {
            const int i = std::countr_zero(low);
            const double w = uniform();
            // Swaps the old row value for the new one in the sum; this must come before the row is
            // overwritten.
            m_total += w - m_rows[size_t(i)];
            m_rows[size_t(i)] = w;
        }
        const double v = uniform();
        // Sixteen rows and one fresh value make 17 terms within -1..1, so the division keeps the
        // result within the amplitude.
        return (v + m_total) * a / 17;
    }
    default:
        return 0.0;
    }
}

QJsonObject generator_analog_input::settings() const
{
    QJsonObject s = analog_input::settings();
    s.remove(QStringLiteral("20_sensitivity"));
    s.remove(QStringLiteral("21_gain"));
    s.remove(QStringLiteral("26_coupling"));
    const int kind = signal();
    // The list order must follow the waveform numbers, because the chosen index is what
    // set_signal() and the saved file use.
    s.insert(QStringLiteral("30_signal"),
             setting_entry::choice(
                 kind,
                 QJsonArray{tr("Sin"), tr("Square"), tr("Triangle"), tr("White noise"), tr("Pink noise")},
                 tr("Signal")));
    // Noise has neither frequency nor phase, so these entries appear for the periodic waveforms
    // only.
    if (kind == sin || kind == square || kind == triangle) {
        s.insert(QStringLiteral("31_freq"),
                 setting_entry::number(freq(), 1e-06, 1000000, 3,
                                       tr("Frequency") + QStringLiteral(", ") + tr("Hz")));
        s.insert(QStringLiteral("32_phase"),
                 setting_entry::number(phase(), 0, 360, 1, tr("Phase") + QStringLiteral(", ") + tr("deg")));
    }
    QString ampl_label = tr("Amplitude");
    if (const QString u = unit(); !u.isEmpty())
        ampl_label += QStringLiteral(", ") + u;
    s.insert(QStringLiteral("33_ampl"), setting_entry::number(ampl(), -1000000, 1000000, 2, ampl_label));
    return s;
}

bool generator_analog_input::set_parameter(const QString& name, const QVariant& value)
{
    // The base class gets the first say; a name it accepts never reaches the checks below.
    if (analog_input::set_parameter(name, value))
        return true;
    if (name == QLatin1String("signal")) {
        // Only a whole number 0..4 selects a waveform.
        bool ok = false;
        int kind = -1;
        // Floating-point values are tested before the conversion to int can alter them: 2.0
        // selects the triangle, 2.5 is refused.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            const double d = value.toDouble();
            ok = d == std::floor(d) && d >= 0 && d <= 4;
            kind = ok ? int(d) : -1;
        } else {
            kind = value.toInt(&ok);
        }
        if (!ok || kind < sin || kind > pink_noise)
            return false;
        set_signal(kind);
        return true;
    }
    if (name == QLatin1String("freq")) {
        // True means that the name was recognized, even if the setter then kept its old value.
        set_freq(value.toDouble());
        return true;
    }
    if (name == QLatin1String("phase")) {
        set_phase(value.toDouble());
        return true;
    }
    if (name == QLatin1String("ampl")) {
        set_ampl(value.toDouble());
        return true;
    }
    return false;
}

void generator_analog_input::save(QDomElement& element)
{
    const auto text = [](double v) {
        // The shortest text that reads back as exactly the same double.
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    };
    element.setAttribute(QStringLiteral("ampl"), text(ampl()));
    element.setAttribute(QStringLiteral("freq"), text(freq()));
    element.setAttribute(QStringLiteral("phase"), text(phase()));
    element.setAttribute(QStringLiteral("signal"), signal());
    analog_input::save(element);
}

void generator_analog_input::load(const QDomElement& element)
{
    // Stored as they are: no range checks, no notifications.
    m_ampl.store(read_double(element, QStringLiteral("ampl"), 1.0), std::memory_order_relaxed);
    m_freq.store(read_double(element, QStringLiteral("freq"), 100.0), std::memory_order_relaxed);
    m_phase.store(read_double(element, QStringLiteral("phase"), 0.0), std::memory_order_relaxed);
    bool ok = false;
    const int kind = element.attribute(QStringLiteral("signal"), QStringLiteral("0")).toInt(&ok);
    // The waveform is checked, however: a stored 7 or unreadable text falls back to the sine.
    m_signal.store(ok && kind >= sin && kind <= pink_noise ? kind : sin, std::memory_order_relaxed);
    analog_input::load(element);
}

} // namespace kvr::hw
