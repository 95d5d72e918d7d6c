#pragma once

#include <QObject>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// WindowPresenter (a singleton of Kvrd.Vovezero): shows a window as the user
// left it. A window's show() is showNormal() on the desktop platforms, so
// showing a maximised or full-screen window that way, already visible or not,
// drops its state: present() maps a hidden window with the state it has,
// gives a minimised one back the state it had before it was minimised
// (maximised stays maximised), leaves a visible one as it is, and then raises
// and activates it. GUI thread only.
namespace vovezero {

class WindowPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit WindowPresenter(QObject* parent = nullptr);

    // Maps the window (a minimised one comes back as it was); nothing else.
    Q_INVOKABLE void show(QWindow* window) const;
    // show(), then raises and activates the window.
    Q_INVOKABLE void present(QWindow* window) const;
};

} // namespace vovezero
