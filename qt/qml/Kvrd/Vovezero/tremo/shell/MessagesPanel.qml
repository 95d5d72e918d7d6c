import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
// The style folder's controls and its Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The user's view of the application log, newest first: level filter, search,
// copy of one entry, save of the visible entries, the log folder and clearing.
// Every state lives in the log model, so all instances show the same filter,
// search, rows and counters; the panel only keeps its pending search. While it
// can be seen, errors count as read. Hosts place it and react to its signals.
Rectangle {
    id: panel

    property bool titleBarVisible: true
    // Set by the hosts; the panel shows the journal and does not read it.
    property var controller: null
    property var journal: typeof applicationLog === "undefined" ? null : applicationLog // qmllint disable unqualified
    property bool locked: true
    property bool dockable: true
    readonly property bool compactLayout: width < Theme.scaled(360)
    readonly property bool journalExposed: visible && Window.window !== null && Window.window.visible

    readonly property var levelFilters: ["all", "problems", "error", "debug"]
    // The least height of a row: an entry of a one-line message.
    readonly property real leastRowHeight: entryProbe.entry ? entryProbe.entry.height : 0
    // The least height at which the toolbar and five whole rows of one line
    // show at the panel's width: the margins, the title bar's room (counted
    // also while a tab group's bar stands for it, as the panels' least
    // heights count it), the filters, the actions, five rows with their
    // spacing and the status line.
    readonly property real laidOutLeastHeight: Math.ceil(5 + titleBar.implicitHeight + 5 + logFilters.implicitHeight
                                                         + 5 + logActions.implicitHeight + 5 + 5 * leastRowHeight
                                                         + 4 * logList.spacing
                                                         + (logStatus.visible ? 5 + logStatus.implicitHeight : 0)
                                                         + 5)
    // The same as the panel was last laid out where it shows, 0 before: it
    // holds while the panel is put away outside the layout, where it has no
    // width and its toolbar and rows fold to nothing, so that the explorer,
    // which keeps at least this for the panel, weighs a return by the room
    // the panel takes.
    readonly property alias leastHeight: leastShown.height

    // The least height within `room`: five whole rows where they fit, else
    // as many as fit there, and never fewer than one, so that on a short
    // screen at a high scale the panel still takes its place with the rows
    // that fit rather than having no room at all.
    function leastHeightWithin(room) {
        const step = leastShown.rowStep
        if (!(room > 0) || !(leastShown.height > room) || !(step > 0))
            return leastShown.height
        const withOneRow = leastShown.height - 4 * step
        const rows = Math.max(1, Math.min(5, 1 + Math.floor((room - withOneRow) / step)))
        return Math.ceil(withOneRow + (rows - 1) * step)
    }

    signal closeRequested()
    signal lockToggled(bool locked)
    signal detachRequested(real globalX, real globalY, real pressOffsetX, real pressOffsetY)
    signal maximizeRequested()

    color: Theme.panelColor
    border.width: Theme.borderWidth
    border.color: Theme.borderColor
    radius: Theme.forDensity(Theme.densityMode).panelRadius
    implicitWidth: Theme.scaled(420)
    implicitHeight: Theme.scaled(480)

    onLaidOutLeastHeightChanged: noteLeastHeight()
    onVisibleChanged: noteLeastHeight()

    function noteLeastHeight() {
        if (visible && width > 0) {
            leastShown.height = laidOutLeastHeight
            leastShown.rowStep = leastRowHeight + logList.spacing
        }
    }

    QtObject {
        id: leastShown

        property real height: 0
        // A further row with its spacing.
        property real rowStep: 0
    }

    onJournalExposedChanged: {
        if (journalExposed && journal)
            journal.markRead()
    }

    Connections {
        target: panel.journal

        function onUnreadCountChanged() {
            if (panel.journalExposed && panel.journal.unreadCount !== 0)
                panel.journal.markRead()
        }
    }

    Timer {
        id: searchTimer
        objectName: "searchTimer"
        interval: 180
        onTriggered: {
            if (panel.journal)
                panel.journal.searchText = search.text
        }
    }

    // One column for every row: the explorer resizes the panel in the turn
    // in which the status line shows, and Qt 6.4 lays out a nested column at
    // its new size before it takes the line in, and never again.
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 5
        spacing: 5

        PanelTitleBar {
            id: titleBar
            objectName: "messagesTitleBar"
            Layout.fillWidth: true
            visible: panel.titleBarVisible
            title: "Сообщения"
            separatorVisible: false
            locked: panel.locked
            lockButtonVisible: panel.dockable
            dragToDetachEnabled: panel.dockable
            closeButtonVisible: true
            onCloseRequested: panel.closeRequested()
            onLockToggled: function (locked) {
                panel.lockToggled(locked)
            }
            onDetachRequested: function (globalX, globalY, pressOffsetX, pressOffsetY) {
                panel.detachRequested(globalX, globalY, pressOffsetX, pressOffsetY)
            }
            onMaximizeRequested: panel.maximizeRequested()
        }

        GridLayout {
            id: logFilters
            objectName: "logFilters"
            Layout.fillWidth: true
            columns: panel.compactLayout ? 1 : 2

            AppComboBox {
                id: levelSelector
                objectName: "levelSelector"
                Layout.preferredWidth: Theme.scaled(150)
                Layout.minimumWidth: 0
                Layout.fillWidth: panel.compactLayout
                model: ["Все уровни", "Проблемы", "Ошибки", "Отладка"]
                currentIndex: panel.journal ? panel.levelFilters.indexOf(String(panel.journal.levelFilter)) : 0
                onActivated: function (index) {
                    if (panel.journal)
                        panel.journal.levelFilter = panel.levelFilters[index]
                    // The user's pick broke the binding; the model's
                    // filter is what the selector shows.
                    currentIndex = Qt.binding(() => panel.journal
                                                     ? panel.levelFilters.indexOf(String(panel.journal.levelFilter))
                                                     : 0)
                }
            }

            AppTextField {
                id: search
                objectName: "search"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                placeholderText: "Поиск по сообщениям, источнику и времени"
                text: panel.journal ? String(panel.journal.searchText) : ""
                onTextEdited: searchTimer.restart()
            }
        }

        Flow {
            id: logActions
            objectName: "logActions"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            spacing: 5

            AppButton {
                objectName: "saveLog"
                width: Math.min(implicitWidth, logActions.width)
                densityMode: "compact"
                text: "Сохранить…"
                enabled: !!panel.journal && panel.journal.count > 0 && !panel.journal.exporting
                onClicked: exportDialog.open()
            }

            AppButton {
                objectName: "openLogFolder"
                width: Math.min(implicitWidth, logActions.width)
                densityMode: "compact"
                text: "Папка журнала"
                onClicked: {
                    if (panel.journal)
                        panel.journal.openFolder()
                }
            }

            AppButton {
                objectName: "clearLog"
                width: Math.min(implicitWidth, logActions.width)
                densityMode: "compact"
                text: "Очистить"
                toolTipText: "Очистить список в панели. Файлы журнала останутся на диске"
                onClicked: {
                    if (panel.journal)
                        panel.journal.clear()
                }
            }
        }

        ListView {
            id: logList
            objectName: "logList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.minimumHeight: 0
            clip: true
            spacing: 3
            model: panel.journal
            ScrollBar.vertical: AppScrollBar {}

            delegate: entryComponent

            // Over the list, not inside its scrolling content.
            AppLabel {
                objectName: "logEmptyState"
                parent: logList
                anchors.centerIn: parent
                width: Math.max(0, logList.width - 20)
                // The model's count: the view's own follows at its next layout.
                visible: !panel.journal || panel.journal.count === 0
                text: "Нет сообщений, соответствующих фильтру"
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.secondaryTextColor
            }
        }

        AppLabel {
            id: logStatus
            objectName: "logStatus"
            Layout.fillWidth: true
            visible: text !== ""
            text: panel.journal ? String(panel.journal.statusMessage) : ""
            color: Theme.secondaryTextColor
            wrapMode: Text.WrapAnywhere
        }
    }

    // One entry of the list. The delegate reads the list and the panel by id;
    // the linter of Qt 6.4 counts that as unqualified (hence the marks).
    Component {
        id: entryComponent

        Rectangle {
            id: entry

            required property int index
            required property string level
            required property string timestamp
            required property string source
            required property string message

            objectName: "logEntry"
            width: Math.max(0, logList.width - Theme.scrollBarSize - 4) // qmllint disable unqualified
            height: entryContent.implicitHeight + 12
            radius: Theme.forDensity(Theme.densityMode).controlRadius
            color: level === "error" ? Theme.errorSurfaceColor : Theme.panelAlternativeColor

            Column {
                id: entryContent
                objectName: "entryContent"
                x: 6
                y: 6
                width: Math.max(0, entry.width - 12)
                spacing: 3

                AppLabel {
                    objectName: "entryHeader"
                    width: parent.width
                    text: entry.timestamp + " · " + entry.level.toUpperCase() + " · " + entry.source
                    textFormat: Text.PlainText
                    color: entry.level === "error" ? Theme.errorColor
                         : entry.level === "warning" ? Theme.warningColor
                         : Theme.secondaryTextColor
                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
                    elide: Text.ElideRight
                }

                // The journal keeps an event on one line, its line
                // feeds written as backslash and "n"; shown as breaks.
                AppLabel {
                    objectName: "entryMessage"
                    width: parent.width
                    text: entry.message.replace(/\\n/g, "\n")
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    wrapMode: Text.WrapAnywhere
                }

                Row {
                    width: parent.width

                    AppButton {
                        objectName: "copyEntry"
                        width: Math.max(0, Math.min(implicitWidth, entryContent.width))
                        densityMode: "compact"
                        text: "Копировать"
                        onClicked: {
                            const journal = panel.journal // qmllint disable unqualified
                            if (journal)
                                journal.copyRow(entry.index)
                        }
                        // Tab can reach an entry beyond the list's edge: the
                        // button scrolls into view.
                        onVisualFocusChanged: {
                            if (!visualFocus)
                                return
                            const list = logList // qmllint disable unqualified
                            const top = mapToItem(list.contentItem, 0, 0).y
                            list.contentY = Math.max(Math.min(list.contentY, top), top + height - list.height)
                        }
                    }
                }
            }
        }
    }

    // An entry of one line, never shown: the least height of a row, which
    // the panel's least height counts five times.
    Item {
        objectName: "entryProbe"
        visible: false
        width: logList.width

        Repeater {
            id: entryProbe

            // The entry once made: an asynchronous load of the panel makes
            // it later than the count tells.
            property Item entry: null

            model: ListModel {
                ListElement {
                    level: "info"
                    timestamp: "00.00.0000 00:00:00.000"
                    source: "events"
                    message: "–"
                }
            }
            delegate: entryComponent
            onItemAdded: function (index, item) {
                entry = item
            }
        }
    }

    PanelBorder {
        border.width: panel.border.width
        border.color: panel.border.color
        radius: panel.radius
    }

    AppFileDialog {
        id: exportDialog
        objectName: "exportDialog"
        fileMode: FileDialog.SaveFile
        title: "Сохранить видимые сообщения журнала"
        defaultSuffix: "txt"
        nameFilters: ["Текстовый журнал (*.txt)"]
        onChosen: file => {
            if (panel.journal)
                panel.journal.saveVisible(file)
        }
    }
}
