import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's Theme and controls and the utils folder's DateTimeUtils;
// the linter of Qt 6.4 calls these imports unused, but this folder needs them
// at run time.
import "../style"
import "../utils"

// The month calendar of the records filter: a period of whole local days, none
// after the calendar's creation day, picked with two clicks. A pure view: it
// reports every pick and the clearing through rangeChanged with year-month-day
// texts, and "Применить" through rangeAccepted; its owner hands a period in
// with setRangeText. It knows nothing of records and marks no day for them.
Rectangle {
    id: calendar

    // The start of the first day of the shown month.
    property date displayedMonth: monthStart(new Date())
    // The picked ends (the starts of their days) or null; no end without a start.
    property var rangeStart: null
    property var rangeEnd: null
    // The last day that can be picked: the creation day. It does not advance,
    // so a day that begins later is offered only by a calendar made later.
    property date maximumDate: dayStart(new Date())

    readonly property var monthNames: ["Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август",
                                       "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"]

    signal rangeChanged(string dateFrom, string dateTo)
    signal rangeAccepted()

    implicitWidth: 340
    implicitHeight: 380
    radius: 8
    color: Theme.panelColor
    border.color: Theme.neutralStatusColor

    // The first instant (local midnight, where the day has one) of a date
    // value's day; null for no value or an invalid one.
    function dayStart(value) {
        if (value === undefined || value === null)
            return null
        return dateTimeUtils.dayStart(value)
    }

    // The start of a local day given by year, month (from 0, may run past
    // either end of the year) and day; built from its noon, which every day has.
    function dayAt(year, month, day) {
        return dayStart(new Date(year, month, day, 12))
    }

    function monthStart(value) {
        const day = dayStart(value)
        return day === null ? null : dayAt(day.getFullYear(), day.getMonth(), 1)
    }

    function sameDay(left, right) {
        return left !== null && right !== null && left.getTime() === right.getTime()
    }

    // Year-month-day with the month and day in two digits; "" for no value.
    function formatDate(value) {
        const day = dayStart(value)
        if (day === null)
            return ""
        const two = n => (n < 10 ? "0" : "") + n
        return String(day.getFullYear()).padStart(4, "0") + "-" + two(day.getMonth() + 1) + "-" + two(day.getDate())
    }

    // A date text (year-month-day or day.month.year) as its day, or null for a
    // malformed text, a day that does not exist or one after today.
    function parseDate(value) {
        return dateTimeUtils.parseDateOnly(value, true)
    }

    function isSelectableDate(value) {
        const day = dayStart(value)
        return day !== null && day.getFullYear() === displayedMonth.getFullYear()
               && day.getMonth() === displayedMonth.getMonth() && day.getTime() <= maximumDate.getTime()
    }

    function isBoundary(value) {
        const day = dayStart(value)
        return day !== null && (sameDay(day, rangeStart) || sameDay(day, rangeEnd))
    }

    function isInsideRange(value) {
        const day = dayStart(value)
        if (day === null || rangeStart === null)
            return false
        if (rangeEnd === null)
            return sameDay(day, rangeStart)
        return rangeStart.getTime() <= day.getTime() && day.getTime() <= rangeEnd.getTime()
    }

    function monthTitle() {
        return monthNames[displayedMonth.getMonth()] + " " + displayedMonth.getFullYear()
    }

    function rangeText() {
        if (rangeStart === null)
            return "Период не задан"
        if (rangeEnd === null)
            return formatDate(rangeStart) + " – …"
        return formatDate(rangeStart) + " – " + formatDate(rangeEnd)
    }

    // A first pick (or one after a full range) starts a new range; a second
    // one ends it, the earlier day becoming the start.
    function selectDate(value) {
        if (!isSelectableDate(value))
            return
        const day = dayStart(value)
        if (rangeStart === null || rangeEnd !== null) {
            rangeStart = day
            rangeEnd = null
        } else if (day.getTime() < rangeStart.getTime()) {
            rangeEnd = rangeStart
            rangeStart = day
        } else {
            rangeEnd = day
        }
        rangeChanged(formatDate(rangeStart), formatDate(rangeEnd))
    }

    // Loads a period without a signal: no end without a start, the grid on the
    // start's month (else the end's), and an end before the start dropped.
    function setRangeText(dateFrom, dateTo) {
        const start = parseDate(dateFrom)
        const end = parseDate(dateTo)
        rangeStart = start
        rangeEnd = start !== null ? end : null
        if (start !== null)
            displayedMonth = monthStart(start)
        else if (end !== null)
            displayedMonth = monthStart(end)
        if (rangeStart !== null && rangeEnd !== null && rangeEnd.getTime() < rangeStart.getTime())
            rangeEnd = null
    }

    function clearRange() {
        rangeStart = null
        rangeEnd = null
        rangeChanged("", "")
    }

    function previousMonth() {
        displayedMonth = dayAt(displayedMonth.getFullYear(), displayedMonth.getMonth() - 1, 1)
    }

    function canShowNextMonth() {
        return displayedMonth.getFullYear() < maximumDate.getFullYear()
               || (displayedMonth.getFullYear() === maximumDate.getFullYear()
                   && displayedMonth.getMonth() < maximumDate.getMonth())
    }

    function nextMonth() {
        if (canShowNextMonth())
            displayedMonth = dayAt(displayedMonth.getFullYear(), displayedMonth.getMonth() + 1, 1)
    }

    DateTimeUtils {
        id: dateTimeUtils
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6

        RowLayout {
            Layout.fillWidth: true

            AppToolButton {
                objectName: "previousMonthButton"
                text: "‹"
                onClicked: calendar.previousMonth()
            }

            Text {
                objectName: "monthTitle"
                Layout.fillWidth: true
                text: calendar.monthTitle()
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                // The grid's size, which its window hands it: a Text takes
                // no font from its window and kept the application's.
                font.pixelSize: monthGrid.font.pixelSize
                font.bold: true
                color: Theme.textColor
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                renderType: Text.NativeRendering
            }

            AppToolButton {
                objectName: "nextMonthButton"
                text: "›"
                enabled: calendar.canShowNextMonth()
                onClicked: calendar.nextMonth()
            }
        }

        // The delegates refer to the calendar and the rows by id (bound
        // component behaviour is Qt 6.5+); the linter of 6.4 knows no type
        // for the locale property.
        // qmllint disable unqualified type
        DayOfWeekRow {
            id: dayOfWeekRow
            objectName: "dayOfWeekRow"
            Layout.fillWidth: true
            locale: Qt.locale("ru_RU")
            font.family: Theme.fontFamily

            delegate: Text {
                required property string shortName

                text: shortName
                textFormat: Text.PlainText
                font: dayOfWeekRow.font
                color: Theme.textColor
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                renderType: Text.NativeRendering
            }
        }

        MonthGrid {
            id: monthGrid
            objectName: "monthGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            locale: Qt.locale("ru_RU")
            month: calendar.displayedMonth.getMonth()
            year: calendar.displayedMonth.getFullYear()
            font.family: Theme.fontFamily

            // The cell's day is built from the model's year, month and day, so
            // it is the day's start whatever time zone the date role carries.
            delegate: Rectangle {
                id: cell

                required property int year
                required property int month
                required property int day
                required property bool today

                readonly property date cellDate: calendar.dayAt(year, month, day)
                readonly property bool selectable: calendar.isSelectableDate(cellDate)
                readonly property bool boundary: calendar.isBoundary(cellDate)
                readonly property bool inside: calendar.isInsideRange(cellDate)

                objectName: "day-" + calendar.formatDate(cellDate)
                opacity: selectable ? 1 : 0
                color: boundary ? Theme.accentColor : inside ? Theme.selectedColor : "transparent"
                radius: boundary ? height / 2 : 4

                Text {
                    objectName: "dayNumber"
                    anchors.centerIn: parent
                    text: cell.day
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: monthGrid.font.pixelSize
                    font.bold: cell.today || cell.boundary
                    color: cell.boundary ? Theme.accentTextColor : Theme.textColor
                    renderType: Text.NativeRendering
                }

                MouseArea {
                    objectName: "dayArea"
                    anchors.fill: parent
                    enabled: cell.selectable
                    onClicked: calendar.selectDate(cell.cellDate)
                }
            }
        }

        // qmllint enable unqualified type

        // The range beside the buttons, on up to two lines; where that room
        // would cut it (a high interface scale in the popup's fixed width),
        // the range and the help button above "Сбросить" and "Применить".
        GridLayout {
            id: footer
            objectName: "calendarFooter"

            readonly property real besideButtons: width - helpButton.implicitWidth - resetButton.implicitWidth
                                                  - applyButton.implicitWidth - 3 * columnSpacing
            readonly property bool stacked: besideButtons < Math.ceil(rangeLabel.implicitWidth / 2)
                                            + Theme.scaled(8)

            Layout.fillWidth: true
            columns: 4
            rowSpacing: 6

            Text {
                id: rangeLabel
                objectName: "rangeLabel"
                Layout.row: 0
                Layout.column: 0
                Layout.columnSpan: footer.stacked ? 3 : 1
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: calendar.rangeText()
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
                color: Theme.mutedTextColor
                // Two lines hold a full range beside the buttons.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                renderType: Text.NativeRendering
            }

            AppHelpButton {
                id: helpButton
                objectName: "calendarHelpButton"
                Layout.row: 0
                Layout.column: footer.stacked ? 3 : 1
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                helpTitle: "Выбор периода"
                helpText: "Первым щелчком выберите начало периода, вторым – его конец. «Применить» задаёт период "
                          + "записей. «Сбросить» очищает выбранный диапазон."
            }

            AppButton {
                id: resetButton
                objectName: "calendarResetButton"
                Layout.row: footer.stacked ? 1 : 0
                Layout.column: 2
                text: "Сбросить"
                enabled: calendar.rangeStart !== null
                onClicked: calendar.clearRange()
            }

            AppButton {
                id: applyButton
                objectName: "calendarApplyButton"
                Layout.row: footer.stacked ? 1 : 0
                Layout.column: 3
                text: "Применить"
                enabled: calendar.rangeStart !== null
                onClicked: calendar.rangeAccepted()
            }
        }
    }
}
