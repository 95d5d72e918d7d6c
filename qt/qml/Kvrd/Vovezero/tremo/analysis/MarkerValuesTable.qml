import QtQuick
import QtQuick.Controls.Basic
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// A compact list of readings, one row per pair of a marker line and a
// spectrum series: a colour dot, the row's title, an X and a Y value, and one
// shared tool tip that repeats the hovered row. A passive view: the host gives
// the rows, the three column widths and the formatters. Rows are pooled and
// reused; hover and the tool tip are off while the list moves and while the
// host reports `scrolling`.
Item {
    id: table

    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    property var values: []
    required property real nameColumnWidth
    required property real xColumnWidth
    required property real yColumnWidth
    property int maximumVisibleRows: 8
    property real fallbackFrequency: NaN
    property var valueFormatter: null
    property var frequencyFormatter: null
    property bool scrolling: false
    property Item hoveredRow: null
    readonly property real rowHeight: Math.max(Theme.scaled(24), applicationStyle.fontSizeCaption + 10)
    readonly property real columnSpacing: Theme.scaled(4)
    readonly property int rowCount: countOf(values)

    implicitHeight: rowCount > 0 ? Math.min(maximumVisibleRows, rowCount) * rowHeight : 0

    function countOf(list) {
        if (list === undefined || list === null)
            return 0
        const length = Number(list.length)
        return isFinite(length) && length > 0 ? Math.floor(length) : 0
    }

    function filled(value) {
        return value !== undefined && value !== null && String(value) !== ""
    }

    function rowTitleOf(entry) {
        const head = filled(entry.lineName) ? String(entry.lineName) + " · " : ""
        const tail = filled(entry.seriesLabel) ? entry.seriesLabel : filled(entry.label) ? entry.label : "График"
        return head + String(tail)
    }

    function frequencyOf(entry) {
        const number = Number(entry.x)
        return isFinite(number) ? number : fallbackFrequency
    }

    function frequencyText(frequency) {
        const formatter = frequencyFormatter
        return typeof formatter === "function" ? String(formatter(frequency)) : String(frequency)
    }

    function valueText(value) {
        const formatter = valueFormatter
        return typeof formatter === "function" ? String(formatter(value)) : String(value)
    }

    ListView {
        id: rows

        objectName: "rows"
        anchors.fill: parent
        clip: true
        model: table.values
        reuseItems: true
        cacheBuffer: 2 * table.rowHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: AppScrollBar {
            objectName: "rowsScrollBar"
        }

        // qmllint disable unqualified
        delegate: Rectangle {
            id: row

            required property var modelData
            required property int index
            readonly property var entry: modelData !== undefined && modelData !== null ? modelData : ({})
            readonly property string rowTitle: table.rowTitleOf(entry)
            readonly property real frequency: table.frequencyOf(entry)
            readonly property string xText: table.frequencyText(frequency)
            readonly property string yText: table.valueText(entry.y)
            readonly property string description: rowTitle + "; X: " + xText + "; Y: " + yText
            property bool pooled: false
            readonly property bool hovered: rowHover.enabled && rowHover.hovered

            objectName: "valueRow"
            width: ListView.view ? ListView.view.width : 0
            height: table.rowHeight
            color: hovered ? table.applicationStyle.selectionSurfaceColor
                 : index % 2 === 0 ? table.applicationStyle.panelAlternativeColor : "transparent"
            Accessible.role: Accessible.StaticText
            Accessible.name: description

            ListView.onPooled: pooled = true
            ListView.onReused: pooled = false

            // A handler that is switched off releases the row's hover, so a
            // pooled row, or any row while the list moves, lets go of
            // hoveredRow; a row never clears another row's hover.
            onHoveredChanged: {
                if (hovered)
                    table.hoveredRow = row
                else if (table.hoveredRow === row)
                    table.hoveredRow = null
            }
            Component.onDestruction: {
                if (table.hoveredRow === row)
                    table.hoveredRow = null
            }

            HoverHandler {
                id: rowHover

                enabled: !row.pooled && !table.scrolling && !rows.moving
            }

            Rectangle {
                id: swatch

                objectName: "swatch"
                x: 0
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.scaled(6)
                height: width
                radius: width / 2
                color: table.filled(row.entry.color) ? row.entry.color : table.applicationStyle.textColor
            }
            Text {
                objectName: "title"
                x: swatch.width + table.columnSpacing
                width: Math.max(0, table.nameColumnWidth - x)
                height: parent.height
                text: row.rowTitle
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                renderType: Text.NativeRendering
                color: table.applicationStyle.textColor
                font.family: Theme.fontFamily
                font.pixelSize: table.applicationStyle.fontSizeCaption
            }
            Text {
                id: xValue

                objectName: "xValue"
                x: table.nameColumnWidth + table.columnSpacing
                width: table.xColumnWidth
                height: parent.height
                text: row.xText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                renderType: Text.NativeRendering
                color: table.applicationStyle.textColor
                font.family: Theme.fontFamily
                font.pixelSize: table.applicationStyle.fontSizeCaption
            }
            Text {
                objectName: "yValue"
                x: xValue.x + table.xColumnWidth + table.columnSpacing
                width: table.yColumnWidth
                height: parent.height
                text: row.yText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                renderType: Text.NativeRendering
                color: table.applicationStyle.textColor
                font.family: Theme.fontFamily
                font.pixelSize: table.applicationStyle.fontSizeCaption
            }
            Rectangle {
                objectName: "separator"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: table.applicationStyle.subtleBorderColor
            }
        }
        // qmllint enable unqualified
    }

    AppToolTip {
        id: toolTip

        objectName: "rowToolTip"
        parent: table.hoveredRow !== null ? table.hoveredRow : table
        target: table.hoveredRow
        densityMode: table.densityMode
        active: table.hoveredRow !== null && !table.scrolling && !rows.moving
        text: table.hoveredRow !== null ? table.hoveredRow.description : "" // qmllint disable
    }
}
