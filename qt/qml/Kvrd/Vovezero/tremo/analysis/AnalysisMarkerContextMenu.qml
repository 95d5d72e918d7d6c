import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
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
    // A copy of the fields of the row at markerIndex that the menu shows, or
    // null without that row; a new object on every change of the row.
    readonly property var currentMarker: snapshot(currentModel, markerIndex)
    readonly property bool markerPresent: currentMarker !== null
    readonly property var currentOrders: markerPresent ? currentMarker.orders : []
    readonly property string titleText: bandMarker ? "Полосовой маркер" : "Гармоника ×" + harmonicOrder
    readonly property string positionText: positionLine(currentMarker, harmonicOrder)

    parent: T.Overlay.overlay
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

    // An entry as wide as the content column.
    component MarkerMenuItem: AppMenuItem {
        width: parent ? parent.width : implicitWidth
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

    function snapshot(model, index) {
        if (!model || !(index >= 0 && index < Number(model.count)))
            return null
        return rowSnapshot(model.get(index))
    }

    // Only the roles of the marker's kind are read: reading a role a
    // list-model row lacks adds it to the row and announces a change.
    function rowSnapshot(row) {
        if (!isObject(row))
            return null
        if (bandMarker)
            return {
                markerVisible: row.markerVisible === true,
                labelVisible: row.labelVisible === true,
                snapToMaximum: false,
                leftFrequency: row.leftFrequency,
                rightFrequency: row.rightFrequency,
                harmonicCount: 0,
                orders: []
            }
        return {
            markerVisible: row.markerVisible === true,
            labelVisible: row.labelVisible === true,
            snapToMaximum: row.snapToMaximum === true,
            frequency: row.frequency,
            harmonicCount: row.harmonicCount,
            orders: HarmonicOrders.orders(row.harmonicOrders, row.harmonicCount)
        }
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

    // The point of the last openAt in the overlay's coordinates.
    property point requestedPosition: Qt.point(0, 0)

    // Places the menu at a scene point, kept inside the overlay, and opens it.
    function openAt(sceneX, sceneY) {
        const layer = overlayLayer()
        requestedPosition = layer !== null ? layer.mapFromItem(null, sceneX, sceneY) : Qt.point(sceneX, sceneY)
        open()
        // The entries take their heights once shown; lay the column out now
        // so that the clamp sees the menu's real height.
        menuColumn.forceLayout()
        place()
    }

    // The parent as an untyped value: the compiled form of a typed null
    // item read crashes on Qt 6.4.
    function overlayLayer(): var {
        const layer = parent
        return layer ? layer : null
    }

    function place() {
        const layer = overlayLayer()
        let layerWidth = width
        let layerHeight = height
        if (layer !== null) {
            layerWidth = Number(layer.width)
            layerHeight = Number(layer.height)
        }
        x = Math.max(0, Math.min(requestedPosition.x, layerWidth - width))
        y = Math.max(0, Math.min(requestedPosition.y, layerHeight - height))
    }

    // Entries shown or hidden while open change the height: stay inside.
    onHeightChanged: {
        if (visible)
            place()
    }

    // qmllint disable deferred-property-id
    contentItem: Column {
        id: menuColumn

        objectName: "markerMenuColumn"
        width: menu.availableWidth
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
            width: parent.width
        }
        MarkerMenuItem {
            id: visibleItem

            objectName: "markerVisibleMenuItem"
            text: "Показывать на графике"
            checkable: true
            checked: menu.markerPresent && menu.currentMarker.markerVisible
            enabled: menu.markerPresent
            onTriggered: {
                const value = checked
                menu.setMarkerProperty("markerVisible", value)
                // The click broke the binding; the row decides again.
                checked = Qt.binding(() => menu.markerPresent && menu.currentMarker.markerVisible)
            }
        }
        MarkerMenuItem {
            id: labelItem

            objectName: "markerLabelMenuItem"
            text: "Показывать подпись"
            checkable: true
            checked: menu.markerPresent && menu.currentMarker.labelVisible
            enabled: menu.markerPresent
            onTriggered: {
                const value = checked
                menu.setMarkerProperty("labelVisible", value)
                // The click broke the binding; the row decides again.
                checked = Qt.binding(() => menu.markerPresent && menu.currentMarker.labelVisible)
            }
        }
        MarkerMenuItem {
            id: snapItem

            objectName: "markerSnapMenuItem"
            text: "Привязка к максимуму"
            visible: !menu.bandMarker
            checkable: true
            checked: menu.markerPresent && menu.currentMarker.snapToMaximum
            enabled: menu.markerPresent
            onTriggered: {
                const value = checked
                menu.setMarkerProperty("snapToMaximum", value)
                // The click broke the binding; the row decides again.
                checked = Qt.binding(() => menu.markerPresent && menu.currentMarker.snapToMaximum)
                const row = menu.marker()
                if (value && row)
                    menu.callController("updateHarmonicFrequency", [menu.markerIndex, Number(row.frequency)])
            }
        }
        AppMenuSeparator {
            width: parent.width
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
            width: parent.width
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
