#pragma once

#include "kvr_math/fftw_sngl.h"
#include "kvr_math/kvr_math_global.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

namespace kvr {
class analog_data;
class device;
} // namespace kvr

namespace kvr::math::fftw {

// Base of the vovezeros that compare two channels of one device. Owns one
// single-channel vovezero per channel, configures both alike and calls the
// kind's update() once both have produced a frame. The pair acts on an event
// only while both vovezeros have completed the same number of frames, so
// frames of different times are never combined; when a block holds several
// frames, only its last pair is combined.
//
// Channels on different devices leave the pair inert: it creates nothing,
// connects nothing and never produces output.
class KVR_MATH_EXPORT dbl : public QObject, public std::vector<double>
{
    Q_OBJECT
    Q_PROPERTY(QJsonArray data READ data_array NOTIFY changed)
    Q_PROPERTY(double acq_time READ acq_time CONSTANT)
    Q_PROPERTY(double resolution READ resolution CONSTANT)
    Q_PROPERTY(QObject* fft0 READ fft0_object CONSTANT)
    Q_PROPERTY(QObject* fft1 READ fft1_object CONSTANT)

public:
    // fft0 / fft1 null: plain vovezeros are made on the channels with config.
    // Given ones are taken over and configured with config.
    dbl(kvr::analog_data* source0, kvr::analog_data* source1, QJsonObject config, sngl* fft0, sngl* fft1);
    // Vovezeros without sources (default constructors of the kinds).
    dbl(sngl* fft0, sngl* fft1, QJsonObject config);
    ~dbl() override;

    std::size_t samples() const;
    double frequency() const;
    double progress() const;
    double acq_time() const;
    qint64 average() const { return m_average; }

    kvr::analog_data* source_0() const;
    kvr::analog_data* source_1() const;
    void set_source_0(kvr::analog_data* source, const QJsonObject& config);
    void set_source_1(kvr::analog_data* source, const QJsonObject& config);

    void lock_device_data() const;
    void unlock_device_data() const;

    sngl* fft_0() const { return m_fft0.data(); }
    sngl* fft_1() const { return m_fft1.data(); }
    QObject* fft0_object() const { return m_fft0.data(); }
    QObject* fft1_object() const { return m_fft1.data(); }

    QJsonArray data_array() const;

public slots:
    virtual double resolution() const;
    virtual QJsonObject config() const;
    virtual QJsonArray parameter_keys() const;
    virtual QJsonObject parameter(const QString& name) const;
    virtual bool set_parameter(const QString& name, const QVariant& value);
    virtual void init(const QJsonObject& config);
    // Sizes the output to N/2 zeros and restarts the pairing.
    virtual void init();
    virtual void update() = 0;

    void start();
    void start(double delay);
    void stop();

signals:
    void deleting();
    void changed();
    void finished();
    void progress_changed();
    void source_changed();
    void inited();

private slots:
    void device_deleted();

protected:
    // Read access to the state of the pair's vovezeros for the kinds.
    static const std::deque<sngl::complex_frame>& frames_of(const sngl* s) { return s->m_frames; }
    static const std::vector<double>& last_frame_of(const sngl* s) { return s->m_last; }
    static quint64 frame_length_of(const sngl* s) { return s->m_N; }
    static quint64 zeros_of(const sngl* s) { return s->m_zeros; }

    // For the kinds that combine the newest spectra: sizes the output to the
    // first vovezero's lines in zeros and points a and b at the newest complex
    // frame of each. False when either has none, with the output left unsized
    // while a vovezero is gone.
    bool newest_spectra(const sngl::complex_frame*& a, const sngl::complex_frame*& b);

    // For the kinds that combine the outputs of two vovezeros of type Kind:
    // under sngl::using_out_mutex, sizes the output to the first one's lines
    // in zeros and, when both have kept a frame, calls fill(f0, f1, common)
    // with the number of lines both outputs hold. Does nothing while either
    // vovezero is gone or not of that type.
    template <class Kind, class Fill>
    void combine_outputs(Fill fill)
    {
        const auto* f0 = qobject_cast<const Kind*>(m_fft0.data());
        const auto* f1 = qobject_cast<const Kind*>(m_fft1.data());
        if (!f0 || !f1)
            return;
        // The view setters rewrite the outputs under this mutex from any thread.
        QMutexLocker locker(&sngl::using_out_mutex);
        const std::size_t lines = f0->size();
        assign(lines, 0.0);
        // Without frames (an average of 0) both outputs are zero: nothing to combine.
        if (frames_of(f0).empty() || frames_of(f1).empty())
            return;
        fill(*f0, *f1, std::min(lines, f1->size()));
    }

    QPointer<sngl> m_fft0;
    QPointer<sngl> m_fft1;
    qint64 m_average = 1;
    QPointer<kvr::device> m_device;

private:
    enum event
    {
        event_changed,
        event_finished,
        event_progress,
        event_inited
    };

    void connect_pair();
    void fft_event(event e, int which);
    void fft_deleted(int which);
    void forget_pair();

    // Resets announced by each vovezero since the last init().
    std::array<quint64, 2> m_inited{};
    bool m_connected = false;
    // A vovezero whose partner was destroyed from outside: stopped, kept until
    // the pair goes.
    std::vector<QPointer<sngl>> m_orphans;
};

} // namespace kvr::math::fftw
