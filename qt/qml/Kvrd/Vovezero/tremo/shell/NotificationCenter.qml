import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
// The style folder's controls and its Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The view of a ShellController's notice list: a clear button, the filters
// "Все" and "Проблемы" and one card per visible notice with its details and a
// copy button. While the view can be seen, every notice counts as read.
Item {
    id: center

    property var controller: null
    readonly property bool compactLayout: width < Theme.scaled(300)
    readonly property bool exposed: visible && Window.window !== null && Window.window.visible

    implicitWidth: Theme.scaled(360)
    implicitHeight: Theme.scaled(420)

    onExposedChanged: {
        if (exposed && controller)
            controller.markRead()
    }

    Connections {
        target: center.controller

        function onUnreadCountChanged() {
            if (center.exposed && center.controller.unreadCount > 0)
                center.controller.markRead()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        GridLayout {
            objectName: "notificationHeaderRow"
            Layout.fillWidth: true
            columns: center.compactLayout ? 1 : 2

            AppLabel {
                objectName: "notificationHeading"
                Layout.fillWidth: true
                text: "События текущего сеанса"
                color: Theme.secondaryTextColor
                wrapMode: Text.WordWrap
            }

            AppButton {
                objectName: "clearNotifications"
                Layout.alignment: Qt.AlignRight
                Layout.maximumWidth: parent.width
                densityMode: "compact"
                text: "Очистить"
                enabled: !!center.controller && center.controller.notifications.count > 0
                onClicked: {
                    if (center.controller)
                        center.controller.clearNotifications()
                }
            }
        }

        GridLayout {
            id: noticeFilters
            objectName: "noticeFilters"
            Layout.fillWidth: true
            columns: width >= allFilter.implicitWidth + problemFilter.implicitWidth + columnSpacing ? 2 : 1

            AppButton {
                id: allFilter
                objectName: "allFilter"
                Layout.fillWidth: true
                text: "Все"
                checkable: true
                checked: !!center.controller && !center.controller.problemsOnly
                // The binding above carries the state; a click only asks.
                onClicked: {
                    if (center.controller)
                        center.controller.problemsOnly = false
                    checked = Qt.binding(() => !!center.controller && !center.controller.problemsOnly)
                }
            }

            AppButton {
                id: problemFilter
                objectName: "problemFilter"
                Layout.fillWidth: true
                text: "Проблемы"
                checkable: true
                checked: !!center.controller && center.controller.problemsOnly
                onClicked: {
                    if (center.controller)
                        center.controller.problemsOnly = true
                    checked = Qt.binding(() => !!center.controller && center.controller.problemsOnly)
                }
            }
        }

        ListView {
            id: list
            objectName: "notificationList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: center.controller ? center.controller.visibleNotifications : null
            ScrollBar.vertical: AppScrollBar {}

            // The delegate reads the list and the view by id; the linter of
            // Qt 6.4 counts that as unqualified (hence the marks).
            delegate: Rectangle {
                id: notice

                required property string title
                required property string message
                required property string level
                required property string time
                required property string timestamp
                required property string detailText
                required property int repeatCount
                property bool expanded: false
                property string copyStatus: ""

                objectName: "notice"
                width: Math.max(0, list.width - Theme.scrollBarSize - 4) // qmllint disable unqualified
                height: details.implicitHeight + 24
                radius: Theme.forDensity(Theme.densityMode).controlRadius
                border.width: Theme.borderWidth
                color: level === "error" ? Theme.errorSurfaceColor : Theme.panelAlternativeColor
                border.color: level === "error" ? Theme.dangerBorderColor : Theme.subtleBorderColor

                Timer {
                    id: copyStatusTimer
                    objectName: "copyStatusTimer"
                    interval: 2500
                    onTriggered: notice.copyStatus = ""
                }

                Column {
                    id: details
                    x: 12
                    y: 12
                    width: Math.max(0, notice.width - 24)
                    spacing: 5

                    GridLayout {
                        id: titleGrid
                        objectName: "noticeTitleGrid"
                        width: parent.width
                        columns: details.width < Theme.scaled(240) ? 2 : 3

                        AppStatusIcon {
                            objectName: "noticeIcon"
                            Layout.preferredWidth: Theme.scaled(18)
                            Layout.preferredHeight: Theme.scaled(18)
                            Layout.alignment: Qt.AlignVCenter
                            status: notice.level
                        }

                        AppLabel {
                            objectName: "noticeTitle"
                            Layout.fillWidth: true
                            text: notice.title
                            textFormat: Text.PlainText
                            font.bold: true
                            wrapMode: Text.WordWrap
                            color: notice.level === "warning" ? Theme.warningColor : Theme.textColor
                        }

                        AppLabel {
                            objectName: "noticeTime"
                            // Under the title in the narrow grid: the icon's
                            // column stays empty in the second row.
                            Layout.column: titleGrid.columns === 2 ? 1 : 2
                            Layout.row: titleGrid.columns === 2 ? 1 : 0
                            Layout.alignment: Qt.AlignRight
                            text: notice.time
                            textFormat: Text.PlainText
                            color: Theme.secondaryTextColor
                        }
                    }

                    AppLabel {
                        objectName: "noticeMessage"
                        width: parent.width
                        text: notice.message
                        textFormat: Text.PlainText
                        color: Theme.secondaryTextColor
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }

                    AppLabel {
                        objectName: "noticeRepeats"
                        width: parent.width
                        visible: notice.repeatCount > 1
                        text: "Повторений: " + notice.repeatCount
                        color: Theme.secondaryTextColor
                        wrapMode: Text.WordWrap
                    }

                    GridLayout {
                        id: noticeActions
                        objectName: "noticeActions"

                        readonly property bool compact: width < detailButton.implicitWidth + copyButton.implicitWidth
                                                        + 2 * columnSpacing

                        width: parent.width
                        columns: compact ? 1 : 3

                        AppButton {
                            id: detailButton
                            objectName: "detailButton"
                            Layout.fillWidth: noticeActions.compact
                            densityMode: "compact"
                            text: notice.expanded ? "Свернуть" : "Подробнее"
                            onClicked: notice.expanded = !notice.expanded
                        }

                        Item {
                            visible: !noticeActions.compact
                            Layout.fillWidth: true
                        }

                        AppButton {
                            id: copyButton
                            objectName: "copyButton"
                            Layout.fillWidth: noticeActions.compact
                            densityMode: "compact"
                            text: "Копировать"
                            onClicked: {
                                const shell = center.controller // qmllint disable unqualified
                                const copied = !!shell && shell.copyNotice(notice)
                                notice.copyStatus = copied ? "Скопировано" : "Не удалось скопировать"
                                copyStatusTimer.restart()
                            }
                        }
                    }

                    AppLabel {
                        objectName: "copyStatus"
                        width: parent.width
                        visible: notice.copyStatus !== ""
                        text: notice.copyStatus
                        color: Theme.secondaryTextColor
                        wrapMode: Text.WordWrap
                    }

                    AppLabel {
                        objectName: "noticeDetails"
                        width: parent.width
                        visible: notice.expanded
                        text: notice.timestamp + "\n" + notice.detailText
                        textFormat: Text.PlainText
                        color: Theme.secondaryTextColor
                        wrapMode: Text.WrapAnywhere
                    }
                }
            }

            // Over the list, not inside its scrolling content.
            AppLabel {
                objectName: "notificationEmptyState"
                parent: list
                anchors.centerIn: parent
                width: Math.max(0, list.width - 20)
                // The model's count: the view's own follows at its next layout.
                visible: !center.controller || center.controller.visibleNotifications.count === 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: Theme.secondaryTextColor
                text: !!center.controller && center.controller.problemsOnly ? "Ошибок и предупреждений нет"
                                                                            : "Пока нет уведомлений"
            }
        }
    }
}
