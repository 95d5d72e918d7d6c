#pragma once

#include <QObject>
#include <QSet>
#include <QtQuick/private/qquickitemchangelistener_p.h>

class QQuickItem;
class QQuickLayout;
class QQuickWindow;

// Brings Qt Quick layouts up to date with their children before anything can
// arrange them. A Qt 6.4 layout keeps a destroyed child in its arrangement
// until its own polish, and arranging it then is a crash. Two roads reach it:
// - in a frame, an item polished before the layout (a SplitView resizing its
//   panes, say) resizes it first;
// - a popup that opens again: its items were out of any window while it was
//   closed, so no polish ran, and its bindings resize its layouts as it shows,
//   before any frame.
// So the layouts waiting for a window's polish are updated when the window
// asks for a frame or is exposed, and a popup's layouts when it joins its
// window's overlay, before it shows. One filter on the application, installed
// when the application starts; GUI thread only.
namespace vovezero {

class PendingLayoutFlush : public QObject, public QQuickItemChangeListener
{
    Q_OBJECT

public:
    explicit PendingLayoutFlush(QObject* parent = nullptr);
    ~PendingLayoutFlush() override;

    // The layouts of `window` that wait for its next polish forget their
    // destroyed children and take their children's size hints, as their
    // polish would; arranging them is left to the polish.
    static void flush(QQuickWindow* window);

    // One layout and the layouts nested in it: its arrangement forgets its
    // destroyed children and takes its children's size hints, as its polish
    // would; a layout with nothing pending returns at once.
    static void updateLayout(QQuickLayout* layout);

    // Every outermost layout in the item tree under `item`, `item` included.
    static void updateLayoutsUnder(QQuickItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Follows the window's content item until its popup overlay exists, then
    // the overlay, whose children are the popups that open.
    void watch(QQuickWindow* window);
    void watchOverlay(QQuickItem* overlay);
    void itemChildAdded(QQuickItem* parent, QQuickItem* child) override;
    void itemDestroyed(QQuickItem* item) override;

    QSet<QQuickItem*> m_contentItems;
    QSet<QQuickItem*> m_overlays;
};

} // namespace vovezero
