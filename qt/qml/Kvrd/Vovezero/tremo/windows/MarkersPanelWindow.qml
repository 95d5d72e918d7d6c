import QtQuick
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls these imports unused.
import "../style" // qmllint disable unused-imports
import "../analysis" // qmllint disable unused-imports

// The marker analysis workspace in a panel window of its own, as narrow as
// the markers view allows. While the window is hidden its view holds no
// controller or marker models; showing the window binds them again.
DockablePanelWindow {
    id: window

    property var analysisController: null
    property var bandModel: null
    property var harmonicModel: null
    property var signalBandModel: null

    readonly property alias markersView: markersContent
    readonly property real viewMinimumWidth: markersContent.minimumPanelWidth + 2 * contentMargins

    signal openSettingsRequested()

    width: minimumWidth
    height: 760
    minimumWidth: viewMinimumWidth
    minimumHeight: Theme.scaled(420)
    contentMargins: 8
    contentSpacing: 6
    dragOffset: 8
    panelTitle: "Маркеры"
    title: "Маркеры – Tremoscope"
    // Opens at its own size, the minimum width, whatever the screen.
    windowGeometry.scaleInitialSize: false

    // The adaptive geometry keeps the minimum it read at creation and writes
    // the window's own when it fits the window; a later change of the view's
    // minimum is handed to both, and a hidden window takes it as its width.
    onViewMinimumWidthChanged: {
        windowGeometry.baseMinimumWidth = viewMinimumWidth
        minimumWidth = viewMinimumWidth
        if (!visible)
            width = viewMinimumWidth
    }

    AnalysisWorkspace {
        id: markersContent
        objectName: "markersWindowView"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumWidth: 0
        Layout.minimumHeight: 0
        analysisController: window.visible ? window.analysisController : null
        bandModel: window.visible ? window.bandModel : null
        harmonicModel: window.visible ? window.harmonicModel : null
        signalBandModel: window.visible ? window.signalBandModel : null
        dragToDetachEnabled: false
        locked: window.locked
        lockButtonVisible: window.systemWindowMode

        onLockToggled: requested => window.lockToggled(requested)
        onSettingsRequested: window.openSettingsRequested()
    }
}
