#pragma once

#include "kvr_math/fftw_dbl.h"

#include <QString>

#include <vector>

namespace kvr::math::fftw {

// Cross-correlation of two channels of one device over records of "time"
// seconds at the full channel rate, linear (zero-padded) or circular, with one
// of four normalisations. Output: one value per lag, lag 0 first, 1 / rate
// apart; a peak at lag k means channel 0 follows channel 1 by k samples.
class KVR_MATH_EXPORT corr : public dbl
{
    Q_OBJECT

public:
    enum modes
    {
        linear = 0,
        circular = 1
    };
    Q_ENUM(modes)
    enum normalizations
    {
        sum = 0,
        record_length = 1,
        overlap_length = 2,
        coefficient = 3
    };
    Q_ENUM(normalizations)

    // Longest record: the frames of twice its length must fit the shared
    // transform output of the single-channel vovezeros.
    static constexpr int max_record = int(sngl::max_frame / 2);

    corr(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config);
    corr();

    int length() const { return m_length; }
    modes mode() const { return modes(m_mode); }
    normalizations normalization() const { return normalizations(m_normalization); }
    bool subtract_mean() const { return m_subtract_mean; }

    // "correlation_mode", "normalization" or "subtract_mean": accepts a value
    // that is a whole number in the option's range (or a boolean for
    // subtract_mean) and answers whether it did.
    bool set_option(const QString& name, const QVariant& value);

    // The correlation of two records, lags 0 .. |x| - 1. Empty when a record is
    // empty. On failure the result is empty and *error (when given) names the
    // cause: "Circular correlation requires equal frame lengths", "Correlation
    // frame too large" or "Cannot create correlation FFT plan". Does not touch
    // the shared transform output or its mutex.
    static std::vector<double> calculate(std::vector<double> x, std::vector<double> y, bool circular,
                                         normalizations normalization, bool subtract_mean,
                                         QString* error = nullptr);

public slots:
    double resolution() const override;
    QJsonObject config() const override;
    QJsonArray parameter_keys() const override;
    QJsonObject parameter(const QString& name) const override;
    bool set_parameter(const QString& name, const QVariant& value) override;
    void init(const QJsonObject& config) override;
    void init() override;
    void update() override;

private:
    static int record_from_time(double rate, double seconds);

    int m_length = 1;
    int m_mode = linear;
    int m_normalization = sum;
    bool m_subtract_mean = false;
    bool m_busy = false;
    std::vector<double> m_x;
    std::vector<double> m_y;
};

} // namespace kvr::math::fftw
