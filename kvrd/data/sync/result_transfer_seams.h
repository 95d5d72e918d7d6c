#pragma once
// Internal hooks of result_transfer_client for its own tests; not public
// interface.

#include <kvrd/kvrd_global.h>

#include <QByteArray>
#include <QDateTime>

#include <atomic>

namespace kvrd::data::sync {

struct KVRD_EXPORT result_transfer_seams
{
    // When not negative, replaces the bytes available to the user that the
    // download's free-space check reads for the transfer directory.
    static std::atomic<qint64> availableBytesOverride;
    // The unscaled wait in milliseconds before retry `attempt` (1 to 3) with
    // the answer's "Retry-After" header at the UTC time `now`.
    static qint64 retryDelay(int attempt, const QByteArray& retryAfter, const QDateTime& now);
};

} // namespace kvrd::data::sync
