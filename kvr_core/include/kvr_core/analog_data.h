#pragma once

#include "data_model_node.h"
#include "device_hold.h"
#include "kvr_core_global.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <iterator>
#include <vector>

namespace kvr {
// The sample block type of a channel.
using sample_block = std::vector<qreal>;
} // namespace kvr

// The block of a channel is reachable through the meta-object cast as
// "std::vector<qreal>": qobject_cast<kvr::sample_block*>(object).
Q_DECLARE_INTERFACE(kvr::sample_block, "std::vector<qreal>")

namespace kvr {

class device;

// One signal channel: a node of the model tree that is at the same time its
// current block of samples (the vector holds the block delivered last, already
// scaled). Publishing a block records history, scales it, feeds every child
// channel depth-first and then emits data_changed(). In a device tree the rate
// is the device's rate.
class KVR_CORE_EXPORT analog_data : public data_model_node, public std::vector<double>
{
    Q_OBJECT
    Q_INTERFACES(kvr::sample_block)
    Q_PROPERTY(double rate READ get_rate WRITE set_rate NOTIFY rate_changed)
    Q_PROPERTY(int color READ color WRITE set_color NOTIFY color_changed)
    Q_PROPERTY(double scale READ scale WRITE set_scale NOTIFY scale_changed)
    Q_PROPERTY(QString unit READ unit WRITE set_unit NOTIFY unit_changed)
    Q_PROPERTY(double reference READ reference NOTIFY reference_changed)
    Q_PROPERTY(double history READ history WRITE set_history NOTIFY history_changed)
    Q_PROPERTY(quint64 ptr READ ptr CONSTANT)
    Q_PROPERTY(size_t size READ count CONSTANT)
    Q_PROPERTY(double back_value READ back_value NOTIFY data_changed)
    Q_PROPERTY(double front_value READ front_value NOTIFY data_changed)

public:
    // The hold of device_hold.h over the channel's root device: nothing when
    // the root is not a device; the device taken at construction is the one
    // released, even if the channel is deleted meanwhile. The tag is ignored.
    class KVR_CORE_EXPORT device_lock : public kvr::device_hold
    {
    public:
        explicit device_lock(const analog_data* channel, const QString& tag = QString());
    };

    // A channel under any node (a driver input under its device).
    analog_data(kvr::data_model_node* parent, bool hidden = false);
    // A free-standing channel with its own rate.
    explicit analog_data(double rate);
    // A derived channel under a source channel: takes its rate and unit and
    // follows its reference. Without a source the rate is 100000. The channel
    // joins its source's children in the base constructor; while samples may
    // flow, construct derived classes under the device lock so that the data
    // thread never feeds a half-built object.
    analog_data(kvr::analog_data* parent, bool hidden = false);
    ~analog_data() override;

    int color() const { return m_color.load(std::memory_order_relaxed); }
    double scale() const { return m_scale.load(std::memory_order_relaxed); }
    QString unit() const;

    // The rate of the device above the channel, else the own rate of the
    // topmost channel.
    double get_rate() const;

    void lock_device(const QString& tag = QString()) const;
    void unlock_device(const QString& tag = QString()) const;

    // The topmost channel in the chain of channel ancestors.
    analog_data* analog_data_root();

    // Process-unique identity of the channel (2^48, 2^48 + 1, ...; never an
    // address).
    quint64 ptr() const { return m_ptr; }
    // The live channel with that identity, or null.
    static analog_data* from_ptr(quint64 id);

    double front_value() const;
    double back_value() const;
    void get_data(std::back_insert_iterator<std::vector<double>> out) const;

    // Replaces the block by one sample 0.0 here and in every child channel.
    void purge();

    void set_history(double seconds);
    double history() const;
    void copy_history(std::vector<double>& out, double& rate) const;
    bool history_capture_ready() const;
    // Makes channels of one device record the same stretch of time into
    // buffers of equal length.
    static bool start_history_capture_group(const QList<kvr::analog_data*>& channels, double seconds);

    void generate_color();
    static void hsv_to_rgb(float h, float s, float v, int& r, int& g, int& b);

    // Hue of the next generated colour, in degrees.
    static std::atomic<float> h;
    // Unit names offered by the unit entry of the descriptor.
    static QStringList units;

    virtual void set_data(std::vector<double>::iterator first, std::vector<double>::iterator last);
    virtual double reference() const;
    virtual void update_rate();
    virtual void set_rate(double rate);

    bool is_checkable() const override { return true; }
    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;
    void get_state(QJsonObject& state) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;

public slots:
    void set_color(int value);
    void set_scale(double value);
    void set_unit(QString value);
    QJsonArray getHistoryArray() const;
    size_t count() const { return size(); }
    double value_at(size_t idx) const;

signals:
    void data_changed();
    void rate_changed();
    void color_changed();
    void scale_changed();
    void unit_changed();
    void reference_changed();
    void history_changed();
    void ad_rate_changed(kvr::analog_data* channel);

protected:
    // The publishing step for the channel's own block once it is scaled:
    // records history, feeds the children and emits data_changed(). A
    // subclass that scales while it fills its block publishes through it.
    void publish_scaled(std::vector<double>::iterator first, std::vector<double>::iterator last);
    // The publishing step's feeding of the child channels, by position:
    // ordinary children first, then hidden ones. A channel whose hidden
    // children read the same samples may feed some of them in one pass.
    virtual void feed_children(std::vector<double>::iterator first, std::vector<double>::iterator last);
    // Feeds one node of the child lists, when it is a channel.
    static void feed_child(data_model_node* child, std::vector<double>::iterator first,
                           std::vector<double>::iterator last);

private:
    void register_ptr();
    template <typename F>
    void for_each_channel_child(bool with_hidden, F&& f) const;

    std::atomic<double> m_rate{0.0};
    std::atomic<int> m_color{0};
    std::atomic<double> m_scale{1.0};
    QString m_unit;
    std::vector<double> m_history;
    size_t m_write_pos = 0;
    size_t m_capture_fill = 0;
    std::atomic<bool> m_capture_active{false};
    quint64 m_ptr = 0;
};

} // namespace kvr

Q_DECLARE_METATYPE(kvr::analog_data*)
