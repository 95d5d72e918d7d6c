import QtQuick
import QtQuick.Controls.Basic
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style" // qmllint disable unused-imports

// The marker menu of a chart's plot: a harmonic marker at the nearest peak,
// the first edge of a band, clearing the spectrum's markers, cancelling a
// band placement, and on signal charts with a range editor the submenu of
// diagnostic signal ranges. The chart sets the X values before it opens the
// menu (markerMenuFrequency: the snapped cursor, markerMenuPositionX: the
// pointer); the range context is captured each time the menu is about to
// show, and a change of the editor's record or selection while the menu is
// open disables the range entries.
AppMenu {
    id: menu

    required property var chart
    property bool rangesMenuInserted: false
    property var rangeContextRecord: null
    property var rangeContextSelection: null
    property int rangeContextIndex: -1
    readonly property var rangeEditor: chart ? chart.signalRangeEditor : null
    readonly property bool rangeContextValid: !!rangeEditor && rangeEditor.editable === true
                                              && rangeEditor.record === rangeContextRecord
                                              && rangeEditor.selection === rangeContextSelection
    readonly property bool markerActionsEnabled: !!chart && !!chart.markerController && chart.pointCount > 1
    readonly property bool markersPresent: !!chart && (countOf(chart.bandModel) > 0 || countOf(chart.harmonicModel) > 0)
    readonly property alias harmonicItem: harmonicItem
    readonly property alias bandItem: bandItem
    readonly property alias clearItem: clearItem
    readonly property alias cancelItem: cancelItem
    readonly property alias addRangeItem: addRangeItem
    readonly property alias removeRangeItem: removeRangeItem
    readonly property alias clearRangesItem: clearRangesItem
    readonly property AppMenu rangesMenu: AppMenu {
        objectName: "spectrumMarkerRangesMenu"
        title: "Диапазоны"

        AppMenuItem {
            id: addRangeItem

            objectName: "addRangeMenuItem"
            text: "Добавить диапазон"
            enabled: menu.rangeContextValid && menu.chart.pointCount > 1
            onTriggered: {
                if (!menu.rangeContextValid)
                    return
                menu.chart.cancelBandPlacement()
                menu.rangeEditor.beginPlacement(menu.chart.markerMenuPositionX)
            }
        }
        AppMenuItem {
            id: removeRangeItem

            objectName: "removeRangeMenuItem"
            text: "Удалить диапазон"
            enabled: menu.rangeContextValid && menu.rangeContextIndex >= 0
            onTriggered: {
                if (menu.rangeContextValid)
                    menu.rangeEditor.removeRange(menu.rangeContextIndex)
            }
        }
        AppMenuItem {
            id: clearRangesItem

            objectName: "clearRangesMenuItem"
            text: "Удалить все диапазоны"
            enabled: menu.rangeContextValid && menu.countOf(menu.rangeEditor.ranges) > 0
            onTriggered: {
                if (menu.rangeContextValid && menu.rangeEditor.save([], false) === true)
                    menu.rangeEditor.drawing = false
            }
        }
    }

    objectName: "spectrumMarkerCreationMenu"
    modal: true
    dim: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Theme.scaled(220)
    padding: Theme.scaled(5)

    background: Rectangle {
        color: menu.chart ? menu.chart.applicationStyle.panelColor : Theme.panelColor
        border.width: menu.chart ? menu.chart.applicationStyle.borderWidth : 1
        border.color: menu.chart ? menu.chart.applicationStyle.borderColor : Theme.borderColor
        radius: menu.chart ? menu.chart.applicationStyle.controlRadius : 0
    }

    function countOf(value) {
        if (value === null || value === undefined)
            return 0
        const count = value.length !== undefined ? Number(value.length) : Number(value.count)
        return isFinite(count) ? count : 0
    }

    function setStatus(text) {
        const analysis = chart ? chart.analysisController : null
        if (analysis)
            analysis.statusMessage = text
    }

    // Inserts or removes the range submenu with the editor's availability
    // and captures the context the range entries act on.
    function prepareRanges() {
        const editor = rangeEditor
        const available = !!editor && editor.available === true
        if (available && !rangesMenuInserted) {
            insertMenu(2, rangesMenu)
            rangesMenuInserted = true
        } else if (!available && rangesMenuInserted) {
            for (let i = 0; i < count; ++i) {
                if (menuAt(i) === rangesMenu) {
                    takeMenu(i)
                    break
                }
            }
            rangesMenuInserted = false
        }
        rangeContextRecord = available ? editor.record : null
        rangeContextSelection = available ? editor.selection : null
        rangeContextIndex = available ? Number(editor.rangeAt(chart.markerMenuPositionX)) : -1
    }

    onAboutToShow: prepareRanges()

    AppMenuItem {
        id: harmonicItem

        objectName: "harmonicMarkerMenuItem"
        text: "Гармонический"
        visible: menu.chart ? menu.chart.harmonicMarkersEnabled === true : false
        enabled: menu.markerActionsEnabled
        onTriggered: {
            const chart = menu.chart
            chart.cancelBandPlacement()
            chart.markerController.markerCreationMode = "harmonic"
            const index = Number(chart.markerController.addHarmonic(chart.markerMenuFrequency, true))
            if (index >= 0)
                menu.setStatus("Гармонический маркер установлен по действительным пикам спектра")
        }
    }
    AppMenuItem {
        id: bandItem

        objectName: "bandMarkerMenuItem"
        text: "Полосовой"
        enabled: menu.markerActionsEnabled
        onTriggered: {
            const chart = menu.chart
            if (menu.rangeEditor)
                menu.rangeEditor.drawing = false
            chart.beginBandPlacement(chart.markerMenuFrequency)
        }
    }
    AppMenuSeparator {}
    AppMenuItem {
        id: clearItem

        objectName: "clearMarkersMenuItem"
        text: "Очистить маркеры спектра"
        enabled: !!menu.chart && !!menu.chart.markerController && menu.markersPresent
        onTriggered: {
            const chart = menu.chart
            chart.cancelBandPlacement()
            chart.markerController.clearMarkers("band")
            chart.markerController.clearMarkers("harmonic")
        }
    }
    AppMenuSeparator {
        visible: !!menu.chart && menu.chart.bandPlacementActive
    }
    AppMenuItem {
        id: cancelItem

        objectName: "cancelBandMenuItem"
        text: "Отменить установку полосы"
        visible: !!menu.chart && menu.chart.bandPlacementActive
        onTriggered: menu.chart.cancelBandPlacement()
    }
}
