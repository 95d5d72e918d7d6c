/*
 * Computes the screen area in which a window's contents may lie, and moves or shrinks a window to
 * fit it. available() tries one screen candidate after another and returns the usable rectangle as
 * a map. ensureVisible() asks it with no screen name and no owner preference, so the window is
 * judged by the screen its centre is on. An empty map means no window or no screen, and
 * ensureVisible() then changes nothing.
 */
#include "vovezero/startup/window_geometry_service.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace vovezero {

namespace {

// Lower bounds for the frame margins: a window that reports a frame of zeros still keeps 8 pixels
// at the sides and bottom and 40 at the top.
constexpr int minSideMargin = 8;
constexpr int minTopMargin = 40;

QScreen* screenNamed(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const auto it =
        std::find_if(screens.begin(), screens.end(), [&](QScreen* s) { return s->name() == name; });
    return it == screens.end() ? nullptr : *it;
}

QScreen* ownerScreen(const QWindow* window)
{
    // The transient parent wins over the chain of real parents, which is climbed until one has a
    // screen.
    if (const QWindow* owner = window->transientParent(); owner && owner->screen())
        return owner->screen();
    for (const QWindow* parent = window->parent(); parent; parent = parent->parent()) {
        if (parent->screen())
            return parent->screen();
    }
    return nullptr;
}

} // namespace

QVariantMap WindowGeometryService::available(QObject* object, bool preferOwner, const QString& screenName)
{
    auto* window = qobject_cast<QWindow*>(object);
    if (!window)
        return {};
    QScreen* screen = screenNamed(screenName);
    if (!screen && preferOwner)
        screen = ownerScreen(window);
    // screenAt() gives null when the window's centre lies off every screen, hence the two
    // fallbacks after it.
    if (!screen)
        screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};

    // An available area of 1920x1040 at 0,0 and a frame of zeros give x 8, y 40, width 1904 and
    // height 992.
    const QRect area = screen->availableGeometry();
    const QMargins frame = window->frameMargins();
    const int left = std::max(frame.left(), minSideMargin);
    const int right = std::max(frame.right(), minSideMargin);
    const int bottom = std::max(frame.bottom(), minSideMargin);
    const int top = std::max(frame.top(), minTopMargin);
    return {
        {QStringLiteral("x"), area.left() + left},
        {QStringLiteral("y"), area.top() + top},
        {QStringLiteral("width"), std::max(1, area.width() - left - right)},
        {QStringLiteral("height"), std::max(1, area.height() - top - bottom)},
        {QStringLiteral("name"), screen->name()},
    };
}

void WindowGeometryService::ensureVisible(QObject* object)
{
    auto* window = qobject_cast<QWindow*>(object);
    // A maximized or full-screen window gets its geometry from its state, so it is left alone.
    if (!window || (window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QVariantMap area = available(window, false, QString());
    if (area.isEmpty())
        return;
    const int x0 = area.value(QStringLiteral("x")).toInt();
    const int y0 = area.value(QStringLiteral("y")).toInt();
    const int w0 = area.value(QStringLiteral("width")).toInt();
    const int h0 = area.value(QStringLiteral("height")).toInt();

    // The minimum sizes must drop first: the clamps below raise the size to the minimum, which
    // would otherwise push it past the area again.
    if (w0 < window->minimumWidth())
        window->setMinimumWidth(w0);
    if (h0 < window->minimumHeight())
        window->setMinimumHeight(h0);
    const QRect current = window->geometry();
    const int w = std::max(std::min(current.width(), w0), window->minimumWidth());
    const int h = std::max(std::min(current.height(), h0), window->minimumHeight());
    // The outer max favours the left and top edges. With x0 8, w0 1904 and w 800, an x of 1500
    // becomes 1112 and an x of -50 becomes 8.
    const int x = std::max(std::min(current.x(), x0 + w0 - w), x0);
    const int y = std::max(std::min(current.y(), y0 + h0 - h), y0);
    window->setGeometry(x, y, w, h);
}

} // namespace vovezero
