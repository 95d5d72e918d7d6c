#pragma once

#include <kvr_core/device.h>

#include <QList>

class QString;

// A device fed by hand with sums of sines, for recordings written by the
// system's own WAV writer: channel c of sample n holds
// sum_k sin(2 pi f_k n / rate) * (1 + c / 4).
class SineRecordingSource : public kvr::device
{
public:
    SineRecordingSource(double rate, int channels, const QList<double>& frequencies);
    ~SineRecordingSource() override;

    // Writes `seconds` of the signal through kvr::hw::recorder_wav into
    // `path` (".wav" appended unless present), creating the folder.
    static bool write(const QString& path, int channels, double rate, double seconds,
                      const QList<double>& frequencies);

private:
    void deliver(int count);

    QList<double> m_frequencies;
    quint64 m_sample = 0;
};
