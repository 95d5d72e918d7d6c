#pragma once
// Internal hooks of the record delivery (client, queue, recorder's daemon
// mode) for their own tests, so that minute-long limits, back-off and holds
// run without waiting; not public interface.

#include <kvrd/kvrd_global.h>

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

namespace kvrd::data::sync {

struct KVRD_EXPORT delivery_seams
{
    // Factor applied to the client's 60 s and 3600 s request limits and to
    // the recorder's 5000 ms finalisation retry; 1 outside tests.
    static std::atomic<double> timeScale;
    // A limit in milliseconds after scaling, at least 1, at most INT_MAX.
    static int scaled(qint64 milliseconds);

    // The queue's "now" in seconds since the epoch; the system clock when empty.
    static std::function<qint64()> clock;
    static qint64 now();

    // Bytes available on the volume of a folder, negative when the volume is
    // invalid, not ready or read-only; QStorageInfo when empty.
    static std::function<qint64(const QString& folder)> availableBytes;
    static qint64 available(const QString& folder);
};

} // namespace kvrd::data::sync
