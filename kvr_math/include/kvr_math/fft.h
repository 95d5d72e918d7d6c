#pragma once

#include "kvr_math/kvr_math_global.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

namespace kvr {
class analog_data;
class device;
} // namespace kvr

namespace kvr::math {

class filter_iir;

// Framed FFT of one channel: the engine under the property-based spectral
// objects. A hidden low-pass channel under the source band-limits the stream
// (an order-10 elliptic at M x resolution when the stream is decimated; none
// without decimation), frames of S channel samples are cut from its output,
// decimated by D, windowed and transformed (real to complex, unnormalised).
// The object is the sequence of complex bins of the last frame; it emits
// changed() after each frame and its owner reads the bins.
//
// Everything runs in the thread that delivers the channel's blocks, under the
// device's input lock; setters and re-initialisation take the same lock.
class KVR_MATH_EXPORT fft : public QObject, public std::vector<std::complex<double>>
{
    Q_OBJECT

public:
    enum windows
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

    // Longest frame in channel samples; finer resolutions are refused.
    static constexpr quint64 max_frame = quint64(1) << 24;

    explicit fft(kvr::analog_data* source);
    ~fft() override;

    double frequency() const { return m_frequency.load(std::memory_order_relaxed); }
    double resolution() const { return m_resolution.load(std::memory_order_relaxed); }
    windows window() const { return windows(m_window.load(std::memory_order_relaxed)); }
    int lines() const { return m_lines.load(std::memory_order_relaxed); }
    int overlap() const { return m_overlap.load(std::memory_order_relaxed); }
    // The source channel; null once the filter channel has gone.
    kvr::analog_data* ad() const;
    // Filtered samples received since the last re-initialisation.
    quint64 samples() const { return m_samples.load(std::memory_order_relaxed); }
    // Decimated rate.
    double fs() const { return m_fs.load(std::memory_order_relaxed); }
    unsigned decimation() const { return m_D.load(std::memory_order_relaxed); }
    // The window table, or null when it is empty.
    const std::vector<double>* window_data() const;
    // Lines a consumer reads, DC included (M). Hides the vector's size: the
    // number of bins held is size_all().
    qint64 size() const { return m_M.load(std::memory_order_relaxed); }
    quint64 size_all() const { return m_size_all.load(std::memory_order_relaxed); }
    // Channel samples per frame (S).
    quint64 frame_samples() const { return m_S.load(std::memory_order_relaxed); }
    // Seconds between two frames.
    double acq_time() const;
    // The low-pass channel the frames are cut from (null once deleted).
    kvr::math::filter_iir* filter() const;

    // Clamped to half the channel rate; derives decimation, decimated rate,
    // snapped resolution and lines. Remembered until the channel has a rate.
    void set_frequency(double value);
    // Snapped to an integer division of the decimated rate; ignored unless
    // 0 < value < fs / 2 and the frame stays within max_frame.
    void set_resolution(double value);
    void set_lines(int value);
    void set_window(windows value);
    // Percent, 0..99.
    void set_overlap(int value);
    void set_zero_padding_coef(double value);

    // Re-sizes every buffer from the settings and reconfigures the low-pass;
    // discards a partly filled frame and restarts the sample counter.
    void init();

signals:
    void frequency_changed();
    void resolution_changed();
    void window_changed();
    void lines_changed();
    void overlap_changed();
    void initialized();
    void changed();
    void deleting();
    void progress(double value);

private slots:
    virtual void data_changed();
    virtual void set_rate(double value);
    void reset_ad();

private:
    double channel_rate() const;
    // Frequency, decimation, decimated rate, snapped resolution and lines for
    // frequency f at the channel rate.
    void derive(double f, double rate);
    void cleanup();
    void fill_window();
    void frame_check();

    QPointer<kvr::math::filter_iir> m_filter;
    kvr::device* m_device = nullptr;
    std::atomic<quint64> m_samples{0};
    std::atomic<double> m_frequency{0.0};
    std::atomic<double> m_resolution{10.0};
    std::atomic<int> m_window{rectangular};
    std::atomic<int> m_lines{20};
    std::atomic<int> m_overlap{0};
    quint64 m_N = 0;
    quint64 m_B = 0;
    std::atomic<qint64> m_M{0};
    std::atomic<quint64> m_size_all{0};
    std::atomic<double> m_fs{0.0};
    double m_half_rate = 0.0;
    std::atomic<unsigned> m_D{1};
    std::atomic<quint64> m_S{0};
    std::vector<double> m_window_table;
    std::vector<double> m_frame;
    quint64 m_fill = 0;
    quint64 m_O = 0;
    std::vector<double> m_input;
    quint64 m_L = 0;
    double m_zero_padding = 0.0;
    // The frequency asked for before the channel had a rate, and the rate the
    // decimation was derived for.
    double m_requested = 0.0;
    double m_derived_rate = 0.0;
    std::atomic<double> m_rate{0.0};
};

} // namespace kvr::math
