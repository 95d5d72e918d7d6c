import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// The operator's touch-sized recording screen over the recorder controller:
// the point picker, route and connect buttons, a status line, four tabs, a
// notice of the controller's errors, the work area (the quick settings or the
// live signals, the records of the point or the recording channels), the last
// record and the previous, record and next buttons. Every navigation first
// saves the open quick settings (closeOptions) and is abandoned when that
// fails. Everything shown comes from the controller; sizes are plain pixels
// and every name and message is plain text.
Rectangle {
    id: workspace

    required property var controller
    property bool compactMode: true
    property string viewMode: "signals"
    property bool quickSettingsVisible: false
    property string projectTitle: ""
    property bool projectDirty: false
    // The project session of the context; a running diagnostic batch locks the project too.
    readonly property var session: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
    readonly property bool runnerRunning: !!session && !!session.diagnosticRunner
                                          && session.diagnosticRunner.running === true
    readonly property bool selectionLocked: !!controller && (controller.recording === true
                                                             || controller.connecting === true
                                                             || controller.diagnosticRunning === true)
                                            || runnerRunning
    readonly property alias quickSettings: quickSettings
    readonly property alias liveView: liveView
    readonly property alias recordPane: recordPane

    signal compactModeRequested(bool compact)
    signal settingsRequested()
    signal recordRequested(var record)
    signal archiveRequested()

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function closeOptions() {
        if (!quickSettingsVisible)
            return true
        if (!quickSettings.commit())
            return false
        quickSettingsVisible = false
        return true
    }

    function showView(mode) {
        if (!closeOptions())
            return
        viewMode = mode
    }

    function recordAction() {
        if (!controller)
            return
        if (live.recording) {
            controller.stopRecord()
            return
        }
        if (live.currentIndex < 0) {
            quickSettingsVisible = true
            return
        }
        if (!closeOptions())
            return
        controller.startConfiguredRecord()
    }

    function connectConfiguredSource() {
        if (!controller || live.busy)
            return
        const uuid = textOf(controller.measurementDeviceUuid)
        if (uuid.length === 0) {
            settingsRequested()
            return
        }
        if (uuid !== textOf(controller.selectedDeviceUuid) && controller.configureRoute("empty", uuid, uuid) !== true)
            return
        controller.connectDevice(uuid)
    }

    function clickConnect() {
        if (!closeOptions() || !controller)
            return
        if (live.busy)
            controller.disconnectDevice()
        else
            connectConfiguredSource()
    }

    function choosePoint(index) {
        if (closeOptions())
            controller.setCurrentIndex(index)
    }

    function previous() {
        if (closeOptions())
            controller.previousPoint()
    }

    function next() {
        if (closeOptions())
            controller.nextPoint()
    }

    function route() {
        if (closeOptions())
            settingsRequested()
    }

    function toggleSettings() {
        if (quickSettingsVisible)
            closeOptions()
        else
            quickSettingsVisible = true
    }

    color: Theme.backgroundColor

    onVisibleChanged: {
        if (!visible)
            quickSettingsVisible = false
    }

    // The controller's state, with the fallbacks for a missing controller.
    QtObject {
        id: live

        readonly property var c: workspace.controller
        readonly property bool busy: !!c && c.busy === true
        readonly property bool connected: !!c && c.connected === true
        readonly property bool connecting: !!c && c.connecting === true
        readonly property bool recording: !!c && c.recording === true
        readonly property bool stopping: !!c && c.stopping === true
        readonly property bool receiving: !!c && c.receiving === true
        readonly property bool diagnosticRunning: !!c && c.diagnosticRunning === true
        readonly property bool failed: !!c && c.connectionState === "failed"
        readonly property int currentIndex: c && isFinite(Number(c.currentIndex)) ? Number(c.currentIndex) : -1
        readonly property int selectedChannelCount: c ? Number(c.selectedChannelCount) || 0 : 0
        readonly property var routePoints: c && c.routePoints && c.routePoints.length >= 0 ? Array.from(c.routePoints)
                                                                                          : []
        readonly property var availableChannels: c && c.availableChannels && c.availableChannels.length >= 0
                                                 ? c.availableChannels : []
        readonly property var lastRecord: c && c.lastRecord && typeof c.lastRecord === "object" ? c.lastRecord : ({})
        readonly property string notice: {
            if (!c)
                return ""
            return [c.preferencesError, c.errorMessage, c.recordWarning].map(text => workspace.textOf(text))
                    .filter(text => text.length > 0).join("\n")
        }
        readonly property string status: {
            if (recording) {
                if (stopping)
                    return "Сохранение записи…"
                const duration = Number(c.durationSeconds) || 0
                return "Запись: " + (Number(c.elapsedSeconds) || 0) + (duration > 0 ? " / " + duration : "") + " с"
            }
            let text = c ? workspace.textOf(c.connectionStatus) : ""
            if (currentIndex >= 0) {
                const point = c.currentPoint && typeof c.currentPoint === "object" ? c.currentPoint : ({})
                const records = Number(point.recordCount)
                text += " · Точка " + (currentIndex + 1) + " / " + routePoints.length + " · Записей: "
                        + (isFinite(records) ? records : 0)
            }
            return text
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            AppComboBox {
                id: pointPicker
                objectName: "operatorPointPicker"
                Layout.fillWidth: true
                Layout.minimumHeight: 48
                touchMode: true
                font.pixelSize: 18
                model: live.routePoints.map(point => point && typeof point === "object" ? workspace.textOf(point.name)
                                                                                        : "")
                currentIndex: live.currentIndex
                displayText: currentIndex >= 0 ? currentText : "Точка не выбрана"
                enabled: !workspace.selectionLocked && live.routePoints.length > 0
                onActivated: index => {
                    workspace.choosePoint(index)
                    currentIndex = Qt.binding(() => live.currentIndex)
                }
            }
            AppButton {
                objectName: "operatorRouteButton"
                Layout.minimumHeight: 48
                text: "Маршрут"
                enabled: !workspace.selectionLocked
                font.pixelSize: 18
                onClicked: workspace.route()
            }
            AppButton {
                objectName: "operatorConnectButton"
                Layout.minimumHeight: 48
                Layout.preferredWidth: 138
                text: live.connecting ? "Отменить" : live.connected ? "Отключить" : live.failed ? "Повторить"
                                                                                                : "Подключить"
                accentButton: !live.busy
                enabled: !live.recording && !live.diagnosticRunning
                font.pixelSize: 18
                onClicked: workspace.clickConnect()
            }
        }

        Text {
            objectName: "operatorStatusLine"
            Layout.fillWidth: true
            text: live.status
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 16
            color: live.recording || live.failed ? Theme.errorColor : Theme.secondaryTextColor
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            columns: 4
            columnSpacing: 6
            rowSpacing: 8

            AppTabButton {
                objectName: "operatorSignalsButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                checkable: false
                checked: !workspace.quickSettingsVisible && workspace.viewMode === "signals"
                text: "Сигналы"
                font.pixelSize: 18
                onClicked: workspace.showView("signals")
            }
            AppTabButton {
                objectName: "operatorArchiveButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                checkable: false
                checked: !workspace.quickSettingsVisible && workspace.viewMode === "records"
                text: "Записи"
                font.pixelSize: 18
                onClicked: workspace.showView("records")
            }
            AppTabButton {
                objectName: "operatorSettingsButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                checkable: false
                checked: workspace.quickSettingsVisible
                enabled: !workspace.selectionLocked
                text: "Параметры"
                font.pixelSize: 18
                onClicked: workspace.toggleSettings()
            }
            AppTabButton {
                objectName: "operatorChannelsButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                checkable: false
                checked: !workspace.quickSettingsVisible && workspace.viewMode === "channels"
                text: "Каналы (" + live.selectedChannelCount + ")"
                font.pixelSize: 18
                onClicked: workspace.showView("channels")
            }
        }

        ScrollView {
            id: notice
            objectName: "operatorNotice"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(64, noticeText.implicitHeight)
            visible: live.notice.length > 0
            clip: true
            // The content keeps clear of the scroll bar along the right edge.
            rightPadding: operatorNoticeScrollBar.width + 4
            contentWidth: availableWidth
            ScrollBar.vertical: AppScrollBar {
                id: operatorNoticeScrollBar
                parent: notice
                x: notice.width - width
                y: notice.topPadding
                height: notice.availableHeight
            }

            Text {
                id: noticeText
                objectName: "operatorNoticeText"
                width: notice.availableWidth
                text: live.notice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 16
                color: Theme.errorColor
            }
        }

        Rectangle {
            objectName: "operatorWorkArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 10
            color: Theme.panelColor
            border.color: Theme.subtleBorderColor
            clip: true

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 8
                spacing: 6

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6

                    Text {
                        objectName: "operatorAreaTitle"
                        Layout.fillWidth: true
                        text: workspace.quickSettingsVisible ? "Быстрые параметры"
                                                             : workspace.viewMode === "records" ? "Записи текущей точки"
                                                             : workspace.viewMode === "channels" ? "Каналы записи"
                                                                                                 : "Осциллограф"
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        font.pixelSize: 20
                        font.bold: true
                        color: Theme.textColor
                    }
                    AppButton {
                        objectName: "operatorAreaButton"
                        Layout.minimumHeight: 48
                        visible: workspace.quickSettingsVisible || workspace.viewMode === "signals"
                        text: workspace.quickSettingsVisible ? "Готово" : workspace.compactMode ? "Подробно" : "Кратко"
                        enabled: !workspace.quickSettingsVisible || !workspace.selectionLocked
                        font.pixelSize: 18
                        onClicked: {
                            if (workspace.quickSettingsVisible)
                                workspace.closeOptions()
                            else
                                workspace.compactModeRequested(!workspace.compactMode)
                        }
                    }
                }

                OperatorQuickSettings {
                    id: quickSettings
                    objectName: "operatorQuickSettings"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: workspace.quickSettingsVisible
                    controller: workspace.controller
                    onRouteRequested: {
                        workspace.quickSettingsVisible = false
                        workspace.settingsRequested()
                    }
                }

                StackLayout {
                    id: pages
                    objectName: "operatorPages"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: !workspace.quickSettingsVisible
                    currentIndex: workspace.viewMode === "records" ? 1 : workspace.viewMode === "channels" ? 2 : 0

                    LiveSignalsView {
                        id: liveView
                        objectName: "operatorLiveView"
                        controller: workspace.controller
                        operatorMode: true
                        externalControls: true
                        operatorCompactMode: workspace.compactMode
                        onSettingsRequested: workspace.settingsRequested()
                        onChannelsRequested: workspace.showView("channels")
                    }

                    OperatorRecordPane {
                        id: recordPane
                        objectName: "operatorRecordPane"
                        controller: workspace.controller
                        active: workspace.visible && visible && !workspace.quickSettingsVisible
                        onAnalysisRequested: record => workspace.recordRequested(record)
                    }

                    ColumnLayout {
                        objectName: "operatorChannelsPage"
                        spacing: 8

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8

                            AppButton {
                                objectName: "operatorSelectAllButton"
                                Layout.minimumHeight: 48
                                text: "Выбрать все"
                                enabled: !workspace.selectionLocked && live.availableChannels.length > 0
                                font.pixelSize: 18
                                onClicked: workspace.controller.selectAllChannels(true)
                            }
                            AppButton {
                                objectName: "operatorSelectNoneButton"
                                Layout.minimumHeight: 48
                                text: "Снять все"
                                enabled: !workspace.selectionLocked && live.selectedChannelCount > 0
                                font.pixelSize: 18
                                onClicked: workspace.controller.selectAllChannels(false)
                            }
                            Text {
                                objectName: "operatorSelectedCount"
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignRight
                                text: "Для записи: " + live.selectedChannelCount
                                textFormat: Text.PlainText
                                font.family: Theme.fontFamily
                                font.pixelSize: 16
                                color: Theme.secondaryTextColor
                            }
                        }
                        Text {
                            objectName: "operatorChannelsLocked"
                            Layout.fillWidth: true
                            visible: workspace.selectionLocked
                            text: "Выбор каналов временно заблокирован."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: Theme.fontFamily
                            font.pixelSize: 16
                            color: Theme.secondaryTextColor
                        }
                        ListView {
                            id: channelList
                            objectName: "operatorChannelList"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            clip: true
                            spacing: 4
                            model: live.availableChannels
                            ScrollBar.vertical: AppScrollBar {}

                            // The linter does not see the workspace's ids from the row component.
                            // qmllint disable unqualified
                            delegate: AppCheckBox {
                                id: channelBox
                                required property var modelData
                                required property int index
                                readonly property bool entrySelected: modelData && modelData.selected === true
                                objectName: "operatorChannelBox" + index
                                width: ListView.view.width
                                height: Math.max(52, implicitHeight + 12)
                                wrapText: true
                                font.pixelSize: 18
                                text: {
                                    const unit = workspace.textOf(modelData.unit)
                                    const state = workspace.textOf(modelData.state)
                                    return workspace.textOf(modelData.name) + " · порт " + workspace.textOf(modelData.port)
                                            + (unit.length > 0 ? " · " + unit : "") + (state.length > 0 ? " · " + state : "")
                                }
                                checked: entrySelected
                                enabled: !workspace.selectionLocked && (modelData.available === true || entrySelected)
                                onClicked: {
                                    workspace.controller.setChannelSelected(Number(modelData.index), checked)
                                    checked = Qt.binding(() => channelBox.entrySelected)
                                }
                            }
                            // qmllint enable unqualified

                            Text {
                                objectName: "operatorNoChannels"
                                anchors.fill: parent
                                visible: channelList.count === 0
                                text: "Нет доступных каналов"
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                wrapMode: Text.Wrap
                                font.family: Theme.fontFamily
                                font.pixelSize: 18
                                color: Theme.secondaryTextColor
                            }
                        }
                    }
                }
            }
        }

        Text {
            objectName: "operatorLastRecord"
            Layout.fillWidth: true
            readonly property string state: workspace.textOf(live.lastRecord.state)
            readonly property string warning: workspace.textOf(live.lastRecord.warning)
            visible: !live.recording && state.length > 0
            text: workspace.textOf(live.lastRecord.message) + (warning.length > 0 ? " · " + warning : "")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 16
            color: state === "failed" || warning.length > 0 ? Theme.errorColor : Theme.secondaryTextColor
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            columns: 3
            columnSpacing: 8
            rowSpacing: 8

            AppButton {
                objectName: "operatorPreviousButton"
                Layout.fillWidth: true
                Layout.minimumHeight: 64
                text: "‹ Предыдущая"
                enabled: !workspace.selectionLocked && live.currentIndex > 0
                font.pixelSize: 18
                onClicked: workspace.previous()
            }
            AppButton {
                objectName: "operatorRecordButton"
                Layout.fillWidth: true
                Layout.minimumHeight: 64
                accentButton: true
                accentColor: live.recording ? Theme.dangerActionColor : Theme.primaryActionColor
                text: live.stopping ? "Сохранение…" : live.recording ? "■ Стоп" : "● Запись"
                enabled: !live.stopping && (live.recording || live.connected && live.receiving
                                            && !workspace.selectionLocked && live.selectedChannelCount > 0)
                font.pixelSize: 22
                font.bold: true
                onClicked: workspace.recordAction()
            }
            AppButton {
                objectName: "operatorNextButton"
                Layout.fillWidth: true
                Layout.minimumHeight: 64
                text: "Следующая ›"
                enabled: !workspace.selectionLocked && live.currentIndex >= 0
                         && live.currentIndex + 1 < live.routePoints.length
                font.pixelSize: 18
                onClicked: workspace.next()
            }
        }
    }

    Connections {
        target: workspace.session
        ignoreUnknownSignals: true
        function onProjectAboutToChange() {
            workspace.quickSettingsVisible = false
            workspace.viewMode = "signals"
        }
    }
}
