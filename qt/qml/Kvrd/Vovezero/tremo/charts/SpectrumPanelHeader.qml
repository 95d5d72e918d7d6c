import QtQuick
import "../style"

// The title bar of a chart that is a panel of its own (with the lock
// button), and the placement of the chart's title bar buttons.
PanelTitleBar {
    id: panelHeader

    // The chart (SpectrumChart).
    required property var chart

    objectName: "chartPanelHeader"
    x: Theme.scaled(5)
    y: Theme.scaled(5)
    z: 1001
    width: {
        const gap = Theme.scaled(4)
        if (chart.helpButtonVisible)
            return Math.max(0, chart.helpButton.x - x - gap)
        if (chart.closeButtonVisible)
            return Math.max(0, chart.closeButton.x - x - gap)
        return Math.max(0, chart.width - 2 * x)
    }
    height: implicitHeight
    visible: chart.titleBarVisible && chart.lockButtonVisible
    densityMode: chart.densityMode
    title: chart.title
    locked: chart.locked
    dragToDetachEnabled: chart.dragToDetachEnabled
    moveWindow: chart.moveWindow
    lockButtonVisible: true
    onLockToggled: locked => chart.lockToggled(locked)
    onDetachRequested: (globalX, globalY, pressOffsetX, pressOffsetY) => chart.detachRequested(
                           globalX, globalY, pressOffsetX, pressOffsetY)
    onMaximizeRequested: chart.maximizeRequested()

    function buttonRightInset() {
        return chart.lockButtonVisible ? Theme.scaled(5) : Theme.scaled(8)
    }

    function buttonY(button) {
        return chart.lockButtonVisible ? panelHeader.y + (panelHeader.height - button.height) / 2 : Theme.scaled(4)
    }

    // The bottom of the chart's header: the title bar, the title line or the
    // help button.
    function headerBottom() {
        if (!chart.titleBarVisible)
            return 0
        if (chart.lockButtonVisible) {
            const bar = chart.titleBar
            return bar ? bar.y + bar.height + Theme.scaled(3) : chart.applicationStyle.titleBarHeight + Theme.scaled(3)
        }
        if (chart.title.length > 0 || chart.helpButtonVisible) {
            const help = chart.helpButton
            return Math.max(30, (help ? help.height : 0) + 8)
        }
        return 10
    }
}
