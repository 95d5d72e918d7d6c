// The record clock and the storage rule: the estimated WAV size against the
// 4 GiB limit of the format and the free space of the project disk, checked
// at the start and once per elapsed second of a running record.

#include "vovezero/recorder/recorder_controller.h"

#include <kvr_hw/adc.h>
#include <kvrd/data/project.h>
#include <kvrd/hardware/hardware_device.h>

#include <QFileInfo>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Header room of a WAV beside its float32 samples.
constexpr long double headerBytes = 65536.0L;
// The RIFF sizes are 32-bit.
constexpr long double wavLimitBytes = 4294967295.0L;
// Free space kept beyond the record.
constexpr long double reserveBytes = 134217728.0L;
// A running record stops once its file passes 4000 MiB.
constexpr qint64 fileLimitBytes = 4194304000;

} // namespace

RecorderController::DiskSpace RecorderController::projectDiskSpace() const
{
    if (diskSpaceQuery)
        return diskSpaceQuery(m_project->projectDir);
    // A new object reads the volume now; nothing cached from an earlier query.
    QStorageInfo storage(m_project->projectDir);
    storage.refresh();
    return {storage.isValid(), storage.isReady(), storage.isReadOnly(), storage.bytesAvailable()};
}

qint64 RecorderController::recordFileSize(const QString& path) const
{
    if (fileSizeQuery)
        return fileSizeQuery(path);
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

bool RecorderController::checkRecordStorage(int seconds, int channels, QString* error) const
{
    const auto refuse = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString undefined = tr("Не определены частота или каналы устройства. Запись невозможна.");
    if (!m_project || !m_device || !m_device->driver)
        return refuse(undefined);
    const double rate = m_device->driver->rate();
    if (!std::isfinite(rate) || rate <= 0.0 || channels <= 0)
        return refuse(undefined);
    const DiskSpace disk = projectDiskSpace();
    if (!disk.valid || !disk.ready || disk.readOnly || disk.bytesAvailable < 0)
        return refuse(tr("Диск проекта недоступен для записи."));
    const long double estimate = (long double)(std::max(seconds, 0)) *
                                     (long double)(m_device->driver->rate()) * (long double)(channels)*4.0L +
                                 headerBytes;
    if (!(estimate < wavLimitBytes))
        return refuse(tr("Запись превысит размер WAV 4 ГиБ. Уменьшите время или число каналов."));
    if (estimate + reserveBytes > (long double)(disk.bytesAvailable))
        return refuse(tr("Недостаточно места: нужен объём записи и запас 128 МиБ."));
    return true;
}

qint64 RecorderController::recordElapsedMs() const
{
    return m_recordClock.elapsed() + (m_clockSkewMs.load(std::memory_order_relaxed) - m_recordSkewMs);
}

void RecorderController::updateClock()
{
    const bool timed = m_recordClock.isValid();
    const qint64 elapsedMs = timed ? recordElapsedMs() : 0;
    if (timed)
        m_elapsedSeconds = int(elapsedMs / 1000);
    if (!m_recording) {
        emit stateChanged();
        return;
    }
    if (m_durationSeconds > 0) {
        const double share = double(elapsedMs) / (m_durationSeconds * 1000.0);
        m_progress = std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 1.0);
    }
    if (m_stopping || m_elapsedSeconds == m_lastCheckedSecond) {
        emit stateChanged();
        return;
    }
    m_lastCheckedSecond = m_elapsedSeconds;
    const bool sizeReached = !m_recordPath.isEmpty() && recordFileSize(m_recordPath) > fileLimitBytes;
    QString message;
    const bool ok = checkRecordStorage(0, selectedChannelCount(), &message);
    if (!ok || sizeReached) {
        appendRecordWarning(sizeReached ? tr("Достигнут предельный размер WAV; запись остановлена.")
                                        : message);
        stopRecord();
    }
    emit stateChanged();
}
