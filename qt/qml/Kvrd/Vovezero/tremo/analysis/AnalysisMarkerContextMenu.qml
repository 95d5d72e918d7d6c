import QtQuick
import QtQuick.Controls.Basic
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"
import "../utils/HarmonicOrders.js" as HarmonicOrders

// The context menu of one marker on the spectrum chart: its name and
// position, its display flags, harmonic and sideband additions and removal.
// Every change goes through the analysis controller and its marker models;
// every text and state is a binding on the marker row, so the menu shows the
// row's current values while it is open. Escape does not close it, a press
// outside does.
Popup {
    id: menu

    property var analysisController: null
    property string markerType: ""
    property int markerIndex: -1
    property int harmonicOrder: 1
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    readonly property bool bandMarker: markerType === "band"
    readonly property var currentModel: markerModel()
    // The row at markerIndex; re-read when the model's row count changes.
    readonly property var currentMarker: {
        const model = currentModel
        if (!model)
            return null
        const count = Number(model.count)
        if (!(markerIndex >= 0 && markerIndex < count))
            return null
        return model.get(markerIndex)
    }
    readonly property bool markerPresent: currentMarker !== null && currentMarker !== undefined
    readonly property var currentOrders: markerPresent && !bandMarker
                                         ? HarmonicOrders.orders(currentMarker.harmonicOrders,
                                                                 currentMarker.harmonicCount)
                                         : []
    readonly property string titleText: bandMarker ? "Полосовой маркер" : "Гармоника ×" + harmonicOrder
    readonly property string positionText: positionLine(currentMarker, harmonicOrder)

    parent: Overlay.overlay // qmllint disable unqualified
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.CloseOnPressOutside
    width: Theme.scaled(300)
    padding: Theme.scaled(5)

    background: Rectangle {
        color: Theme.panelColor
        border.width: menu.applicationStyle.borderWidth
        border.color: Theme.neutralStatusColor
        radius: Theme.scaled(6)
    }

    component MarkerMenuItem: AppMenuItem {
        width: menu.availableWidth
    }

    function isObject(value) {
        return value !== null && value !== undefined && (typeof value === "object" || typeof value === "function")
    }

    function markerModel() {
        const controller = analysisController
        if (!isObject(controller))
            return null
        const model = bandMarker ? controller.bandModel : controller.harmonicModel
        return isObject(model) ? model : null
    }

    function marker() {
        const model = markerModel()
        if (!model || !(markerIndex >= 0 && markerIndex < Number(model.count)))
            return null
        return model.get(markerIndex)
    }

    function callController(name, args) {
        const controller = analysisController
        if (!isObject(controller) || typeof controller[name] !== "function")
            return undefined
        return controller[name].apply(controller, args)
    }

    function setMarkerProperty(name, value) {
        const model = markerModel()
        if (!model || !(markerIndex >= 0 && markerIndex < Number(model.count)))
            return
        model.setProperty(markerIndex, name, value)
        callController("saveCurrentMarkers", [])
        callController("markersUpdated", [])
    }

    function fixed3(value) {
        return Number(value).toFixed(3)
    }

    function positionLine(row, order) {
        if (!isObject(row))
            return "Параметры недоступны"
        if (bandMarker)
            return "X: " + fixed3(row.leftFrequency) + " – " + fixed3(row.rightFrequency)
        let frequency = Number(callController("harmonicPeakFrequency", [row.frequency, order]))
        if (!isFinite(frequency))
            frequency = Number(row.frequency) * order
        return "X: " + fixed3(frequency) + "; гармоник: " + String(Number(row.harmonicCount))
    }

    // Places the menu at a scene point, kept inside the overlay, and opens it.
    function openAt(sceneX, sceneY) {
        const layer = parent
        let px = sceneX
        let py = sceneY
        let layerWidth = width
        let layerHeight = height
        if (layer) {
            const point = layer.mapFromItem(null, sceneX, sceneY)
            px = point.x
            py = point.y
            layerWidth = layer.width
            layerHeight = layer.height
        }
        x = Math.max(0, Math.min(px, layerWidth - width))
        y = Math.max(0, Math.min(py, layerHeight - height))
        open()
    }

    // qmllint disable deferred-property-id
    contentItem: Column {
        objectName: "markerMenuColumn"
        spacing: 0

        MarkerMenuItem {
            objectName: "markerTitleMenuItem"
            text: menu.titleText
            font.bold: true
            enabled: false
        }
        MarkerMenuItem {
            objectName: "markerPositionMenuItem"
            text: menu.positionText
            enabled: false
        }
        AppMenuSeparator {
            width: menu.availableWidth
        }
        MarkerMenuItem {
            id: visibleItem

            objectName: "markerVisibleMenuItem"
            text: "Показывать на графике"
            checkable: true
            checked: menu.markerPresent && menu.currentMarker.markerVisible === true
            enabled: menu.markerPresent
            onTriggered: {
                const value = checked
                checked = Qt.binding(() => menu.markerPresent && menu.currentMarker.markerVisible === true)
                menu.setMarkerProperty("markerVisible", value)
            }
        }
        MarkerMenuItem {
            id: labelItem

            objectName: "markerLabelMenuItem"
            text: "Показывать подпись"
            checkable: true
            checked: menu.markerPresent && menu.currentMarker.labelVisible === true
            enabled: menu.markerPresent
            onTriggered: {
                const value = checked
                checked = Qt.binding(() => menu.markerPresent && menu.currentMarker.labelVisible === true)
                menu.setMarkerProperty("labelVisible", value)
            }
        }
        MarkerMenuItem {
            id: snapItem

            objectName: "markerSnapMenuItem"
            text: "Привязка к максимуму"
            visible: !menu.bandMarker
            checkable: true
            checked: menu.markerPresent && menu.currentMarker.snapToMaximum === true
            enabled: menu.markerPresent
            onTriggered: {
                const value = checked
                checked = Qt.binding(() => menu.markerPresent && menu.currentMarker.snapToMaximum === true)
                menu.setMarkerProperty("snapToMaximum", value)
                const row = menu.marker()
                if (value && row)
                    menu.callController("updateHarmonicFrequency", [menu.markerIndex, Number(row.frequency)])
            }
        }
        AppMenuSeparator {
            width: menu.availableWidth
        }
        MarkerMenuItem {
            objectName: "markerAddNextHarmonicMenuItem"
            text: "Добавить гармонику"
            visible: !menu.bandMarker
            enabled: menu.markerPresent && Number(menu.currentMarker.harmonicCount) < 100
            onTriggered: menu.callController("addNextHarmonic", [menu.markerIndex])
        }
        MarkerMenuItem {
            objectName: "markerRemoveOrderMenuItem"
            text: "Удалить гармонику ×" + menu.harmonicOrder
            visible: !menu.bandMarker && menu.harmonicOrder > 1
            onTriggered: {
                menu.callController("removeHarmonicOrder", [menu.markerIndex, menu.harmonicOrder])
                menu.close()
            }
        }
        MarkerMenuItem {
            objectName: "markerAddModulationMenuItem"
            text: "Добавить модулирующие маркеры"
            visible: !menu.bandMarker
            enabled: menu.markerPresent && menu.currentOrders.indexOf(menu.harmonicOrder) >= 0
            onTriggered: menu.callController("addHarmonicModulation", [menu.markerIndex, menu.harmonicOrder])
        }
        AppMenuSeparator {
            width: menu.availableWidth
            visible: !menu.bandMarker
        }
        MarkerMenuItem {
            objectName: "markerDeleteMenuItem"
            text: "Удалить"
            enabled: menu.markerPresent
            onTriggered: {
                menu.close()
                if (!menu.isObject(menu.analysisController))
                    return
                if (menu.bandMarker)
                    menu.callController("removeBand", [menu.markerIndex])
                else
                    menu.callController("removeHarmonic", [menu.markerIndex])
                menu.markerIndex = -1
            }
        }
    }
    // qmllint enable deferred-property-id
}
