import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The point metric table: the three empty messages, columns per metric and
// unit label in the display names' order, values only for the connected,
// receiving device, a value equal to a limit, unnamed metric keys, narrow
// widths with the heading strip following the sideways scroll and the check
// box wrapping, and column widths that follow the values shown.
TestCase {
    id: testCase

    name: "MnemonicMetricTable"
    when: windowShown
    visible: true
    width: 900
    height: 400

    FakeLivePlotSelection {
        id: selection

        metricNames: liveRecorder.mnemonicMetricNames
    }

    QtObject {
        id: liveRecorder

        property string connectionState: "receiving"
        property string connectionDeviceUuid: "dev1"
        property var mnemonicValues: ({})
        readonly property var mnemonicMetricNames: ({ rms: "СКЗ", peak: "Пик", variance: "Дисперсия" })
    }

    Component {
        id: tableComponent

        MnemonicMetricTable {
            width: testCase.width
            height: testCase.height
            measurements: selection
            recorder: liveRecorder
            thresholds: ({ p1: { rms: { ab: 2, bc: 4, cd: 8 } } })
            schemeName: "Цех"
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    function init() {
        failOnWarning(/.?/)
        testTools.setDefaultLocale("C")
        liveRecorder.connectionState = "receiving"
        liveRecorder.connectionDeviceUuid = "dev1"
        liveRecorder.mnemonicValues = {}
        selection.showPointValues = true
        selection.schemeRows = []
    }

    function cleanup() {
        testTools.setDefaultLocale("C")
        Theme.setThemeMode("system")
    }

    function row(key, label, channel, unit, port, device, metrics) {
        return { key: key, label: label, channel: channel, unit: unit, port: port, device: device, metrics: metrics }
    }

    function twoPoints() {
        return [row("p1", "Подшипник", "X", "мм/с", 0, "dev1", ["rms", "unnamed"]),
                row("p2", "Вал", "Y", "м/с²", 1, "dev2", ["rms", "peak"])]
    }

    function makeTable(extra) {
        const table = createTemporaryObject(tableComponent, testCase, extra || {})
        verify(table)
        return table
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function cell(table, rowIndex, columnIndex) {
        const body = part(table, "metricRows")
        tryVerify(() => body.itemAtIndex(rowIndex) !== null)
        const column = table.columns[columnIndex]
        return part(body.itemAtIndex(rowIndex), "cell_" + column.key + "_" + columnIndex)
    }

    function test_empty_messages_data() {
        return [
            { tag: "no scheme", scheme: "", rows: [], text: "Выберите мнемосхему объекта." },
            { tag: "no rows", scheme: "Цех", rows: [], text: "На схеме нет точек с назначенными каналами." },
            { tag: "no metrics", scheme: "Цех", rows: [row("p1", "A", "X", "мм/с", 0, "dev1", [])],
              text: "Выберите показатели в контекстном меню точки на мнемосхеме." }
        ]
    }

    function test_empty_messages(data) {
        selection.schemeRows = data.rows
        const table = makeTable({ schemeName: data.scheme })
        const message = part(table, "emptyMessage")
        verify(message.visible)
        compare(message.text, data.text)
        verify(!part(table, "headingStrip").visible)
    }

    function test_columns_per_metric_and_unit() {
        selection.schemeRows = twoPoints()
        const table = makeTable()
        // Пик < СКЗ by display name; СКЗ over two unit labels, in text order;
        // the unnamed key forms no column.
        compare(table.columns.map(c => [c.key, c.unit, c.title]),
                [["peak", "м/с²", "Пик, м/с²"], ["rms", "м/с²", "СКЗ, м/с²"], ["rms", "мм/с", "СКЗ, мм/с"]])
        // Each point's cell is selected only in its own unit's column.
        verify(!cell(table, 0, 1).chosen)
        verify(cell(table, 0, 2).chosen)
        verify(cell(table, 1, 1).chosen)
        verify(!cell(table, 1, 2).chosen)
        compare(part(cell(table, 0, 1), "cellText").text, "—")
        verify(!part(cell(table, 0, 1), "levelDot").visible)
    }

    function test_values_only_for_the_receiving_device() {
        selection.schemeRows = twoPoints()
        liveRecorder.mnemonicValues = { 0: { rms: 4 }, 1: { rms: 9, peak: 2 } }
        const table = makeTable()
        // p1 on dev1 (connected): the value, level b (equal to bc stays below).
        const own = cell(table, 0, 2)
        compare(part(own, "cellText").text, "4")
        compare(String(part(own, "levelDot").color), String(Qt.color(Theme.thresholdLevelColors.b)))
        // p2 on dev2: no values, a neutral dot, and a tap still asks for the trend.
        const other = cell(table, 1, 1)
        compare(part(other, "cellText").text, "—")
        compare(String(part(other, "levelDot").color), String(Theme.neutralStatusColor))
        const trends = createTemporaryObject(spyComponent, testCase, { target: table, signalName: "trendRequested" })
        mouseClick(other, other.width / 2, other.height / 2)
        compare(trends.count, 1)
        compare(trends.signalArguments[0][0].key, "p2")
        compare(trends.signalArguments[0][1], "rms")
        compare(trends.signalArguments[0][2], "м/с²")
        compare(trends.signalArguments[0][3], "СКЗ, м/с²")
        // An unselected cell takes no tap.
        const blank = cell(table, 0, 1)
        mouseClick(blank, blank.width / 2, blank.height / 2)
        compare(trends.count, 1)
        // Not receiving: no values for the connected device either.
        liveRecorder.connectionState = "waiting"
        compare(part(own, "cellText").text, "—")
    }

    function test_column_widths_follow_values() {
        selection.schemeRows = [row("p1", "Подшипник", "X", "мм/с", 0, "dev1", ["rms"])]
        liveRecorder.mnemonicValues = { 0: { rms: 1 } }
        const table = makeTable()
        const minimum = table.columns[0].minimumWidth
        compare(table.columnWidths[0], minimum)
        liveRecorder.mnemonicValues = { 0: { rms: 123456789012345678 } }
        verify(table.columnWidths[0] > minimum, table.columnWidths[0] + " > " + minimum)
        liveRecorder.mnemonicValues = { 0: { rms: 2 } }
        compare(table.columnWidths[0], minimum)
    }

    function test_narrow_table() {
        const longName = "Очень длинное имя точки измерения на насосном агрегате"
        selection.schemeRows = [row("p1", longName, "Канал с длинным именем датчика", "мм/с", 0, "dev1",
                                    ["rms", "peak", "variance"])]
        const table = makeTable({ schemeName: "Насосная станция номер один с длинным именем" })
        table.width = 360
        compare(part(table, "titleGrid").columns, 1)
        compare(table.pointWidth, Math.max(Theme.scaled(140), 0.2 * table.tableWidth))
        compare(table.channelWidth, Math.max(Theme.scaled(100), 0.2 * table.tableWidth))
        const body = part(table, "metricRows")
        verify(body.contentWidth > body.width)
        const bar = body.ScrollBar.horizontal
        compare(bar.policy, ScrollBar.AlwaysOn)
        body.contentX = 80
        compare(part(table, "headingRow").x, -80)
        table.width = 1600
        compare(part(table, "titleGrid").columns, 2)
        compare(body.ScrollBar.horizontal.policy, ScrollBar.AlwaysOff)
        // Spare width is shared by the metric columns.
        verify(table.extraPerColumn > 0)
        fuzzyCompare(table.pointWidth + table.channelWidth + table.columnWidths.reduce((a, b) => a + b, 0)
                     + 3 * table.extraPerColumn, table.tableWidth, 1e-6)
    }

    function test_show_values_box() {
        selection.schemeRows = twoPoints()
        const table = makeTable()
        const box = part(table, "showValuesBox")
        verify(box.checked)
        const toggles = createTemporaryObject(spyComponent, testCase, { target: table,
                                                                        signalName: "showValuesToggled" })
        mouseClick(box)
        compare(toggles.count, 1)
        compare(toggles.signalArguments[0][0], false)
    }

    function test_hidden_table_has_no_rows() {
        selection.schemeRows = twoPoints()
        const table = makeTable()
        // The heading "Канал" fits its column, measured in the drawn font.
        const heading = part(table, "headingRow").children[1]
        compare(heading.text, "Канал")
        verify(!heading.truncated)
        compare(table.rows.length, 2)
        table.visible = false
        compare(table.rows.length, 0)
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 640
            height: 300
            visible: true
            color: Theme.backgroundColor
            title: "Metric table"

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

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_table_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_table(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        selection.schemeRows = twoPoints()
        liveRecorder.mnemonicValues = { 0: { rms: 4 }, 1: { rms: 9, peak: 2 } }
        const table = createTemporaryObject(tableComponent, window.content)
        table.width = 640
        table.height = 300
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "metric-table-" + data.mode + ".png"))
        const strip = part(table, "headingStrip")
        verify(distance(pixelAt(window, strip, strip.width - 4, 2), Theme.panelAlternativeColor) <= 8)
        const dot = part(cell(table, 0, 2), "levelDot")
        verify(distance(pixelAt(window, dot, dot.width / 2, dot.height / 2), Theme.thresholdLevelColors.b) <= 10)
        const neutral = part(cell(table, 1, 1), "levelDot")
        verify(distance(pixelAt(window, neutral, neutral.width / 2, neutral.height / 2),
                        Theme.neutralStatusColor) <= 10)
    }
}
