#pragma once

#include "kvr_math/moving_data.h"

#include <QJsonArray>

#include <atomic>
#include <iterator>
#include <vector>

namespace kvr::math::moving {

// Moving correlation of a channel with a fixed reference of M samples: for
// every input sample, how well the M samples ending there match the reference.
// The window is always the reference length. Methods:
// - factor: Pearson coefficient (-1..1) of the window and the reference;
// - faltung: sum of products of the window with the mean-free reference (a
//   direct convolution carried across blocks by overlap-add), not normalised;
// - fft: the FFT correlation of the last M - 1 samples and the new block, with
//   the chosen normalisation and mean removal.
// Windows not yet full (or invalid) read NaN; faltung counts samples before
// the last reset as 0. The reference is saved as Base64 big-endian doubles.
class KVR_MATH_EXPORT corr : public data
{
    Q_OBJECT
    Q_PROPERTY(methods method READ method WRITE set_method NOTIFY method_changed)
    Q_PROPERTY(
        normalizations normalization READ normalization WRITE set_normalization NOTIFY normalization_changed)
    Q_PROPERTY(bool subtract_mean READ subtract_mean WRITE set_subtract_mean NOTIFY subtract_mean_changed)

public:
    enum methods : int
    {
        fft = 0,
        faltung = 1,
        factor = 2
    };
    Q_ENUM(methods)
    enum normalizations : int
    {
        sum = 0,
        record_length = 1,
        overlap_length = 2,
        coefficient = 3
    };
    Q_ENUM(normalizations)

    corr(kvr::analog_data* parent, methods method, bool hidden);
    // With the fft method.
    corr(kvr::analog_data* parent, bool hidden);
    ~corr() override;

    methods method() const { return methods(m_method.load(std::memory_order_relaxed)); }
    void set_method(methods value);
    normalizations normalization() const
    {
        return normalizations(m_normalization.load(std::memory_order_relaxed));
    }
    // Values above coefficient are ignored.
    void set_normalization(normalizations value);
    bool subtract_mean() const { return m_subtract_mean.load(std::memory_order_relaxed); }
    void set_subtract_mean(bool value);

    // The reference; starts every method over.
    void set_array_y(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last);
    void get_array_y(std::back_insert_iterator<std::vector<double>> out) const;
    // Overlap-add carry of faltung: M - 1 zeros (none without a reference).
    void reset_tais();

    double get_value() const override;
    void set_data(std::vector<double>::iterator first, std::vector<double>::iterator last) override;
    void update_rate() override;
    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;

public slots:
    // Elements that are not numbers count as 0.
    void set_reference(const QJsonArray& array);

signals:
    void method_changed();
    void normalization_changed();
    void subtract_mean_changed();

protected:
    // "method" (default fft) and "reference"; "time" is not taken, the
    // window being the reference's length.
    bool apply_member(const QString& key, const QJsonValue& value) override;
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_state() override;

private:
    void clear_running();
    void run_faltung();
    void run_fft(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last);

    std::atomic<int> m_method;
    std::atomic<int> m_normalization;
    std::atomic<bool> m_subtract_mean{true};
    std::vector<double> m_history;
    std::vector<double> m_reference;
    std::vector<double> m_centred;
    std::vector<double> m_tails;
    std::vector<double> m_input; // faltung's copy of the block
    double m_window_sum = 0;
    double m_window_sum_squares = 0;
    double m_reference_energy = 0;
    // The window twice over, so that the M samples ending at the newest one
    // lie side by side: [m_mirror_at, m_mirror_at + M).
    std::vector<double> m_mirror;
    std::size_t m_mirror_at = 0;
};

} // namespace kvr::math::moving
