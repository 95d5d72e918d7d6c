import QtQuick
import QtQuick.Controls.Basic
// The style folder's Theme and controls; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// A scroll view for panel contents: the content is laid out at least
// `minimumContentWidth` wide (its items see a parent of the content width),
// scrolls in both directions, and the two bars sit in the view's padding so
// they never cover the content. A `footer` (a form's command buttons), as
// wide as the view's content area, follows the content and its horizontal
// bar, and stays in view at the bottom once the content scrolls.
ScrollView {
    id: view

    default property alias content: holder.data
    property real minimumContentWidth: Theme.scaled(320)
    property Item footer: null
    property real footerSpacing: Theme.scaled(10)
    readonly property alias verticalBar: verticalScroll
    readonly property alias horizontalBar: horizontalScroll
    readonly property alias contentHolder: holder
    readonly property bool footerShown: footer !== null && footer.visible
    // The room the footer takes at the bottom: the spacing above it, its
    // height and, below it, a margin as deep as the view's top padding.
    readonly property real footerBand: footerShown ? footerSpacing + footer.height + topPadding : 0
    // Where the content in view ends.
    readonly property real contentBottom: topPadding + Math.min(contentHeight, availableHeight)

    clip: true
    // The view's own width asks for the least content width only: taken from
    // the content width, which follows the view's width, it made a loop
    // while the view had no width given (a panel not placed yet, or leaving).
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            minimumContentWidth + leftPadding + rightPadding)
    contentWidth: Math.max(minimumContentWidth, availableWidth)
    contentHeight: holder.implicitHeight
    rightPadding: verticalScroll.implicitWidth + Theme.scaled(6)
    bottomPadding: horizontalScroll.implicitHeight + Theme.scaled(4) + footerBand

    // At the bottom, raised by the height the content leaves free in the view:
    // below the content and the horizontal bar's room either way.
    function placeFooter() {
        if (!footer)
            return
        footer.parent = view
        footer.x = Qt.binding(() => view.leftPadding)
        footer.width = Qt.binding(() => view.availableWidth)
        footer.y = Qt.binding(() => view.height - view.footerBand + view.footerSpacing
                                    - Math.max(0, view.availableHeight - view.contentHeight))
    }

    onFooterChanged: placeFooter()
    Component.onCompleted: placeFooter()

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
        y: view.footerShown ? view.contentBottom + Theme.scaled(4) : view.height - height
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
