#pragma once

// Application-wide filter that decides who gets a press of Escape: a running
// dock drag, an embedded panel drag, an open popup of the focused window that
// closes on Escape (the key goes on to it, and nothing else happens), a
// maximised or full-screen secondary window, and last the main window's
// expanded panel (through the restore callback). While such a popup is open,
// no shortcut on Escape acts either: the key goes to the popup alone.
// Everything else passes untouched.

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace vovezero {

class EscapeKeyFilter : public QObject
{
    Q_OBJECT

public:
    using RestoreCallback = std::function<bool()>;

    EscapeKeyFilter(QWindow* mainWindow, RestoreCallback restore, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleEscape();
    bool escapeBelongsToPopup() const;

    QPointer<QWindow> m_mainWindow;
    RestoreCallback m_restore;
};

} // namespace vovezero
