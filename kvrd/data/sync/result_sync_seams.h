#pragma once
// Internal hooks of result_sync_service for its own tests; not public
// interface.

#include <kvrd/kvrd_global.h>

#include <atomic>

namespace kvrd::data::sync {

struct KVRD_EXPORT result_sync_seams
{
    // The most rows one listing or counts pass takes from the server before
    // the refresh fails; each page counts as at least one row, so a server
    // that answers empty pages with ever new cursors ends too.
    static constexpr int defaultPassRowLimit = 1000000;
    static std::atomic<int> passRowLimit;
};

} // namespace kvrd::data::sync
