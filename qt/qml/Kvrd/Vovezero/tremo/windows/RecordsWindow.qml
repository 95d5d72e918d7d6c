import QtQuick
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls these imports unused.
import "../style" // qmllint disable unused-imports
import "../views" // qmllint disable unused-imports

// The records browser of the point, with its period toolbar, in a panel
// window of its own. While the window is hidden its view holds no model or
// controller and no master values; showing the window binds them again.
DockablePanelWindow {
    id: window

    property var recordsController: null
    property var recordsModel: null
    property var analysisController: null
    property var masterValues: []

    readonly property alias recordsView: view

    signal recordSpectrumRequested(var record)
    signal recordSignalRequested(var record)

    width: 840
    height: 760
    minimumWidth: Theme.scaled(480)
    minimumHeight: Theme.scaled(420)
    contentMargins: 8
    contentSpacing: 6
    dragOffset: 8
    panelTitle: "Записи точки"
    title: "Записи – Tremoscope"

    RecordsBrowserView {
        id: view
        objectName: "recordsWindowView"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumWidth: 0
        Layout.minimumHeight: 0
        recordsController: window.visible ? window.recordsController : null
        recordsModel: window.visible ? window.recordsModel : null
        analysisController: window.visible ? window.analysisController : null
        masterValues: window.visible && window.masterValues ? window.masterValues : []
        showPeriodToolbar: true
        dragToDetachEnabled: false
        locked: window.locked
        lockButtonVisible: window.systemWindowMode

        onLockToggled: requested => window.lockToggled(requested)
        onRecordSpectrumRequested: record => window.recordSpectrumRequested(record)
        onRecordSignalRequested: record => window.recordSignalRequested(record)
    }
}
