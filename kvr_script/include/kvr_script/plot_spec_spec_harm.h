#pragma once

#include "kvr_script_global.h"

#include <QJsonObject>
#include <QObject>

namespace kvr {
class device;
} // namespace kvr

namespace kvr::scr::plot::spec {

class harm_row;
class tools;

// One harmonic: a nominal frequency with colour, weight and tolerance. It owns
// no spectrum data: every value is asked of its owner on each read, directly of
// the spectrum tools it belongs to, or else through the request signals, whose
// answer variable keeps its preset value when nobody answers.
class KVR_SCRIPT_EXPORT spec_harm : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double freq READ freq CONSTANT)
    Q_PROPERTY(double peak_freq READ peak_freq CONSTANT)
    Q_PROPERTY(int color READ color WRITE set_color NOTIFY color_changed)
    Q_PROPERTY(double weight READ weight WRITE set_weight NOTIFY weight_changed)
    Q_PROPERTY(double amplitude READ amplitude NOTIFY amplitude_changed)
    Q_PROPERTY(double level READ level NOTIFY amplitude_changed)
    Q_PROPERTY(bool is_present READ is_present NOTIFY amplitude_changed)
    Q_PROPERTY(double base READ base NOTIFY amplitude_changed)
    Q_PROPERTY(double integral_index READ integral_index NOTIFY amplitude_changed)
    Q_PROPERTY(double tolerance READ tolerance WRITE set_tolerance NOTIFY tolerance_changed)

public:
    spec_harm(harm_row* set, double freq, int color, double weight);
    explicit spec_harm(QObject* parent);

    double freq() const { return m_freq; }
    int color() const { return m_color; }
    double weight() const { return m_weight; }
    double tolerance() const { return m_tolerance; }

    // Peak found within the tolerance of the nominal frequency, or -1.
    double peak_freq() const;
    bool is_present() const { return peak_freq() >= 0.0; }
    // Values at the peak, or at the nominal frequency when there is none.
    double amplitude() const;
    double base() const;
    double level() const { return amplitude() - base(); }
    // weight * level / (largest harmonic level) + the index of its sidebands;
    // 0 while the owner gives no largest level.
    double integral_index() const;

    void update() { emit amplitude_changed(); }
    // Raises `level` to this harmonic's level when that is greater.
    void get_max_level(double& level) const;

    void save_state(QJsonObject& state) const;
    // Nominal values from a state, stored without signals.
    void restor_state(const QJsonObject& state);

    // The harmonic set that owns this harmonic, null when it is none.
    harm_row* parent() const;

public slots:
    void set_color(int color);
    void set_weight(double weight);
    void set_tolerance(double tolerance);

signals:
    void color_changed();
    void weight_changed();
    void tolerance_changed();
    void get_peak_freq(double freq, double tolerance, qreal& peak_freq) const;
    void amplitude_changed();
    void get_amplitude(double freq, qreal& value) const;
    void get_base(double freq, qreal& value) const;
    void get_max_harm_ampl(qreal& value) const;
    void get_modulating_harms_integral_index(qreal& value) const;

private:
    // The spectrum tools above set, harmonics tool and tools object, if any.
    const tools* owner_tools() const;
    // The input lock of the set that owns this harmonic, if any.
    const kvr::device* guard() const;

    double m_freq = 0.0;
    int m_color = 0;
    double m_weight = 1.0;
    double m_tolerance = 1.0;
};

} // namespace kvr::scr::plot::spec
