#pragma once

#include <QObject>

class QQuickLayout;
class QQuickWindow;

// Before a Qt Quick window polishes its items for a frame, brings the layouts
// that wait for that polish up to date with their children. A Qt 6.4 layout
// keeps a destroyed child in its arrangement until its own polish; an item
// polished before it in the same frame (a SplitView resizing its panes, say)
// can resize it first, and the layout then arranges the deleted child: a
// crash. One filter on the application, installed when the application
// starts; GUI thread only.
namespace vovezero {

class PendingLayoutFlush : public QObject
{
    Q_OBJECT

public:
    explicit PendingLayoutFlush(QObject* parent = nullptr);

    // The layouts of `window` that wait for its next polish forget their
    // destroyed children and take their children's size hints, as their
    // polish would; arranging them is left to the polish.
    static void flush(QQuickWindow* window);

    // One layout and the layouts nested in it: its arrangement forgets its
    // destroyed children and takes its children's size hints, as its polish
    // would; a layout with nothing pending returns at once.
    static void updateLayout(QQuickLayout* layout);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace vovezero
