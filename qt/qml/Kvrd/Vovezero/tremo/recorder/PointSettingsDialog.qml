import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// The record length and the tacho source of the recorder's current route
// point. Every showing reloads the fields from the point; "Сохранить" hands
// both to the controller, which stores them in the point and saves the
// project. The dialog closes when the current point changes under it. The
// frequency field takes only digits and one "." (a minus, a comma or an
// exponent cannot be typed) and accepts 0 to 1000000; its message goes once
// the field is hidden or edited. Sizes are plain pixels.
AppDialog {
    id: dialog

    required property var controller
    property string pointUuid: ""
    property string errorText: ""
    readonly property bool locked: !!controller
                                   && (controller.recording === true || controller.connecting === true
                                       || controller.diagnosticRunning === true)
    readonly property var point: controller && controller.currentPoint && typeof controller.currentPoint === "object"
                                 ? controller.currentPoint : ({})
    readonly property var channelChoices: {
        const list = point.channels && point.channels.length >= 0 && typeof point.channels !== "string"
                     ? Array.from(point.channels) : []
        return list.filter(entry => entry !== null && typeof entry === "object").map(entry => ({
            name: entry.name === undefined || entry.name === null ? "" : String(entry.name),
            index: Number(entry.index) }))
    }
    readonly property bool frequencyAcceptable: {
        const text = frequency.text
        if (!/^([0-9]+\.?[0-9]*|\.[0-9]+)$/.test(text))
            return false
        const value = Number(text)
        return isFinite(value) && value >= 0 && value <= 1000000
    }
    readonly property alias durationBox: duration
    readonly property alias tachoEnabledBox: tachoEnabled
    readonly property alias tachoModePicker: tachoMode
    readonly property alias tachoChannelPicker: tachoChannel
    readonly property alias frequencyField: frequency
    readonly property string frequencyMessage: "Введите частоту в Гц, десятичный разделитель – точка."

    title: "Настройки точки"
    width: parent ? Math.min(560, parent.width - 24) : 560
    height: parent ? Math.min(540, parent.height - 24) : 540

    function currentUuid() {
        const uuid = controller && controller.currentPoint ? controller.currentPoint.uuid : undefined
        return uuid === undefined || uuid === null ? "" : String(uuid)
    }

    function load() {
        pointUuid = currentUuid()
        errorText = ""
        const seconds = Number(point.duration)
        duration.value = isFinite(seconds) ? seconds : 0
        const tacho = point.tacho && typeof point.tacho === "object" ? point.tacho : ({})
        tachoEnabled.checked = tacho.isTachoEnabled === true
        const state = Number(tacho.tachoState)
        tachoMode.currentIndex = isFinite(state) && state >= 0 && state <= 2 ? Math.trunc(state) : 0
        const value = tacho.tachoValue === undefined || tacho.tachoValue === null ? 0 : tacho.tachoValue
        frequency.text = String(value)
        const wanted = tacho.tachoChannel === undefined || tacho.tachoChannel === null ? 0 : Number(tacho.tachoChannel)
        tachoChannel.currentIndex = channelChoices.findIndex(entry => entry.index === wanted)
    }

    function save() {
        if (!duration.commitInput())
            return false
        const source = tachoMode.currentIndex
        if (tachoEnabled.checked && source === 1 && !frequencyAcceptable) {
            errorText = frequencyMessage
            return false
        }
        if (currentUuid() !== pointUuid) {
            close()
            return false
        }
        const tacho = { isTachoEnabled: tachoEnabled.checked, tachoState: source }
        if (tachoEnabled.checked && source === 1)
            tacho.tachoValue = Number(frequency.text)
        // Without a chosen channel the point keeps its stored one.
        if (tachoEnabled.checked && source === 0 && tachoChannel.currentIndex >= 0)
            tacho.tachoChannel = channelChoices[tachoChannel.currentIndex].index
        if (controller.savePointSettings(duration.value, tacho) === true) {
            close()
            return true
        }
        errorText = controller.errorMessage ? String(controller.errorMessage) : ""
        return false
    }

    onAboutToShow: load()

    Connections {
        target: dialog.controller
        ignoreUnknownSignals: true
        function onRouteChanged() {
            if (dialog.visible && dialog.currentUuid() !== dialog.pointUuid)
                dialog.close()
        }
    }

    // qmllint disable deferred-property-id
    contentItem: ScrollView {
        id: scroll
        objectName: "scroll"
        clip: true
        // The content keeps clear of the scroll bar along the right edge.
        rightPadding: scrollBar.width + 4
        contentWidth: availableWidth
        ScrollBar.vertical: AppScrollBar {
            id: scrollBar
            parent: scroll
            x: scroll.width - width
            y: scroll.topPadding
            height: scroll.availableHeight
        }

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 10

            Text {
                objectName: "pointName"
                Layout.fillWidth: true
                text: dialog.point.name === undefined || dialog.point.name === null ? "" : String(dialog.point.name)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: Theme.textColor
            }
            Text {
                Layout.fillWidth: true
                text: "Время точки, с (0 – остановка вручную)"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 16
                color: Theme.textColor
            }
            AppSpinBox {
                id: duration
                objectName: "duration"
                Layout.preferredWidth: 210
                Layout.minimumHeight: 44
                touchMode: true
                editable: true
                from: 0
                to: 86400
                enabled: !dialog.locked
                font.pixelSize: 16
            }
            AppCheckBox {
                id: tachoEnabled
                objectName: "tachoEnabled"
                Layout.fillWidth: true
                Layout.minimumHeight: 44
                text: "Использовать тахометр"
                enabled: !dialog.locked
                font.pixelSize: 16
            }
            AppComboBox {
                id: tachoMode
                objectName: "tachoMode"
                Layout.fillWidth: true
                Layout.minimumHeight: 44
                touchMode: true
                enabled: tachoEnabled.checked && !dialog.locked
                font.pixelSize: 16
                model: ["Из записываемого канала", "Задать частоту, Гц", "Из информации записи"]
            }
            AppComboBox {
                id: tachoChannel
                objectName: "tachoChannel"
                Layout.fillWidth: true
                Layout.minimumHeight: 44
                touchMode: true
                visible: tachoEnabled.checked && tachoMode.currentIndex === 0
                enabled: !dialog.locked
                font.pixelSize: 16
                model: dialog.channelChoices
                textRole: "name"
                valueRole: "index"
            }
            AppTextField {
                id: frequency
                objectName: "frequency"
                Layout.fillWidth: true
                Layout.minimumHeight: 44
                visible: tachoEnabled.checked && tachoMode.currentIndex === 1
                enabled: !dialog.locked
                placeholderText: "Частота, Гц"
                invalidInput: !dialog.frequencyAcceptable
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                validator: RegularExpressionValidator {
                    regularExpression: /[0-9]*\.?[0-9]*/
                }
                font.pixelSize: 16
                // The frequency message goes with the field: once it is hidden or edited.
                onVisibleChanged: {
                    if (!visible && dialog.errorText === dialog.frequencyMessage)
                        dialog.errorText = ""
                }
                onTextEdited: {
                    if (dialog.errorText === dialog.frequencyMessage)
                        dialog.errorText = ""
                }
            }
            Text {
                Layout.fillWidth: true
                text: "Настройки сохраняются в текущей точке проекта. Запуск записи по кнопке не запускает диагностику автоматически."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.secondaryTextColor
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
        implicitHeight: buttons.implicitHeight + dialog.bottomPadding

        RowLayout {
            id: buttons
            objectName: "buttons"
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
                objectName: "saveButton"
                Layout.minimumHeight: 44
                accentButton: true
                text: "Сохранить"
                enabled: !dialog.locked && dialog.pointUuid.length > 0
                font.pixelSize: 16
                onClicked: dialog.save()
            }
        }
    }
}
