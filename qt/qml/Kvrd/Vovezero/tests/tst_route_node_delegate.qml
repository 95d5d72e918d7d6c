import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support/token.js" as Token

// The route tree's row and its state indicator: geometry as numbers, the drag
// area that leaves the toggle its clicks at every density and scale, clicks
// and the native drag through the session with its click suppression, the
// texts and colours the tree feeds, markup shown literally, the real session,
// and the look of route rows, a record row and a trend marker.
TestCase {
    id: testCase
    name: "RouteNodeDelegate"
    when: windowShown
    visible: true
    width: 640
    height: 480

    Component {
        id: rowComponent

        RouteNodeDelegate {
            width: 420
            nodeName: "Насос"
            nodeType: "Точка"
        }
    }

    // A row at the right end of a wide window, as the route panel sits in
    // the explorer: a tip placed by its unwrapped text lands far beside it
    // without reaching the window's edge.
    Component {
        id: wideRowComponent

        Window {
            property alias row: wideRow
            width: 1600
            height: 240
            visible: true
            color: Theme.panelColor

            RouteNodeDelegate {
                id: wideRow
                x: 1160
                y: 160
                width: 420
                nodeName: "Опора 1"
                nodeType: "Точка"
                deviceSelected: true
                deviceText: "Стойка : Rivulet : 127.0.0.1:7391::0"
                deviceState: "connecting"
                deviceStatus: "Устройство не отвечает 4 с."
            }
        }
    }

    Component {
        id: indicatorComponent

        StateIndicatorDelegate {}
    }

    Component {
        id: probeComponent

        LoopbackProbe {}
    }

    Component {
        id: metricsComponent

        TextMetrics {
            renderType: Text.NativeRendering
        }
    }

    Component {
        id: lookComponent

        Window {
            id: lookWindow
            property alias routeRows: routeRows
            property alias recordRow: recordRow
            property alias marker: marker
            readonly property int graphicsApi: column.GraphicsInfo.api
            width: 520
            height: 620
            visible: true
            color: Theme.panelColor
            title: "Delegates"

            Column {
                id: column
                width: parent.width

                Repeater {
                    id: routeRows
                    model: [
                        { name: "Цех", children: true, expanded: true, depth: 0, state: "", color: "", selected: false },
                        { name: "Насос", children: true, expanded: false, depth: 1, state: "Норма", color: "dataNormalColor", selected: true },
                        { name: "Подшипник", depth: 2, state: "Повышенный уровень", color: "dataAttentionColor", device: "Мобильное", deviceSelected: true, deviceState: "mobile" },
                        { name: "Вал", depth: 2, state: "Предупреждение", color: "dataWarningColor", device: "Устройство не выбрано" },
                        { name: "Очень длинное имя точки измерения на подшипнике со стороны привода", depth: 2, state: "Аварийный уровень", color: "dataAlarmColor", device: "A : B : 1", deviceSelected: true, deviceState: "receiving" },
                        { name: "Муфта", depth: 2, state: "Нет данных", color: "neutralStatusColor" }
                    ]

                    RouteNodeDelegate {
                        required property var modelData
                        width: column.width
                        treeDepth: modelData.depth
                        nodeHasChildren: !!modelData.children
                        nodeExpanded: !!modelData.expanded
                        nodeName: modelData.name
                        nodeType: modelData.children ? "Группа" : "Точка"
                        recordCount: modelData.children ? -1 : 3
                        nodeState: modelData.state
                        nodeStateColor: modelData.color ? Theme[modelData.color] : Theme.neutralStatusColor
                        nodeHasExceedance: modelData.color === "dataAlarmColor"
                        selectedNode: !!modelData.selected
                        deviceText: modelData.device || ""
                        deviceSelected: !!modelData.deviceSelected
                        deviceState: modelData.deviceState || "disconnected"
                        nodeIconSource: Theme.projectTreeIcons[modelData.children ? "group" : "point"]
                    }
                }

                RecordDelegate {
                    id: recordRow
                    width: column.width
                    recordTime: "2026-12-27 10:15:00"
                    recordFileName: "rec_0001.wav"
                    measurementType: "Виброскорость"
                    resultTag: "Тег"
                    pointName: "Подшипник"
                    recordDuration: 12
                    channelCount: 2
                    channelNames: "X, Y"
                    recordComment: "После ремонта"
                    recordAvailable: false
                    diagnosticResultAvailable: false
                    selectedRecord: true
                    scalarValues: [{ name: "СКЗ (мм/с)", value: 1.5 }, { name: "Пик", value: 4, unit: "g" }]
                }

                Item {
                    width: column.width
                    height: 40

                    TrendPointDelegate {
                        id: marker
                        x: 20
                        y: 12
                        selected: true
                    }
                }
            }
        }
    }

    RealProjectSession {
        id: realSession
    }

    SignalSpy {
        id: nodeSpy
        signalName: "nodeRequested"
    }

    SignalSpy {
        id: expansionSpy
        signalName: "expansionRequested"
    }

    function init() {
        failOnWarning(/.?/)
        projectSession.answers.reset()
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.densityMode = "normal"
        Theme.uiScale = 1
        nodeSpy.clear()
        expansionSpy.clear()
        projectSession.answers.reset()
    }

    function createRow(properties) {
        const row = createTemporaryObject(rowComponent, testCase, properties || {})
        verify(row)
        nodeSpy.target = row
        expansionSpy.target = row
        return row
    }

    function part(row, name) {
        const item = findChild(row, name)
        verify(item, name)
        return item
    }

    function routeDragCalls() {
        return projectSession.answers.callsOf("startRoutePointDrag")
    }

    // Press in the name area, cross the start distance and stay pressed.
    function pressAndDrag(row) {
        const y = row.height / 2
        mousePress(row, 250, y)
        mouseMove(row, 250 + Qt.styleHints.startDragDistance + 2, y, -1, Qt.LeftButton)
        mouseMove(row, 250 + 2 * Qt.styleHints.startDragDistance + 4, y, -1, Qt.LeftButton)
        verify(part(row, "pointDragArea").drag.active, "the threshold was crossed")
    }

    function test_geometry_data() {
        return [
            { tag: "normal root", density: "normal", scale: 1, depth: 0 },
            { tag: "compact depth 2", density: "compact", scale: 1, depth: 2 },
            { tag: "touch depth 1 at 1.5", density: "touch", scale: 1.5, depth: 1 }
        ]
    }

    function test_geometry(data) {
        Theme.densityMode = data.density
        Theme.uiScale = data.scale
        const row = createRow({ treeDepth: data.depth })
        compare(row.leftPadding, Theme.scaled(8 + 18 * data.depth))
        compare([row.topPadding, row.bottomPadding, row.rightPadding],
                [Theme.scaled(5), Theme.scaled(5), Theme.scaled(8)])
        compare(part(row, "row").spacing, Theme.scaled(5))
        compare(row.height, Math.max(Theme.forDensity(data.density).rowHeight,
                                     row.implicitContentHeight + row.topPadding + row.bottomPadding))
        compare([part(row, "icon").width, part(row, "icon").height], [24, 24])
        compare([part(row, "pointStatus").width, part(row, "pointStatus").height], [18, 18])
        compare(part(row, "separator").height, Math.max(1, Theme.scaled(1)))
        compare(part(row, "nameLabel").font.pixelSize, Theme.forDensity(data.density).fontSizeSubtitle)
        compare(part(row, "detailLabel").font.pixelSize, Theme.forDensity(data.density).fontSizeTiny)
        const toggle = part(row, "toggle")
        compare(toggle.width, Theme.metric("smallControlHeight", data.density))
        const c = toggle.mapToItem(row, 0, toggle.height / 2)
        compare(c.y, row.height / 2, "the toggle is centred vertically")
    }

    // A node without children keeps the toggle's width, invisible and
    // disabled, so rows of one depth line up.
    function test_toggle_without_children() {
        const row = createRow({ nodeHasChildren: false })
        const toggle = part(row, "toggle")
        compare(toggle.opacity, 0)
        compare(toggle.enabled, false)
        compare(toggle.width, Theme.metric("smallControlHeight", "normal"))
        compare(part(row, "icon").x, toggle.width + part(row, "row").spacing)
        row.nodeHasChildren = true
        row.nodeExpanded = true
        compare(toggle.opacity, 1)
        compare(toggle.toolTipText, "Свернуть ветку")
        row.nodeExpanded = false
        compare(toggle.toolTipText, "Развернуть ветку")
    }

    // The drag area begins past the whole toggle: 29 px when the toggle is
    // narrower, the toggle's width when it is wider; a click on the toggle's
    // right edge expands and never selects.
    function test_drag_area_start_data() {
        const rows = []
        for (const density of ["compact", "normal", "touch"]) {
            for (const scale of [1, 1.5]) {
                rows.push({ tag: density + " " + scale + " with children", density: density, scale: scale, children: true })
                rows.push({ tag: density + " " + scale + " leaf", density: density, scale: scale, children: false })
            }
        }
        return rows
    }

    function test_drag_area_start(data) {
        Theme.densityMode = data.density
        Theme.uiScale = data.scale
        const row = createRow({ nodeHasChildren: data.children, pointDragEnabled: true, treeDepth: 1 })
        const area = part(row, "pointDragArea")
        const toggleWidth = Theme.metric("smallControlHeight", data.density)
        const expected = row.leftPadding + (data.children ? Math.max(29, toggleWidth) : 0)
        compare(area.x, expected)
        compare(area.width, Math.max(0, row.width - expected))
        compare(area.height, row.height)
        compare(area.z, 20)
        if (!data.children)
            return
        const toggle = part(row, "toggle")
        const edge = toggle.mapToItem(row, toggle.width - 2, toggle.height / 2)
        mouseClick(row, edge.x, edge.y)
        compare(expansionSpy.count, 1, "the toggle's right edge reaches the toggle")
        compare(nodeSpy.count, 0)
    }

    function test_node_requested_data() {
        return [
            { tag: "through the drag area", dragEnabled: true },
            { tag: "through the delegate's own click", dragEnabled: false }
        ]
    }

    function test_node_requested(data) {
        const row = createRow({ nodeHasChildren: true, pointDragEnabled: data.dragEnabled })
        compare(part(row, "pointDragArea").enabled, data.dragEnabled)
        mouseClick(row, 250, row.height / 2)
        compare(nodeSpy.count, 1)
        compare(expansionSpy.count, 0)
        mouseClick(row, 250, row.height / 2, Qt.RightButton)
        compare(nodeSpy.count, 1, "no right-button action of its own")
        compare(part(row, "pointDragArea").acceptedButtons, Qt.LeftButton)
        compare(part(row, "pointDragArea").preventStealing, true)
        compare(routeDragCalls().length, 0)
    }

    // Released before the deferred call runs: no native drag, no selection.
    function test_drag_released_before_the_call() {
        const row = createRow({ pointDragEnabled: true, nodeKey: "p1" })
        const area = part(row, "pointDragArea")
        pressAndDrag(row)
        verify(area.nativeDragStarted)
        verify(row.pointClickSuppressed)
        mouseRelease(row, 270, row.height / 2)
        wait(0)
        wait(0)
        compare(routeDragCalls().length, 0, "no native drag after the release")
        compare(nodeSpy.count, 0)
        verify(part(row, "pointClickSuppressionTimer").running)
    }

    // The native drag runs through the session with the row and its key; the
    // proxy returns home, and clicks stay suppressed for 500 ms unless a new
    // press of the drag area clears them.
    function test_native_drag_and_suppression() {
        const row = createRow({ pointDragEnabled: true, nodeKey: "p1" })
        const proxy = part(row, "pointDragProxy")
        compare([proxy.width, proxy.height, proxy.z, proxy.visible], [24, 24, 1000000, false])
        compare(proxy.parent, row.overlayLayer)
        verify(row.overlayLayer !== null)
        pressAndDrag(row)
        tryVerify(() => routeDragCalls().length === 1)
        const call = routeDragCalls()[0]
        compare(call.args[0], row)
        compare(call.args[1], "p1")
        compare([proxy.x, proxy.y], [0, 0])
        mouseRelease(row, 270, row.height / 2)
        compare(nodeSpy.count, 0)
        compare(part(row, "pointClickSuppressionTimer").interval, 500)

        row.pointDragEnabled = false
        mouseClick(row, 250, row.height / 2)
        compare(nodeSpy.count, 0, "suppressed within 500 ms")
        tryCompare(row, "pointClickSuppressed", false, 5000)
        mouseClick(row, 250, row.height / 2)
        compare(nodeSpy.count, 1)

        row.pointDragEnabled = true
        pressAndDrag(row)
        tryVerify(() => routeDragCalls().length === 2)
        mouseRelease(row, 270, row.height / 2)
        verify(row.pointClickSuppressed)
        mouseClick(row, 250, row.height / 2)
        compare(nodeSpy.count, 2, "a new press clears the suppression")
    }

    // A press centres the proxy under the pointer in the overlay.
    function test_press_centres_proxy() {
        const row = createRow({ pointDragEnabled: true, nodeKey: "p1", nodeName: "Вал", nodeType: "Точка",
                                sourceNode: ({ id: 7 }) })
        projectSession.filePath = "/projects/plant.kvrd"
        const proxy = part(row, "pointDragProxy")
        mousePress(row, 200, 10)
        const p = row.mapToItem(proxy.parent, 200, 10)
        compare([proxy.x, proxy.y], [p.x - 12, p.y - 12])
        mouseRelease(row, 200, 10)
        compare([proxy.draggedNodeKey, proxy.draggedNodeName, proxy.draggedNodeType],
                ["p1", "Вал", "Точка"])
        compare(proxy.draggedNode.id, 7)
        compare(proxy.draggedProjectFile, "/projects/plant.kvrd")
        projectSession.resetNotices()
        compare(nodeSpy.count, 1)
    }

    function test_second_line_data() {
        return [
            { tag: "no count", type: "Точка", count: -1, text: "Точка", visible: true },
            { tag: "zero", type: "Точка", count: 0, text: "Точка · записей: 0", visible: true },
            { tag: "n", type: "Объект", count: 12, text: "Объект · записей: 12", visible: true },
            { tag: "empty type", type: "", count: 5, visible: false }
        ]
    }

    function test_second_line(data) {
        const row = createRow({ nodeType: data.type, recordCount: data.count })
        const label = part(row, "detailLabel")
        compare(label.visible, data.visible)
        if (data.visible)
            compare(label.text, data.text)
        compare(Token.name(label.color), Token.name(Theme.secondaryTextColor))
        compare(label.elide, Text.ElideRight)
    }

    // The tag shows only while the whole name on one line leaves at least 18
    // scaled pixels; at one pixel less it hides, and a name too long for the
    // row is elided on its one line.
    function test_tag_room_data() {
        return [
            { tag: "dot shown", deviceSelected: true, scale: 1 },
            { tag: "no device", deviceSelected: false, scale: 1 },
            { tag: "dot shown at 1.5", deviceSelected: true, scale: 1.5 }
        ]
    }

    function test_tag_room(data) {
        Theme.uiScale = data.scale
        const row = createRow({ nodeName: "Подшипник", deviceText: "Dev : A : 1", deviceSelected: data.deviceSelected })
        const name = part(row, "nameLabel")
        const tag = part(row, "deviceTag")
        const dot = part(row, "connectionDot")
        const metrics = createTemporaryObject(metricsComponent, testCase, { font: name.font, text: name.text })
        verify(Math.abs(name.implicitWidth - metrics.advanceWidth) <= 1,
               name.implicitWidth + " against " + metrics.advanceWidth)
        compare(dot.visible, data.deviceSelected)
        if (data.deviceSelected)
            compare(dot.width, Theme.scaled(9))
        const spacing = part(row, "row").spacing
        const fixed = part(row, "toggle").width + 24 + 18 + (data.deviceSelected ? dot.width + 5 * spacing : 4 * spacing)
        row.width = row.leftPadding + row.rightPadding + fixed + Math.ceil(name.implicitWidth) + Theme.scaled(18)
        tryCompare(tag, "room", Theme.scaled(18))
        verify(tag.visible)
        tryCompare(name, "lineCount", 1)
        compare(tag.text, "[ Dev : A : 1 ]")
        compare(Token.name(tag.color), Token.name(data.deviceSelected ? Theme.secondaryTextColor : Theme.errorColor))
        verify(tag.width <= tag.room)
        row.width -= 1
        tryCompare(tag, "room", Theme.scaled(18) - 1)
        verify(!tag.visible)
        // Narrower still: the name keeps its one line, elided, and the row
        // its height.
        const height = row.height
        row.width = row.leftPadding + row.rightPadding + fixed + Math.floor(name.implicitWidth / 2)
        tryCompare(name, "truncated", true)
        compare(name.lineCount, 1)
        verify(!tag.visible)
        compare(row.height, height)
        compare(name.wrapMode, Text.NoWrap)
        compare(name.elide, Text.ElideRight)
        row.deviceText = ""
        compare(name.wrapMode, Text.NoWrap)
        verify(!tag.visible)
        compare(row.height, height)
    }

    // The dot's colour, and the state in a word beside the type, so that an
    // attempt or a failure shows without hovering.
    function test_connection_dot_data() {
        return [
            { tag: "receiving", state: "receiving", color: "dataNormalColor", caption: "" },
            { tag: "failed", state: "failed", color: "dataAlarmColor", caption: " · нет связи" },
            { tag: "stale", state: "stale", color: "dataAlarmColor", caption: " · нет новых данных" },
            { tag: "connecting", state: "connecting", color: "dataWarningColor", caption: " · подключение…" },
            { tag: "waiting", state: "waiting", color: "dataWarningColor", caption: " · ожидание данных" },
            { tag: "disconnected", state: "disconnected", color: "neutralStatusColor", caption: "" },
            { tag: "mobile", state: "mobile", color: "neutralStatusColor", caption: "" },
            { tag: "unknown", state: "sleeping", color: "neutralStatusColor", caption: "" }
        ]
    }

    function test_connection_dot(data) {
        const row = createRow({ deviceSelected: true, deviceText: "A : B : 1", deviceStatus: "Нет связи",
                                deviceState: data.state, nodeType: "Точка", recordCount: 2 })
        const dot = part(row, "connectionDot")
        compare(Token.name(dot.color), Token.name(Theme[data.color]))
        compare(dot.radius, dot.width / 2)
        compare(part(row, "detailLabel").text, "Точка · записей: 2" + data.caption)
        // A row without a type shows the state alone.
        row.nodeType = ""
        compare(part(row, "detailLabel").visible, data.caption !== "")
        compare(part(row, "detailLabel").text, data.caption.replace(/^ · /, ""))
        // The state is read whole beside a short name, the device tag
        // giving way.
        row.nodeName = "В"
        row.width = Theme.scaled(260)
        waitForRendering(row)
        verify(!part(row, "detailLabel").truncated, part(row, "detailLabel").text)
    }

    function test_connection_tool_tip() {
        const row = createRow({ deviceSelected: true, deviceText: "A : B : 1", deviceStatus: "Приём данных" })
        const dot = part(row, "connectionDot")
        const tip = part(row, "connectionToolTip")
        compare(tip.text, "A : B : 1\nПриём данных")
        row.deviceDetail = "Устройство «A» — B, идентификатор «1». Следующая попытка через 3 с."
        compare(tip.text, "A : B : 1\nПриём данных\n" + row.deviceDetail)
        compare(tip.delay, Theme.tooltipDelay)
        compare(tip.visible, false)
        row.deviceDetail = ""
        mouseMove(dot, dot.width / 2, dot.height / 2)
        tryCompare(tip, "visible", true, 5000)
        mouseMove(row, 250, 2)
        tryCompare(tip, "visible", false, 5000)
    }

    function test_tips_under_the_pointer_data() {
        const longName = "Подшипник выходного вала редуктора насосного агрегата № 3, сторона привода"
        const device = { deviceSelected: true, deviceText: "A : B : 1", deviceStatus: "Нет связи",
                         deviceState: "failed", deviceReason: "В соединении отказано." }
        return [
            { tag: "cut name", row: { nodeName: longName, width: 220 }, target: "nameLabel", tip: "nameToolTip",
              text: longName },
            { tag: "cut name of a point that drags", row: { nodeName: longName, width: 220, pointDragEnabled: true },
              target: "nameLabel", tip: "nameToolTip", text: longName },
            { tag: "dot of a point that drags", row: Object.assign({ pointDragEnabled: true }, device),
              target: "connectionDot", tip: "connectionToolTip", text: "A : B : 1\nНет связи" },
            { tag: "reason of a point that drags", row: Object.assign({ pointDragEnabled: true }, device),
              target: "connectionReasonLabel", tip: "connectionReasonToolTip", text: "В соединении отказано." }
        ]
    }

    // The tips of the name, the dot and the reason open under the pointer,
    // also on a point's row, whose drag area lies over them and takes the
    // hover; they close when the pointer leaves.
    function test_tips_under_the_pointer(data) {
        const row = createRow(data.row)
        const target = part(row, data.target)
        const tip = part(row, data.tip)
        tryVerify(() => target.visible && target.width > 0, 5000, data.target)
        mouseMove(target, target.width / 2, target.height / 2)
        tryCompare(tip, "visible", true, 5000)
        compare(tip.text, data.text)
        mouseMove(row, 2, 2)
        tryCompare(tip, "visible", false, 5000)
    }

    // A name that fits its row has no tip.
    function test_whole_name_without_a_tip() {
        const row = createRow({ nodeName: "Насос", width: 220, pointDragEnabled: true })
        const name = part(row, "nameLabel")
        mouseMove(name, name.width / 2, name.height / 2)
        testTools.waitForFrame(row)
        verify(!name.truncated)
        verify(!part(row, "nameToolTip").active, "no tip for a name that fits")
    }

    // The tips of the connection dot and of the reason, with the detail of
    // a failed request as long as the recorder's, lie over their targets
    // (their box spans the target's middle), not far beside the row.
    function test_connection_tips_over_their_targets() {
        const w = createTemporaryObject(wideRowComponent, testCase)
        verify(w)
        const row = w.row
        row.deviceReason = "В соединении отказано: по этому адресу служба не запущена."
        row.deviceDetail = "Устройство «Стойка» — Zevaziru 127.0.0.1:7391, слот 0. Запрос конфигурации "
                + "http://127.0.0.1:7391/zevaziruConfig?index=0 не прошёл: в соединении отказано: по этому адресу "
                + "служба не запущена. Драйвер повторяет запрос каждую секунду. Проверьте, что Zevaziru запущен по "
                + "этому адресу, или исправьте адрес устройства в редакторе проекта."
        testTools.waitForFrame(w.contentItem)
        for (const [name, tipName] of [["connectionDot", "connectionToolTip"],
                                       ["connectionReasonLabel", "connectionReasonToolTip"]]) {
            const target = part(row, name)
            const tip = part(row, tipName)
            tryVerify(() => target.visible && target.width > 0, 5000, name)
            mouseMove(target, target.width / 2, target.height / 2)
            tryVerify(() => tip.opened, 5000, tipName + " opens")
            const box = tip.background.mapToItem(null, 0, 0)
            const middle = target.mapToItem(null, target.width / 2, 0).x
            verify(box.x >= 0 && box.x + tip.background.width <= w.width, tipName + " inside the window")
            verify(box.x <= middle && middle <= box.x + tip.background.width,
                   tipName + " at " + Math.round(box.x) + ", " + Math.round(tip.background.width) + " wide, over "
                   + Math.round(middle))
            mouseMove(row, 2, 2)
            tryVerify(() => !tip.visible, 5000)
        }
    }

    function test_connection_reason_data() {
        return [
            { tag: "attempt", state: "connecting", selected: true, color: "warningColor", shown: true },
            { tag: "failure", state: "failed", selected: true, color: "errorColor", shown: true },
            { tag: "point without device", state: "disconnected", selected: false, shown: false }
        ]
    }

    // The reason of an attempt or a failure under the name and the state,
    // from where they begin to the row's end, on two lines at most, elided
    // to the row's room, and whole with the recorder's detail in the tool
    // tip of that line; the row grows to hold it only while it shows, the
    // parts staying centred on their own line.
    function test_connection_reason(data) {
        const row = createRow({ deviceSelected: data.selected, deviceText: "Стойка : Rivulet : 127.0.0.1:7391::0",
                                deviceState: data.state, deviceStatus: "Нет связи", recordCount: 3 })
        const label = part(row, "connectionReasonLabel")
        const tip = part(row, "connectionReasonToolTip")
        const toggle = part(row, "toggle")
        verify(!label.visible)
        const height = row.height
        const centre = toggle.mapToItem(row, 0, toggle.height / 2).y
        row.deviceReason = "В соединении отказано: по этому адресу служба не запущена."
        row.deviceDetail = "Устройство «Стойка» — Zevaziru 127.0.0.1:7391, слот 0. Запрос конфигурации "
                + "http://127.0.0.1:7391/zevaziruConfig?index=0 не прошёл: в соединении отказано: по этому адресу "
                + "служба не запущена. Драйвер повторяет запрос каждую секунду. Проверьте, что Zevaziru запущен по "
                + "этому адресу, или исправьте адрес устройства в редакторе проекта."
        compare(label.visible, data.shown)
        if (!data.shown) {
            compare(row.height, height)
            return
        }
        compare(label.text, row.deviceReason)
        compare(Token.name(label.color), Token.name(Theme[data.color]))
        compare(tip.text, row.deviceReason + "\n" + row.deviceDetail)
        const detail = part(row, "detailLabel")
        const inRow = (item, y) => item.mapToItem(row, 0, y).y
        const whole = () => label.lineCount >= 1 && inRow(label, 0) >= inRow(detail, detail.height) - 0.5
                            && inRow(label, label.height) <= row.height - row.bottomPadding + 0.5
        tryVerify(whole, 5000, "under the state, whole in the row")
        verify(!label.truncated, "whole in a wide row")
        compare(label.mapToItem(row, 0, 0).x, part(row, "nameLabel").mapToItem(row, 0, 0).x)
        compare(label.width, row.availableWidth - label.x)
        verify(row.height > height)
        compare(toggle.mapToItem(row, 0, toggle.height / 2).y, centre, "the parts keep their line")
        // Narrow: two lines at most, shortened to the row's room.
        row.width = Theme.scaled(200)
        tryCompare(label, "truncated", true)
        compare(label.lineCount, 2)
        tryVerify(whole, 5000, "two lines whole in the row")
        mouseMove(label, 4, label.height / 2)
        tryCompare(tip, "visible", true, 5000)
        mouseMove(row, 4, 2)
        tryCompare(tip, "visible", false, 5000)
        row.deviceReason = ""
        verify(!label.visible)
        tryCompare(row, "height", height)
    }

    function test_accessible_texts_data() {
        return [
            { tag: "group", name: "Цех", device: "", selected: false, status: "x", accessible: "Цех", description: "" },
            { tag: "point with device", name: "Вал", device: "A : B : 1", selected: true, status: "Нет связи",
              accessible: "Вал [ A : B : 1 ]", description: "Нет связи" },
            { tag: "point without device", name: "Вал", device: "Устройство не выбрано", selected: false,
              status: "Нет связи", accessible: "Вал [ Устройство не выбрано ]", description: "" },
            { tag: "empty name", name: "", device: "", selected: false, status: "", accessible: "", description: "",
              shown: "Без имени" }
        ]
    }

    function test_accessible_texts(data) {
        const row = createRow({ nodeName: data.name, deviceText: data.device, deviceSelected: data.selected,
                                deviceStatus: data.status })
        compare(row.Accessible.name, data.accessible)
        compare(row.Accessible.description, data.description)
        compare(part(row, "nameLabel").text, data.shown || data.name)
    }

    // Outside high contrast (the Theme's flag is constant) no ring and no
    // "!", whatever the exceedance; both bind the flag.
    function test_indicator_data() {
        return [
            { tag: "no data", text: "Нет данных", color: "neutralStatusColor", exceedance: false },
            { tag: "normal", text: "Норма", color: "dataNormalColor", exceedance: false },
            { tag: "attention", text: "Повышенный уровень", color: "dataAttentionColor", exceedance: true },
            { tag: "warning", text: "Предупреждение", color: "dataWarningColor", exceedance: true },
            { tag: "alarm", text: "Аварийный уровень", color: "dataAlarmColor", exceedance: true },
            { tag: "unknown", text: "", color: "neutralStatusColor", exceedance: false }
        ]
    }

    function test_indicator(data) {
        const row = createRow({ nodeState: data.text, nodeHasExceedance: data.exceedance })
        if (data.text !== "")
            row.nodeStateColor = Theme[data.color]
        const indicator = part(row, "pointStatus")
        const dot = part(indicator, "stateDot")
        compare(Token.name(dot.color), Token.name(Theme[data.color]))
        compare([dot.width, dot.height, dot.radius], [12, 12, 6])
        const centre = dot.mapToItem(indicator, 6, 6)
        compare([centre.x, centre.y], [9, 9])
        compare(indicator.Accessible.name, data.text !== "" ? "Состояние: " + data.text : "Состояние не определено")
        compare(indicator.hasExceedance, data.exceedance)
        compare(Theme.highContrast, false)
        compare(dot.border.width, 0)
        compare(part(indicator, "exceedanceMark").visible, false)
        const bare = createTemporaryObject(indicatorComponent, testCase)
        compare([bare.implicitWidth, bare.implicitHeight], [18, 18])
        compare(Token.name(part(bare, "stateDot").color), Token.name(Theme.neutralStatusColor))
        compare(bare.Accessible.name, "Состояние не определено")
    }

    function test_background_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_background(data) {
        Theme.setThemeMode(data.mode)
        const row = createRow()
        const background = part(row, "rowBackground")
        compare(Token.name(background.color), "#00000000")
        compare(part(row, "selectionBar").visible, false)
        mouseMove(row, 250, row.height / 2)
        tryCompare(row, "hovered", true)
        compare(Token.name(background.color), Token.name(Theme.selectedHoverColor))
        row.selectedNode = true
        compare(Token.name(background.color), Token.name(Theme.selectedColor))
        compare(part(row, "selectionBar").visible, true)
        compare(part(row, "selectionBar").width, Theme.scaled(3))
        compare(Token.name(part(row, "selectionBar").color), Token.name(Theme.accentColor))
        compare(Token.name(part(row, "separator").color), Token.name(Theme.subtleBorderColor))
        compare(part(row, "nameLabel").font.weight, Font.DemiBold)
    }

    // Names from synchronised projects show literally; nothing is fetched.
    function test_markup_shows_literally() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<b>x</b><img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        const row = createRow({ nodeName: markup, nodeType: markup, deviceText: markup, deviceSelected: true,
                                deviceStatus: markup, nodeState: markup })
        row.width = 2000
        for (const name of ["nameLabel", "detailLabel", "deviceTag"]) {
            compare(part(row, name).textFormat, Text.PlainText, name)
            verify(part(row, name).text.indexOf(markup) >= 0, name)
        }
        verify(part(row, "deviceTag").visible)
        compare(part(row, "connectionToolTip").contentItem.textFormat, Text.PlainText)
        testTools.waitForFrame(row)
        wait(50)
        compare(probe.connections, 0)
    }

    // The real session refuses at once without a project: the row is left
    // with the short suppression only, and the next click selects.
    function test_real_session_1_without_project() {
        verify(!realSession.loaded)
        const row = createRow({ pointDragEnabled: true, nodeKey: "p1", session: realSession })
        const proxy = part(row, "pointDragProxy")
        pressAndDrag(row)
        tryCompare(proxy, "x", 0)
        compare(proxy.y, 0)
        verify(part(row, "pointClickSuppressionTimer").running, "the deferred call ran and returned")
        mouseRelease(row, 270, row.height / 2)
        compare(nodeSpy.count, 0)
        mouseClick(row, 250, row.height / 2)
        compare(nodeSpy.count, 1)
        compare(routeDragCalls().length, 0, "the fake was not asked")
    }

    // A project made by the editor feeds a row from its real appearances:
    // the example's point shows its record count, its device text (alias,
    // name and identifier, or "Мобильное" for a mobile device) and the dot of
    // a device that is not the connected one.
    function test_real_session_2_project_appearances() {
        verify(!realSession.loaded)
        const reply = realSession.editor.createProject(TestFiles.url(TestFiles.folder), "Plant", true)
        verify(reply.success, JSON.stringify(reply))
        tryCompare(realSession, "loaded", true)
        const looks = realSession.editor.nodeAppearances()
        let point = null
        for (const key in looks) {
            if (looks[key].deviceSelected === true)
                point = looks[key]
        }
        verify(point, "a point with a device in " + JSON.stringify(looks))
        verify(point.recordCount >= 0)
        const mobile = point.deviceMobile === true
        const deviceText = mobile ? "Мобильное" : [point.deviceAlias, point.deviceName, point.deviceId].join(" : ")
        const row = createRow({
            nodeName: "Точка", nodeType: "Точка", recordCount: point.recordCount,
            deviceSelected: point.deviceSelected, deviceText: deviceText,
            deviceState: mobile ? "mobile" : "disconnected",
            deviceStatus: mobile ? "Мобильный прибор · обмен записями" : "Нет связи", session: realSession })
        row.width = 1200
        compare(part(row, "detailLabel").text, "Точка · записей: " + point.recordCount)
        verify(part(row, "connectionDot").visible)
        compare(Token.name(part(row, "connectionDot").color), Token.name(Theme.neutralStatusColor))
        tryCompare(part(row, "deviceTag"), "visible", true)
        compare(part(row, "deviceTag").text, "[ " + deviceText + " ]")
        compare(row.Accessible.name, "Точка [ " + deviceText + " ]")
        compare(row.Accessible.description, mobile ? "Мобильный прибор · обмен записями" : "Нет связи")
        compare(part(row, "pointDragProxy").draggedProjectFile, String(realSession.filePath))
        verify(part(row, "pointDragProxy").draggedProjectFile !== "")
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_delegates_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_delegates(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        verify(window)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "route-record-trend-delegates-" + data.mode + ".png"))
        const colours = ["neutralStatusColor", "dataNormalColor", "dataAttentionColor", "dataWarningColor",
                         "dataAlarmColor", "neutralStatusColor"]
        for (let i = 0; i < colours.length; ++i) {
            const dot = findChild(findChild(window.routeRows.itemAt(i), "pointStatus"), "stateDot")
            const sample = pixelAt(window, dot, 6, 6)
            verify(distance(sample, Theme[colours[i]]) <= 8, "row " + i + ": " + sample + ", " + colours[i])
        }
        const selected = window.routeRows.itemAt(1)
        const fill = pixelAt(window, selected, selected.width - 3, 3)
        verify(distance(fill, Theme.selectedColor) <= 8, "selected fill " + fill)
        const bar = pixelAt(window, selected, 1, selected.height / 2)
        verify(distance(bar, Theme.accentColor) <= 8, "selection bar " + bar)
        const record = window.recordRow
        const recordFill = pixelAt(window, record, record.width - 3, 3)
        verify(distance(recordFill, Theme.dark ? Theme.selectionSurfaceColor : Theme.selectedColor) <= 8,
               "record fill " + recordFill)
        const dot = findChild(window.marker, "dot")
        const border = pixelAt(window, dot, dot.width / 2, 1)
        verify(distance(border, Theme.panelColor) <= 24, "marker border " + border)
        const centre = pixelAt(window, dot, dot.width / 2, dot.height / 2)
        verify(distance(centre, Theme.accentColor) <= 8, "marker fill " + centre)
    }
}
