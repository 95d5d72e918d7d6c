#pragma once
// Internal hooks of result_local_store for its own tests; not public interface.

#include <kvrd/kvrd_global.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace kvrd::data::sync {

struct KVRD_EXPORT result_local_store_seams
{
    // SQLite's string length limit from the lines of "PRAGMA compile_options":
    // the number behind "MAX_LENGTH=", else 1000000000.
    static qint64 lengthLimit(const QStringList& compileOptions);

    // When not negative, replaces the limit the library reports.
    static std::atomic<qint64> lengthLimitOverride;
    // Reassembles the staged result chunks in reverse order, so that the
    // import's read-back check has a wrong row to catch.
    static std::atomic<bool> reassemblyReversed;
    // Reads every payload chunk with its own substring statement, as when the
    // driver's SQLite is not the one this library calls.
    static std::atomic<bool> statementReads;
    // Called before every chunk read from the database (column, offset). Set
    // only while no operation runs. Outside a transaction a payload read holds
    // no lock here at offsets 0 and 65536·2^k (elsewhere it may).
    static std::function<void(const QString& column, qint64 offset)> beforeChunk;
};

} // namespace kvrd::data::sync
