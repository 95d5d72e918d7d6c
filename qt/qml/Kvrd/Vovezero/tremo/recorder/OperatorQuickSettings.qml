import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// The operator's short form for the next record: the duration mode, the
// seconds, the comment and, without a current point, a new recording point.
// It is filled from the recorder controller's measurement preferences when
// complete and at every showing, and written only by commit(), which refuses
// while the controller is locked or after the project changed. Sizes are
// plain touch sizes; names and messages are plain text.
ScrollView {
    id: settings

    required property var controller
    readonly property bool locked: !!controller && (controller.recording === true || controller.connecting === true
                                                    || controller.diagnosticRunning === true)
    property string projectPath: ""
    property bool ready: false
    readonly property var preferences: controller && controller.measurementPreferences
                                       && typeof controller.measurementPreferences === "object"
                                       ? controller.measurementPreferences : ({})
    readonly property var point: controller && controller.currentPoint && typeof controller.currentPoint === "object"
                                 ? controller.currentPoint : ({})
    readonly property bool pointCurrent: !!controller && Number(controller.currentIndex) >= 0
    readonly property string errorText: {
        if (!controller)
            return ""
        const preferencesError = textOf(controller.preferencesError)
        return preferencesError.length > 0 ? preferencesError : textOf(controller.errorMessage)
    }
    readonly property alias durationModePicker: durationModePicker
    readonly property alias durationBox: durationBox
    readonly property alias commentField: commentField
    readonly property alias pointNameField: pointNameField
    readonly property alias pointSettings: pointSettings

    signal routeRequested()

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function currentProjectPath() {
        const session = typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
        return session && session.filePath !== undefined && session.filePath !== null ? String(session.filePath) : ""
    }

    function reset() {
        projectPath = currentProjectPath()
        const mode = textOf(preferences.durationMode)
        durationModePicker.currentIndex = mode === "continuous" ? 2 : mode === "custom" ? 1 : 0
        const stored = Number(preferences.durationSeconds)
        const seconds = isFinite(stored) && stored !== 0 ? Math.max(1, Math.min(86400, Math.trunc(stored))) : 10
        // The text follows the value only when the value changes: a typed
        // text that was never committed goes with the change.
        durationBox.value = seconds === durationBox.to ? durationBox.from : durationBox.to
        durationBox.value = seconds
        commentField.text = textOf(preferences.comment)
        pointNameField.text = ""
    }

    function commit() {
        if (!controller || locked || currentProjectPath() !== projectPath)
            return false
        const index = durationModePicker.currentIndex
        if (index === 1) {
            if (!durationBox.commitInput())
                return false
            controller.setMeasurementPreference("durationSeconds", durationBox.value)
        }
        controller.setMeasurementPreference("durationMode", index === 2 ? "continuous" : index === 1 ? "custom"
                                                                                                 : "point")
        controller.setMeasurementPreference("comment", commentField.text)
        return textOf(controller.preferencesError).length === 0
    }

    clip: true
    contentWidth: availableWidth

    Component.onCompleted: {
        ready = true
        reset()
    }
    onVisibleChanged: {
        if (ready && visible)
            reset()
    }

    ColumnLayout {
        width: settings.availableWidth
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: "Параметры записи"
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.bold: true
            color: Theme.textColor
        }
        Text {
            objectName: "pointName"
            Layout.fillWidth: true
            text: settings.textOf(settings.point.name).length > 0 ? settings.textOf(settings.point.name)
                                                                  : "Точка не выбрана"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 18
            color: Theme.textColor
        }
        RowLayout {
            objectName: "newPointRow"
            Layout.fillWidth: true
            visible: !settings.pointCurrent
            spacing: 12

            AppTextField {
                id: pointNameField
                objectName: "newPointName"
                Layout.fillWidth: true
                Layout.minimumHeight: 48
                placeholderText: "Название новой точки"
                enabled: !settings.locked
                font.pixelSize: 18
            }
            AppButton {
                objectName: "createPointButton"
                Layout.minimumHeight: 48
                text: "Создать точку"
                enabled: !settings.locked && !!settings.controller && settings.controller.connected === true
                         && Number(settings.controller.selectedChannelCount) > 0
                         && pointNameField.text.trim().length > 0
                font.pixelSize: 18
                onClicked: settings.controller.createRecordingPoint(pointNameField.text)
            }
        }
        AppButton {
            objectName: "routeButton"
            Layout.minimumHeight: 48
            text: "Выбрать точку / маршрут"
            enabled: !settings.locked
            font.pixelSize: 18
            onClicked: {
                if (settings.commit())
                    settings.routeRequested()
            }
        }
        Text {
            Layout.fillWidth: true
            text: "Длительность"
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 18
            color: Theme.textColor
        }
        AppComboBox {
            id: durationModePicker
            objectName: "durationModePicker"
            Layout.fillWidth: true
            Layout.minimumHeight: 48
            touchMode: true
            enabled: !settings.locked
            font.pixelSize: 18
            model: ["По умолчанию", "Задать длительность", "Непрерывно"]
        }
        Text {
            objectName: "pointDurationLabel"
            Layout.fillWidth: true
            readonly property real seconds: Number(settings.point.duration)
            visible: durationModePicker.currentIndex === 0
            text: seconds > 0 ? seconds + " с" : "До нажатия «Стоп»"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 18
            color: Theme.textColor
        }
        AppSpinBox {
            id: durationBox
            objectName: "durationBox"
            Layout.preferredWidth: 240
            Layout.minimumHeight: 48
            visible: durationModePicker.currentIndex === 1
            touchMode: true
            editable: true
            from: 1
            to: 86400
            enabled: !settings.locked
            font.pixelSize: 18
        }
        Text {
            objectName: "continuousLabel"
            Layout.fillWidth: true
            visible: durationModePicker.currentIndex === 2
            text: "Запись продолжается до нажатия кнопки «Стоп»."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 18
            color: Theme.textColor
        }
        Text {
            Layout.fillWidth: true
            text: "Комментарий"
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 18
            color: Theme.textColor
        }
        AppTextField {
            id: commentField
            objectName: "commentField"
            Layout.fillWidth: true
            Layout.minimumHeight: 48
            maximumLength: 4096
            placeholderText: "Комментарий к следующей записи"
            enabled: !settings.locked
            font.pixelSize: 18
        }
        AppButton {
            objectName: "pointSettingsButton"
            Layout.minimumHeight: 48
            text: "Точка и тахометр"
            enabled: !settings.locked && settings.pointCurrent
            font.pixelSize: 18
            onClicked: pointSettings.open()
        }
        Text {
            objectName: "errorLine"
            Layout.fillWidth: true
            visible: settings.errorText.length > 0
            text: settings.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 16
            color: Theme.errorColor
        }

        PointSettingsDialog {
            id: pointSettings
            objectName: "pointSettings"
            controller: settings.controller
        }
    }
}
