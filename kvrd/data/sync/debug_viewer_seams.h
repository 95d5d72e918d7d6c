#pragma once
// Internal hook of debug_viewer_client for its own tests; not public
// interface.

#include <kvrd/kvrd_global.h>

namespace kvrd::data::sync {

struct KVRD_EXPORT debug_viewer_seams
{
    // When set, called with the unscaled wait in milliseconds each time the
    // client schedules a reconnect; on the client's thread.
    static void (*reconnectScheduled)(int milliseconds);
};

} // namespace kvrd::data::sync
