import QtQuick
import QtQuick.Controls.Basic
// The style folder's Theme and controls; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// A scroll view for panel contents: the content is laid out at least
// `minimumContentWidth` wide (its items see a parent of the content width),
// scrolls in both directions, and the two bars sit in the view's padding so
// they never cover the content.
ScrollView {
    id: view

    default property alias content: holder.data
    property real minimumContentWidth: Theme.scaled(320)
    readonly property alias verticalBar: verticalScroll
    readonly property alias horizontalBar: horizontalScroll
    readonly property alias contentHolder: holder

    clip: true
    // The view's own width asks for the least content width only: taken from
    // the content width, which follows the view's width, it made a loop
    // while the view had no width given (a panel not placed yet, or leaving).
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            minimumContentWidth + leftPadding + rightPadding)
    contentWidth: Math.max(minimumContentWidth, availableWidth)
    contentHeight: holder.implicitHeight
    rightPadding: verticalScroll.implicitWidth + Theme.scaled(6)
    bottomPadding: horizontalScroll.implicitHeight + Theme.scaled(4)

    ScrollBar.vertical: AppScrollBar {
        id: verticalScroll
        objectName: "verticalBar"
        parent: view
        x: view.width - width
        y: view.topPadding
        height: view.availableHeight
        orientation: Qt.Vertical
        policy: ScrollBar.AsNeeded
    }

    ScrollBar.horizontal: AppScrollBar {
        id: horizontalScroll
        objectName: "horizontalBar"
        parent: view
        x: view.leftPadding
        y: view.height - height
        width: view.availableWidth
        orientation: Qt.Horizontal
        policy: ScrollBar.AsNeeded
    }

    Item {
        id: holder
        objectName: "scrollContent"
        width: view.contentWidth
        implicitHeight: childrenRect.height
    }
}
