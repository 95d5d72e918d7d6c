/*
 * Sorts events by type while the interaction lock holds: some pass, some are refused and the rest
 * are swallowed. Pointer and key events get a second look, since a window marked as a stop surface
 * must stay usable. A result of true stops the event here, false lets it go on to its receiver.
 */
#include "vovezero/startup/project_interaction_lock_filter.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace vovezero {

namespace {

enum class Action
{
    Pass,
    Swallow,
    Refuse,
    Pointer,
    Key
};

// Types not listed pass, so painting, timers and resizing go on under the lock. A further kind of
// input has to be listed here to be held back.
Action actionFor(QEvent::Type type)
{
    switch (type) {
    case QEvent::Close:
    case QEvent::Quit:
    case QEvent::FileOpen:
        return Action::Refuse;
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::NativeGesture:
        return Action::Swallow;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::TabletMove:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return Action::Pointer;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return Action::Key;
    default:
        return Action::Pass;
    }
}

// The button itself must have active focus. Keypad Enter passes, Ctrl+Space does not.
bool stopButtonKey(const QQuickWindow* window, const QKeyEvent* event)
{
    const QQuickItem* focus = window->activeFocusItem();
    if (!focus || focus->objectName() != QLatin1String("projectExecutionStopButton"))
        return false;
    // The keypad flag marks where Enter came from; it is not a held modifier.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const int key = event->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

} // namespace

QQuickWindow* ProjectInteractionLockFilter::windowOf(QObject* watched)
{
    if (auto* window = qobject_cast<QQuickWindow*>(watched))
        return window;
    if (auto* item = qobject_cast<QQuickItem*>(watched))
        return item->window();
    return nullptr;
}

bool ProjectInteractionLockFilter::isStopSurface(const QQuickWindow* window)
{
    return window && window->property("projectExecutionStopSurface").toBool();
}

bool ProjectInteractionLockFilter::filterLocked(QObject* watched, QEvent* event)
{
    const Action action = actionFor(event->type());
    if (action == Action::Pass)
        return false;
    // Ignored rather than accepted, because the flag is the answer here: an accepted Close would
    // let the window close.
    if (action == Action::Refuse) {
        event->ignore();
        return true;
    }
    if (action != Action::Swallow) {
        const QQuickWindow* window = windowOf(watched);
        if (isStopSurface(window)) {
            if (action == Action::Pointer)
                return false;
            // Key is the one action left at this point, so the event is a KeyPress or KeyRelease
            // and the cast holds.
            if (stopButtonKey(window, static_cast<const QKeyEvent*>(event)))
                return false;
        }
    }
    // For a ShortcutOverride, accepting tells Qt that the key is taken, so no shortcut fires.
    event->accept();
    return true;
}

} // namespace vovezero
