import QtQuick
import QtQuick.Controls.Basic

// The UI's tab bar. A thin accent line marks the current tab and slides to a
// new one, but only once the bar's geometry has been still for one settle
// interval: after creation, a resize, a change of visibility or parent, or a
// scroll of the tab list it jumps to its place instead.
TabBar {
    id: control

    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    // The current tab's left edge on the visible bar: its x in the list's
    // content coordinates less the list's scroll. A content item without
    // contentX counts as not scrolled.
    readonly property real selectionX: currentItem ? leftPadding + currentItem.x - scrollWatcher.contentX : 0
    readonly property real selectionWidth: currentItem ? currentItem.width : 0
    property bool indicatorGeometrySettled: false
    readonly property bool selectionAnimationEnabled: indicatorGeometrySettled && visible && enabled
                                                      && !Theme.reducedMotion

    property Timer indicatorSettleTimer: Timer {
        interval: 32
        repeat: false
        onTriggered: control.indicatorGeometrySettled = true
    }

    property Connections indicatorScrollConnection: Connections {
        id: scrollWatcher

        // The list's scroll, taken only after a scroll has switched the slide
        // off: the indicator then jumps with the tabs, whichever of the
        // scroll's notifications Qt delivers first.
        property real contentX: 0

        target: control.contentItem
        ignoreUnknownSignals: true

        function onContentXChanged() {
            control.settleIndicatorGeometry()
            scrollWatcher.contentX = control.scrollOf(control.contentItem)
        }
    }

    property Item selectionIndicator: Rectangle {
        parent: control
        z: 2
        anchors.bottom: parent ? parent.bottom : undefined
        x: control.selectionX + control.applicationStyle.menuHorizontalPadding
        width: Math.max(0, control.selectionWidth - 2 * control.applicationStyle.menuHorizontalPadding)
        height: Math.max(2, Theme.scaled(2))
        radius: height / 2
        color: control.applicationStyle.accentColor
        visible: control.currentItem !== null && control.currentItem.enabled

        Behavior on x {
            enabled: control.selectionAnimationEnabled
            NumberAnimation {
                duration: Theme.tabIndicatorDuration
                easing.type: Easing.OutCubic
            }
        }
        Behavior on width {
            enabled: control.selectionAnimationEnabled
            NumberAnimation {
                duration: Theme.tabIndicatorDuration
                easing.type: Easing.OutCubic
            }
        }
    }

    implicitHeight: applicationStyle.titleBarHeight
    spacing: Theme.scaled(4)
    clip: true

    // Marks the geometry as moving: the indicator follows without sliding
    // until the settle timer has run out once more.
    function settleIndicatorGeometry() {
        indicatorGeometrySettled = false
        if (indicatorSettleTimer)
            indicatorSettleTimer.restart()
    }

    // The contentX of a content item, or 0 for one without it.
    function scrollOf(content) {
        return content && content.contentX !== undefined ? content.contentX : 0
    }

    onWidthChanged: settleIndicatorGeometry()
    onVisibleChanged: settleIndicatorGeometry()
    onParentChanged: settleIndicatorGeometry()
    onContentItemChanged: {
        scrollWatcher.contentX = scrollOf(contentItem)
        settleIndicatorGeometry()
    }
    Component.onCompleted: {
        scrollWatcher.contentX = scrollOf(contentItem)
        settleIndicatorGeometry()
    }

    background: Rectangle {
        color: control.applicationStyle.panelColor
    }
}
