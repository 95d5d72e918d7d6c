import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/token.js" as Token

// The marker context menu over the analysis controller fake with list-model
// marker rows: which items show and are enabled, the position line, placement,
// closing, the calls each item makes and the live texts; the look in light and
// dark.
TestCase {
    id: testCase
    name: "MarkerContextMenu"
    when: windowShown
    visible: true
    width: 700
    height: 600

    Component {
        id: modelComponent

        ListModel {}
    }

    Component {
        id: controllerComponent

        FakeAnalysisController {}
    }

    Component {
        id: menuComponent

        AnalysisMarkerContextMenu {}
    }

    Component {
        id: bandModelComponent

        BandMarkersModel {}
    }

    Component {
        id: harmonicModelComponent

        HarmonicMarkersModel {}
    }

    Component {
        id: probeComponent

        LoopbackProbe {}
    }

    SignalSpy {
        id: updatedSpy
        signalName: "markersUpdated"
    }

    property var controller: null
    property var menu: null

    function init() {
        failOnWarning(/.?/)
        updatedSpy.clear()
    }

    function cleanup() {
        if (menu)
            menu.close()
        Theme.setThemeMode("system")
        updatedSpy.target = null
        menu = null
        controller = null
    }

    function orderRows(count) {
        return Array.from({ length: count }, (_, i) => ({ order: i + 1 }))
    }

    function harmonicRow(fields) {
        const row = { markerUuid: "h1", itemId: 1, markerName: "H1", frequency: 50, harmonicCount: 3,
                      harmonicOrders: orderRows(3), lineWidth: 1, colorValue: "#6F42C1", snapToMaximum: false,
                      labelVisible: false, markerVisible: true }
        for (const name in fields || {})
            row[name] = fields[name]
        return row
    }

    // A controller with one band and one harmonic marker.
    function makeController(harmonic) {
        const bands = createTemporaryObject(modelComponent, testCase)
        bands.append({ markerUuid: "b1", itemId: 1, markerName: "B1", leftFrequency: 10, rightFrequency: 20.5,
                       valueType: "rms", colorValue: "#005FCC", labelVisible: true, markerVisible: false })
        const harmonics = createTemporaryObject(modelComponent, testCase)
        harmonics.append(harmonicRow(harmonic))
        controller = createTemporaryObject(controllerComponent, testCase, {
            bandModel: bands, harmonicModel: harmonics, currentRecordKey: "rec-1" })
        updatedSpy.target = controller
        return controller
    }

    function makeMenu(properties) {
        menu = createTemporaryObject(menuComponent, testCase, properties)
        return menu
    }

    function item(name) {
        const found = findChild(menu.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function openMenu(type, index, order) {
        menu.markerType = type
        menu.markerIndex = index
        if (order !== undefined)
            menu.harmonicOrder = order
        menu.openAt(100, 100)
        tryCompare(menu, "opened", true)
    }

    readonly property var itemNames: ["markerTitleMenuItem", "markerPositionMenuItem", "markerVisibleMenuItem",
        "markerLabelMenuItem", "markerSnapMenuItem", "markerAddNextHarmonicMenuItem", "markerRemoveOrderMenuItem",
        "markerAddModulationMenuItem", "markerDeleteMenuItem"]

    // Shown and enabled per item, in the order of itemNames: "-" hidden, "e"
    // shown and enabled, "d" shown and disabled.
    function test_items_data() {
        return [
            { tag: "band", type: "band", index: 0, states: "dd ee- ---e" },
            { tag: "band gone", type: "band", index: 1, states: "dd dd- ---d" },
            { tag: "harmonic, first order", type: "harmonic", index: 0, order: 1, states: "dd eee e-ee" },
            { tag: "harmonic, second order", type: "harmonic", index: 0, order: 2, states: "dd eee eeee" },
            { tag: "order not in the list", type: "harmonic", index: 0, order: 5, states: "dd eee eede" },
            { tag: "order list without order 2", type: "harmonic", index: 0, order: 2,
              harmonic: { harmonicOrders: [{ order: 1 }, { order: 3 }], harmonicCount: 2 }, states: "dd eee eede" },
            { tag: "full order list", type: "harmonic", index: 0, order: 3,
              harmonic: { harmonicOrders: orderRows(100), harmonicCount: 100 }, states: "dd eee deee" },
            { tag: "harmonic gone", type: "harmonic", index: 4, order: 2, states: "dd ddd dedd" },
            { tag: "negative index", type: "harmonic", index: -1, order: 1, states: "dd ddd d-dd" },
            { tag: "no controller", type: "harmonic", index: 0, order: 2, noController: true, states: "dd ddd dedd" }
        ]
    }

    function test_items(data) {
        if (!data.noController)
            makeController(data.harmonic)
        makeMenu({ analysisController: data.noController ? null : controller })
        openMenu(data.type, data.index, data.order)
        const states = data.states.replace(/ /g, "")
        const seen = itemNames.map(name => {
            const entry = item(name)
            return !entry.visible ? "-" : entry.enabled ? "e" : "d"
        }).join("")
        compare(seen, states)
        compare(item("markerTitleMenuItem").text, data.type === "band" ? "Полосовой маркер"
                                                                       : "Гармоника ×" + data.order)
        verify(item("markerTitleMenuItem").font.bold)
        if (data.order > 1)
            compare(item("markerRemoveOrderMenuItem").text, "Удалить гармонику ×" + data.order)
    }

    function test_position_line_data() {
        return [
            { tag: "band", type: "band", index: 0, text: "X: 10.000 – 20.500" },
            { tag: "harmonic, no peak", type: "harmonic", index: 0, order: 2, text: "X: 100.000; гармоник: 3" },
            { tag: "harmonic at its peak", type: "harmonic", index: 0, order: 2, peak: 101.25,
              text: "X: 101.250; гармоник: 3" },
            { tag: "harmonic, infinite peak", type: "harmonic", index: 0, order: 3, peak: Infinity,
              text: "X: 150.000; гармоник: 3" },
            { tag: "no marker", type: "band", index: 3, text: "Параметры недоступны" }
        ]
    }

    function test_position_line(data) {
        makeController()
        if (data.peak !== undefined)
            controller.answers.replies.harmonicPeakFrequency = data.peak
        makeMenu({ analysisController: controller })
        openMenu(data.type, data.index, data.order)
        compare(item("markerPositionMenuItem").text, data.text)
    }

    function test_open_at_data() {
        return [
            { tag: "inside", x: 120, y: 80, at: [120, 80] },
            { tag: "near the right edge", x: 690, y: 80, at: [700 - 300, 80] },
            { tag: "near the bottom edge", x: 50, y: 590, bottom: true },
            { tag: "bottom right corner", x: 699, y: 599, bottom: true, right: true },
            { tag: "above and left of the window", x: -20, y: -30, at: [0, 0] }
        ]
    }

    function test_open_at(data) {
        makeController()
        makeMenu({ analysisController: controller, markerType: "harmonic", markerIndex: 0, harmonicOrder: 2 })
        menu.openAt(data.x, data.y)
        tryCompare(menu, "opened", true)
        compare(menu.width, 300)
        compare(menu.padding, 5)
        verify(menu.height > 100)
        const expectedX = data.right ? 700 - 300 : data.at ? data.at[0] : data.x
        const expectedY = data.bottom ? 600 - menu.height : data.at[1]
        compare(menu.x, expectedX)
        compare(menu.y, expectedY)
        verify(menu.x + menu.width <= 700 && menu.y + menu.height <= 600)
    }

    function test_closing() {
        makeController()
        makeMenu({ analysisController: controller })
        openMenu("harmonic", 0, 1)
        verify(menu.modal)
        compare(menu.dim, false)
        compare(menu.parent, testCase.T.Overlay.overlay)
        keyClick(Qt.Key_Escape)
        wait(20)
        compare(menu.opened, true, "Escape does not close the menu")
        // Triggering a toggle keeps it open.
        mouseClick(item("markerLabelMenuItem"))
        compare(menu.opened, true)
        mouseClick(testCase, 650, 550)
        tryCompare(menu, "visible", false)
    }

    function test_toggles_data() {
        return [
            { tag: "visible, band", type: "band", name: "markerVisibleMenuItem", role: "markerVisible", from: false },
            { tag: "label, band", type: "band", name: "markerLabelMenuItem", role: "labelVisible", from: true },
            { tag: "visible, harmonic", type: "harmonic", name: "markerVisibleMenuItem", role: "markerVisible",
              from: true },
            { tag: "label, harmonic", type: "harmonic", name: "markerLabelMenuItem", role: "labelVisible",
              from: false },
            { tag: "snap off", type: "harmonic", name: "markerSnapMenuItem", role: "snapToMaximum", from: true,
              harmonic: { snapToMaximum: true } }
        ]
    }

    // Each toggle writes its role, saves and announces, and follows the row
    // again afterwards.
    function test_toggles(data) {
        makeController(data.harmonic)
        makeMenu({ analysisController: controller })
        openMenu(data.type, 0, 1)
        const model = data.type === "band" ? controller.bandModel : controller.harmonicModel
        const entry = item(data.name)
        verify(entry.checkable)
        compare(entry.checked, data.from)
        mouseClick(entry)
        compare(model.get(0)[data.role], !data.from)
        compare(entry.checked, !data.from)
        compare(controller.answers.callsOf("saveCurrentMarkers").length, 1)
        compare(updatedSpy.count, 1)
        compare(controller.answers.callsOf("updateHarmonicFrequency").length, 0)
        model.setProperty(0, data.role, data.from)
        compare(entry.checked, data.from, "the check state follows the row again")
        compare(menu.opened, true)
    }

    function test_snap_on_moves_to_peak() {
        makeController({ frequency: 49.5 })
        makeMenu({ analysisController: controller })
        openMenu("harmonic", 0, 2)
        mouseClick(item("markerSnapMenuItem"))
        compare(controller.harmonicModel.get(0).snapToMaximum, true)
        const calls = controller.answers.callsOf("updateHarmonicFrequency")
        compare(calls.length, 1)
        compare(calls[0].args.slice(0, 2), [0, 49.5])
        compare(item("markerSnapMenuItem").checked, true)
        compare(menu.opened, true)
    }

    function test_actions_data() {
        return [
            { tag: "add harmonic", name: "markerAddNextHarmonicMenuItem", call: "addNextHarmonic", args: [0],
              stays: true, position: "X: 100.000; гармоник: 4" },
            { tag: "remove order", name: "markerRemoveOrderMenuItem", call: "removeHarmonicOrder", args: [0, 2],
              stays: false },
            { tag: "add modulation", name: "markerAddModulationMenuItem", call: "addHarmonicModulation", args: [0, 2],
              stays: true },
            { tag: "delete harmonic", name: "markerDeleteMenuItem", call: "removeHarmonic", args: [0], stays: false,
              index: -1, position: "Параметры недоступны" },
            { tag: "delete band", type: "band", name: "markerDeleteMenuItem", call: "removeBand", args: [0],
              stays: false, index: -1 }
        ]
    }

    function test_actions(data) {
        makeController()
        makeMenu({ analysisController: controller })
        openMenu(data.type || "harmonic", 0, 2)
        mouseClick(item(data.name))
        const calls = controller.answers.callsOf(data.call)
        compare(calls.length, 1)
        compare(calls[0].args, data.args)
        if (data.stays) {
            compare(menu.opened, true)
        } else {
            tryCompare(menu, "visible", false)
        }
        compare(menu.markerIndex, data.index === undefined ? 0 : data.index)
        if (data.position)
            compare(item("markerPositionMenuItem").text, data.position)
    }

    // The delete item without a controller only closes the menu.
    function test_delete_without_controller() {
        makeController()
        makeMenu({ analysisController: controller })
        openMenu("band", 0)
        menu.analysisController = null
        compare(item("markerDeleteMenuItem").enabled, false)
        menu.setMarkerProperty("markerVisible", true)
        compare(controller.bandModel.get(0).markerVisible, false)
        compare(controller.answers.callsOf("saveCurrentMarkers").length, 0)
    }

    // A marker removed elsewhere while the menu is open: the menu shows no
    // parameters, its items go disabled and a late write changes nothing.
    function test_marker_removed_while_open() {
        makeController()
        makeMenu({ analysisController: controller })
        openMenu("harmonic", 0, 2)
        compare(item("markerPositionMenuItem").text, "X: 100.000; гармоник: 3")
        controller.harmonicModel.remove(0)
        compare(item("markerPositionMenuItem").text, "Параметры недоступны")
        for (const name of ["markerVisibleMenuItem", "markerSnapMenuItem", "markerAddNextHarmonicMenuItem",
                            "markerAddModulationMenuItem", "markerDeleteMenuItem"])
            compare(item(name).enabled, false, name)
        compare(item("markerVisibleMenuItem").checked, false)
        menu.setMarkerProperty("markerVisible", false)
        compare(controller.answers.callsOf("saveCurrentMarkers").length, 0)
        compare(menu.marker(), null)
        // A new row at the same index is shown.
        controller.harmonicModel.append(harmonicRow({ frequency: 10, harmonicCount: 1, harmonicOrders: orderRows(1) }))
        compare(item("markerPositionMenuItem").text, "X: 20.000; гармоник: 1")
    }

    // The program's own marker models (dynamic roles, nested order lists):
    // states, toggles, a live harmonic count and removal.
    function test_program_marker_models() {
        const bands = createTemporaryObject(bandModelComponent, testCase)
        const harmonics = createTemporaryObject(harmonicModelComponent, testCase)
        compare(bands.add(10, 20.5, "#005FCC", 1), 0)
        compare(harmonics.add(50, "#6F42C1", false), 0)
        verify(harmonics.setHarmonicCount(0, 3))
        controller = createTemporaryObject(controllerComponent, testCase, {
            bandModel: bands, harmonicModel: harmonics, currentRecordKey: "rec-1" })
        makeMenu({ analysisController: controller })
        openMenu("harmonic", 0, 3)
        compare(menu.currentOrders, [1, 2, 3])
        compare(item("markerPositionMenuItem").text, "X: 150.000; гармоник: 3")
        compare(item("markerAddModulationMenuItem").enabled, true)
        compare(item("markerSnapMenuItem").checked, false)
        mouseClick(item("markerSnapMenuItem"))
        compare(harmonics.get(0).snapToMaximum, true)
        compare(item("markerSnapMenuItem").checked, true)
        mouseClick(item("markerAddNextHarmonicMenuItem"))
        compare(item("markerPositionMenuItem").text, "X: 150.000; гармоник: 4")
        compare(menu.currentOrders, [1, 2, 3, 4])
        verify(harmonics.removeOrder(0, 3))
        compare(item("markerAddModulationMenuItem").enabled, false, "order 3 is gone")
        menu.close()
        tryCompare(menu, "visible", false)
        openMenu("band", 0)
        compare(item("markerPositionMenuItem").text, "X: 10.000 – 20.500")
        compare(item("markerLabelMenuItem").checked, true)
        mouseClick(item("markerLabelMenuItem"))
        compare(bands.get(0).labelVisible, false)
        compare(item("markerLabelMenuItem").checked, false)
        mouseClick(item("markerDeleteMenuItem"))
        tryCompare(menu, "visible", false)
        compare(bands.count, 0)
        compare(menu.markerIndex, -1)
        compare(item("markerPositionMenuItem").text, "Параметры недоступны")
    }

    // The menu shows no text from the marker row: a name with markup neither
    // shows nor fetches.
    function test_markup_in_names() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<b>x</b><img src=\"http://127.0.0.1:" + probe.port + "/x.png\">"
        makeController({ markerName: markup, label: markup })
        makeMenu({ analysisController: controller })
        openMenu("harmonic", 0, 1)
        testTools.waitForFrame(menu.contentItem)
        for (const name of itemNames) {
            verify(item(name).text.indexOf("<") < 0, name)
            compare(item(name).contentItem.textFormat, Text.PlainText)
        }
        wait(50)
        compare(probe.connections, 0)
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 420
            height: 380
            visible: true
            color: Theme.backgroundColor
            title: "Marker menu"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, target, x, y) {
        const p = target.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_menu_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_menu(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        window.requestActivate()
        tryVerify(() => window.active)
        makeController({ snapToMaximum: true })
        menu = createTemporaryObject(menuComponent, window.content, { analysisController: controller })
        openMenu("harmonic", 0, 2)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "marker-context-menu-" + data.mode + ".png"))
        const background = menu.background
        const inside = pixelAt(window, background, 2.5, background.height / 2)
        verify(distance(inside, Theme.panelColor) <= 12, "menu fill " + inside)
        const edge = pixelAt(window, background, 0.25, background.height / 2)
        verify(distance(edge, Theme.neutralStatusColor) <= 12, "menu border " + edge)
        const outside = pixelAt(window, window.contentItem, 20, 20)
        verify(distance(outside, Theme.backgroundColor) <= 12, "no dimming " + outside)
        // The title and the position line are drawn: inked pixels in their rows.
        for (const name of ["markerTitleMenuItem", "markerPositionMenuItem", "markerDeleteMenuItem"]) {
            const row = item(name)
            let inked = 0
            for (let x = 10; x < 150; x += 2) {
                if (distance(pixelAt(window, row, x, row.height / 2), Theme.panelColor) > 60)
                    ++inked
            }
            verify(inked > 3, name + " drew " + inked + " samples")
        }
    }
}
