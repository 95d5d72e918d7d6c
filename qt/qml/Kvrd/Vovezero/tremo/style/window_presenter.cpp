#include "window_presenter.h"

#include <QWindow>

namespace vovezero {

WindowPresenter::WindowPresenter(QObject* parent) : QObject(parent) {}

void WindowPresenter::show(QWindow* window) const
{
    if (!window)
        return;
    // The platform keeps a minimised window's other states (Qt::WindowMaximized
    // beside Qt::WindowMinimized): clearing only the minimised one restores it.
    const Qt::WindowStates states = window->windowStates();
    if (states.testFlag(Qt::WindowMinimized))
        window->setWindowStates(states & ~Qt::WindowMinimized);
    if (!window->isVisible())
        window->setVisible(true);
}

void WindowPresenter::present(QWindow* window) const
{
    if (!window)
        return;
    show(window);
    window->raise();
    window->requestActivate();
}

} // namespace vovezero
