#pragma once

#include "kvr_math/kvr_math_global.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <complex>
#include <cstddef>
#include <deque>
#include <vector>

namespace kvr {
class analog_data;
}

namespace kvr::math {
class resampler;
}

namespace kvr::math::fftw {

class dbl;

// FFT of one channel, configured by JSON. Listens to the blocks of a source
// channel, decimates them to the requested upper frequency, collects frames of
// N samples, windows and zero-pads them and keeps the one-sided complex
// spectra (N/2 + 1 lines) of the newest avg frames. The object is its own
// output vector; what goes into it is the business of the derived kinds
// (update() is empty here).
//
// Runs in the thread that delivers the source's blocks, under the device's
// input lock; every reconfiguration takes the same lock. The transform output
// buffer is shared by all instances of the process and guarded by
// using_out_mutex, always taken after the device lock.
class KVR_MATH_EXPORT sngl : public QObject, public std::vector<double>
{
    Q_OBJECT
    Q_PROPERTY(QJsonArray data READ data_array NOTIFY changed)
    Q_PROPERTY(QJsonArray real READ real_array NOTIFY changed)
    Q_PROPERTY(QJsonArray imag READ imag_array NOTIFY changed)
    Q_PROPERTY(QJsonArray input_data READ input_data CONSTANT)
    Q_PROPERTY(QJsonArray win_buffer READ win_buffer CONSTANT)
    Q_PROPERTY(double acq_time READ acq_time CONSTANT)
    Q_PROPERTY(unsigned int acq_samples READ acq_source_samples CONSTANT)
    Q_PROPERTY(double resolution READ resolution WRITE set_res NOTIFY res_changed)

public:
    using complex_frame = std::vector<std::complex<double>>;

    // Longest frame, and the size of the shared transform output.
    static constexpr std::size_t max_frame = 1000000;

    sngl(kvr::analog_data* source, QJsonObject config);
    // No source, nothing connected, FFTW untouched.
    sngl();
    ~sngl() override;

    // Follows another channel and applies config; a null source changes nothing.
    void set_source(kvr::analog_data* source, const QJsonObject& config);
    kvr::analog_data* source() const { return m_source; }

    std::size_t samples() const { return std::size_t(m_N / 2); }
    double frequency() const { return m_frequency; }
    double beta() const { return m_beta; }
    quint64 avg() const { return m_avg; }

    // Decimated samples needed for a full average, and the time they take.
    double acq_samples() const;
    double acq_time() const;
    // Source samples per frame, N × D.
    quint32 acq_source_samples() const;
    // Filling of the frame being collected, 0 .. 1.
    double progress() const;

    // Append copies of every kept spectrum (oldest first), of the newest one,
    // and of the last complete frame before windowing.
    void get_ffts(std::vector<complex_frame>& out) const;
    void get_data(complex_frame& out) const;
    void get_buffer(std::vector<double>& out) const;

    void set_res(double value);
    void set_freq(double value);

    QJsonArray data_array() const;
    QJsonArray real_array() const;
    QJsonArray imag_array() const;
    QJsonArray input_data() const;
    QJsonArray win_buffer() const;

    // Guards the shared transform output and everything between a transform
    // and the update of the output vector.
    static QMutex using_out_mutex;

public slots:
    virtual void init(const QJsonObject& config);
    virtual QJsonObject config() const;
    virtual double resolution() const;
    virtual QJsonArray parameter_keys() const;
    virtual QJsonObject parameter(const QString& name) const;
    virtual bool set_parameter(const QString& name, const QVariant& value);
    // Turns the kept spectra into the output; called with using_out_mutex held.
    virtual void update();
    // Runs right after the transform, while the shared output holds the frame's
    // spectrum, for a kind whose works_on_shared_output() is true (the others
    // transform straight into the kept frame); called with using_out_mutex held.
    virtual void preprocess();
    virtual void do_fft();
    // Derives decimation, frame length and resolution from the settings and
    // restarts the frame when they changed.
    virtual void init_();

    // Restarts acquisition; a delay in seconds (not NaN) replaces the stored one.
    void start(double delay);
    void start();
    void stop();
    bool is_running() const { return m_running.load(std::memory_order_relaxed); }
    // Releases the buffers; blocks are ignored until start().
    void purge();

signals:
    void deleting();
    void changed();
    void finished();
    void freq_changed();
    void res_changed();
    void samples_changed();
    void progress_changed();
    void source_changed();
    void inited();

private slots:
    void data_recieved();
    void reset_source();
    void source_rate_changed();

protected:
    // Recomputes the window table for frames of n and its mean (beta).
    void set_window_buffer(std::size_t n);
    // The channel's reference level for dB views (1 without a source).
    double source_reference() const;
    // True while the buffers can hold a frame: false after purge() until start().
    bool tables_ready() const;
    // True for a kind whose preprocess() reworks the shared output: its frames
    // are transformed there and copied into the kept spectra.
    virtual bool works_on_shared_output() const;

    std::vector<double> m_buffer; // decimated samples of the frame being collected
    std::vector<double> m_last;   // the last complete frame, before windowing
    double m_frequency = 1000.0;
    double m_resolution = 1.0;
    double m_overlap = 0.0;
    quint64 m_overlap_samples = 0;
    int m_window = 0;
    double m_beta = 1.0;
    quint64 m_zeros = 0;
    quint64 m_D = 1;
    bool m_single_shot = false;
    std::atomic<bool> m_running{true};
    qint64 m_delay = 0;
    quint64 m_input_counter = 0;
    std::vector<double> m_window_table;
    double m_decay = 1.0;
    kvr::math::resampler* m_resampler = nullptr;
    bool m_window_changed = false;
    quint64 m_avg = 1;
    kvr::analog_data* m_source = nullptr;
    std::deque<complex_frame> m_frames; // newest avg spectra, oldest first
    std::vector<double> m_input;        // windowed, zero-padded frame
    quint64 m_N = 2000;
    quint64 m_frames_done = 0;
    bool m_forced_reset = false;

    // Transform output shared by every instance; entries 0 .. N/2 hold the
    // spectrum of the frame being processed when the kind works on it or keeps
    // no spectra (avg 0).
    alignas(64) static std::complex<double> _out[max_frame];

private:
    friend class dbl;

    void complete_frame(std::size_t frame_length);
};

} // namespace kvr::math::fftw
