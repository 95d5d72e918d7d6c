#pragma once

// What the project interaction lock does with one event while it is on: close,
// quit and file-open requests are refused, the input that could start or
// change work is swallowed, and pointer and key input pass only on a window
// that declares itself a stop surface ("projectExecutionStopSurface"), keys
// only for its focused stop button ("projectExecutionStopButton").

class QEvent;
class QObject;
class QQuickWindow;

namespace vovezero {

class ProjectInteractionLockFilter
{
public:
    // Applies the lock to `event` bound for `watched`; true when the event is
    // filtered (marked accepted when swallowed, ignored when refused).
    static bool filterLocked(QObject* watched, QEvent* event);

    // The window of `watched`: itself as a Quick window, an item's window, or null.
    static QQuickWindow* windowOf(QObject* watched);
    static bool isStopSurface(const QQuickWindow* window);
};

} // namespace vovezero
