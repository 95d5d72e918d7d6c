#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonArray>
#include <QString>

namespace kvrd::data::sync {

// Captures every Qt message of the process into one bounded buffer of line
// records, for the debug console, and passes each message on unchanged to the
// handler that was installed before the collector.
//
// One process-wide state, created on first use and never destroyed. Every
// operation may be called from any thread; one mutex guards the state and is
// held only for counter updates and list moves (formatting, line building and
// the pass-through run outside it).
//
// A message is formatted with qFormatLogMessage, split at CR LF, lone CR and
// LF (a trailing line end yields a final empty line) and each line cut to
// 4096 UTF-8 bytes without splitting a character. The buffer holds at most 512
// lines and 1 MiB of weight (the allocated bytes of text, category and
// timestamp plus 256 per line); overflow evicts the oldest lines and counts
// them as lost, so logging never blocks on a full buffer.
//
// A message logged on a thread that is already inside the collector's handler
// or localDiagnostic (for example by the previous handler) goes raw to
// standard error: it is neither captured nor passed on.
class KVRD_EXPORT debug_log_collector
{
public:
    debug_log_collector() = delete;

    // Installs the handler and enables capturing, remembering the handler it
    // replaces. A second call does nothing.
    static void install();
    // Reinstalls the remembered handler, even when another handler was
    // installed after the collector (that one is replaced), and empties the
    // buffer and counters. Does nothing when not installed.
    static void uninstall();
    // Enabling starts capturing. Disabling (also when already disabled) stops
    // it and empties the buffer and counters; a message being captured across
    // the change is dropped. Neither installs nor uninstalls the handler.
    static void setEnabled(bool enabled);
    // Moves up to `maximum` (at most 512) lines from the buffer, oldest first,
    // as {"text", "severity", "category", "timestamp"} records. When lines were
    // lost or cut since the last drain, a "warning" notice of category
    // "sync.debug" comes first, takes one of the places and resets both counts.
    // Empty when `maximum` is below 1 or capturing is off.
    static QJsonArray takeLines(int maximum);
    // Passes "HH:mm:ss [SYNC][DEBUG] <text>" on as an info message of the
    // default category to the remembered handler (standard error when there is
    // none); the line is never captured.
    static void localDiagnostic(const QString& text);
};

} // namespace kvrd::data::sync
