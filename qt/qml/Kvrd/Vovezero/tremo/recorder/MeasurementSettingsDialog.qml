import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// The source of live measurement and the route to walk: a device of the
// project or a new stream device by its address, the device's identifier,
// and the route mode with its choice. `apply` hands the choice to the recorder
// controller step by step and stops at the first refusal with its text; steps
// already done stay done. The address is judged only by the controller.
// Sizes are plain pixels; every label and message is plain text.
AppDialog {
    id: dialog

    required property var session
    readonly property var controller: session ? session.recorder : null
    property var sourceDevices: []
    property var routeChoices: []
    property string errorText: ""
    property bool routeEdited: false
    readonly property bool locked: !!session && (session.opening === true || session.diagnosticRunner
                                                 && session.diagnosticRunner.running === true)
                                   || !!controller && (controller.recording === true
                                                       || controller.diagnosticRunning === true)
    readonly property bool routeLocked: locked || !!controller && controller.connecting === true
    readonly property bool busy: !!controller && controller.busy === true
    readonly property var selectedDevice: {
        const index = sourcePicker.currentIndex
        const entry = index >= 0 && index < sourceDevices.length ? sourceDevices[index] : null
        return entry && typeof entry === "object" ? entry : ({})
    }
    readonly property string selectedUuid: textOf(selectedDevice.uuid)
    readonly property bool newStream: selectedUuid === "new-stream"
    readonly property string selectedModel: newStream ? "Rivulet" : textOf(selectedDevice.model)
    // The controller's answers for the selection, asked again by refreshChecks
    // whenever the device or the identifier text changes.
    readonly property var selectedDriver: checks.driver
    readonly property string configurationError: checks.configurationError
    readonly property string routeMode: {
        const entry = routeModes[routeModePicker.currentIndex]
        return entry ? entry.key : "keep"
    }
    readonly property var routeModes: [
        { key: "keep", label: "Сохранить текущий выбор" }, { key: "empty", label: "Просмотр без маршрута" },
        { key: "point", label: "Одна точка" }, { key: "device", label: "Все точки устройства" },
        { key: "tree", label: "Маршрут из структуры проекта" }
    ]
    readonly property bool identifierShown: newStream || selectedModel.length > 0
    readonly property bool applyEnabled: !routeLocked && selectedUuid.length > 0 && configurationError.length === 0
    readonly property string explanation: {
        if (routeMode === "keep") {
            const name = controller && controller.currentPoint ? textOf(controller.currentPoint.name) : ""
            const count = controller && controller.routePoints ? controller.routePoints.length : 0
            return "Текущая точка: " + (name.length > 0 ? name : "не выбрана") + ". Точек в маршруте: " + count + "."
        }
        if (routeMode === "empty" || newStream)
            return "Сигналы можно смотреть без точки. Создать точку для сохранения можно кнопкой «Запись…» на "
                    + "основном экране."
        return routeChoices.length > 0 ? "Маршрут изменится после нажатия «Применить»."
                                       : "Подходящих точек или маршрутов нет. Добавьте их в редакторе проекта."
    }
    readonly property alias sourcePicker: sourcePicker
    readonly property alias identifierField: identifierField
    readonly property alias routeModePicker: routeModePicker
    readonly property alias routeChoicePicker: routeChoicePicker

    signal projectEditorRequested()

    title: "Настройки измерений"
    width: parent ? Math.min(640, parent.width - 24) : 640
    height: parent ? Math.min(650, parent.height - 24) : 650

    function refreshChecks() {
        const status = controller ? controller.deviceDriverStatus(selectedModel) : null
        checks.driver = status && typeof status === "object" ? status : ({})
        checks.configurationError = selectedUuid.length === 0 || !controller
                ? "" : textOf(controller.deviceConfigurationError(selectedModel, identifierField.text))
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function listOf(value) {
        return value && typeof value === "object" && value.length >= 0 ? Array.from(value) : []
    }

    function composedEntry(device) {
        const entry = Object.assign({}, device)
        const label = textOf(device.label)
        const model = textOf(device.model)
        entry.uuid = textOf(device.uuid)
        entry.label = (label.length > 0 ? label : "Устройство") + " · " + (model.length > 0 ? model : "драйвер не выбран")
        return entry
    }

    function modeIndex(key) {
        return Math.max(0, routeModes.findIndex(mode => mode.key === key))
    }

    function resetDialog() {
        errorText = ""
        if (!controller) {
            sourceDevices = [{ uuid: "", label: "Выберите устройство" }]
            sourcePicker.currentIndex = 0
            resetRoute()
            return
        }
        controller.refresh()
        const entries = [{ uuid: "", label: "Выберите устройство" }, { uuid: "new-stream",
                                                                       label: "Добавить Zevaziru по адресу…" }]
        for (const device of listOf(controller.devices)) {
            if (device && typeof device === "object" && device.mobile !== true)
                entries.push(composedEntry(device))
        }
        sourceDevices = entries
        const wanted = textOf(controller.measurementDeviceUuid)
        sourcePicker.currentIndex = Math.max(0, entries.findIndex(entry => entry.uuid === wanted && wanted.length > 0))
        resetRoute()
    }

    function resetRoute() {
        identifierField.text = newStream ? (controller ? textOf(controller.streamAddress) : "")
                                         : textOf(selectedDevice.identifier)
        const current = controller ? textOf(controller.selectedDeviceUuid) : ""
        routeModePicker.currentIndex = modeIndex(selectedUuid.length > 0 && selectedUuid === current ? "keep" : "empty")
        routeEdited = false
        refreshChoices()
    }

    function refreshChoices() {
        if (controller && selectedUuid.length > 0 && !newStream && routeMode !== "keep" && routeMode !== "empty")
            routeChoices = listOf(controller.routeChoices(routeMode, selectedUuid))
        else
            routeChoices = []
        routeChoicePicker.currentIndex = routeChoices.length > 0 ? 0 : -1
    }

    function chooseMode(index) {
        routeModePicker.currentIndex = index
        const current = controller ? textOf(controller.selectedDeviceUuid) : ""
        if (routeMode === "keep" && selectedUuid !== current)
            routeModePicker.currentIndex = modeIndex("empty")
        routeEdited = true
        refreshChoices()
    }

    function fail(text) {
        errorText = textOf(text)
        return false
    }

    function apply(connectAfter) {
        if (routeLocked || !controller)
            return false
        errorText = ""
        let uuid = selectedUuid
        if (uuid.length === 0)
            return fail("Выберите устройство проекта или добавьте Zevaziru.")
        if (configurationError.length > 0)
            return fail(configurationError)
        let mode = newStream ? "empty" : routeMode
        const choice = routeChoices[routeChoicePicker.currentIndex]
        const choiceKey = choice && choice.key !== undefined && choice.key !== null ? String(choice.key) : ""
        if (mode !== "keep" && mode !== "empty" && choiceKey.length === 0)
            return fail("Для этого режима нет выбранной точки или маршрута. Настройте их в структуре проекта.")
        if (newStream) {
            uuid = textOf(controller.addStreamDevice(identifierField.text.trim()))
            if (uuid.length === 0)
                return fail(controller.errorMessage)
            let entries = sourceDevices.slice()
            if (entries.findIndex(entry => entry.uuid === uuid) < 0) {
                const device = listOf(controller.devices).find(d => d && textOf(d.uuid) === uuid)
                if (device)
                    entries.push(composedEntry(device))
                sourceDevices = entries
            }
            sourcePicker.currentIndex = sourceDevices.findIndex(entry => entry.uuid === uuid)
            routeModePicker.currentIndex = modeIndex("empty")
            routeEdited = true
        } else if (!busy && textOf(selectedDevice.model).length > 0
                   && identifierField.text.trim() !== textOf(selectedDevice.identifier)) {
            if (controller.setDeviceIdentifier(uuid, identifierField.text) !== true)
                return fail(controller.errorMessage)
        }
        const current = textOf(controller.selectedDeviceUuid)
        if (mode === "keep" && uuid !== current)
            mode = "empty"
        if (mode !== "keep" && (routeEdited || uuid !== current)) {
            if (controller.configureRoute(mode, uuid, mode === "empty" ? uuid : choiceKey) !== true)
                return fail(controller.errorMessage)
        }
        if (connectAfter === true && controller.connectDevice(uuid) !== true)
            return fail(controller.errorMessage)
        close()
        return true
    }

    function disconnect() {
        if (controller.disconnectDevice() === true)
            resetDialog()
        else
            errorText = textOf(controller.errorMessage)
    }

    onAboutToShow: resetDialog()
    onSelectedUuidChanged: refreshChecks()
    onSelectedModelChanged: refreshChecks()
    onControllerChanged: refreshChecks()

    QtObject {
        id: checks

        property var driver: ({})
        property string configurationError: ""
    }

    // qmllint disable deferred-property-id
    contentItem: ScrollView {
        id: scroll
        clip: true
        // The content keeps clear of the scroll bar along the right edge.
        rightPadding: measurementScrollBar.width + 4
        contentWidth: availableWidth
        ScrollBar.vertical: AppScrollBar {
            id: measurementScrollBar
            parent: scroll
            x: scroll.width - width
            y: scroll.topPadding
            height: scroll.availableHeight
        }

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 10

            Text {
                Layout.fillWidth: true
                text: "Устройство измерения"
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.textColor
            }
            AppComboBox {
                id: sourcePicker
                objectName: "measurementSourcePicker"
                Layout.fillWidth: true
                Layout.minimumHeight: 44
                touchMode: true
                font.pixelSize: 16
                model: dialog.sourceDevices.map(entry => dialog.textOf(entry.label))
                enabled: !dialog.locked && !dialog.busy
                onActivated: {
                    dialog.errorText = ""
                    dialog.resetRoute()
                }
            }
            Text {
                objectName: "identifierCaption"
                Layout.fillWidth: true
                visible: dialog.identifierShown
                text: dialog.newStream || dialog.selectedModel === "Rivulet" ? "Адрес Zevaziru (адрес:порт::слот)"
                                                                             : "Идентификатор устройства"
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 16
                color: Theme.textColor
            }
            AppTextField {
                id: identifierField
                objectName: "measurementStreamAddress"
                Layout.fillWidth: true
                Layout.minimumHeight: 44
                visible: dialog.identifierShown
                enabled: !dialog.locked && !dialog.busy
                placeholderText: dialog.newStream || dialog.selectedModel === "Rivulet" ? "192.168.1.20:7000::0"
                                                                                        : "Идентификатор из проекта kvrd"
                font.pixelSize: 16
                onTextChanged: dialog.refreshChecks()
            }
            Text {
                objectName: "driverLine"
                Layout.fillWidth: true
                visible: dialog.identifierShown && dialog.selectedDriver.available !== true
                text: dialog.textOf(dialog.selectedDriver.message)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.warningColor
            }
            Text {
                objectName: "configurationErrorLine"
                Layout.fillWidth: true
                visible: dialog.configurationError.length > 0
                text: dialog.configurationError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.errorColor
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                Text {
                    objectName: "connectionStatusLine"
                    Layout.fillWidth: true
                    text: dialog.controller ? dialog.textOf(dialog.controller.connectionStatus) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    color: Theme.secondaryTextColor
                }
                AppButton {
                    objectName: "disconnectButton"
                    Layout.minimumHeight: 44
                    visible: dialog.busy
                    text: dialog.controller && dialog.controller.connecting === true ? "Отменить подключение"
                                                                                     : "Отключить"
                    enabled: !dialog.locked
                    font.pixelSize: 16
                    onClicked: dialog.disconnect()
                }
            }
            Text {
                Layout.fillWidth: true
                text: "Точки и маршрут"
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.textColor
            }
            AppComboBox {
                id: routeModePicker
                objectName: "measurementRouteMode"
                Layout.fillWidth: true
                Layout.minimumHeight: 44
                touchMode: true
                font.pixelSize: 16
                model: dialog.routeModes.map(mode => mode.label)
                enabled: !dialog.routeLocked && dialog.selectedUuid.length > 0 && !dialog.newStream
                onActivated: index => dialog.chooseMode(index)
            }
            AppComboBox {
                id: routeChoicePicker
                objectName: "measurementRouteChoice"
                Layout.fillWidth: true
                Layout.minimumHeight: 44
                touchMode: true
                font.pixelSize: 16
                visible: dialog.routeMode !== "keep" && dialog.routeMode !== "empty" && !dialog.newStream
                enabled: !dialog.routeLocked && dialog.routeChoices.length > 0
                model: dialog.routeChoices.map(choice => dialog.textOf(choice.text))
                onActivated: dialog.routeEdited = true
            }
            Text {
                objectName: "explanationLine"
                Layout.fillWidth: true
                text: dialog.explanation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.secondaryTextColor
            }
            AppButton {
                objectName: "projectEditorButton"
                Layout.minimumHeight: 44
                text: "Устройства и структура проекта…"
                enabled: !dialog.locked
                font.pixelSize: 16
                onClicked: {
                    dialog.close()
                    dialog.projectEditorRequested()
                }
            }
            Text {
                objectName: "newStreamNote"
                Layout.fillWidth: true
                visible: dialog.newStream
                text: "После добавления устройства сохраните проект. Открытие настроек и ввод адреса сами по себе не "
                      + "добавляют устройство."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.secondaryTextColor
            }
            Text {
                objectName: "lockedLine"
                Layout.fillWidth: true
                visible: dialog.locked
                text: "Во время записи или диагностики изменение настроек недоступно."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.textColor
            }
            Text {
                objectName: "errorLine"
                Layout.fillWidth: true
                visible: dialog.errorText.length > 0
                text: dialog.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.errorColor
            }
        }
    }
    // qmllint enable deferred-property-id

    footer: Item {
        implicitHeight: footerRow.implicitHeight + dialog.bottomPadding

        RowLayout {
            id: footerRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: dialog.leftPadding
            anchors.rightMargin: dialog.rightPadding
            spacing: 6

            Item {
                Layout.fillWidth: true
            }
            AppButton {
                objectName: "closeButton"
                Layout.minimumHeight: 44
                text: "Закрыть"
                font.pixelSize: 16
                onClicked: dialog.close()
            }
            AppButton {
                objectName: "applyButton"
                Layout.minimumHeight: 44
                text: "Применить"
                enabled: dialog.applyEnabled
                font.pixelSize: 16
                onClicked: dialog.apply(false)
            }
            AppButton {
                objectName: "connectButton"
                Layout.minimumHeight: 44
                accentButton: true
                visible: !dialog.busy
                text: dialog.controller && dialog.controller.connectionState === "failed" ? "Повторить" : "Подключить"
                enabled: dialog.applyEnabled && dialog.selectedDriver.available === true
                font.pixelSize: 16
                onClicked: dialog.apply(true)
            }
        }
    }
}
