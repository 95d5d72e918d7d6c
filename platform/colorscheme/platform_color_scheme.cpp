/*
 * Keeps a light, dark or unknown state and signals when it changes. With Qt 6.5 or newer the
 * constructor follows the style hints; with older versions an event filter on the application
 * compares palette colours after each palette change. Both routes end in setScheme(), which drops
 * repeats.
 */
#include "platform_color_scheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

PlatformColorScheme::PlatformColorScheme(QObject* parent) : QObject(parent)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    QStyleHints* hints = QGuiApplication::styleHints();
    // Stored directly and not through setScheme(), so construction emits no signal.
    m_scheme = static_cast<int>(hints->colorScheme());
    connect(hints, &QStyleHints::colorSchemeChanged, this,
            [this](Qt::ColorScheme scheme) { setScheme(static_cast<int>(scheme)); });
#else
    m_scheme = fromPalette(QGuiApplication::palette());
    // The application object receives ApplicationPaletteChange whenever its
    // palette changes, by the program or by the platform theme.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
#endif
}

PlatformColorScheme::Scheme PlatformColorScheme::fromPalette(const QPalette& palette)
{
    const int window = palette.color(QPalette::Active, QPalette::Window).lightness();
    const int text = palette.color(QPalette::Active, QPalette::WindowText).lightness();
    if (window < text)
        return Dark;
    if (window > text)
        return Light;
    return Unknown;
}

bool PlatformColorScheme::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        setScheme(fromPalette(QGuiApplication::palette()));
    // The event is only observed: the base class returns false, so it still reaches the
    // application.
    return QObject::eventFilter(watched, event);
}

void PlatformColorScheme::setScheme(int scheme)
{
    if (scheme == m_scheme)
        return;
    // Stored before the signal, so that a handler calling colorScheme() reads the new value.
    m_scheme = scheme;
    emit colorSchemeChanged();
}
