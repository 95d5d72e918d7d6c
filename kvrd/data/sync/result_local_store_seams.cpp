/*
 * Defines the test hooks with initial values that leave normal behaviour in place, and reads
 * SQLite's string length limit from its compile options.
 */
#include "data/sync/result_local_store_seams.h"

namespace kvrd::data::sync {

std::atomic<qint64> result_local_store_seams::lengthLimitOverride{-1};
std::atomic<bool> result_local_store_seams::reassemblyReversed{false};
std::atomic<bool> result_local_store_seams::statementReads{false};
std::function<void(const QString&, qint64)> result_local_store_seams::beforeChunk;

qint64 result_local_store_seams::lengthLimit(const QStringList& compileOptions)
{
    constexpr qint64 fallback = 1000000000;
    const QLatin1String prefix("MAX_LENGTH=");
    for (const QString& option : compileOptions) {
        if (!option.startsWith(prefix))
            continue;
        bool ok = false;
        const qint64 limit = option.mid(prefix.size()).toLongLong(&ok);
        // The first matching line decides: "MAX_LENGTH=500" gives 500, while "MAX_LENGTH=abc"
        // gives the fallback.
        return ok ? limit : fallback;
    }
    return fallback;
}

} // namespace kvrd::data::sync
