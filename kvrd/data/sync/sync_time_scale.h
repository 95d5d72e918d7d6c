#pragma once
// Internal time scale of the synchronisation timers, so that tests can run
// minute-long stall, deadline and retry waits in milliseconds; not public
// interface.

#include <kvrd/kvrd_global.h>

#include <QtGlobal>

#include <atomic>

namespace kvrd::data::sync {

struct KVRD_EXPORT sync_time_scale
{
    // Factor applied to every timer interval; 1 outside tests.
    static std::atomic<double> factor;
    // The interval in milliseconds after scaling, at least 0, at most INT_MAX.
    static int interval(qint64 milliseconds);
};

} // namespace kvrd::data::sync
