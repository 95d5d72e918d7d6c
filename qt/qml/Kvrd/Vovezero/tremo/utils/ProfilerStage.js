.pragma library

// Times one piece of work under a stage name of the performance diagnostics
// object ("kvrdProfiler"), when one is given and switched on. `end` is called
// also when the work throws; the error still reaches the caller. Without a
// profiler, or while it is off, the work runs directly.
function measure(profiler, stage, work, markAction) {
    if (profiler === undefined || profiler === null || profiler.enabled !== true)
        return work()
    if (markAction === true)
        profiler.mark(stage)
    var started = profiler.begin()
    try {
        return work()
    } finally {
        profiler.end(stage, started)
    }
}

