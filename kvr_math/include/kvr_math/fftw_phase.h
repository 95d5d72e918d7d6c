#pragma once

#include "kvr_math/fftw_sngl.h"

namespace kvr::math::fftw {

// Phase spectrum: the mean angle of each line over the kept spectra, in
// radians or degrees. zero_based gives -pi .. pi; positive maps every angle
// into 0 .. 2 pi and negative into -2 pi .. 0 before averaging.
class KVR_MATH_EXPORT phase : public sngl
{
    Q_OBJECT

public:
    enum views
    {
        rad = 0,
        deg = 1
    };
    Q_ENUM(views)
    enum ranges
    {
        zero_based = 0,
        positive = 1,
        negative = 2
    };
    Q_ENUM(ranges)

    phase(kvr::analog_data* source, QJsonObject config);
    phase();

    views view() const { return views(m_view); }
    void set_view(views value);
    ranges range() const { return ranges(m_range); }
    void set_range(ranges value);

public slots:
    void init(const QJsonObject& config) override;
    QJsonArray parameter_keys() const override;
    QJsonObject parameter(const QString& name) const override;
    bool set_parameter(const QString& name, const QVariant& value) override;
    void update() override;

private:
    int m_view = rad;
    int m_range = zero_based;
};

} // namespace kvr::math::fftw
