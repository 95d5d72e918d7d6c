#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QPalette;

// The platform's colour scheme as the QML singleton PlatformColorScheme of
// module Kvrd.Platform, in the values of Qt 6.5's Qt::ColorScheme (0 unknown,
// 1 light, 2 dark). On Qt 6.5 and newer it forwards QStyleHints::colorScheme.
// Qt 6.4 reports no scheme, so there it is derived from the application
// palette and followed through every application palette change. One object
// per QML engine, living on the GUI thread.
class PlatformColorScheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int colorScheme READ colorScheme NOTIFY colorSchemeChanged FINAL)

public:
    enum Scheme
    {
        Unknown = 0,
        Light = 1,
        Dark = 2
    };
    Q_ENUM(Scheme)

    explicit PlatformColorScheme(QObject* parent = nullptr);

    int colorScheme() const { return m_scheme; }

    // Dark when the window colour is darker than the window text, light when it
    // is lighter, unknown when both are equally light.
    static Scheme fromPalette(const QPalette& palette);

signals:
    void colorSchemeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setScheme(int scheme);

    int m_scheme = Unknown;
};
