#pragma once

#include "adc.h"
#include "kvr_hw_global.h"
#include "player_file.h"

#include <QJsonArray>

#include <atomic>
#include <vector>

namespace kvr::hw {

// A driver that plays a recorded signal file as if it came from hardware.
// start(path, r) opens the recording through the reader its suffix selects and
// creates one input per recorded channel; with r == 0 it also plays: a
// low-priority thread reads interval milliseconds of recording per tick (a
// tick every interval / speed milliseconds) across the effective ranges,
// optionally in a loop, optionally keeping every n-th frame behind an order-8
// elliptic low-pass, and hands the frames to a synchronous ring buffer, so
// blocks reach channels, analysis, recorders and scripts in the player's
// thread.
//
// Parameters (get_parameter / set_parameter): 0 total time, 1 play time,
// 2 cyclic, 3 speed, 4 the sidecar object, 5 output rate (sets the rate
// divider), 6 position time, 7 the driver's uuid, 8 the recording's path.
class KVR_HW_EXPORT player : public adc
{
    Q_OBJECT
    Q_PROPERTY(QJsonArray stored_ranges READ stored_ranges CONSTANT)
    Q_PROPERTY(QJsonArray custom_ranges READ custom_ranges WRITE set_custom_ranges)
    Q_PROPERTY(double play_time READ play_time)
    Q_PROPERTY(qulonglong play_samples READ play_samples)
    Q_PROPERTY(bool play_all READ play_all WRITE set_play_all)
    Q_PROPERTY(bool cyclic READ cyclic WRITE set_cyclic)

public:
    using frame_ranges = player_file::frame_ranges;

    explicit player(QObject* parent = nullptr);
    ~player() override;

    // The open recording's reader, or null.
    player_file* file() const { return m_reader; }

    bool cyclic() const { return m_cyclic.load(std::memory_order_relaxed); }
    void set_cyclic(bool value) { m_cyclic.store(value, std::memory_order_relaxed); }
    bool play_all() const { return m_play_all.load(std::memory_order_relaxed); }
    void set_play_all(bool value) { m_play_all.store(value, std::memory_order_relaxed); }
    void set_target_samples(unsigned long long frames) { m_target.store(frames, std::memory_order_relaxed); }
    void set_intervalms(double ms);
    double speed() const { return m_speed.load(std::memory_order_relaxed); }
    int rate_divider() const { return m_divider.load(std::memory_order_relaxed); }

    // Frames and seconds of the custom ranges, else of the sidecar's ranges,
    // else of the whole recording; play-all mode is not considered.
    quint64 total_samples() const;
    double total_time() const;
    // The same, but the whole recording in play-all mode.
    quint64 play_samples() const;
    double play_time() const;

    // Objects {"min", "max"} in seconds; when there are any they replace the
    // sidecar's ranges.
    void set_custom_ranges(const QJsonArray& ranges);
    QJsonArray custom_ranges() const;
    QJsonArray stored_ranges() const;
    void set_ranges(frame_ranges::const_iterator first, frame_ranges::const_iterator last);

    // Length covered by ranges walked in list order (overlapping and touching
    // ones merge).
    static quint64 union_length(const frame_ranges& ranges);

    QString type() const override;

public slots:
    bool start(QString id, double rate) override;
    // Plays the prepared recording again from its first range.
    void start();
    void purge();
    void get_parameter(int idx, QVariant& value) override;
    void set_parameter(int idx, const QVariant& value) override;

protected:
    void run() override;
    analog_input* create_ai(int index) override;

private:
    frame_ranges effective_ranges() const;
    QUuid driver_uuid();

    player_file* m_reader = nullptr;
    std::atomic<bool> m_cyclic{false};
    std::atomic<double> m_play_time{0.0};
    std::atomic<double> m_position_time{0.0};
    std::atomic<double> m_speed{1.0};
    std::atomic<int> m_divider{1};
    std::atomic<bool> m_play_all{false};
    frame_ranges m_custom_ranges;
    std::atomic<quint64> m_target{0};
    std::atomic<quint64> m_interval{100};

    // Fixed by start() for the run it begins.
    frame_ranges m_run_ranges;
    int m_run_divider = 1;
    double m_run_total_time = 0.0;
    std::vector<double> m_block;
};

} // namespace kvr::hw

Q_DECLARE_METATYPE(kvr::hw::player*)
