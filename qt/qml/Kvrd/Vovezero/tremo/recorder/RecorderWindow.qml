import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// The recorder: the operator forms a route from a project device, connects
// the device, walks the route's points, watches the live channels, starts and
// stops a record and reads the live diagnostic's result. Every action is one
// call of the recorder controller and every text about the device, the route
// and the record is the controller's; the window keeps only its own control
// values and the route choices. The main window owns the one instance and
// shows it; an accepted close hides it, a close during a record is refused.
ResponsiveWindow {
    id: window

    // The recorder controller of the project session; null shows the empty forms.
    property var controller: null
    // The route choices of the selected route mode and device.
    property var choices: []
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)

    readonly property var session: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
    readonly property bool hasController: !!controller
    readonly property bool connected: hasController && controller.connected === true
    readonly property bool connecting: hasController && controller.connecting === true
    readonly property bool recording: hasController && controller.recording === true
    readonly property bool receiving: hasController && controller.receiving === true
    readonly property int currentIndex: hasController && isFinite(Number(controller.currentIndex))
                                        ? Number(controller.currentIndex) : -1
    readonly property var currentPoint: hasController && controller.currentPoint ? controller.currentPoint : ({})
    readonly property bool pointNamed: textOf(currentPoint.name) !== ""
    readonly property var routePoints: listOf(hasController ? controller.routePoints : null)
    readonly property var liveChannels: listOf(hasController ? controller.liveChannels : null)
    readonly property var devices: listOf(hasController ? controller.devices : null)
    readonly property var diagnosticResults: hasController && controller.diagnosticResults
                                             ? controller.diagnosticResults : ({})
    readonly property string stopMode: durationMode.currentValue === undefined ? "point"
                                                                               : String(durationMode.currentValue)
    readonly property string deviceUuid: deviceCombo.currentIndex >= 0 && deviceCombo.currentValue !== undefined
                                         ? String(deviceCombo.currentValue) : ""
    // The device held open (connected or connecting), which the device field
    // shows; empty while none is.
    readonly property string deviceInUse: connected || connecting ? textOf(controller.connectionDeviceUuid) : ""
    // The entry of the device field's device in the controller's list.
    readonly property var deviceEntry: deviceCombo.currentIndex >= 0 && deviceCombo.currentIndex < devices.length
                                       && devices[deviceCombo.currentIndex] ? devices[deviceCombo.currentIndex]
                                                                             : ({})
    // Why the device field's device is never connected live (a mobile recorder's
    // records come through the exchange); empty for a device that can be.
    readonly property string connectRefusal: textOf(deviceEntry.connectRefusal)
    // Why no route is formed for the device field's device; empty when one can be.
    readonly property string routeRefusal: textOf(deviceEntry.routeRefusal)
    // The device the operator chose last, shown again after the device list is rebuilt.
    property string chosenDeviceUuid: ""
    // The current point and its record defaults as the stop mode and length
    // last followed them; a route change that leaves them as they were (the
    // end of a record, a rebuilt list) keeps the operator's choice.
    property string appliedPointKey: ""
    readonly property string connectionState: hasController ? textOf(controller.connectionState) : ""

    // The result card's face: Consolas where it is installed, else the
    // system's monospace face (Qt 6.4 has no font.styleHint to ask for one).
    readonly property string monospaceFamily: Qt.fontFamilies().indexOf("Consolas") >= 0 ? "Consolas" : "monospace" // qmllint disable type

    readonly property var routeModes: [
        { key: "tree", text: "Маршрут из структуры проекта", caption: "Маршрут" },
        { key: "device", text: "Все точки устройства", caption: "Маршрут" },
        { key: "point", text: "Одна точка", caption: "Точка" },
        { key: "empty", text: "Без маршрута – просмотр", caption: "Режим просмотра" }
    ]
    readonly property var stopModes: [
        { key: "point", text: "По умолчанию" },
        { key: "custom", text: "Задать длительность" },
        { key: "continuous", text: "Непрерывно" },
        { key: "script", text: "По команде диагностического скрипта" }
    ]

    // ---- functions

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    // A list value as a list; anything else as an empty one.
    function listOf(value) {
        return value && value.length !== undefined ? value : []
    }

    function modeKey() {
        return routeMode.currentValue === undefined ? "tree" : String(routeMode.currentValue)
    }

    function refreshChoices() {
        if (!controller || deviceUuid === "") {
            choices = []
            return
        }
        choices = listOf(controller.routeChoices(modeKey(), deviceUuid))
        choiceCombo.currentIndex = choices.length > 0 ? 0 : -1
    }

    function configureRoute() {
        if (!controller || deviceUuid === "")
            return
        const choice = choiceCombo.currentIndex >= 0 && choiceCombo.currentValue !== undefined
                ? String(choiceCombo.currentValue) : deviceUuid
        controller.configureRoute(modeKey(), deviceUuid, choice)
    }

    function tachoDescription() {
        const tacho = hasController && controller.currentPoint ? controller.currentPoint.tacho : undefined
        if (!tacho || tacho.isTachoEnabled !== true)
            return "Тахометр точки выключен"
        const state = Number(tacho.tachoState)
        if (state === 1)
            return "Тахометр: заданное значение " + Number(tacho.tachoValue).toFixed(2) + " Гц"
        if (state === 2)
            return "Тахометр: значение из информации о записи"
        const name = textOf(tacho.tachoChannelName)
        return "Тахометр: канал «" + (name !== "" ? name : textOf(tacho.tachoChannel)) + "»"
    }

    // Without a selection: the device in use, else the first of the list.
    function selectFirstDevice() {
        if (deviceCombo.count > 0 && deviceCombo.currentIndex < 0)
            deviceCombo.currentIndex = Math.max(0, deviceIndex(deviceInUse))
    }

    // A device UUID as the lists compare it: without braces, in lower case.
    function uuidKey(value) {
        return textOf(value).replace(/[{}]/g, "").toLowerCase()
    }

    function deviceIndex(uuid) {
        const key = uuidKey(uuid)
        if (key === "")
            return -1
        for (let i = 0; i < devices.length; ++i) {
            if (devices[i] && uuidKey(devices[i].uuid) === key)
                return i
        }
        return -1
    }

    // The device field shows the device in use while one is held open, else
    // the operator's last choice; a rebuilt device list (which resets the
    // field) returns to it. The route choices follow a device put there.
    function showDeviceInUse() {
        const index = deviceIndex(deviceInUse !== "" ? deviceInUse : chosenDeviceUuid)
        if (index < 0 || index === deviceCombo.currentIndex)
            return
        deviceCombo.currentIndex = index
        refreshChoices()
    }

    // One event-loop turn after showing.
    function afterShown() {
        selectFirstDevice()
        showDeviceInUse()
        refreshChoices()
        applyRouteChange()
        claimConnection()
    }

    function pointKey(point) {
        return JSON.stringify([textOf(point.uuid), textOf(point.nodeUuid), textOf(point.duration),
                               point.stopByScript === true])
    }

    // A new route state: the diagnostic box follows the current point; the
    // length and, outside a record, the stop mode follow it when another
    // point became current or its defaults changed.
    function applyRouteChange() {
        if (visible)
            selectFirstDevice()
        if (!controller)
            return
        const point = controller.currentPoint || {}
        runDiagnostic.checked = point.runVovezero === true
        if (controller.recording === true)
            return
        const key = pointKey(point)
        if (key === appliedPointKey)
            return
        appliedPointKey = key
        const seconds = Number(point.duration)
        if (seconds > 0)
            durationSeconds.value = seconds
        durationMode.currentIndex = point.stopByScript === true ? 3 : 0
    }

    // A connection the explorer made for a point's live views is the
    // recorder's once its window shows it: the controller's channel maps
    // then carry the RMS that the cards show.
    function claimConnection() {
        if (!visible || !controller || deviceInUse === "" || recording || controller.diagnosticRunning === true)
            return
        const runner = session ? session.diagnosticRunner : null
        if (runner && runner.running === true)
            return
        controller.connectDevice(deviceInUse)
    }

    function startRecord() {
        if (!controller || recordEndGuard.running)
            return
        if (stopMode === "custom" && !durationSeconds.commitInput())
            return
        controller.startRecord(stopMode, durationSeconds.value, commentField.text, runDiagnostic.checked)
    }

    // ---- window

    width: 1240
    height: 820
    minimumWidth: Theme.scaled(980)
    minimumHeight: Theme.scaled(660)
    visible: false
    flags: Qt.Window
    transientParent: null
    modality: Qt.NonModal
    color: Theme.backgroundColor
    title: "Рекордер – " + (session ? textOf(session.title) : "")

    // Showing is followed through the visibility that the signal carries:
    // Qt reports `visible` twice on showing, and the properties still read
    // the old state while the window hides.
    QtObject {
        id: shown
        property bool handled: false
    }

    onVisibilityChanged: function (visibility) {
        const showing = visibility !== Window.Hidden
        if (showing === shown.handled)
            return
        shown.handled = showing
        if (!showing || !window.controller)
            return
        window.controller.refresh()
        Qt.callLater(window.afterShown) // qmllint disable type
    }

    onClosing: function (close) {
        if (window.recording) {
            close.accepted = false
            return
        }
        if (window.controller)
            window.controller.disconnectDevice()
        close.accepted = false
        window.hide()
    }

    onDeviceInUseChanged: {
        // The device held open stays the chosen one once it is released.
        if (deviceInUse !== "")
            chosenDeviceUuid = deviceInUse
        showDeviceInUse()
        claimConnection()
    }
    onRecordingChanged: {
        if (!recording)
            recordEndGuard.restart()
    }

    // "Начать запись" takes the place of "Остановить" when a record ends: for
    // a moment after that it takes no click, so that a click meant to stop
    // the record that just ended never starts another one.
    Timer {
        id: recordEndGuard
        objectName: "recordEndGuard"
        interval: 1000
    }

    Connections {
        target: window.controller
        ignoreUnknownSignals: true

        function onRouteChanged() {
            window.applyRouteChange()
        }
    }

    // The content, in the body font of the interface scale.
    WindowBodyContent {
        objectName: "recorderContent"

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // ---- header

            Rectangle {
                objectName: "headerBand"
                Layout.fillWidth: true
                Layout.preferredHeight: window.applicationStyle.titleBarHeight + 2 * window.applicationStyle.panelSpacing
                color: Theme.shellColor

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 18
                    anchors.rightMargin: 18
                    spacing: window.applicationStyle.panelSpacing

                    AppLabel {
                        text: "Рекордер"
                        color: Theme.inverseTextColor
                        font.pixelSize: window.applicationStyle.fontSizeHeading
                        font.weight: Font.DemiBold
                    }

                    AppLabel {
                        objectName: "connectionText"
                        Layout.fillWidth: true
                        text: window.connected ? "● Устройство подключено"
                                               : window.connecting ? "● Подключение…" : "○ Устройство отключено"
                        color: window.connected ? Theme.successColor : Theme.shellSecondaryTextColor
                        elide: Text.ElideRight
                    }

                    AppHelpButton {
                        objectName: "recorderHelpButton"
                        helpTitle: "Рекордер"
                        helpText: "Выберите режим и маршрут записи, затем устройство и нажмите «Подключить». "
                                  + "Точку маршрута можно выбрать в списке или кнопками «Предыдущая» и «Следующая»."
                                  + "\n\nВ режиме без маршрута доступен просмотр каналов устройства. "
                                  + "Для записи нужна точка маршрута."
                    }

                    AppButton {
                        objectName: "disconnectButton"
                        text: "Отключить"
                        visible: window.connected || window.connecting
                        enabled: !window.recording
                        onClicked: window.controller.disconnectDevice()
                    }
                }
            }

            // ---- body

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: window.applicationStyle.outerMargin
                spacing: window.applicationStyle.panelSpacing

                Rectangle {
                    id: routePanel
                    objectName: "routePanel"
                    Layout.preferredWidth: Theme.scaled(370)
                    Layout.fillHeight: true
                    color: Theme.panelColor
                    border.width: Theme.borderWidth
                    border.color: Theme.borderColor
                    radius: window.applicationStyle.panelRadius

                    // The column fills the panel; on a screen too short for it (the
                    // window's least size capped to the screen, at a large interface
                    // scale) it keeps the room of two route rows and scrolls, so that
                    // the points can still be chosen in the list.
                    Flickable {
                        id: routeScroll
                        objectName: "routeScroll"
                        readonly property bool scrolls: routeColumn.implicitHeight > height + 0.5
                        anchors.fill: parent
                        anchors.margins: window.applicationStyle.outerMargin
                        clip: true
                        contentWidth: width
                        contentHeight: routeColumn.height
                        boundsBehavior: Flickable.StopAtBounds
                        interactive: scrolls
                        ScrollBar.vertical: AppScrollBar {
                            id: routeScrollBar
                            objectName: "routeScrollBar"
                            policy: ScrollBar.AsNeeded
                        }

                        ColumnLayout {
                            id: routeColumn
                            objectName: "routeColumn"
                            // The controls keep clear of the scroll bar while there is one.
                            width: Math.max(0, routeScroll.width - (routeScroll.scrolls ? routeScrollBar.width + 4 : 0))
                            height: Math.max(routeScroll.height, implicitHeight)
                            spacing: window.applicationStyle.controlSpacing

                            AppLabel {
                                text: "Маршрут записи"
                                font.pixelSize: window.applicationStyle.fontSizeTitle
                                font.weight: Font.DemiBold
                            }

                            AppLabel {
                                text: "Режим"
                                color: Theme.secondaryTextColor
                            }

                            AppComboBox {
                                id: routeMode
                                objectName: "routeMode"
                                Layout.fillWidth: true
                                model: window.routeModes
                                textRole: "text"
                                valueRole: "key"
                                onActivated: window.refreshChoices()
                            }

                            AppLabel {
                                text: "Устройство"
                                color: Theme.secondaryTextColor
                            }

                            AppComboBox {
                                id: deviceCombo
                                objectName: "deviceCombo"
                                Layout.fillWidth: true
                                model: window.devices
                                textRole: "label"
                                valueRole: "uuid"
                                enabled: !window.controller || window.controller.busy !== true
                                onActivated: {
                                    window.chosenDeviceUuid = window.deviceUuid
                                    window.refreshChoices()
                                }
                                // A new device list resets the index: show the device in use or chosen before.
                                onModelChanged: window.showDeviceInUse()
                            }

                            AppLabel {
                                objectName: "choiceCaption"
                                text: routeMode.currentIndex >= 0 ? window.routeModes[routeMode.currentIndex].caption
                                                                  : "Маршрут"
                                color: Theme.secondaryTextColor
                            }

                            AppComboBox {
                                id: choiceCombo
                                objectName: "choiceCombo"
                                Layout.fillWidth: true
                                model: window.choices
                                textRole: "text"
                                valueRole: "key"
                                enabled: window.choices.length > 0
                            }

                            AppButton {
                                objectName: "configureRouteButton"
                                Layout.fillWidth: true
                                text: "Сформировать маршрут"
                                enabled: window.choices.length > 0 && !window.recording && window.routeRefusal === ""
                                onClicked: window.configureRoute()
                            }

                            // Why "Сформировать маршрут" cannot act for the chosen device.
                            AppLabel {
                                objectName: "routeRefusalText"
                                Layout.fillWidth: true
                                visible: text !== ""
                                text: window.routeRefusal
                                color: Theme.warningColor
                                wrapMode: Text.WordWrap
                            }

                            Rectangle {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 1
                                color: Theme.subtleBorderColor
                            }

                            RowLayout {
                                Layout.fillWidth: true

                                AppLabel {
                                    Layout.fillWidth: true
                                    text: "Точки"
                                    font.weight: Font.DemiBold
                                }

                                AppLabel {
                                    objectName: "pointCount"
                                    text: String(window.routePoints.length)
                                    color: Theme.secondaryTextColor
                                }
                            }

                            ListView {
                                id: routeList
                                objectName: "routeList"
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                Layout.minimumHeight: 2 * Theme.scaled(58) + spacing
                                Layout.preferredHeight: Layout.minimumHeight
                                clip: true
                                spacing: 4
                                model: window.routePoints
                                boundsBehavior: Flickable.StopAtBounds
                                ScrollBar.vertical: AppScrollBar {
                                    policy: ScrollBar.AsNeeded
                                }

                                // The rows reach the window and the list by id.
                                // qmllint disable unqualified
                                delegate: Rectangle {
                                    id: pointRow

                                    required property int index
                                    required property var modelData
                                    readonly property var entry: modelData || {}
                                    readonly property bool current: window.currentIndex === pointRow.index

                                    objectName: "routeRow" + index
                                    width: routeList.width - 12
                                    height: Theme.scaled(58)
                                    radius: 5
                                    border.width: Theme.borderWidth
                                    border.color: current ? Theme.focusColor : Theme.subtleBorderColor
                                    color: current ? Theme.selectedColor
                                                   : rowArea.containsMouse ? Theme.controlHoverColor
                                                                           : Theme.panelAlternativeColor

                                    Column {
                                        anchors.left: parent.left
                                        anchors.leftMargin: 10
                                        anchors.right: recordedMark.left
                                        anchors.rightMargin: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: Theme.scaled(3)

                                        AppLabel {
                                            id: rowName
                                            objectName: "routeRowName"
                                            width: parent.width
                                            text: (pointRow.index + 1) + ". " + window.textOf(pointRow.entry.name)
                                            font.weight: Font.Medium
                                            elide: Text.ElideRight

                                            // A name cut to the row's width is shown whole while
                                            // the pointer is over the row, centred over the name.
                                            AppToolTip {
                                                objectName: "routeRowNameToolTip"
                                                x: Math.round((rowName.width - width) / 2)
                                                target: rowName
                                                active: rowArea.containsMouse && rowName.truncated
                                                text: rowName.text
                                            }
                                        }

                                        AppLabel {
                                            objectName: "routeRowDetails"
                                            width: parent.width
                                            text: window.textOf(pointRow.entry.channelCount) + " каналов · "
                                                  + window.textOf(pointRow.entry.duration) + " с · записей "
                                                  + window.textOf(pointRow.entry.recordCount)
                                            color: Theme.secondaryTextColor
                                            elide: Text.ElideRight
                                        }
                                    }

                                    AppCheckIndicator {
                                        id: recordedMark
                                        objectName: "recordedMark"
                                        anchors.right: parent.right
                                        anchors.rightMargin: 10
                                        anchors.verticalCenter: parent.verticalCenter
                                        checked: pointRow.entry.recorded === true
                                        width: checked ? implicitWidth : 0
                                        strokeColor: Theme.successColor
                                    }

                                    MouseArea {
                                        id: rowArea
                                        objectName: "routeRowArea"
                                        anchors.fill: parent
                                        hoverEnabled: true
                                        enabled: !window.recording
                                        onClicked: window.controller.setCurrentIndex(pointRow.index)
                                    }
                                }
                                // qmllint enable unqualified
                            }

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: window.applicationStyle.controlSpacing

                                AppButton {
                                    objectName: "previousPointButton"
                                    text: "← Предыдущая"
                                    enabled: window.hasController && !window.recording && window.currentIndex > 0
                                    onClicked: window.controller.previousPoint()
                                }

                                AppButton {
                                    objectName: "nextPointButton"
                                    Layout.fillWidth: true
                                    text: "Следующая →"
                                    enabled: window.hasController && !window.recording && window.currentIndex >= 0
                                             && window.currentIndex < window.routePoints.length - 1
                                    onClicked: window.controller.nextPoint()
                                }
                            }
                        }
                    }
                }

                // ---- work column

                // The work column: the cards scroll above the record's progress and
                // its start and stop buttons, which stay in view however many
                // channel cards there are. Anchored, not laid out: the bar takes
                // the cards' width, which follows the pane's. On a screen too narrow
                // for the cards' least width the cards also scroll sideways, and
                // the bar keeps to the pane, so that its buttons stay in view.
                Item {
                    objectName: "workPane"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Flickable {
                        id: workArea
                        objectName: "workArea"
                        anchors.top: parent.top
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: recordActions.top
                        anchors.bottomMargin: 12
                        clip: true
                        contentWidth: workColumn.width
                        contentHeight: workColumn.height
                        boundsBehavior: Flickable.StopAtBounds
                        flickableDirection: Flickable.AutoFlickIfNeeded
                        ScrollBar.vertical: AppScrollBar {
                            policy: ScrollBar.AsNeeded
                        }
                        ScrollBar.horizontal: AppScrollBar {
                            objectName: "workAreaHorizontalBar"
                            policy: ScrollBar.AsNeeded
                        }

                        Column {
                            id: workColumn
                            objectName: "workColumn"
                            width: Math.max(560, workArea.width - 8)
                            spacing: 12

                            // Device card
                            Rectangle {
                                objectName: "deviceCard"
                                width: parent.width
                                height: deviceColumn.height + 24
                                color: Theme.panelColor
                                border.width: Theme.borderWidth
                                border.color: Theme.borderColor
                                radius: window.applicationStyle.panelRadius

                                ColumnLayout {
                                    id: deviceColumn
                                    anchors.top: parent.top
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.margins: 12
                                    spacing: 8

                                    RowLayout {
                                        Layout.fillWidth: true

                                        AppLabel {
                                            Layout.fillWidth: true
                                            text: "Устройство и текущая точка"
                                            font.pixelSize: window.applicationStyle.fontSizeTitle
                                            font.weight: Font.DemiBold
                                        }

                                        AppButton {
                                            objectName: "connectButton"
                                            text: window.connected ? "Подключено" : "Подключить"
                                            accentButton: !window.connected
                                            enabled: window.hasController && !window.connected && !window.connecting
                                                     && window.deviceUuid !== "" && window.connectRefusal === ""
                                            onClicked: window.controller.connectDevice(window.deviceUuid)
                                        }
                                    }

                                    // Why "Подключить" cannot act for the chosen device.
                                    AppLabel {
                                        objectName: "connectRefusalText"
                                        Layout.fillWidth: true
                                        visible: text !== ""
                                        text: window.connectRefusal
                                        color: Theme.warningColor
                                        wrapMode: Text.WordWrap
                                    }

                                    // The attempt in words while it runs or has failed: the
                                    // state, then which device at which address, what was
                                    // tried and why it failed, and when the next try is.
                                    AppLabel {
                                        objectName: "connectionStatusText"
                                        Layout.fillWidth: true
                                        visible: window.connecting || window.connectionState === "failed"
                                                 || window.connectionState === "stale"
                                        text: window.hasController ? window.textOf(window.controller.connectionStatus) : ""
                                        color: window.connectionState === "failed" ? Theme.errorColor : Theme.warningColor
                                        font.weight: Font.DemiBold
                                        wrapMode: Text.WordWrap
                                    }

                                    AppLabel {
                                        objectName: "connectionDetailText"
                                        Layout.fillWidth: true
                                        visible: text !== ""
                                        text: window.hasController ? window.textOf(window.controller.connectionDetail) : ""
                                        color: Theme.secondaryTextColor
                                        wrapMode: Text.WordWrap
                                    }

                                    AppLabel {
                                        objectName: "pointPath"
                                        Layout.fillWidth: true
                                        text: window.pointNamed ? window.textOf(window.currentPoint.path)
                                                                : "Маршрут без точки: доступен просмотр каналов устройства."
                                        wrapMode: Text.WordWrap
                                    }

                                    AppLabel {
                                        objectName: "pointDetails"
                                        Layout.fillWidth: true
                                        text: {
                                            if (!window.pointNamed)
                                                return ""
                                            const p = window.currentPoint
                                            const script = window.textOf(p.scriptName)
                                            return "Каналы: " + window.textOf(p.channelCount) + " · время точки: "
                                                    + window.textOf(p.duration) + " с · скрипт: "
                                                    + (script !== "" ? script : "не задан")
                                        }
                                        color: Theme.secondaryTextColor
                                        wrapMode: Text.WordWrap
                                    }

                                    // What connecting changed in the project's device.
                                    AppLabel {
                                        objectName: "deviceChangeNotice"
                                        Layout.fillWidth: true
                                        visible: text !== ""
                                        text: window.hasController ? window.textOf(window.controller.deviceChangeNotice) : ""
                                        color: Theme.warningColor
                                        wrapMode: Text.WordWrap
                                    }
                                }
                            }

                            // Signal card
                            Rectangle {
                                objectName: "signalCard"
                                width: parent.width
                                height: Math.max(210, signalColumn.height + 24)
                                color: Theme.panelColor
                                border.width: Theme.borderWidth
                                border.color: Theme.borderColor
                                radius: window.applicationStyle.panelRadius

                                ColumnLayout {
                                    id: signalColumn
                                    anchors.top: parent.top
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.margins: 12
                                    spacing: 8

                                    RowLayout {
                                        Layout.fillWidth: true

                                        AppLabel {
                                            Layout.fillWidth: true
                                            text: "Текущий сигнал"
                                            font.pixelSize: window.applicationStyle.fontSizeTitle
                                            font.weight: Font.DemiBold
                                        }

                                        AppLabel {
                                            objectName: "channelCount"
                                            text: window.liveChannels.length + " каналов"
                                            color: Theme.secondaryTextColor
                                        }
                                    }

                                    AppLabel {
                                        objectName: "signalHint"
                                        Layout.fillWidth: true
                                        horizontalAlignment: Text.AlignHCenter
                                        visible: !window.hasController || !window.receiving || window.liveChannels.length === 0
                                        text: !window.connected ? "Подключите устройство, чтобы увидеть сигнал."
                                                                : window.liveChannels.length === 0
                                                                  ? "Ожидание данных устройства… Список входов пока не получен."
                                                                  : "Нет новых данных устройства. Проверьте Zevaziru."
                                        color: Theme.secondaryTextColor
                                        wrapMode: Text.WordWrap
                                    }

                                    // The cards stand in a column of their own, never
                                    // in the layout: a layout of Qt 6.4 that loses
                                    // children while its window is hidden (closing
                                    // disconnects the device) keeps them until it is
                                    // polished, and a resize of the hidden window (a
                                    // maximised one being restored) lays out the
                                    // deleted cards.
                                    Column {
                                        objectName: "channelCardColumn"
                                        Layout.fillWidth: true
                                        visible: channelCards.count > 0
                                        spacing: 8

                                        // Updated in place: a new list of the same length
                                        // gives each card its new entry.
                                        Repeater {
                                            id: channelCards
                                            objectName: "channelCards"
                                            model: window.liveChannels.length

                                            // qmllint disable unqualified
                                            RecorderChannelCard {
                                                id: channelCard

                                                required property int index

                                                width: parent.width
                                                height: 132
                                                rowData: window.liveChannels[channelCard.index]
                                                receiving: window.receiving
                                            }
                                            // qmllint enable unqualified
                                        }
                                    }
                                }
                            }

                            // Record parameters card
                            Rectangle {
                                objectName: "recordCard"
                                width: parent.width
                                height: recordColumn.height + 24
                                color: Theme.panelColor
                                border.width: Theme.borderWidth
                                border.color: Theme.borderColor
                                radius: window.applicationStyle.panelRadius

                                ColumnLayout {
                                    id: recordColumn
                                    anchors.top: parent.top
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.margins: 12
                                    spacing: 8

                                    AppLabel {
                                        text: "Параметры записи"
                                        font.pixelSize: window.applicationStyle.fontSizeTitle
                                        font.weight: Font.DemiBold
                                    }

                                    GridLayout {
                                        Layout.fillWidth: true
                                        columns: 2
                                        columnSpacing: 12
                                        rowSpacing: 8

                                        AppLabel {
                                            text: "Остановка"
                                            color: Theme.secondaryTextColor
                                        }

                                        AppComboBox {
                                            id: durationMode
                                            objectName: "durationMode"
                                            Layout.fillWidth: true
                                            model: window.stopModes
                                            textRole: "text"
                                            valueRole: "key"
                                        }

                                        AppLabel {
                                            objectName: "continuousNote"
                                            Layout.columnSpan: 2
                                            Layout.fillWidth: true
                                            visible: window.stopMode === "continuous"
                                            text: "Для завершения записи нажмите «Остановить»."
                                            wrapMode: Text.WordWrap
                                        }

                                        AppLabel {
                                            objectName: "durationCaption"
                                            text: "Длительность, с"
                                            color: window.stopMode === "custom" ? Theme.secondaryTextColor
                                                                                : Theme.disabledTextColor
                                        }

                                        AppSpinBox {
                                            id: durationSeconds
                                            objectName: "durationSeconds"
                                            from: 1
                                            to: 86400
                                            value: 10
                                            editable: true
                                            enabled: window.stopMode === "custom"
                                        }

                                        AppLabel {
                                            text: "Комментарий"
                                            color: Theme.secondaryTextColor
                                        }

                                        AppTextField {
                                            id: commentField
                                            objectName: "commentField"
                                            Layout.fillWidth: true
                                            placeholderText: "Комментарий к записи"
                                        }
                                    }

                                    AppCheckBox {
                                        id: runDiagnostic
                                        objectName: "runDiagnostic"
                                        Layout.fillWidth: true
                                        text: "Запустить сохранённую диагностику точки во время записи"
                                        visible: window.stopMode !== "continuous"
                                        enabled: window.currentPoint.runVovezero === true
                                    }

                                    AppLabel {
                                        objectName: "tachoLine"
                                        Layout.fillWidth: true
                                        text: window.tachoDescription()
                                        color: Theme.secondaryTextColor
                                        wrapMode: Text.WordWrap
                                    }
                                }
                            }

                            // Diagnostic result card
                            Rectangle {
                                objectName: "diagnosticCard"
                                width: parent.width
                                height: diagnosticColumn.height + 24
                                visible: Object.keys(window.diagnosticResults).length > 0
                                         || (window.hasController && window.controller.diagnosticRunning === true)
                                color: Theme.panelColor
                                border.width: Theme.borderWidth
                                border.color: Theme.borderColor
                                radius: window.applicationStyle.panelRadius

                                ColumnLayout {
                                    id: diagnosticColumn
                                    anchors.top: parent.top
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.margins: 12
                                    spacing: 6

                                    AppLabel {
                                        objectName: "diagnosticTitle"
                                        text: window.hasController && window.controller.diagnosticRunning === true
                                              ? "Диагностика выполняется" : "Результат диагностики записи"
                                        font.weight: Font.DemiBold
                                    }

                                    AppLabel {
                                        objectName: "diagnosticJson"
                                        Layout.fillWidth: true
                                        text: JSON.stringify(window.diagnosticResults, null, 2)
                                        font.family: window.monospaceFamily
                                        wrapMode: Text.WrapAnywhere
                                        color: Theme.secondaryTextColor
                                    }
                                }
                            }
                        }
                    }

                    // The record's progress, elapsed time and actions
                    Rectangle {
                        id: recordActions
                        objectName: "recordActions"
                        anchors.left: parent.left
                        anchors.bottom: parent.bottom
                        width: Math.min(workColumn.width, parent.width)
                        height: recordActionsColumn.height + 24
                        color: Theme.panelColor
                        border.width: Theme.borderWidth
                        border.color: Theme.borderColor
                        radius: window.applicationStyle.panelRadius

                        ColumnLayout {
                            id: recordActionsColumn
                            anchors.top: parent.top
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.margins: 12
                            spacing: 8

                            Rectangle {
                                id: progressTrack
                                objectName: "progressTrack"
                                Layout.fillWidth: true
                                Layout.preferredHeight: 8
                                radius: 4
                                color: Theme.progressTrackColor

                                Rectangle {
                                    objectName: "progressFill"
                                    height: parent.height
                                    radius: 4
                                    color: Theme.progressFillColor
                                    width: parent.width * (window.hasController
                                                           ? Math.max(0, Math.min(1, Number(window.controller.progress) || 0))
                                                           : 0)
                                }
                            }

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: window.applicationStyle.controlSpacing

                                AppLabel {
                                    objectName: "elapsedText"
                                    Layout.fillWidth: true
                                    text: {
                                        if (!window.hasController)
                                            return ""
                                        const planned = Number(window.controller.durationSeconds)
                                        return "Прошло: " + window.textOf(window.controller.elapsedSeconds) + " с"
                                                + (planned > 0 ? " из " + planned + " с" : "")
                                    }
                                    color: Theme.secondaryTextColor
                                    elide: Text.ElideRight
                                }

                                AppButton {
                                    objectName: "stopRecordButton"
                                    text: "Остановить"
                                    visible: window.recording
                                    onClicked: window.controller.stopRecord()
                                }

                                AppButton {
                                    objectName: "startRecordButton"
                                    text: "Начать запись"
                                    accentButton: true
                                    visible: !window.recording
                                    enabled: window.connected && window.currentIndex >= 0 && !recordEndGuard.running
                                             && (window.stopMode !== "custom" || durationSeconds.inputAcceptable)
                                    onClicked: window.startRecord()
                                }
                            }
                        }
                    }
                }
            }

            // ---- footer

            Rectangle {
                objectName: "footerBand"
                Layout.fillWidth: true
                Layout.preferredHeight: 42
                color: Theme.panelColor
                border.width: Theme.borderWidth
                border.color: Theme.borderColor

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: window.applicationStyle.controlSpacing

                    AppLabel {
                        objectName: "statusText"
                        Layout.fillWidth: true
                        text: window.hasController ? window.textOf(window.controller.status) : ""
                        color: window.hasController && window.textOf(window.controller.errorMessage) !== ""
                               ? Theme.errorColor : Theme.secondaryTextColor
                        elide: Text.ElideRight
                    }

                    AppLabel {
                        objectName: "recordPathText"
                        readonly property string path: window.hasController ? window.textOf(window.controller.recordPath)
                                                                            : ""
                        Layout.maximumWidth: 420
                        Layout.preferredWidth: Math.min(420, implicitWidth)
                        visible: path !== ""
                        text: path
                        color: Theme.secondaryTextColor
                        elide: Text.ElideMiddle
                    }
                }
            }
        }
    }
}
