#pragma once

#include "kvr_hw_global.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <QMetaObject>
#include <QString>
#include <QVariant>

#include <atomic>

namespace kvr::math::instant {
class rms;
} // namespace kvr::math::instant
namespace kvr::math::moving {
class offset;
class avg;
} // namespace kvr::math::moving

namespace kvr::hw {

// One analog input of a driver: a channel under the driver's device node that
// turns raw values of the interleaved block into engineering units,
//   published = scale * s * raw / (sensitivity * gain) - offset,  s = -1 when inverting,
// with the front-end parameters of the input (sensitivity, gain, offset,
// reference, inversion, IEPE supply, AC coupling) and the modes the hardware
// offers.
//
// set_data() runs in the thread that delivers the driver's blocks, under the
// device's input lock; the parameters it reads are atomics written by the
// owner thread's setters, so a change applies from the next block.
class KVR_HW_EXPORT analog_input : public kvr::analog_data
{
    Q_OBJECT
    Q_PROPERTY(double reference READ reference WRITE set_reference NOTIFY reference_changed)
    Q_PROPERTY(double sensitivity READ sensitivity WRITE set_sensitivity NOTIFY sensitivity_changed)
    Q_PROPERTY(bool iepe READ is_iepe WRITE set_iepe NOTIFY iepe_changed)

public:
    analog_input(QString name, bool iepe_capable, bool coupling_capable, kvr::device* device);
    ~analog_input() override;

    bool is_iepe() const { return m_iepe; }
    void set_iepe(bool value);
    bool is_coupling() const { return m_coupling; }
    void set_coupling(bool value);
    double sensitivity() const { return m_sensitivity.load(std::memory_order_relaxed); }
    void set_sensitivity(double value);
    void set_reference(double value);
    double gain() const { return m_gain.load(std::memory_order_relaxed); }
    void set_gain(double value);
    double offset() const { return m_offset.load(std::memory_order_relaxed); }
    void set_offset(double value);
    bool is_inverting() const { return m_inverting.load(std::memory_order_relaxed); }
    void set_inverting(bool value);

    // Picks every stride-th value from index on out of a block of count values,
    // converts it and publishes the result down the tree.
    void set_data(double* values, int count, int index, int stride);
    using kvr::analog_data::set_data;

    // The values the conversion reads, as set_data() reads them. Equal
    // means equal bits, so that equal parameters convert alike.
    struct conversion
    {
        double sensitivity = 0;
        double gain = 0;
        double scale = 0;
        double offset = 0;
        bool inverting = false;
        bool same_as(const conversion& other) const;
    };
    conversion conversion_parameters() const;
    // Converts n values, every stride-th from in on, with p into out, as
    // set_data() with those parameters does.
    static void convert_values(const conversion& p, const double* in, int n, int stride, double* out);
    // Publishes a block converted by convert_values() with this input's
    // current parameters: the block and everything after it are those of
    // set_data() on the raw values. The block's storage is exchanged with the
    // input's, so that converted holds the previous block afterwards.
    void publish_converted(std::vector<double>& converted);

    // Adds the last moving 1 s mean of the published samples to the offset,
    // so that the following samples have a mean near 0.
    void offset_to_zero();
    // Measured RMS / calibration reference value; 0 while calibration is off
    // or the reference is not positive. Applying it as "clbr_const"
    // multiplies the sensitivity, so that the reference signal then measures
    // the reference value.
    double get_clbr_constant() const;

    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;
    void get_state(QJsonObject& state) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;
    double reference() const override { return m_reference.load(std::memory_order_relaxed); }

    // Sets both mode flags; hardware inputs override it to switch the channel.
    virtual void set_mode(bool iepe, bool coupling);

signals:
    void iepe_changed();
    void coupling_changed();
    void sensitivity_changed();
    void clbr_constant_changed(QString name, QVariant value);

protected:
    // Inputs without a calibration path (generated signals) switch it off.
    void set_calibration_offered(bool offered) { m_calibration_offered = offered; }
    // The hidden offset and mean read the same samples: fed in one pass.
    void feed_children(std::vector<double>::iterator first, std::vector<double>::iterator last) override;

private slots:
    void send_clbr_constant();

private:
    // Calibration: the descriptor entries and the settings names it handles.
    void add_calibration_settings(QJsonObject& settings) const;
    bool set_calibration_parameter(const QString& name, const QVariant& value);
    // Creates and deletes the RMS measure under the device lock.
    void start_calibration();
    void stop_calibration();

    bool m_calibration_offered = true;
    bool m_iepe = false;
    bool m_coupling = false;
    std::atomic<double> m_sensitivity{0.001};
    std::atomic<double> m_gain{1.0};
    std::atomic<double> m_offset{0.0};
    std::atomic<bool> m_inverting{false};
    std::atomic<double> m_reference{1000.0};
    const bool m_iepe_capable;
    const bool m_coupling_capable;
    // Calibration state: the RMS measure exists while calibrating; the two
    // hidden statistics follow every published block.
    kvr::math::instant::rms* m_rms = nullptr;
    QMetaObject::Connection m_rms_changed;
    double m_clbr_value = 1.0;
    kvr::math::moving::offset* m_offset_statistic = nullptr;
    kvr::math::moving::avg* m_mean_statistic = nullptr;
};

} // namespace kvr::hw

Q_DECLARE_METATYPE(kvr::hw::analog_input*)
