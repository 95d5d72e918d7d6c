#pragma once

#include "kvr_math/kvr_math_global.h"

#include <kvr_core/analog_data.h>

#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <vector>

namespace kvr::math {

// A derived channel that passes every block of its source through one IIR
// filter and publishes the result as its own block. The design is a cascade of
// second-order sections (direct form II, state kept across blocks) built from
// the kind, type and parameters below; every rebuild clears the filter state.
//
// Setters, load and rate changes may come from any thread: the rebuild runs
// under the root device's input lock, the same lock the block processing runs
// under. Without a design (kind undef) the signal passes unchanged.
class KVR_MATH_EXPORT filter_iir : public kvr::analog_data
{
    Q_OBJECT
    Q_PROPERTY(kinds kind READ kind WRITE set_kind NOTIFY kind_changed)
    Q_PROPERTY(types type READ type WRITE set_type NOTIFY type_changed)
    Q_PROPERTY(int order READ order WRITE set_order NOTIFY order_changed)
    Q_PROPERTY(double frequency READ frequency WRITE set_frequency NOTIFY frequency_changed)
    Q_PROPERTY(double gain READ gain WRITE set_gain NOTIFY gain_changed)
    Q_PROPERTY(double width READ width WRITE set_width NOTIFY width_changed)
    Q_PROPERTY(double left READ left WRITE set_left NOTIFY band_changed)
    Q_PROPERTY(double right READ right WRITE set_right NOTIFY band_changed)
    Q_PROPERTY(double ripple READ ripple WRITE set_ripple NOTIFY ripple_changed)
    Q_PROPERTY(double stop READ stop WRITE set_stop NOTIFY stop_changed)
    Q_PROPERTY(double q READ q WRITE set_q NOTIFY q_changed)
    Q_PROPERTY(double slope READ slope WRITE set_slope NOTIFY slope_changed)

public:
    // Any int is a valid value (a kind or type outside the lists has no design).
    enum kinds : int
    {
        bessel = 0,
        butterworth = 1,
        chebyshev1 = 2,
        chebyshev2 = 3,
        elliptic = 4,
        legendre = 5,
        rbj = 6,
        undef = 7
    };
    Q_ENUM(kinds)

    enum types : int
    {
        lowpass = 0,
        highpass = 1,
        bandpass = 2,
        bandpass1 = 3, // RBJ: constant skirt gain
        bandpass2 = 4, // RBJ: 0 dB peak
        bandstop = 5,
        lowshelf = 6,
        highshelf = 7,
        bandshelf = 8,
        allpass = 9
    };
    Q_ENUM(types)

    // Orders accepted by set_order and load; others are clamped into the range.
    static constexpr int min_order = 1;
    static constexpr int max_order = 50;

    // A channel under source (a hidden child when hidden is true) with the
    // source's rate and unit: a first-order Butterworth low-pass at 100 Hz,
    // named "filter" and designed at once. Without a source it has no name and
    // no design until a setter, load or update_rate builds one.
    explicit filter_iir(kvr::analog_data* source = nullptr, bool hidden = false);
    ~filter_iir() override;

    kinds kind() const { return kinds(m_kind.load(std::memory_order_relaxed)); }
    // The response type. It hides data_model_node::type(), the node type,
    // which stays reachable through the base.
    types type() const { return types(m_type.load(std::memory_order_relaxed)); }
    int order() const { return m_order.load(std::memory_order_relaxed); }
    double frequency() const { return m_frequency.load(std::memory_order_relaxed); }
    double gain() const { return m_gain.load(std::memory_order_relaxed); }
    double width() const { return m_width.load(std::memory_order_relaxed); }
    double left() const;
    double right() const;
    double ripple() const { return m_ripple.load(std::memory_order_relaxed); }
    double stop() const { return m_stop.load(std::memory_order_relaxed); }
    double q() const { return m_q.load(std::memory_order_relaxed); }
    double slope() const { return m_slope.load(std::memory_order_relaxed); }

    // Clears the signal history of the current design; nothing without one.
    void reset() const;
    // Magnitude of the current design's response at f, a fraction of the
    // sample rate (0 to 0.5); 0 without a design.
    double response(double f) const;
    // Deletes the current design.
    void toNull();
    // Builds the design from the fields, or re-parameterises the existing
    // one (which keeps its family and type), clears its state and emits changed().
    void init();

    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;
    void get_state(QJsonObject& state) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;
    void set_data(std::vector<double>::iterator first, std::vector<double>::iterator last) override;
    // The source's rate changed: rebuilds with the new rate, then the
    // channel's own handling (children, rate_changed).
    void update_rate() override;

public slots:
    void set_kind(kinds value);
    void set_type(types value);
    // Clamped to min_order..max_order.
    void set_order(int value);
    void set_frequency(double value);
    void set_gain(double value);
    void set_width(double value);
    // Moves the lower band edge, keeping the upper one; ignored unless value < right().
    void set_left(double value);
    // Moves the upper band edge, keeping the lower one; ignored unless value > left().
    void set_right(double value);
    void set_ripple(double value);
    void set_stop(double value);
    void set_q(double value);
    void set_slope(double value);

signals:
    void kind_changed();
    void type_changed();
    void order_changed();
    void frequency_changed();
    void gain_changed();
    void width_changed();
    void band_changed();
    void ripple_changed();
    void stop_changed();
    void q_changed();
    void slope_changed();
    // Emitted after every rebuild.
    void changed();

private slots:
    // The channel's own rate handling, then the design follows: the device's
    // rate in a device tree, else the rate now stored for this channel.
    void set_rate(double rate) override;

private:
    struct design;

    // Rebuilds under the device lock; true when the rebuild replaced an
    // unsupported type by lowpass.
    bool rebuild();
    // Stores value into field when it differs by more than 1e-9, rebuilds,
    // and reports whether it acted.
    bool change(std::atomic<double>& field, double value, bool& type_fell_back);
    void emit_rebuilt(bool type_fell_back);

    std::unique_ptr<design> m_filter;
    std::atomic<int> m_kind{butterworth};
    std::atomic<int> m_type{lowpass};
    std::atomic<int> m_order{1};
    std::atomic<double> m_frequency{100.0};
    std::atomic<double> m_gain{0.0};
    std::atomic<double> m_width{10.0};
    std::atomic<double> m_ripple{1.0};
    std::atomic<double> m_stop{10.0};
    std::atomic<double> m_q{1.0};
    std::atomic<double> m_slope{1.0};
    // Mirror of the rate the base stores for this channel (its set_rate rule),
    // which set_rate hands to the design before the chain above has caught up.
    double m_stored_rate;
};

} // namespace kvr::math
