#pragma once

#include "kvr_math/kvr_math_global.h"

#include <kvr_core/analog_data.h>

#include <QDomElement>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace kvr::math::moving {

// Base of the sliding-window statistics. The statistic is a channel: it keeps
// the last N samples of its input in a ring (N = window time x rate, 1 ..
// 2^28) and replaces every incoming sample by the statistic over the window
// that ends at that sample, so its block has the input's length and rate.
// Kinds supply the running state through remove_value / add_value / get_value.
//
// In a channel tree it is a (usually hidden) child of its source and is fed by
// the source's publishing step; standalone it is made with a rate and fed by
// its creator through set_data(). The node joins its parent's lists in the
// base constructor, before a kind's members exist: under a device that
// delivers blocks, construct it under the device lock.
class KVR_MATH_EXPORT data : public kvr::analog_data
{
    Q_OBJECT
    Q_PROPERTY(double time READ time WRITE set_time NOTIFY time_changed)

public:
    static constexpr int max_window = 268435456;

    data(kvr::analog_data* parent, bool hidden);
    explicit data(double rate);
    ~data() override;

    // Window length / the current rate, computed on every call.
    double time() const;
    // Both give the window length in samples.
    qint64 count() const { return m_length; }
    int values_size() const { return m_length; }
    // Samples held in the ring (less than the window while it fills).
    std::size_t real_count() const { return m_values.size(); }

    // Works the window length out again from the rate and the window time and
    // empties the ring.
    void init_values_buffer();
    // Clears the ring, the counter and the kind's state, under the device lock.
    void reset();

    // The statistic over the current window.
    virtual double get_value() const = 0;
    // The i-th oldest sample of the ring, 0 <= i < real_count().
    virtual double value_at(int i) const;

    void set_data(std::vector<double>::iterator first, std::vector<double>::iterator last) override;
    void update_rate() override;
    void save(QDomElement& element) override;
    void load(const QDomElement& element) override;
    QJsonObject settings() const override;
    bool set_parameter(const QString& name, const QVariant& value) override;

    // Takes a script's configuration object member by member, in the order of
    // the names: "name", "color" (default 1) and "time" (s, default 1) here,
    // a kind's own members in its apply_member. "src" names the source and is
    // its creator's. Returns the names of the members the kind does not take,
    // in that order.
    QStringList apply(const QJsonObject& config);

public slots:
    void set_time(double seconds);

signals:
    void time_changed();

protected:
    // Takes one member of apply(); false for a member the kind does not take.
    virtual bool apply_member(const QString& key, const QJsonValue& value);

    // The oldest sample leaves the window (called before add_value).
    virtual void remove_value(double value) = 0;
    // The newest sample enters the window.
    virtual void add_value(double value) = 0;
    // Clears what depends on the window; kinds clear their state and end in
    // this base version, which works the window out again.
    virtual void reset_time();
    // Empties the ring and sets the sample counter and write position to 0.
    virtual void reset_state();
    // Replaces every sample of [first, last) by the statistic over the window
    // ending there, through remove_value, add_value and get_value. A kind may
    // bind those calls statically with run() when it is the object's exact
    // class, so that its running state stays in registers.
    virtual void process(double* first, double* last);

