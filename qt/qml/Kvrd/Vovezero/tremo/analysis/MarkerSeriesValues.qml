import QtQuick
import QtQuick.Controls.Basic
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// A framed list of one value per chart series under a one-line header: a
// colour dot, the series' label and its value in the series' colour. The
// grouped form collects consecutive entries of one marker line under a
// heading that names the line and its frequency. A passive view: the host
// gives the entries, the header and the formatters.
Rectangle {
    id: root

    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    property var values: []
    property string headerText: "Y по графикам"
    property int maximumVisibleRows: 8
    property var valueFormatter: null
    property bool groupedByLine: false
    property var frequencyFormatter: null
    readonly property var displayRows: buildRows(values, groupedByLine, frequencyFormatter)
    readonly property int valueCount: countOf(values)
    readonly property real rowHeight: Theme.scaled(20)
    readonly property real frameMargin: Theme.scaled(2)
    readonly property bool scrolling: valuesList.contentHeight > valuesList.height + 0.5
    readonly property real rowWidth: Math.max(0, valuesList.width - (scrolling ? Theme.scaled(10) : 0))

    implicitHeight: 2 * frameMargin + rowHeight + Math.min(Math.max(1, maximumVisibleRows), valueCount) * rowHeight
    color: applicationStyle.panelColor
    radius: Theme.scaled(4)
    border.width: Theme.scaled(1)
    border.color: applicationStyle.controlBorderColor

    function countOf(list) {
        if (list === undefined || list === null)
            return 0
        const length = Number(list.length)
        return isFinite(length) && length > 0 ? Math.floor(length) : 0
    }

    function filled(value) {
        return value !== undefined && value !== null && String(value) !== ""
    }

    function groupTitleOf(entry, grouped, formatter) {
        if (!grouped)
            return ""
        const frequency = typeof formatter === "function" ? formatter(entry.x) : entry.x
        return String(entry.lineName) + " · X: " + String(frequency) + " Гц"
    }

    function buildRows(list, grouped, formatter) {
        const rows = []
        const count = countOf(list)
        let previous = ""
        let number = 0
        for (let i = 0; i < count; ++i) {
            const entry = list[i] !== undefined && list[i] !== null ? list[i] : ({})
            const title = groupTitleOf(entry, grouped, formatter)
            if (title !== previous)
                number = 0
            ++number
            const label = filled(entry.seriesLabel) ? entry.seriesLabel : filled(entry.label) ? entry.label : "График"
            rows.push({
                groupTitle: title,
                label: String(label),
                number: number,
                color: filled(entry.color) ? String(entry.color) : String(applicationStyle.controlTextColor),
                y: entry.y
            })
            previous = title
        }
        return rows
    }

    function formatValue(value) {
        const formatter = valueFormatter
        if (typeof formatter === "function")
            return String(formatter(value))
        const number = Number(value)
        return isFinite(number) ? String(number) : "-"
    }

    function rowLabelText(row) {
        return groupedByLine ? String(row.number) + " · " + row.label : row.label
    }

    function toolTipText(row) {
        const body = row.label + "\nY: " + formatValue(row.y)
        return groupedByLine ? row.groupTitle + "\n" + body : body
    }

    function accessibleText(row) {
        const body = row.label + ". Y: " + formatValue(row.y)
        return groupedByLine ? row.groupTitle + ". " + body : body
    }

    // A list model of the rows, so that the list can be sectioned by title.
    ListModel {
        id: rowModel
    }

    function fillRows() {
        rowModel.clear()
        for (let i = 0; i < displayRows.length; ++i) {
            const row = displayRows[i]
            rowModel.append({ groupTitle: row.groupTitle, label: row.label, number: row.number,
                              rowColor: row.color, rowIndex: i })
        }
    }

    onDisplayRowsChanged: fillRows()
    Component.onCompleted: fillRows()

    Column {
        anchors.fill: parent
        anchors.margins: root.frameMargin
        spacing: 0

        Item {
            objectName: "markerSeriesValuesHeader"
            width: parent.width
            height: root.rowHeight

            Text {
                objectName: "headerLabel"
                anchors.fill: parent
                leftPadding: Theme.scaled(6)
                text: root.groupedByLine ? "Спектр" : root.headerText
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                renderType: Text.NativeRendering
                color: root.applicationStyle.mutedTextColor
                font.family: Theme.fontFamily
                font.pixelSize: root.applicationStyle.fontSizeTiny
                font.bold: true
            }
            Text {
                objectName: "headerValueLabel"
                visible: root.groupedByLine
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                rightPadding: Theme.scaled(16)
                text: "Y"
                textFormat: Text.PlainText
                renderType: Text.NativeRendering
                color: root.applicationStyle.mutedTextColor
                font.family: Theme.fontFamily
                font.pixelSize: root.applicationStyle.fontSizeTiny
                font.bold: true
            }
        }

        ListView {
            id: valuesList

            objectName: "markerSeriesValuesList"
            width: parent.width
            height: Math.max(0, parent.height - root.rowHeight)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: rowModel
            section.property: root.groupedByLine ? "groupTitle" : ""
            section.criteria: ViewSection.FullString
            section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
            section.delegate: root.groupedByLine ? headingComponent : null

            ScrollBar.vertical: AppScrollBar {
                objectName: "markerSeriesValuesScrollBar"
                policy: root.scrolling ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            // qmllint disable unqualified
            delegate: Item {
                id: valueRow

                required property int rowIndex
                required property string label
                required property int number
                required property string rowColor
                readonly property var row: root.displayRows[rowIndex]
                readonly property string valueText: row ? root.formatValue(row.y) : ""

                objectName: "markerSeriesValueRow"
                width: root.rowWidth
                height: root.rowHeight
                Accessible.role: Accessible.StaticText
                Accessible.name: row ? root.accessibleText(row) : ""

                HoverHandler {
                    id: rowHover
                }

                AppToolTip {
                    objectName: "rowToolTip"
                    target: valueRow
                    active: rowHover.hovered
                    text: valueRow.row ? root.toolTipText(valueRow.row) : ""
                    densityMode: root.densityMode
                }

                Rectangle {
                    id: swatch

                    objectName: "seriesSwatch"
                    x: Theme.scaled(6)
                    anchors.verticalCenter: parent.verticalCenter
                    width: Theme.scaled(7)
                    height: width
                    radius: width / 2
                    color: valueRow.rowColor
                }
                Text {
                    objectName: "seriesLabel"
                    anchors.left: swatch.right
                    anchors.leftMargin: Theme.scaled(5)
                    anchors.right: valueLabel.left
                    anchors.rightMargin: Theme.scaled(6)
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.groupedByLine ? String(valueRow.number) + " · " + valueRow.label : valueRow.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    renderType: Text.NativeRendering
                    color: valueRow.rowColor
                    font.family: Theme.fontFamily
                    font.pixelSize: root.applicationStyle.fontSizeTiny
                }
                Text {
                    id: valueLabel

                    objectName: "seriesValue"
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.scaled(6)
                    anchors.verticalCenter: parent.verticalCenter
                    text: valueRow.valueText
                    textFormat: Text.PlainText
                    renderType: Text.NativeRendering
                    color: valueRow.rowColor
                    font.family: Theme.fontFamily
                    font.pixelSize: root.applicationStyle.fontSizeTiny
                    font.bold: true
                }
            }
            // qmllint enable unqualified
        }
    }

    // qmllint disable unqualified
    Component {
        id: headingComponent

        Rectangle {
            id: heading

            required property string section

            objectName: "markerLineHeading"
            width: root.rowWidth
            height: root.rowHeight
            color: root.applicationStyle.selectedColor

            HoverHandler {
                id: headingHover
            }

            AppToolTip {
                target: heading
                active: headingHover.hovered
                text: heading.section
                densityMode: root.densityMode
            }

            Text {
                anchors.fill: parent
                leftPadding: Theme.scaled(6)
                rightPadding: Theme.scaled(6)
                text: heading.section
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                renderType: Text.NativeRendering
                color: root.applicationStyle.textColor
                font.family: Theme.fontFamily
                font.pixelSize: root.applicationStyle.fontSizeTiny
                font.bold: true
            }
        }
    }
    // qmllint enable unqualified
}
