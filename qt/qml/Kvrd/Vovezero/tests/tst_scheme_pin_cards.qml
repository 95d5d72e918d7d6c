import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// Marker cards and the point menu of a pin on a picture scheme: threshold
// levels and their colours, the dot's worst live level over two channels,
// status lines by connection state, values only while receiving, channel
// names and plot entries for one and two channels, the analyser entry, the
// metrics sub-menu and a refused metric toggle.
TestCase {
    id: testCase

    name: "SchemePinCards"
    when: windowShown
    visible: true
    width: 800
    height: 500

    readonly property string dataUrl: Qt.resolvedUrl("data/scheme/")
    readonly property string pointKey: "{00000003-aaaa-bbbb-cccc-000000000003}"
    readonly property string pointId: "00000003-aaaa-bbbb-cccc-000000000003"

    // The session members the cards and the menu read, with metric names.
    QtObject {
        id: session

        property string filePath: "/projects/plant/Plant.kvrd"
        property string errorMessage: ""
        property var pointThresholds: ({})
        property var toggles: []
        property bool toggleAnswer: true
        readonly property QtObject recorder: QtObject {
            property string connectionState: "disconnected"
            property string connectionDeviceUuid: ""
            property var mnemonicValues: ({})
            readonly property var mnemonicMetricNames: ({ rms: "СКЗ", peak: "Пик", variance: "Дисперсия" })
        }
        signal modelPreparationStarted(string fileName, string requestId)

        function projectMediaUrl(name) {
            return testCase.dataUrl + name
        }
        function projectMediaFileSize(name) {
            return 100
        }
        function preparedModelUrl(name) {
            return ""
        }
        function prepareModel(name, id) {
            return true
        }
        function cancelModelPreparation(id) {}
        function invalidatePreparedModel(name) {}
        function setMnemonicMetricVisible(key, metric, visible) {
            toggles = toggles.concat([[key, metric, visible]])
            return toggleAnswer
        }
    }

    FakeLivePlotSelection {
        id: selection

        metricNames: session.recorder.mnemonicMetricNames
    }

    Component {
        id: nodeComponent

        FakeTreeNode {}
    }

    Component {
        id: modelComponent

        RouteTreeModel {}
    }

    Component {
        id: viewComponent

        Object3DWorkspace {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    property var plant: null
    property var point: null

    function init() {
        failOnWarning(/.?/)
        session.pointThresholds = {}
        session.toggles = []
        session.toggleAnswer = true
        session.errorMessage = ""
        session.recorder.connectionState = "disconnected"
        session.recorder.connectionDeviceUuid = ""
        session.recorder.mnemonicValues = {}
        selection.appearances = {}
        selection.visibleMetrics = {}
        selection.openWindows = {}
        selection.showPointValues = true
    }

    function channel(index, port, name, unit) {
        return { index: index, port: port, name: name, unit: unit }
    }

    // A picture scheme with the point pinned at (400, 250); `channels` are the
    // point's device channels, `metrics` the metrics shown for it.
    function makeView(channels, metrics, mobile) {
        plant = createTemporaryObject(nodeComponent, testCase, {
            name: "Цех", uuid: "{00000001-aaaa-bbbb-cccc-000000000001}", model3DName: "picture.png",
            scheme3DActive: true })
        const pump = createTemporaryObject(nodeComponent, testCase, {
            name: "Насос", uuid: "{00000002-aaaa-bbbb-cccc-000000000002}", parent: plant })
        point = createTemporaryObject(nodeComponent, testCase, { name: "Подшипник", uuid: pointKey, parent: pump })
        const model = createTemporaryObject(modelComponent, testCase)
        const row = (key, parentKey, target) => ({ key: key, parentKey: parentKey, nodeId: target.uuid,
                                                   name: target.name, sourceNode: target, depth: 0,
                                                   expanded: true, hasChildren: false })
        model.replace([row("r", "", plant), row("r/pump", "r", pump), row("r/pump/p", "r/pump", point)], true, true,
                      "tree")
        const appearances = {}
        appearances[pointId] = { deviceUuid: "dev", deviceMobile: !!mobile, previewChannels: channels }
        selection.appearances = appearances
        const visible = {}
        visible[pointId] = metrics
        selection.visibleMetrics = visible
        const view = createTemporaryObject(viewComponent, testCase, {
            session: session, selectedNode: plant, routeModel: model, livePlotSelection: selection })
        tryCompare(view, "pointPlacementEnabled", true)
        verify(view.pinRouteNode("r/pump/p", "Подшипник", view.selectedOwnerKey, point, 400, 250))
        return view
    }

    function marker(view) {
        const item = findChild(view, "pointMarker_" + pointKey)
        verify(item)
        return item
    }

    function receive(valuesByPort) {
        session.recorder.connectionDeviceUuid = "dev"
        session.recorder.connectionState = "receiving"
        session.recorder.mnemonicValues = valuesByPort
    }

    function rule(colors) {
        const rules = {}
        rules[pointId] = { rms: { ab: 2, bc: 4, cd: 8, colors: colors || {} } }
        session.pointThresholds = rules
    }

    function metricRow(item, channelIndex, key) {
        const column = findChild(item, "markerChannel" + channelIndex)
        verify(column, "channel " + channelIndex)
        const metric = findChild(column, "metricRow_" + key)
        verify(metric, key)
        return metric
    }

    // ---- levels

    function test_levels_data() {
        return [
            { tag: "below ab", value: 1, color: Theme.thresholdLevelColors.a },
            { tag: "equal to bc", value: 4, color: Theme.thresholdLevelColors.b },
            { tag: "just above bc", value: 4.01, color: Theme.thresholdLevelColors.c },
            { tag: "above cd", value: 8.5, color: Theme.thresholdLevelColors.d },
            { tag: "the rule's own colour", value: 5, colors: { c: "#123456" }, color: "#123456" },
            { tag: "a text", value: "4.5", color: Theme.neutralStatusColor }
        ]
    }

    function test_levels(data) {
        rule(data.colors)
        const view = makeView([channel(0, 0, "X", "мм/с")], ["rms"])
        receive({ 0: { rms: data.value, unit: "мм/с" } })
        const item = marker(view)
        const row = metricRow(item, 0, "rms")
        compare(String(findChild(row, "levelDot").color), String(Qt.color(data.color)))
        // One channel, one monitored key: the dot shows the same level.
        compare(String(findChild(item, "markerDot").color), String(Qt.color(data.color)))
        compare(findChild(row, "metricText").text,
                "СКЗ  " + (typeof data.value === "number" ? String(data.value) + " мм/с" : "—"))
    }

    function test_worst_level_over_two_channels() {
        const rules = {}
        rules[pointId] = { rms: { ab: 2, bc: 4, cd: 8 }, peak: { ab: 10, bc: 20, cd: 30, colors: { d: "#aa0011" } } }
        session.pointThresholds = rules
        const view = makeView([channel(0, 0, "X", "мм/с"), channel(1, 1, "Y", "мм/с")], ["rms", "peak"])
        // Channel X reaches 2 (rms); in channel Y rms reaches 3 before peak
        // does, and a later equal level does not replace it: rms's colour.
        receive({ 0: { rms: 5, peak: 1 }, 1: { rms: 9, peak: 31 } })
        compare(String(findChild(marker(view), "markerDot").color), String(Qt.color(Theme.thresholdLevelColors.d)))
        // Only peak reaches 3: its rule's own colour.
        session.recorder.mnemonicValues = { 0: { rms: 5, peak: 1 }, 1: { rms: 1, peak: 31 } }
        compare(String(findChild(marker(view), "markerDot").color), "#aa0011")
        // The card names each channel.
        verify(findChild(findChild(marker(view), "markerChannel0"), "channelName").visible)
        compare(findChild(findChild(marker(view), "markerChannel1"), "channelName").text, "Y")
    }

    // ---- status lines and values

    function test_status_data() {
        return [
            { tag: "disconnected", device: "dev", state: "disconnected", status: "Нет связи", value: "—" },
            { tag: "connecting", device: "dev", state: "connecting", status: "Подключение…", value: "—" },
            { tag: "waiting", device: "dev", state: "waiting", status: "Ожидание данных", value: "—" },
            { tag: "another device receiving", device: "other", state: "receiving", status: "Нет связи", value: "—" },
            { tag: "receiving", device: "dev", state: "receiving", status: "", value: "3 мм/с" }
        ]
    }

    function test_status(data) {
        rule()
        const view = makeView([channel(0, 0, "X", "мм/с")], ["rms"])
        session.recorder.mnemonicValues = { 0: { rms: 3, unit: "мм/с" } }
        session.recorder.connectionDeviceUuid = data.device
        session.recorder.connectionState = data.state
        const item = marker(view)
        compare(item.statusText, data.status)
        compare(findChild(item, "markerStatus").visible, data.status !== "")
        compare(findChild(metricRow(item, 0, "rms"), "metricText").text, "СКЗ  " + data.value)
        if (data.state !== "receiving" || data.device !== "dev")
            compare(String(findChild(item, "markerDot").color), String(Theme.neutralStatusColor))
        // One channel: no channel name line.
        verify(!findChild(findChild(item, "markerChannel0"), "channelName").visible)
    }

    function test_label_only_cards_data() {
        return [
            { tag: "mobile device", mobile: true, metrics: ["rms"], show: true },
            { tag: "no metrics", mobile: false, metrics: [], show: true },
            { tag: "values switched off", mobile: false, metrics: ["rms"], show: false }
        ]
    }

    function test_label_only_cards(data) {
        selection.showPointValues = data.show
        const view = makeView([channel(0, 0, "X", "мм/с")], data.metrics, data.mobile)
        const item = marker(view)
        compare(item.channels.length, 0)
        verify(!findChild(item, "markerReadings").visible)
        compare(findChild(item, "markerCard").height, 28)
    }

    function test_no_values_while_hidden() {
        rule()
        const view = makeView([channel(0, 0, "X", "мм/с")], ["rms"])
        receive({ 0: { rms: 3, unit: "мм/с" } })
        const item = marker(view)
        compare(findChild(metricRow(item, 0, "rms"), "metricText").text, "СКЗ  3 мм/с")
        view.pinnedPointsModel.setProperty(0, "sceneX", 2)
        verify(!item.visible)
        compare(findChild(metricRow(item, 0, "rms"), "metricText").text, "СКЗ  —")
    }

    // ---- the point menu

    function openMenu(view) {
        const menu = findChild(view, "pointContextMenu")
        mouseClick(view, 400, 250, Qt.RightButton)
        tryCompare(menu, "opened", true)
        return menu
    }

    function test_menu_entries_data() {
        return [
            { tag: "one channel", channels: [channel(0, 0, "X", "мм/с")], open: {},
              texts: ["Открыть в отдельном осциллографе"], spectrum: true },
            { tag: "two channels, one open", channels: [channel(0, 0, "X", "мм/с"), channel(1, 3, "Y", "м/с²")],
              open: { "dev|3": true }, texts: ["Открыть в отдельном осциллографе · X", "Показать осциллограф · Y"],
              spectrum: true },
            { tag: "negative ports", channels: [channel(0, -1, "X", "мм/с"), channel(1, -2, "Y", "мм/с")], open: {},
              texts: ["Открыть в отдельном осциллографе · X", "Открыть в отдельном осциллографе · Y"],
              spectrum: false }
        ]
    }

    function test_menu_entries(data) {
        selection.openWindows = data.open
        const view = makeView(data.channels, ["rms"])
        const menu = openMenu(view)
        for (let i = 0; i < data.texts.length; ++i)
            compare(menu.itemAt(i).text, data.texts[i])
        compare(menu.itemAt(data.texts.length).objectName, "focusPointItem")
        compare(findChild(view, "spectrumItem").enabled, data.spectrum)
        const plots = createTemporaryObject(spyComponent, testCase, { target: view, signalName: "pointPlotRequested" })
        // The request opens the channel's window, as in the program, which
        // makes the channel entries again during the click.
        const chosen = data.channels[data.texts.length - 1]
        const openWindow = () => {
            const open = Object.assign({}, data.open)
            open["dev|" + chosen.port] = true
            selection.openWindows = open
        }
        view.pointPlotRequested.connect(openWindow)
        mouseClick(menu.itemAt(data.texts.length - 1))
        view.pointPlotRequested.disconnect(openWindow)
        compare(plots.count, 1)
        compare(plots.signalArguments[0][0], point)
        compare(plots.signalArguments[0][1], data.texts.length - 1)
        tryCompare(menu, "visible", false)
        compare(menu.itemAt(data.texts.length - 1).text.indexOf("Показать осциллограф"), 0)
    }

    // A pin by the view's right edge: the card ends before the edge, and each
    // of its lines (label, status, channel names, readings) ends inside the
    // card, elided, rather than running past it and being cut mid-value.
    function test_card_lines_by_the_right_edge_data() {
        return [
            { tag: "readings", receiving: true, cut: "metricText" },
            { tag: "status line", receiving: false, cut: "markerStatus" }
        ]
    }

    function test_card_lines_by_the_right_edge(data) {
        rule()
        const view = makeView([channel(0, 0, "Вертикальный канал", "мм/с"), channel(1, 1, "Горизонтальный канал",
                                                                                     "мм/с")], ["rms", "peak"])
        if (data.receiving)
            receive({ 0: { rms: 0.258911, peak: 0.412345, unit: "мм/с" }, 1: { rms: 12.5, peak: 20, unit: "мм/с" } })
        else
            session.recorder.connectionState = "disconnected"
        const item = marker(view)
        const card = findChild(item, "markerCard")
        // The readings laid out: wider than the label alone.
        tryVerify(() => card.width > 140, 2000, "the card holds its readings")
        // Moved so that the card has room for about a third of its width.
        const natural = card.width
        verify(view.pinRouteNode("r/pump/p", "Подшипник", view.selectedOwnerKey, point,
                                 view.width - 16 - Math.round(natural / 3), 250))
        tryVerify(() => card.width < natural / 2, 2000, "the card narrows by the edge")
        const right = card.mapToItem(view, card.width, 0).x
        verify(right <= view.width - 4 + 0.5, "card ends at " + right + " of " + view.width)
        const lines = []
        const collect = (at, names) => {
            for (let i = 0; i < at.children.length; ++i) {
                const child = at.children[i]
                if (names.indexOf(child.objectName) >= 0 && child.visible)
                    lines.push(child)
                collect(child, names)
            }
        }
        collect(card, ["markerLabel", "markerStatus", "channelName", "metricText"])
        verify(lines.length >= (data.receiving ? 7 : 3), "lines: " + lines.length)
        for (const line of lines) {
            const end = line.mapToItem(card, line.width, 0).x
            verify(end <= card.width - 9 + 0.5, line.objectName + " \"" + line.text + "\" ends at " + end + " of "
                   + card.width)
        }
        verify(lines.some(line => line.objectName === data.cut && line.truncated), data.cut + " elided")
    }

    // A pin at the window's edges: the menu and its metrics sub-menu open
    // inside the window, and no entry is cut short (two channels name
    // theirs, which takes more than the menu's least width).
    function test_menu_inside_the_window_data() {
        return [
            { tag: "bottom right", fx: 1, fy: 1 },
            { tag: "right", fx: 1, fy: 0.5 },
            { tag: "bottom left", fx: 0, fy: 1 }
        ]
    }

    function test_menu_inside_the_window(data) {
        const view = makeView([channel(0, 0, "Вертикальный", "мм/с"), channel(1, 3, "Горизонтальный", "м/с²")],
                              ["rms"])
        verify(view.pinRouteNode("r/pump/p", "Подшипник", view.selectedOwnerKey, point, view.imagePointX(data.fx),
                                 view.imagePointY(data.fy)))
        const item = marker(view)
        tryVerify(() => item.visible)
        const menu = findChild(view, "pointContextMenu")
        mouseClick(item, 7, 7, Qt.RightButton)
        tryCompare(menu, "opened", true)
        const metrics = findChild(view, "metricsMenu")
        metrics.open()
        tryCompare(metrics, "opened", true)
        const window = view.Window.window
        for (const shown of [menu, metrics]) {
            const at = shown.background.mapToItem(null, 0, 0)
            verify(at.x >= 0 && at.y >= 0 && at.x + shown.width <= window.width && at.y + shown.height <= window.height,
                   shown.objectName + " at " + at.x + ", " + at.y + " size " + shown.width + " × " + shown.height)
            for (let i = 0; i < shown.count; ++i) {
                // A metric entry holds its menu item.
                const entry = findChild(shown.itemAt(i), "metricEntryItem") || shown.itemAt(i)
                const text = entry.contentItem
                if (text && text.truncated !== undefined)
                    verify(!text.truncated, "\"" + text.text + "\" is whole")
            }
        }
        compare(menu.itemAt(0).text, "Открыть в отдельном осциллографе · Вертикальный")
        metrics.close()
        menu.close()
    }

    function test_spectrum_entry() {
        const view = makeView([channel(0, 2, "X", "мм/с")], ["rms"])
        openMenu(view)
        const spectra = createTemporaryObject(spyComponent, testCase, { target: view,
                                                                        signalName: "pointSpectrumRequested" })
        mouseClick(findChild(view, "spectrumItem"))
        compare(spectra.count, 1)
        compare(spectra.signalArguments[0][0], point)
    }

    function test_metrics_menu() {
        const view = makeView([channel(0, 0, "X", "мм/с"), channel(1, 1, "Y", "м/с²")], ["rms"])
        openMenu(view)
        const metrics = findChild(view, "metricsMenu")
        verify(metrics.enabled)
        // In the display names' order: Дисперсия, Пик, СКЗ.
        compare(metrics.count, 3)
        compare(metrics.itemAt(0).text, "Дисперсия, (мм/с)² / (м/с²)²")
        compare(metrics.itemAt(1).text, "Пик, мм/с / м/с²")
        compare(metrics.itemAt(2).text, "СКЗ, мм/с / м/с²")
        verify(metrics.itemAt(2).checked)
        verify(!metrics.itemAt(0).checked)
        metrics.itemAt(0).triggered()
        compare(session.toggles, [[pointKey, "variance", true]])
        session.toggleAnswer = false
        session.errorMessage = "Не удалось сохранить показатели."
        metrics.itemAt(2).triggered()
        compare(session.toggles[1], [pointKey, "rms", false])
        compare(view.placementMessage, "Не удалось сохранить показатели.")
        verify(metrics.itemAt(2).checked)
    }

    Component {
        id: asyncViewComponent

        Loader {
            asynchronous: true
            active: false

            sourceComponent: Object3DWorkspace {
                width: testCase.width
                height: testCase.height
                session: testCase.fakeSession
                livePlotSelection: testCase.fakeSelection
            }
        }
    }

    readonly property var fakeSession: session
    readonly property var fakeSelection: selection

    // A view made by an asynchronous load, as the program's workspace is,
    // makes its metric entries one by one and announces them last first; they
    // still stand in the display names' order.
    function test_metrics_menu_order_after_an_asynchronous_load() {
        const loader = createTemporaryObject(asyncViewComponent, testCase)
        loader.active = true
        tryCompare(loader, "status", Loader.Ready, 5000)
        const metrics = findChild(loader.item, "metricsMenu")
        tryCompare(metrics, "count", 3, 5000)
        const texts = []
        for (let i = 0; i < metrics.count; ++i)
            texts.push(metrics.itemAt(i).text)
        compare(texts, ["Дисперсия", "Пик", "СКЗ"])
    }

    // The sub-menu's entries take tab focus one after another (and back with
    // Shift+Tab), the arrows move on from there, and the focused entry's key
    // toggles its metric.
    function test_metrics_menu_keyboard_data() {
        return [
            { tag: "space", key: Qt.Key_Space },
            { tag: "return", key: Qt.Key_Return },
            { tag: "enter", key: Qt.Key_Enter }
        ]
    }

    function test_metrics_menu_keyboard(data) {
        const view = makeView([channel(0, 0, "X", "мм/с")], ["rms"])
        const menu = openMenu(view)
        const metrics = findChild(view, "metricsMenu")
        let opener = null
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i).subMenu === metrics)
                opener = menu.itemAt(i)
        }
        verify(opener)
        mouseClick(opener)
        tryCompare(metrics, "opened", true)
        const entries = [0, 1, 2].map(i => metrics.itemAt(i))
        compare(entries.map(entry => entry.objectName), ["metricItem_variance", "metricItem_peak", "metricItem_rms"])
        for (const entry of entries) {
            verify(entry.activeFocusOnTab)
            compare(entry.height, entry.implicitHeight)
            verify(entry.height > 0)
        }
        keyClick(Qt.Key_Tab)
        tryVerify(() => entries[0].activeFocus)
        keyClick(Qt.Key_Tab)
        verify(entries[1].activeFocus)
        verify(!entries[0].activeFocus)
        keyClick(Qt.Key_Tab)
        verify(entries[2].activeFocus)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        verify(entries[1].activeFocus)
        // The menu's arrows go on from the entry that Tab reached.
        keyClick(Qt.Key_Down)
        verify(entries[2].activeFocus)
        keyClick(Qt.Key_Up)
        verify(entries[1].activeFocus)

        keyClick(data.key)
        compare(session.toggles, [[pointKey, "peak", true]])
        keyClick(Qt.Key_Tab)
        verify(entries[2].activeFocus)
        keyClick(data.key)
        compare(session.toggles[1], [pointKey, "rms", false])
        // Nothing changed the shown metrics (the fake session only records the
        // calls): the drawn marks stay with them.
        verify(findChild(entries[2], "metricEntryItem").checked)
        verify(!findChild(entries[1], "metricEntryItem").checked)
        verify(metrics.opened)
    }

    function test_metrics_menu_needs_channels() {
        const view = makeView([channel(0, 0, "X", "мм/с")], ["rms"], true)
        openMenu(view)
        verify(!findChild(view, "metricsMenu").enabled)
        verify(!findChild(view, "spectrumItem").enabled)
        compare(findChild(view, "pointContextMenu").itemAt(0).objectName, "focusPointItem")
    }
}
