#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// LayoutPolisher (a singleton of Kvrd.Vovezero): brings the Qt Quick layouts
// of the hidden windows up to date with their children at once. A Qt 6.4
// layout drops a removed child from its arrangement only when it is polished,
// which a window does before its next frame and never while it is hidden; a
// layout whose size changes before that arranges the removed child, deleted
// meanwhile (a window closed as its Repeater's rows are cleared, then the
// interface scale changed: a crash). Brought up to date first (not arranged:
// that is left to their window's polish), the layouts forget such children.
// GUI thread only.
namespace vovezero {

class LayoutPolisher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit LayoutPolisher(QObject* parent = nullptr);

    // Every layout of the Qt Quick windows that were shown and are hidden,
    // their closed popups' included. Called before a change that resizes the
    // items of all windows.
    Q_INVOKABLE void polishHiddenWindows() const;
};

} // namespace vovezero
