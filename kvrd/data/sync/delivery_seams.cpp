#include "delivery_seams.h"

#include <QDateTime>
#include <QStorageInfo>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kvrd::data::sync {

std::atomic<double> delivery_seams::timeScale{1.0};
std::function<qint64()> delivery_seams::clock;
std::function<qint64(const QString&)> delivery_seams::availableBytes;

int delivery_seams::scaled(qint64 milliseconds)
{
    const double value = std::round(double(milliseconds) * timeScale.load());
    if (!(value >= 1.0))
        return 1;
    return int(std::min(value, double(INT_MAX)));
}

qint64 delivery_seams::now()
{
    return clock ? clock() : QDateTime::currentSecsSinceEpoch();
}

qint64 delivery_seams::available(const QString& folder)
{
    if (availableBytes)
        return availableBytes(folder);
    // Asked afresh: a volume mounted or filled since the last check counts.
    const QStorageInfo volume(folder);
    if (!volume.isValid() || !volume.isReady() || volume.isReadOnly())
        return -1;
    return volume.bytesAvailable();
}

} // namespace kvrd::data::sync
