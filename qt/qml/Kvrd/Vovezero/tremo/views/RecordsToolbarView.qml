import QtQuick
// The style folder's Theme and controls; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The action buttons above the records list: import a WAV file or a folder,
// refresh, show JSON, delete all. It only emits requests; the records panel
// carries them out. Imports and refresh need a selected measuring point, JSON
// a current record, and "delete all" a point with at least one record row.
Flow {
    id: toolbar

    property var recordsController: null
    property var recordsModel: null
    readonly property real controlHeight: Theme.metric("smallControlHeight", "compact")

    readonly property bool pointSelected: recordsController !== null && recordsController !== undefined
                                          && recordsController.pointNodeSelected === true
    readonly property bool recordSelected: recordsController !== null && recordsController !== undefined
                                           && recordsController.selectedIndex >= 0
    readonly property bool hasRows: recordsModel !== null && recordsModel !== undefined && recordsModel.count > 0

    signal importFileRequested()
    signal importFolderRequested()
    signal refreshRequested()
    signal jsonRequested()
    signal deleteAllRequested()

    spacing: Theme.scaled(4)

    component ToolbarButton: AppButton {
        densityMode: "compact"
        font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
        width: parent ? Math.min(implicitWidth, parent.width) : implicitWidth
        height: Theme.metric("smallControlHeight", "compact")
        toolTipText: text
    }

    ToolbarButton {
        objectName: "recordsImportFile"
        text: "Импорт WAV…"
        enabled: toolbar.pointSelected
        onClicked: toolbar.importFileRequested()
    }

    ToolbarButton {
        objectName: "recordsImportFolder"
        text: "Импорт папки…"
        enabled: toolbar.pointSelected
        onClicked: toolbar.importFolderRequested()
    }

    ToolbarButton {
        objectName: "recordsRefresh"
        text: "Обновить"
        enabled: toolbar.pointSelected
        onClicked: toolbar.refreshRequested()
    }

    ToolbarButton {
        objectName: "recordsJson"
        text: "JSON…"
        enabled: toolbar.recordSelected
        onClicked: toolbar.jsonRequested()
    }

    ToolbarButton {
        objectName: "recordsDeleteAll"
        text: "Удалить все…"
        enabled: toolbar.pointSelected && toolbar.hasRows
        onClicked: toolbar.deleteAllRequested()
    }
}
