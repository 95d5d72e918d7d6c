#pragma once

// Which part of which screen a window may use, and pulling a window back onto
// a screen. The usable rectangle is the screen's available geometry less the
// window's frame margins, each raised to at least 8 pixels (40 at the top, for
// a title bar the platform does not report). Stateless. GUI thread.

#include <QString>
#include <QVariantMap>

class QObject;

namespace vovezero {

class WindowGeometryService
{
public:
    // {"x", "y", "width", "height", "name"} of the usable rectangle for the
    // window `object`; an empty map when it is no window or there is no screen.
    // A screen named `screenName` wins; otherwise with `preferOwner` the screen
    // of the transient parent or of the nearest parent window; otherwise the
    // screen under the window's centre, its own screen, the primary screen.
    static QVariantMap available(QObject* object, bool preferOwner, const QString& screenName);
    // Moves and, when needed, shrinks a window (and its minimum size) into the
    // usable rectangle of its screen; maximised and full-screen windows stay.
    static void ensureVisible(QObject* object);
};

} // namespace vovezero
