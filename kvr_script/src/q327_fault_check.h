#pragma once

#include "kvr_script/kvr_script_global.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kvr::scr::detail {

// The states of a supervised measurement, in the order it passes them.
enum class q327_state : unsigned char
{
    idle,
    stabilizing,
    preparing_recording,
    capturing,
    processing,
    completed,
    failed,
};

// The name scripts see in the `state` property.
KVR_SCRIPT_EXPORT QString q327_state_name(q327_state state);

// What the status checks of one tick need besides the controller's status:
// the measurement's settings, its timers and a snapshot of the capture record.
struct q327_fault_input
{
    bool adc_running = true;
    double error_revision = 0.0; // the status's revision at start
    double commanded = 0.0;      // commanded pressure, atm
    double tolerance = 0.015;
    qint64 fresh_ms = 0; // since the last fresh status
    qint64 state_ms = 0; // since the last transition
    int pressure_timeout_ms = 30000;

    // Stabilizing: the first status stamp and how long the pressure is steady.
    bool stamp_seen = false;
    double first_stamp = 0.0;
    qint64 stability_ms = 0; // 0 while the stability time does not run
    int stabilization_ms = 100;

    // Later states: the capture record as the tick found it.
    QString capture_error;
    bool data_silent = false; // active, and no block for the data timeout
    int data_timeout_ms = 5000;
    bool auto_capture = false;

    unsigned int punch_id = 0;
};

// What the stability time of the stabilizing state does after a tick.
enum class q327_stability : unsigned char
{
    keep,
    run,
    reset
};

// The outcome of the status checks of one tick: the state the status leads
// to, `failed` with a code and message at a fault. `next` equal to the state
// checked means that the state's own work goes on.
struct q327_verdict
{
    q327_state next = q327_state::failed;
    QString code;
    QString message;
    bool fresh = false;        // a fresh status: the fresh-status timer restarts
    bool hold = false;         // the tick ends after the verdict's bookkeeping
    bool steady = false;       // pressure within tolerance, stable, punch permitted
    bool store_stamp = false;  // stabilizing: remember `stamp` as the first one
    double stamp = 0.0;        // the status's "status_uptime_ms"
    bool data_stalled = false; // auto-capture: the data stopped, the capture ends
    q327_stability stability = q327_stability::keep;
    std::optional<double> punch_state; // capturing: the state of our punch, when reported
};

// The controller-status and data checks of a tick in `state`, in their order,
// up to the first fault. Pure: it reads only its arguments.
KVR_SCRIPT_EXPORT q327_verdict q327_fault_check(q327_state state, const QJsonObject& status,
                                                const q327_fault_input& in);

} // namespace kvr::scr::detail
