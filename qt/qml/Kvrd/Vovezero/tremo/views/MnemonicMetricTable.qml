import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The live metric values of every pinned point channel of the current
// scheme: rows are point/channel pairs, columns one per metric and unit
// label in the display names' order, cells the latest value with a level
// dot. Metric columns share spare width and never shrink below their widest
// value; the heading strip follows the sideways scroll. A tap on a chosen
// cell asks for its trend.
Item {
    id: table

    required property var measurements
    required property var recorder
    required property var thresholds
    required property string schemeName

    signal showValuesToggled(bool enabled)
    signal trendRequested(var row, string metric, string unit, string heading)

    readonly property real cellPadding: Theme.scaled(5)
    readonly property real dotSize: Theme.scaled(10)
    readonly property real rowHeight: Theme.scaled(26)
    readonly property var rows: visible && measurements && measurements.schemeRows ? measurements.schemeRows : []
    readonly property var names: recorder && recorder.mnemonicMetricNames ? recorder.mnemonicMetricNames : ({})
    readonly property var columns: buildColumns()
    readonly property real scrollBarWidth: verticalBar.width
    readonly property real tableWidth: Math.max(0, width - scrollBarWidth)
    readonly property real preferredPointWidth: identityWidth("Точка", "label")
    readonly property real preferredChannelWidth: identityWidth("Канал", "channel")
    readonly property real pointWidth: Math.min(preferredPointWidth, Math.max(Theme.scaled(140), 0.2 * tableWidth))
    readonly property real channelWidth: Math.min(preferredChannelWidth, Math.max(Theme.scaled(100), 0.2 * tableWidth))
    readonly property real metricsWidth: tableWidth - pointWidth - channelWidth
    readonly property real minimumNumberWidth: Math.ceil(textWidth("-0.0000008888")) + dotSize
                                               + 3 * cellPadding
    readonly property var columnWidths: buildColumnWidths()
    readonly property real minimumMetricsWidth: columnWidths.reduce((sum, value) => sum + value, 0)
    readonly property real extraPerColumn: Math.max(0, metricsWidth - minimumMetricsWidth) / Math.max(1, columns.length)
    readonly property real rowWidth: pointWidth + channelWidth + Math.max(metricsWidth, minimumMetricsWidth)
    readonly property string emptyText: schemeName === "" ? "Выберите мнемосхему объекта."
                                      : rows.length === 0 ? "На схеме нет точек с назначенными каналами."
                                      : "Выберите показатели в контекстном меню точки на мнемосхеме."

    // Reads the font first, so that bindings follow a change of it (the
    // measuring call alone does not).
    function textWidth(text) {
        return metrics.font.pixelSize > 0 ? metrics.advanceWidth(text) : 0
    }

    function own(map, key) {
        return !!map && Object.prototype.hasOwnProperty.call(map, key) // qmllint disable type
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function identityWidth(title, field) {
        let widest = textWidth(title)
        for (let i = 0; i < rows.length; ++i)
            widest = Math.max(widest, textWidth(textOf(rows[i][field])))
        return Math.ceil(widest) + 2 * cellPadding
    }

    function unitLabel(metric, row) {
        return String(measurements.metricUnitLabel(metric, row.unit))
    }

    function buildColumns() {
        const labels = Object.create(null)
        for (let i = 0; i < rows.length; ++i) {
            const chosen = rows[i].metrics || []
            for (let j = 0; j < chosen.length; ++j) {
                const metric = String(chosen[j])
                if (!own(names, metric))
                    continue
                if (!own(labels, metric))
                    labels[metric] = []
                const label = unitLabel(metric, rows[i])
                if (labels[metric].indexOf(label) < 0)
                    labels[metric].push(label)
            }
        }
        const keys = Object.keys(labels).sort((a, b) => String(names[a]).localeCompare(String(names[b])))
        const result = []
        for (let k = 0; k < keys.length; ++k) {
            const units = labels[keys[k]].sort((a, b) => a < b ? -1 : a > b ? 1 : 0)
            for (let u = 0; u < units.length; ++u) {
                const title = String(measurements.metricHeading(keys[k], [units[u]]))
                result.push({ key: keys[k], unit: units[u], title: title,
                              minimumWidth: Math.max(minimumNumberWidth,
                                                     Math.ceil(textWidth(title)) + 2 * cellPadding) })
            }
        }
        return result
    }

    function rowValues(row) {
        if (!recorder || String(recorder.connectionState) !== "receiving"
                || String(recorder.connectionDeviceUuid) !== String(row.device) || !recorder.mnemonicValues)
            return undefined
        return recorder.mnemonicValues[row.port]
    }

    function selected(row, column) {
        return (row.metrics || []).indexOf(column.key) >= 0 && unitLabel(column.key, row) === column.unit
    }

    function buildColumnWidths() {
        const device = recorder ? String(recorder.connectionDeviceUuid) : ""
        return columns.map(column => {
            let width = column.minimumWidth
            for (let i = 0; i < rows.length; ++i) {
                if (String(rows[i].device) !== device || !selected(rows[i], column))
                    continue
                const text = String(measurements.formattedValue(column.key, rowValues(rows[i]), false))
                width = Math.max(width, Math.ceil(textWidth(text)) + dotSize + 3 * cellPadding)
            }
            return width
        })
    }

    function ruleOf(row, metric) {
        const rules = own(thresholds, String(row.key)) ? thresholds[row.key] : null
        return rules && own(rules, metric) ? rules[metric] : undefined
    }

    function columnWidth(index) {
        return (columnWidths[index] || 0) + extraPerColumn
    }

    FontMetrics {
        id: metrics

        font.family: Theme.fontFamily
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
        font.bold: true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        GridLayout {
            id: titleGrid

            objectName: "titleGrid"
            Layout.fillWidth: true
            columnSpacing: table.cellPadding
            rowSpacing: 0
            columns: table.width >= table.textWidth(table.schemeName) + 2 * table.cellPadding
                     + columnSpacing + valuesBox.implicitWidth ? 2 : 1

            Text {
                id: schemeTitle

                objectName: "schemeTitle"
                Layout.fillWidth: true
                Layout.leftMargin: table.cellPadding
                text: table.schemeName
                renderType: Text.QtRendering
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: metrics.font
                color: Theme.textColor

                HoverHandler {
                    id: titleHover
                }

                AppToolTip {
                    target: schemeTitle
                    active: titleHover.hovered && schemeTitle.truncated
                    text: table.schemeName
                }
            }

            AppCheckBox {
                id: valuesBox

                objectName: "showValuesBox"
                Layout.alignment: Qt.AlignLeft
                Layout.leftMargin: titleGrid.columns === 1 ? table.cellPadding : 0
                text: "Значения у точек"
                checked: !!table.measurements && table.measurements.showPointValues === true
                onToggled: table.showValuesToggled(checked)
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppLabel {
                objectName: "emptyMessage"
                anchors.fill: parent
                visible: table.rows.length === 0 || table.columns.length === 0
                text: table.emptyText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                color: Theme.secondaryTextColor
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                visible: table.columns.length > 0 && table.rows.length > 0

                Rectangle {
                    objectName: "headingStrip"
                    Layout.fillWidth: true
                    Layout.preferredHeight: table.rowHeight
                    color: Theme.panelAlternativeColor
                    clip: true

                    Row {
                        objectName: "headingRow"
                        x: -body.contentX
                        height: parent.height

                        HeadingCell {
                            width: table.pointWidth
                            text: "Точка"
                        }
                        HeadingCell {
                            width: table.channelWidth
                            text: "Канал"
                        }
                        Repeater {
                            model: table.columns

                            delegate: HeadingCell {
                                required property var modelData
                                required property int index

                                objectName: "heading" + index
                                width: table.columnWidth(index) // qmllint disable unqualified
                                text: String(modelData.title)
                            }
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: Theme.controlBorderColor
                }

                ListView {
                    id: body

                    objectName: "metricRows"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: table.rows
                    contentWidth: table.rowWidth + table.scrollBarWidth
                    flickableDirection: Flickable.AutoFlickIfNeeded
                    boundsBehavior: Flickable.StopAtBounds
                    bottomMargin: horizontalBar.policy === ScrollBar.AlwaysOn ? horizontalBar.height : 0
                    ScrollBar.vertical: AppScrollBar {
                        id: verticalBar
                    }
                    ScrollBar.horizontal: AppScrollBar {
                        id: horizontalBar

                        policy: body.contentWidth > body.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }

                    // The delegates read the table by id; the linter of Qt 6.4
                    // counts that as unqualified.
                    // qmllint disable unqualified
                    delegate: Item {
                        id: rowItem

                        required property var modelData
                        required property int index
                        readonly property var values: table.rowValues(modelData)

                        objectName: "metricRow" + index
                        width: table.rowWidth
                        height: Math.max(table.rowHeight, cells.height) + 1

                        Row {
                            id: cells

                            IdentityCell {
                                width: table.pointWidth
                                text: String(rowItem.modelData.label)
                            }
                            IdentityCell {
                                width: table.channelWidth
                                text: String(rowItem.modelData.channel)
                            }
                            Repeater {
                                model: table.columns

                                delegate: Item {
                                    id: cell

                                    required property var modelData
                                    required property int index
                                    readonly property bool chosen: table.selected(rowItem.modelData, modelData)

                                    objectName: "cell_" + modelData.key + "_" + index
                                    width: table.columnWidth(index)
                                    height: table.rowHeight

                                    Rectangle {
                                        objectName: "levelDot"
                                        visible: cell.chosen
                                        x: table.cellPadding
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: table.dotSize
                                        height: table.dotSize
                                        radius: table.dotSize / 2
                                        color: {
                                            const rule = table.ruleOf(rowItem.modelData, cell.modelData.key)
                                            return table.measurements.levelColor(
                                                rule, table.measurements.level(rule, rowItem.values, cell.modelData.key))
                                        }
                                    }

                                    Text {
                                        objectName: "cellText"
                                        x: 2 * table.cellPadding + table.dotSize
                                        width: Math.max(0, parent.width - x - table.cellPadding)
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: cell.chosen ? String(table.measurements.formattedValue(
                                                                       cell.modelData.key, rowItem.values, false))
                                                          : "—"
                                        textFormat: Text.PlainText
                                        maximumLineCount: 1
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                                        color: Theme.textColor
                                    }

                                    HoverHandler {
                                        enabled: cell.chosen
                                        cursorShape: Qt.PointingHandCursor
                                    }

                                    TapHandler {
                                        enabled: cell.chosen
                                        gesturePolicy: TapHandler.DragThreshold
                                        onTapped: table.trendRequested(rowItem.modelData, cell.modelData.key,
                                                                       cell.modelData.unit, cell.modelData.title)
                                    }
                                }
                            }
                        }

                        Rectangle {
                            y: parent.height - 1
                            width: parent.width
                            height: 1
                            color: Theme.subtleBorderColor
                        }
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }

    // Drawn as measured: the widths come from the font's own advances. The
    // cells read the table by id; the linter of Qt 6.4 counts that as
    // unqualified.
    // qmllint disable unqualified
    component HeadingCell: Text {
        renderType: Text.QtRendering
        height: table.rowHeight
        leftPadding: table.cellPadding
        rightPadding: table.cellPadding
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font: metrics.font
        color: Theme.textColor
    }

    component IdentityCell: Text {
        id: identity

        height: Math.max(table.rowHeight, implicitHeight)
        renderType: Text.QtRendering
        leftPadding: table.cellPadding
        rightPadding: table.cellPadding
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: Theme.fontFamily
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
        color: Theme.textColor

        HoverHandler {
            id: identityHover
        }

        AppToolTip {
            target: identity
            active: identityHover.hovered && identity.truncated
            text: identity.text
        }
    }
    // qmllint enable unqualified
}