    // The per-sample driving of process() with the three operations given:
    // remove(leaving sample), add(new sample), get() -> output. While they run,
    // sample_counter() and write_position() describe the sample being added,
    // as for the virtual operations. Once the ring is full the loop walks it
    // by pointer, without the fill test and the vector's size bookkeeping.
    // An operation may emit a signal whose receiver resets the window; the
    // loop then takes up the rest of the block with the new window.
    template <typename Remove, typename Add, typename Get>
    void run(double* first, double* last, Remove&& remove, Add&& add, Get&& get)
    {
        double* sample = first;
        while (sample != last) {
            const quint64 epoch = m_epoch;
            if (m_values.size() < std::size_t(m_length)) {
                // Filling: the ring grows by one. Storage that cannot be had
                // turns the rest of the window's output into NaN.
                if (m_values.size() == m_values.capacity() && !grow_ring()) {
                    std::fill(sample, last, std::numeric_limits<double>::quiet_NaN());
                    return;
                }
                const double x = *sample;
                m_values.push_back(x);
                add(x);
                ++m_counter;
                if (m_epoch == epoch && ++m_write == m_length)
                    m_write = 0;
                *sample++ = get();
                continue;
            }
            // The counter and the write position live in registers; the
            // members are only stored, for the operations to read.
            double* const ring = m_values.data();
            const int length = m_length;
            int write = m_write;
            quint64 counter = m_counter;
            do {
                const double x = *sample;
                double& slot = ring[write];
                remove(slot);
                slot = x;
                add(x);
                if (m_epoch != epoch) {
                    // The window (or the whole state) was reset under add:
                    // the ring starts empty.
                    ++m_counter;
                    *sample++ = get();
                    break;
                }
                m_counter = ++counter;
                if (++write == length)
                    write = 0;
                m_write = write;
                *sample++ = get();
            } while (sample != last);
        }
    }

    // The kind's own storage for the window (beyond the ring) was refused;
    // checked after every block. A kind that answers true gives NaN from the
    // refused sample on until its window is reset.
    virtual bool storage_refused() const noexcept { return false; }
    // After a block: logs the warning of a kind's refused storage, once per
    // window.
    void note_kind_refusal() noexcept
    {
        if (!m_refused && storage_refused())
            refuse_window();
    }

    // A block loop for kinds whose operations send no signal: the filling
    // ring goes through fill(from, to), which must leave it full (a run()
    // over the range does), and the full ring through
    // chunk(block, span, ring) for span samples from the write position on,
    // never past the ring's end; chunk returns the samples it took (at least
    // one) and has counted them with advance_full().
    template <typename Fill, typename Chunk>
    void run_chunks(double* first, double* last, Fill&& fill, Chunk&& chunk)
    {
        while (first != last) {
            const std::size_t length = std::size_t(m_length);
            const std::size_t left = std::size_t(last - first);
            if (m_values.size() != length) {
                double* const to = first + std::min(left, length - m_values.size());
                fill(first, to);
                first = to;
                continue;
            }
            const std::size_t slot = std::size_t(m_write);
            first += chunk(first, std::min(left, length - slot), m_values.data() + slot);
        }
    }

    // Samples processed since the last state reset; while add_value or
    // remove_value runs it is the index of the sample being added.
    quint64 sample_counter() const { return m_counter; }
    // Ring index of the sample being added (or leaving) while add_value or
    // remove_value runs: a sample keeps its index for as long as it is held.
    int write_position() const { return m_write; }
    // Changes with every ring reset (window or state): a block loop that keeps
    // what depends on the window (such as the rate) refreshes it then.
    quint64 window_epoch() const { return m_epoch; }
    // The values ring by slot (not oldest first).
    const double* ring() const { return m_values.data(); }
    // For a block loop that stores k samples into a full ring itself, from
    // the write position on without passing the ring's end: counts them and
    // moves the write position past them.
    double* full_ring() { return m_values.data(); }
    void advance_full(int k)
    {
        m_counter += quint64(k);
        m_write += k;
        if (m_write == m_length)
            m_write = 0;
    }

private:
    // Makes room in the filling ring for more samples, up to the window.
    // False once storage was refused: a warning is logged the first time, and
    // the statistic's output stays NaN until the window is reset.
    bool grow_ring() noexcept;
    // Storage for the window was refused: logs the warning, and the ring
    // grows no more until the window is reset.
    void refuse_window() noexcept;
    // Fills the own block (already sized) from source, or takes it as it is
    // for a null source, and runs process() over it.
    void run_block(const double* source);

    int m_length = 0;
    quint64 m_counter = 0;
    std::vector<double> m_values;
    int m_write = 0;
    double m_time = 1.0;
    // Counts the ring resets, so that a block loop sees one made under it.
    quint64 m_epoch = 0;
    // Storage for the window (the ring's or the kind's) was refused; cleared
    // by a window reset.
    bool m_refused = false;
};

} // namespace kvr::math::moving
