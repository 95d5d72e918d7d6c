import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "LiveSignalsLayout.js" as LiveSignalsLayout

// The measuring workspace of the operator mode: every live channel of the
// connected device, in the live oscilloscope or as a grid of large RMS cards,
// with the recording controls around them (connection state, channel choice,
// record start and stop, record parameters, point creation, point and tacho
// settings). The view keeps no state beyond layout: it shows the recorder
// controller's properties and changes things only through its invokables.
// With `externalControls` the embedder shows its own controls. Sizes are plain
// pixels; every text from the device or the project is plain text.
Item {
    id: view

    required property var controller
    property bool transitioning: false
    property bool operatorMode: false
    property bool operatorCompactMode: true
    property bool externalControls: false

    readonly property var preferences: controller && controller.measurementPreferences
                                       && typeof controller.measurementPreferences === "object"
                                       ? controller.measurementPreferences : ({})
    readonly property int recordDurationSeconds: {
        const seconds = Number(preferences.durationSeconds)
        return isFinite(seconds) && seconds !== 0 ? Math.trunc(seconds) : 10
    }
    readonly property string recordDurationMode: {
        const mode = preferences.durationMode
        return mode === undefined || mode === null || String(mode).length === 0 ? "point" : String(mode)
    }
    readonly property bool compactMode: operatorMode ? operatorCompactMode : preferences.analysisCompactMode === true
    readonly property var liveEntries: controller && controller.liveChannels && controller.liveChannels.length >= 0
                                       ? controller.liveChannels : []
    readonly property int channelCount: liveEntries.length
    readonly property int signalScrollBarWidth: operatorMode ? 24 : Theme.scrollBarSize
    readonly property bool selectionLocked: !controller || live.recording || live.connecting
                                            || live.diagnosticRunning
    // The oscilloscope's store of per-axis viewports, one object per view.
    readonly property var channelViewports: ({})
    // The open project's file path; empty without a project session.
    readonly property string projectPath: {
        const session = typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
        return session && session.filePath !== undefined && session.filePath !== null ? String(session.filePath) : ""
    }
    readonly property string stateKey: JSON.stringify([projectPath, controller && controller.selectedDeviceUuid
                                                                    ? String(controller.selectedDeviceUuid) : ""])
    readonly property string recordButtonText: live.stopping ? "Сохранение…"
                                                             : live.recording ? "Остановить"
                                                                              : live.currentIndex >= 0
                                                                                ? "Начать запись" : "Запись…"
    readonly property bool recordButtonEnabled: !live.stopping
                                                && (live.recording || (live.connected && live.receiving
                                                                       && !selectionLocked
                                                                       && live.selectedChannelCount > 0))
    readonly property string recordingText: live.stopping ? "Завершение WAV…"
                                                          : "Запись: " + live.elapsedSeconds
                                                            + (live.durationSeconds > 0
                                                               ? " / " + live.durationSeconds + " с" : " с · вручную")
    readonly property bool narrowOperator: operatorMode && width < 800

    readonly property alias recordOptionsDialog: recordOptionsDialog
    readonly property alias channelsDialog: channelsDialog
    readonly property alias pointSettings: pointSettings
    readonly property alias oscilloscope: oscilloscope
    readonly property alias compactGrid: compactGrid
    readonly property alias compactViewport: compactViewport

    signal settingsRequested()
    signal channelsRequested()

    function openChannels() {
        if (externalControls)
            channelsRequested()
        else
            channelsDialog.open()
    }

    function setCompactMode(compact) {
        if (!controller)
            return
        controller.setMeasurementPreference(operatorMode ? "compactMode" : "analysisCompactMode", compact === true)
    }

    function compactRowCount(count, availableWidth, availableHeight) {
        return LiveSignalsLayout.compactRowCount(count, availableWidth, availableHeight, operatorMode)
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function currentPointName() {
        return controller && controller.currentPoint ? textOf(controller.currentPoint.name) : ""
    }

    function clickRecord() {
        if (!controller)
            return
        if (live.recording)
            controller.stopRecord()
        else if (live.currentIndex < 0)
            recordOptionsDialog.open()
        else
            controller.startConfiguredRecord()
    }

    // Shows `seconds` in a spin box and drops a typed text that was never
    // committed: the text follows the value only when the value changes.
    function resetSpinBox(box, seconds) {
        box.value = seconds === box.to ? box.from : box.to
        box.value = seconds
    }

    // The controller's state, with the fallbacks for a missing controller.
    QtObject {
        id: live

        readonly property var c: view.controller
        readonly property bool busy: !!c && c.busy === true
        readonly property bool connected: !!c && c.connected === true
        readonly property bool connecting: !!c && c.connecting === true
        readonly property bool recording: !!c && c.recording === true
        readonly property bool stopping: !!c && c.stopping === true
        readonly property bool receiving: !!c && c.receiving === true
        readonly property bool diagnosticRunning: !!c && c.diagnosticRunning === true
        readonly property int currentIndex: c && isFinite(Number(c.currentIndex)) ? Number(c.currentIndex) : -1
        readonly property int selectedChannelCount: c ? Number(c.selectedChannelCount) || 0 : 0
        readonly property int elapsedSeconds: c ? Number(c.elapsedSeconds) || 0 : 0
        readonly property int durationSeconds: c ? Number(c.durationSeconds) || 0 : 0
        readonly property var availableChannels: c && c.availableChannels && c.availableChannels.length >= 0
                                                 ? c.availableChannels : []
        readonly property var pointNames: {
            const points = c && c.routePoints && c.routePoints.length >= 0 ? Array.from(c.routePoints) : []
            return points.map(point => point && typeof point === "object" ? view.textOf(point.name) : "")
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        RowLayout {
            objectName: "sourceRow"
            Layout.fillWidth: true
            visible: !view.operatorMode && !!view.controller && !live.busy
            spacing: 6

            AppButton {
                objectName: "sourceButton"
                text: "Источник и подключение…"
                onClicked: view.settingsRequested()
            }
            Item {
                Layout.fillWidth: true
            }
        }

        GridLayout {
            objectName: "controlBar"
            Layout.fillWidth: true
            visible: !view.externalControls && (!view.operatorMode || live.busy)
            columns: view.narrowOperator ? 1 : 2
            columnSpacing: 6
            rowSpacing: 4

            Text {
                id: statusLabel
                objectName: "connectionStatus"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: view.controller ? view.textOf(view.controller.connectionStatus) : "Устройство отключено"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: view.operatorMode ? 16 : Theme.forDensity(Theme.densityMode).fontSizeBody
                color: view.controller && view.controller.connectionState === "failed" ? Theme.errorColor
                                                                                        : live.receiving
                                                                                          ? Theme.successColor
                                                                                          : Theme.secondaryTextColor

                HoverHandler {
                    id: statusHover
                }
                AppToolTip {
                    target: statusLabel
                    active: statusHover.hovered
                    text: statusLabel.text
                }
            }

            GridLayout {
                objectName: "buttonGrid"
                Layout.alignment: Qt.AlignRight
                columns: view.narrowOperator ? 2 : 5
                columnSpacing: 6
                rowSpacing: 4

                AppButton {
                    objectName: "channelsButton"
                    Layout.minimumHeight: view.operatorMode ? 44 : 0
                    text: "Каналы (" + live.selectedChannelCount + ")"
                    enabled: live.availableChannels.length > 0
                    onClicked: view.openChannels()
                }
                Text {
                    objectName: "recordingLabel"
                    visible: live.recording
                    text: view.recordingText
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: view.operatorMode ? 16 : Theme.forDensity(Theme.densityMode).fontSizeBody
                    font.weight: Font.DemiBold
                    color: Theme.errorColor
                }
                AppButton {
                    objectName: "recordButton"
                    Layout.minimumHeight: view.operatorMode ? 44 : 0
                    accentButton: true
                    accentColor: live.recording ? Theme.dangerActionColor : Theme.primaryActionColor
                    text: view.recordButtonText
                    enabled: view.recordButtonEnabled
                    onClicked: view.clickRecord()
                }
                AppButton {
                    objectName: "optionsButton"
                    Layout.minimumHeight: view.operatorMode ? 44 : 0
                    text: "Параметры…"
                    enabled: !view.selectionLocked
                    onClicked: recordOptionsDialog.open()
                }
                AppButton {
                    objectName: "disconnectButton"
                    Layout.minimumHeight: view.operatorMode ? 44 : 0
                    visible: live.busy
                    text: live.connecting ? "Отменить" : "Отключить"
                    enabled: !live.recording && !live.diagnosticRunning
                    onClicked: view.controller.disconnectDevice()
                }
            }
        }

        Text {
            objectName: "recordPointLine"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            visible: live.recording && !view.externalControls
            text: "Точка записи: " + (view.currentPointName().length > 0 ? view.currentPointName() : "–")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: view.operatorMode ? 16 : Theme.forDensity(Theme.densityMode).fontSizeBody
            color: Theme.textColor
        }

        // The linter does not see the view's ids from the delegates.
        // qmllint disable unqualified
        Repeater {
            model: ["preferencesError", "errorMessage", "recordWarning"]

            Text {
                required property string modelData
                readonly property string message: view.controller ? view.textOf(view.controller[modelData]) : ""
                objectName: modelData + "Line"
                Layout.fillWidth: true
                visible: !view.externalControls && message.length > 0
                text: message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: view.operatorMode ? 16 : Theme.forDensity(Theme.densityMode).fontSizeBody
                color: Theme.errorColor
            }
        }
        // qmllint enable unqualified

        RowLayout {
            objectName: "pointRow"
            Layout.fillWidth: true
            visible: !view.operatorMode && !!view.controller && live.currentIndex >= 0
            spacing: 6

            AppComboBox {
                id: pointPicker
                objectName: "pointPicker"
                Layout.fillWidth: true
                Layout.minimumWidth: 60
                model: live.pointNames
                currentIndex: live.currentIndex
                enabled: !view.selectionLocked
                onActivated: index => {
                    view.controller.setCurrentIndex(index)
                    currentIndex = Qt.binding(() => live.currentIndex)
                }
            }
            AppButton {
                objectName: "pointButton"
                text: "Точка…"
                enabled: !view.selectionLocked
                onClicked: view.settingsRequested()
            }
        }

        Text {
            objectName: "channelHint"
            Layout.fillWidth: true
            visible: !view.operatorMode && live.connected && live.selectedChannelCount === 0
            text: "Для записи отметьте нужные каналы кнопкой «Каналы». На графиках доступны все входы устройства."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            color: Theme.secondaryTextColor
        }

        Text {
            objectName: "rmsNote"
            Layout.fillWidth: true
            visible: !view.externalControls && live.connected
            text: "СКЗ временного окна, включая постоянную составляющую; без частотного фильтра."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSize(11)
            color: Theme.secondaryTextColor
        }

        Rectangle {
            id: startPanel
            objectName: "startPanel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: view.operatorMode && view.channelCount === 0
            color: Theme.panelColor
            border.width: 1
            border.color: Theme.subtleBorderColor
            radius: 10
            clip: true

            ScrollView {
                id: startScroll
                objectName: "startScroll"
                anchors.centerIn: parent
                width: Math.max(0, Math.min(560, startPanel.width - 32))
                height: Math.max(0, Math.min(startContent.implicitHeight + 32, startPanel.height - 24))
                contentWidth: availableWidth
                clip: true

                ColumnLayout {
                    id: startContent
                    objectName: "startContent"
                    width: startScroll.availableWidth
                    spacing: 16

                    Text {
                        Layout.fillWidth: true
                        text: "ИЗМЕРЕНИЯ"
                        textFormat: Text.PlainText
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        font.letterSpacing: 2
                        color: Theme.accentColor
                    }
                    Text {
                        objectName: "startHeading"
                        Layout.fillWidth: true
                        text: live.connected ? "Выберите каналы"
                                             : live.connecting ? "Подключаем оборудование" : "Начните с подключения"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Theme.fontFamily
                        font.pixelSize: 26
                        font.weight: Font.DemiBold
                        color: Theme.textColor
                    }
                    Text {
                        objectName: "startText"
                        Layout.fillWidth: true
                        visible: live.connected || live.connecting
                        text: live.connected
                              ? "Ожидаем список входов устройства. Здесь появятся сигналы и крупные значения СКЗ."
                              : "Ожидаем ответ устройства. Статус подключения показан над рабочей областью."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        color: Theme.secondaryTextColor
                    }
                    AppButton {
                        objectName: "startSourceButton"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 48
                        accentButton: true
                        text: "Источник и подключение…"
                        enabled: !view.selectionLocked
                        font.pixelSize: 16
                        onClicked: view.settingsRequested()
                    }
                    Text {
                        objectName: "startSteps"
                        Layout.fillWidth: true
                        visible: !view.externalControls
                        text: "01  Подключите источник\n02  Выберите точку и каналы записи\n"
                              + "03  Запишите и проверьте результат в архиве"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeight: 1.6
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        color: Theme.secondaryTextColor
                    }
                }
            }
        }

        LiveOscilloscope {
            id: oscilloscope
            objectName: "liveOscilloscope"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 80
            visible: !view.compactMode && (!view.operatorMode || view.channelCount > 0)
            controller: view.controller
            transitioning: view.transitioning
            scrollBarWidth: view.signalScrollBarWidth
            viewports: view.channelViewports
            stateKey: view.stateKey
        }

        ScrollView {
            id: compactViewport
            objectName: "compactViewport"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.minimumHeight: 0
            // The area takes the room it is given, never its content's size:
            // the rows follow the area's size.
            Layout.preferredWidth: 0
            Layout.preferredHeight: 0
            visible: view.compactMode && (!view.operatorMode || view.channelCount > 0)
            clip: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            ScrollBar.vertical: AppScrollBar {
                id: compactScrollBar
                objectName: "compactScrollBar"
                parent: compactViewport
                x: compactViewport.width - width
                y: compactViewport.topPadding
                width: view.signalScrollBarWidth
                height: compactViewport.availableHeight
            }

            // In operator mode a card row keeps 112 px and the area scrolls;
            // otherwise the rows share the area's height. Delayed, as the
            // rows follow the area's size.
            Binding {
                target: compactViewport
                property: "contentHeight"
                value: view.operatorMode ? Math.max(compactViewport.availableHeight, compactGrid.rowCount * 112
                                                    + Math.max(0, compactGrid.rowCount - 1) * 6)
                                         : compactViewport.availableHeight
                delayed: true
            }
            // Room for the scroll bar while it shows. Delayed: the bar shows when
            // the rows overflow, and the rows follow the width it leaves.
            Binding {
                target: compactViewport
                property: "rightPadding"
                value: compactScrollBar.visible ? compactScrollBar.width + 6 : 0
                delayed: true
            }

            Column {
                id: compactGrid
                objectName: "liveCompactGrid"

                readonly property int rowCount: view.compactRowCount(view.channelCount, width,
                                                                     compactViewport.availableHeight)
                readonly property int baseColumns: Math.floor(view.channelCount / Math.max(1, rowCount))
                readonly property int extraColumns: view.channelCount % Math.max(1, rowCount)
                readonly property int shownRows: view.compactMode ? rowCount : 0
                readonly property real rowHeight: shownRows > 0 ? Math.max(0, (height - (shownRows - 1) * spacing)
                                                                                / shownRows) : 0

                width: compactViewport.availableWidth
                height: compactViewport.contentHeight
                spacing: 6

                // The linter does not see the view's ids from the delegates.
                // qmllint disable unqualified
                Repeater {
                    model: compactGrid.shownRows

                    Row {
                        id: channelRow
                        required property int index
                        readonly property int columnCount: compactGrid.baseColumns
                                                           + (index < compactGrid.extraColumns ? 1 : 0)
                        readonly property int firstChannel: index * compactGrid.baseColumns
                                                            + Math.min(index, compactGrid.extraColumns)
                        readonly property real cardWidth: columnCount > 0
                                                          ? Math.max(0, (width - (columnCount - 1) * spacing)
                                                                        / columnCount) : 0
                        objectName: "channelRow"
                        width: compactGrid.width
                        height: compactGrid.rowHeight
                        spacing: 6

                        Repeater {
                            model: channelRow.columnCount

                            LiveChannelCard {
                                required property int index
                                readonly property int channelIndex: channelRow.firstChannel + index
                                objectName: "liveChannelCard"
                                width: channelRow.cardWidth
                                height: channelRow.height
                                channel: {
                                    const entry = view.liveEntries[channelIndex]
                                    return entry !== null && typeof entry === "object" ? entry : ({})
                                }
                                receiving: live.receiving
                                transitioning: view.transitioning
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }

        Text {
            objectName: "recordPathLine"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            readonly property string path: view.controller ? view.textOf(view.controller.recordPath) : ""
            visible: !view.compactMode && path.length > 0
            text: path
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            color: Theme.secondaryTextColor
        }
    }

    AppDialog {
        id: recordOptionsDialog
        objectName: "recordOptionsDialog"

        property string openedProjectPath: ""
        readonly property bool pointCurrent: live.currentIndex >= 0
        readonly property string errorText: {
            const c = view.controller
            const preferencesError = c ? view.textOf(c.preferencesError) : ""
            return preferencesError.length > 0 ? preferencesError : c ? view.textOf(c.errorMessage) : ""
        }
        readonly property alias pointNameField: compactPointName
        readonly property alias durationModePicker: durationModePicker
        readonly property alias durationBox: compactDuration
        readonly property alias commentField: recordComment

        title: "Параметры записи"
        width: parent ? Math.min(560, parent.width - 32) : 560
        height: parent ? Math.min(480, parent.height - 24) : 480

        // Stores the record parameters; false when the project changed since
        // opening, the typed duration is not acceptable or a write failed.
        function saveOptions() {
            const c = view.controller
            if (!c || view.projectPath !== openedProjectPath)
                return false
            if (durationModePicker.currentIndex === 1) {
                if (!compactDuration.commitInput())
                    return false
                c.setMeasurementPreference("durationSeconds", compactDuration.value)
            }
            const modes = ["point", "custom", "continuous"]
            c.setMeasurementPreference("durationMode", modes[Math.max(0, durationModePicker.currentIndex)] || "point")
            c.setMeasurementPreference("comment", recordComment.text)
            return view.textOf(c.preferencesError).length === 0
        }

        function startRecord() {
            if (!saveOptions())
                return false
            if (view.controller.startConfiguredRecord() !== true)
                return false
            close()
            return true
        }

        onAboutToShow: {
            openedProjectPath = view.projectPath
            view.resetSpinBox(compactDuration, Math.max(1, Math.min(86400, view.recordDurationSeconds)))
            compactPointName.text = ""
            durationModePicker.currentIndex = view.recordDurationMode === "continuous"
                                              ? 2 : view.recordDurationMode === "custom" ? 1 : 0
            recordComment.text = view.textOf(view.preferences.comment)
        }

        // qmllint disable deferred-property-id
        contentItem: ScrollView {
            id: recordScroll
            objectName: "recordScroll"
            clip: true
            // The content keeps clear of the scroll bar along the right edge.
            rightPadding: recordScrollBar.width + 4
            contentWidth: availableWidth
            ScrollBar.vertical: AppScrollBar {
                id: recordScrollBar
                parent: recordScroll
                x: recordScroll.width - width
                y: recordScroll.topPadding
                height: recordScroll.availableHeight
            }

            ColumnLayout {
                width: recordScroll.availableWidth
                spacing: 10

                Text {
                    objectName: "pointLine"
                    Layout.fillWidth: true
                    text: recordOptionsDialog.pointCurrent ? "Точка: " + view.currentPointName()
                                                           : "Для сохранения записи создайте или выберите точку."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    color: Theme.textColor
                }
                RowLayout {
                    objectName: "pointCreationRow"
                    Layout.fillWidth: true
                    visible: !recordOptionsDialog.pointCurrent
                    spacing: 6

                    AppTextField {
                        id: compactPointName
                        objectName: "compactPointName"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 44
                        placeholderText: "Название точки"
                        font.pixelSize: 16
                    }
                    AppButton {
                        objectName: "createPointButton"
                        Layout.minimumHeight: 44
                        text: "Создать точку"
                        enabled: !view.selectionLocked && compactPointName.text.trim().length > 0
                                 && live.selectedChannelCount > 0
                        font.pixelSize: 16
                        onClicked: view.controller.createRecordingPoint(compactPointName.text)
                    }
                }
                AppButton {
                    objectName: "choosePointButton"
                    Layout.minimumHeight: 44
                    text: "Выбрать точку / маршрут…"
                    enabled: !view.selectionLocked
                    font.pixelSize: 16
                    onClicked: {
                        recordOptionsDialog.close()
                        view.settingsRequested()
                    }
                }
                AppComboBox {
                    id: durationModePicker
                    objectName: "durationModePicker"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 44
                    touchMode: true
                    enabled: !view.selectionLocked
                    font.pixelSize: 16
                    model: ["По умолчанию", "Задать длительность", "Непрерывно"]
                }
                Text {
                    objectName: "pointDurationLabel"
                    Layout.fillWidth: true
                    readonly property real seconds: view.controller && view.controller.currentPoint
                                                    ? Number(view.controller.currentPoint.duration) : NaN
                    visible: durationModePicker.currentIndex === 0
                    text: recordOptionsDialog.pointCurrent && seconds > 0
                          ? "Время точки: " + seconds + " с"
                          : "Остановка вручную. Выберите точку или задайте длительность."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    color: Theme.textColor
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: durationModePicker.currentIndex === 1
                    spacing: 6

                    Text {
                        text: "Длительность, с:"
                        textFormat: Text.PlainText
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        color: Theme.textColor
                    }
                    AppSpinBox {
                        id: compactDuration
                        objectName: "compactDuration"
                        Layout.preferredWidth: 190
                        Layout.minimumHeight: 44
                        touchMode: true
                        editable: true
                        from: 1
                        to: 86400
                        enabled: !view.selectionLocked
                        font.pixelSize: 16
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
                Text {
                    objectName: "continuousLabel"
                    Layout.fillWidth: true
                    visible: durationModePicker.currentIndex === 2
                    text: "Запись продолжается до нажатия кнопки «Стоп»."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    color: Theme.textColor
                }
                AppTextField {
                    id: recordComment
                    objectName: "recordComment"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 44
                    maximumLength: 4096
                    placeholderText: "Комментарий к записи"
                    enabled: !view.selectionLocked
                    font.pixelSize: 16
                }
                AppButton {
                    objectName: "pointSettingsButton"
                    Layout.minimumHeight: 44
                    text: "Настройки точки и тахометра…"
                    enabled: !view.selectionLocked && recordOptionsDialog.pointCurrent
                    font.pixelSize: 16
                    onClicked: pointSettings.open()
                }
                Text {
                    objectName: "optionsErrorLine"
                    Layout.fillWidth: true
                    visible: recordOptionsDialog.errorText.length > 0
                    text: recordOptionsDialog.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    color: Theme.errorColor
                }
                Text {
                    Layout.fillWidth: true
                    text: "В WAV будут записаны только отмеченные каналы."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    color: Theme.secondaryTextColor
                }
            }
        }
        // qmllint enable deferred-property-id

        footer: Item {
            implicitHeight: recordActions.implicitHeight + recordOptionsDialog.bottomPadding

            RowLayout {
                id: recordActions
                objectName: "recordActions"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: recordOptionsDialog.leftPadding
                anchors.rightMargin: recordOptionsDialog.rightPadding
                spacing: 6

                Item {
                    Layout.fillWidth: true
                }
                AppButton {
                    objectName: "optionsCloseButton"
                    Layout.minimumHeight: 44
                    text: "Закрыть"
                    font.pixelSize: 16
                    onClicked: recordOptionsDialog.close()
                }
                AppButton {
                    objectName: "optionsStartButton"
                    Layout.minimumHeight: 44
                    accentButton: true
                    text: "Начать запись"
                    enabled: live.connected && live.receiving && !view.selectionLocked
                             && recordOptionsDialog.pointCurrent && live.selectedChannelCount > 0
                             && compactDuration.inputAcceptable
                    font.pixelSize: 16
                    onClicked: recordOptionsDialog.startRecord()
                }
                AppButton {
                    objectName: "optionsSaveButton"
                    Layout.minimumHeight: 44
                    text: "Сохранить"
                    enabled: !view.selectionLocked
                    font.pixelSize: 16
                    onClicked: {
                        if (recordOptionsDialog.saveOptions())
                            recordOptionsDialog.close()
                    }
                }
            }
        }
    }

    AppDialog {
        id: channelsDialog
        objectName: "channelsDialog"

        readonly property string introText: "На графиках отображаются все входы устройства. В WAV попадут только "
                                            + "отмеченные каналы."
                                            + (view.selectionLocked ? " Во время записи выбор заблокирован." : "")
        readonly property alias channelList: channelList

        title: "Каналы записи"
        width: parent ? Math.min(520, parent.width - 32) : 520
        height: parent ? Math.min(580, parent.height - 32) : 580

        function rowText(entry) {
            if (!entry || typeof entry !== "object")
                return ""
            const unit = view.textOf(entry.unit)
            const state = view.textOf(entry.state)
            return view.textOf(entry.name) + " · порт " + view.textOf(entry.port) + (unit.length > 0 ? " · " + unit : "")
                    + (state.length > 0 ? " · " + state : "")
        }

        // qmllint disable deferred-property-id
        contentItem: ColumnLayout {
            spacing: 8

            Text {
                objectName: "channelsIntro"
                Layout.fillWidth: true
                text: channelsDialog.introText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 16
                color: Theme.textColor
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                AppButton {
                    objectName: "selectAllButton"
                    Layout.minimumHeight: view.operatorMode ? 44 : 0
                    text: "Выбрать все"
                    enabled: !view.selectionLocked
                    onClicked: view.controller.selectAllChannels(true)
                }
                AppButton {
                    objectName: "selectNoneButton"
                    Layout.minimumHeight: view.operatorMode ? 44 : 0
                    text: "Снять все"
                    enabled: !view.selectionLocked
                    onClicked: view.controller.selectAllChannels(false)
                }
                Item {
                    Layout.fillWidth: true
                }
            }
            ListView {
                id: channelList
                objectName: "channelList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: live.availableChannels
                ScrollBar.vertical: AppScrollBar {}

                // The linter does not see the view's ids from the row component.
                // qmllint disable unqualified
                delegate: AppCheckBox {
                    id: channelBox
                    required property var modelData
                    required property int index
                    readonly property bool entrySelected: modelData && modelData.selected === true
                    objectName: "channelBox" + index
                    width: ListView.view.width
                    height: Math.max(44, implicitHeight + 8)
                    wrapText: true
                    text: channelsDialog.rowText(modelData)
                    checked: entrySelected
                    enabled: !view.selectionLocked && (modelData.available === true || entrySelected)
                    onClicked: {
                        view.controller.setChannelSelected(Number(modelData.index), checked)
                        checked = Qt.binding(() => channelBox.entrySelected)
                    }
                }
                // qmllint enable unqualified
            }
        }
        // qmllint enable deferred-property-id

        footer: Item {
            implicitHeight: 44 + channelsDialog.bottomPadding

            AppButton {
                objectName: "channelsCloseButton"
                anchors.right: parent.right
                anchors.rightMargin: channelsDialog.rightPadding
                anchors.top: parent.top
                height: 44
                text: "Закрыть"
                onClicked: channelsDialog.close()
            }
        }
    }

    PointSettingsDialog {
        id: pointSettings
        objectName: "pointSettings"
        controller: view.controller
    }
}
