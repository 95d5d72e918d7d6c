#pragma once

#include "kvr_script_global.h"

#include <kvr_math/spec.h>

#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <iterator>
#include <vector>

namespace kvr {
class analog_data;
class device;
} // namespace kvr

namespace kvr::scr {

class spec_humps;

namespace plot::spec {
class harm_row;
class spec_harm;
} // namespace plot::spec

// The spectrum a diagnostic script measures: the library spectrum of one
// channel with a display name and colour, a base line (the spectrum under a
// centred moving average), the peaks standing out above it, harmonic sets that
// look their values up here, humps of the base line, and a JSON state from
// which a spectrum can be shown again without its channel.
//
// Threads. The library computes in the thread that delivers the channel's
// blocks, under the input lock of the channel's device, and calls the update
// hooks there. Every other member that reads or writes what the hooks write
// takes the same (recursive) lock itself and emits its signals after letting
// it go; a caller holding the lock already is welcome. The harmonic sets get
// the lock as their guard, so that a script changing a set waits for a
// computation in progress.
class KVR_SCRIPT_EXPORT spec : public kvr::math::spec
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
    Q_PROPERTY(int color READ color WRITE set_color NOTIFY color_changed)
    Q_PROPERTY(bool visible READ is_visible WRITE set_visible NOTIFY visible_changed)
    Q_PROPERTY(
        int smoothing_factor READ smoothing_factor WRITE set_smoothing_factor NOTIFY smoothing_factor_changed)
    Q_PROPERTY(uint smoothed_line_color READ smoothed_line_color WRITE set_smoothed_line_color NOTIFY
                   smoothed_line_color_changed)
    Q_PROPERTY(double peak_level READ peak_level WRITE set_peak_level NOTIFY peak_level_changed)
    Q_PROPERTY(QVariant harms_sets READ get_harms_sets NOTIFY harms_sets_changed)
    Q_PROPERTY(
        double harm_tolerance READ harm_tolerance WRITE set_harm_tolerance NOTIFY harm_tolerance_changed)
    Q_PROPERTY(double integral_index READ integral_index NOTIFY integral_index_changed)
    Q_PROPERTY(QJsonArray base READ base NOTIFY spec_changed)
    Q_PROPERTY(QJsonArray data READ data NOTIFY spec_changed)
    Q_PROPERTY(QJsonArray env READ env NOTIFY spec_changed)
    Q_PROPERTY(QJsonArray peaks READ peaks NOTIFY spec_changed)

public:
    // Values of the library's `unit` for scripts. Scoped, so that `unit` keeps
    // naming the library's accessor here.
    enum class units
    {
        unit = 0,
        db = 1,
        rms = 2
    };
    Q_ENUM(units)

    // Values of the library's `window` for scripts.
    enum class windows
    {
        rectangular = 0,
        cosine = 1,
        hann = 2,
        bartlett_hann = 3,
        hamming = 4,
        blackman = 5,
        blackman_harris = 6,
        flattop = 7,
        half_rect = 8
    };
    Q_ENUM(windows)

    // The channel must be live: its name and colour are taken.
    spec(kvr::math::spec::types type, kvr::analog_data* channel);
    ~spec() override;

    QString name() const;
    int color() const;
    bool is_visible() const;
    int smoothing_factor() const;
    uint smoothed_line_color() const;
    double peak_level() const;
    double harm_tolerance() const;
    QVariant get_harms_sets() const;
    int harms_sets_count() const;
    // The harmonic set at index, null when index is not below the count.
    plot::spec::harm_row* harms_set(unsigned index) const;
    // Sum of the integral indices of all harmonic sets, shown or not.
    double integral_index() const;

    QJsonArray base() const;
    QJsonArray data() const;
    // The library keeps its envelope work buffers to itself: always empty.
    QJsonArray env() const;
    // {"index", "freq", "ampl", "level"} of each peak, ascending.
    QJsonArray peaks() const;

    void get_state(QJsonObject& state) const;
    void set_state(const QJsonObject& state);

    void get_smoothed_line(std::back_insert_iterator<std::vector<double>> out) const;
    void get_peaks(std::back_insert_iterator<std::vector<int>> out) const;
    void get_humps(std::back_insert_iterator<std::vector<kvr::scr::spec_humps*>> out);
    // Harmonics with their sidebands of every shown set, in list order.
    void get_harms(std::back_insert_iterator<std::vector<plot::spec::spec_harm*>> out);

    // The spectrum at freq, straight between the two lines around it.
    double get_amplitude(double freq) const;
    // Frequency of the largest value within freq +- tolerance.
    double get_freq_for_max_ampl(double freq, double tolerance);

public slots:
    void set_name(const QString& name);
    void set_color(int color);
    void set_visible(bool visible);
    void set_smoothing_factor(int factor);
    void set_smoothed_line_color(uint color);
    // Takes effect at the next computation.
    void set_peak_level(double level);

    // A set of k harmonics of freq; the script value of the set, undefined
    // when nothing turns objects into script values.
    QJSValue add_harms_set(double freq, int k, int color = 0, double weight = 1.0);
    // The same from {"freq", "count", "color", "weight"}.
    QJSValue addHarmsSet(const QJsonObject& args);
    // A humps object from its configuration; computed at the next update.
    QJSValue addHumps(const QJsonObject& args);
    int index_of_harms_set(const QJSValue& harms_set) const;
    void clear_harms_sets();
    void clear_humps();
    void set_harm_tolerance(double tolerance);
    double max_harm_level() const;

signals:
    void spec_changed();
    void name_changed();
    void color_changed();
    void visible_changed();
    void smoothing_factor_changed();
    void smoothed_line_color_changed();
    void peak_level_changed();
    void harms_sets_changed();
    void harm_tolerance_changed();
    void harms_set_visible_changed();
    void integral_index_changed();
    void create_engine_object(QObject* object, QJSValue& value);

protected slots:
    void before_updating() override;
    void after_updating() override;

private slots:
    void get_peak_freq(double freq, double tolerance, qreal& peak_freq);
    void get_ampl(double freq, qreal& res);
    void get_base(double freq, qreal& res);
    void get_max_harm_level(qreal& value) const;
    void reset();

private:
    kvr::analog_data* channel() const;
    QJSValue engine_object(QObject* object);
    // Tolerance, connections and thread of a new set, which joins the list.
    void adopt(plot::spec::harm_row* set);
    // Under the lock.
    void clear_lines();
    void find_peaks();
    void recompute_max_harm_level();

    QString m_name;
    int m_color = 0;
    bool m_visible = true;
    int m_smoothing_factor = 10;
    std::vector<double> m_base;
    uint m_base_color = 0;
    double m_peak_level = 6.0;
    std::vector<int> m_peak_indices;
    std::vector<double> m_peak_freqs;
    QList<plot::spec::harm_row*> m_harms_sets;
    QList<kvr::scr::spec_humps*> m_humps;
    double m_harm_tolerance = 1.0;
    double m_max_harm_level = 0.0;
    // The device whose input lock guards this spectrum, taken at construction.
    kvr::device* m_device = nullptr;
};

} // namespace kvr::scr

Q_DECLARE_METATYPE(kvr::scr::spec*)
