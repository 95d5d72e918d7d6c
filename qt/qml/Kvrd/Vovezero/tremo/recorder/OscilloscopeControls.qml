import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../utils/MeasurementFormat.js" as MeasurementFormat

// The oscilloscope's settings popup: frequency range, time window, trigger,
// Y axes and channel assignments, markers and measurement rows. Every control
// shows the scope's state through bindings and changes it only through the
// scope's functions; edits apply at once, the frequency range on "Применить".
// A non-modal popup on the window's overlay that closes on Escape or a press
// outside it.
Popup {
    id: controls

    required property var scope
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)

    // On the window's overlay, where a plain window hands the popup the
    // application's font, the texts without a size of their own take the body
    // font of the interface scale.
    font.family: applicationStyle.fontFamily
    font.pixelSize: applicationStyle.fontSizeBody
    readonly property alias markerMenu: markerMenu
    readonly property alias form: form

    // The rows of markers, measurements and assignments exist only while the
    // popup shows, so that a closed popup costs nothing per controller tick.

    // The channels' indices of the combo boxes: the entry whose port is `port`.
    function channelIndex(port) {
        const choices = scope.channelChoices
        for (let i = 0; i < choices.length; ++i) {
            if (choices[i].port === port)
                return i
        }
        return -1
    }

    function axisChoices() {
        return scope.manualAxes.map(key => ({ key: key, text: scope.axisTitle(key) }))
    }

    function refreshFrequencyFields() {
        if (!scope.frequencyDomain)
            return
        fromField.text = MeasurementFormat.decimal(scope.frequencyFrom) // qmllint disable type
        toField.text = MeasurementFormat.decimal(scope.frequencyTo) // qmllint disable type
    }

    objectName: "controlsPopup"
    parent: T.Overlay.overlay
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(420, (parent ? parent.width : 436) - 16)
    height: Math.min(form.implicitHeight + topPadding + bottomPadding, parent ? parent.height - 16 : 640)
    padding: 12
    margins: 8
    palette: Theme.controlPalette
    background: Rectangle {
        color: Theme.panelColor
        border.width: Theme.borderWidth
        border.color: Theme.controlBorderColor
        radius: controls.applicationStyle.popupRadius
    }
    onOpened: refreshFrequencyFields()
    onClosed: markerMenu.close()

    Flickable {
        id: view

        objectName: "controlsView"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: form.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        // Placed by its own bindings on the view's right edge; left to the
        // view's own placing, the bar was drawn at its left edge.
        ScrollBar.vertical: AppScrollBar {
            id: controlsScrollBar
            objectName: "controlsScrollBar"
            parent: view.parent
            x: view.x + view.width - width
            y: view.y
            width: controls.scope.scrollBarWidth
            height: view.height
        }

        ColumnLayout {
            id: form

            width: view.width - (controlsScrollBar.visible ? controls.scope.scrollBarWidth + 6 : 0)
            spacing: 8

            // 1. Frequency range.
            Heading {
                visible: controls.scope.frequencyDomain
                text: "Диапазон частот, Гц"
            }
            // The two fields share the row equally, whatever their texts, and
            // keep their widths while they are typed in.
            RowLayout {
                visible: controls.scope.frequencyDomain
                Layout.fillWidth: true
                spacing: 6
                FieldLabel { text: "От" }
                AppTextField {
                    id: fromField
                    objectName: "fromField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    numericInput: true
                    numericMinimum: 0
                    numericMaximum: controls.scope.horizontalExtent
                    horizontalAlignment: TextInput.AlignLeft
                    Accessible.name: "Частота от, Гц"
                }
                FieldLabel { text: "До" }
                AppTextField {
                    id: toField
                    objectName: "toField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    numericInput: true
                    numericMinimum: 0
                    numericMaximum: controls.scope.horizontalExtent
                    horizontalAlignment: TextInput.AlignLeft
                    Accessible.name: "Частота до, Гц"
                }
            }
            RowLayout {
                visible: controls.scope.frequencyDomain
                Layout.fillWidth: true
                spacing: 6
                AppButton {
                    objectName: "applyRangeButton"
                    text: "Применить"
                    enabled: fromField.numericAcceptableInput && toField.numericAcceptableInput
                             && toField.numberValue > fromField.numberValue
                    onClicked: controls.scope.applyFrequencyRange({ from: fromField.numberValue, to: toField.numberValue })
                }
                AppButton {
                    objectName: "wholeRangeButton"
                    text: "Весь диапазон"
                    onClicked: controls.scope.applyFrequencyRange(null)
                }
            }

            // 2. Time window.
            Heading {
                visible: !controls.scope.frequencyDomain
                text: "Развёртка"
            }
            Note {
                visible: !controls.scope.frequencyDomain
                text: "Время (ширина окна), с"
                color: Theme.textColor
            }
            ScopeNumberField {
                id: windowField
                objectName: "windowField"
                visible: !controls.scope.frequencyDomain
                Layout.fillWidth: true
                value: controls.scope.windowSeconds
                minimum: 0.001
                maximum: 100
                onValueEdited: seconds => {
                    controls.scope.setOption("windowSeconds", seconds)
                    windowField.text = String(controls.scope.windowSeconds)
                }
            }

            // 3. Trigger.
            AppCheckBox {
                id: triggerBox
                objectName: "triggerBox"
                visible: !controls.scope.frequencyDomain
                text: "Триггер"
                checked: controls.scope.options.trigger === true
                onClicked: {
                    controls.scope.setOption("trigger", checked)
                    checked = Qt.binding(() => controls.scope.options.trigger === true)
                }
            }

            // 4. Trigger settings.
            GridLayout {
                objectName: "triggerGrid"
                visible: !controls.scope.frequencyDomain && controls.scope.options.trigger === true
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 8
                rowSpacing: 6

                FieldLabel { text: "Канал" }
                AppComboBox {
                    objectName: "triggerChannelCombo"
                    Layout.fillWidth: true
                    model: controls.scope.channelChoices
                    textRole: "text"
                    currentIndex: controls.channelIndex(controls.scope.options.triggerPort)
                    onActivated: index => controls.scope.setOption("triggerPort", controls.scope.channelChoices[index].port)
                }
                FieldLabel { text: "Порог" }
                ScopeNumberField {
                    objectName: "thresholdField"
                    Layout.fillWidth: true
                    value: isFinite(Number(controls.scope.options.threshold)) ? Number(controls.scope.options.threshold) : 0
                    onValueEdited: number => controls.scope.setOption("threshold", number)
                }
                FieldLabel { text: "Фронт" }
                AppComboBox {
                    objectName: "edgeCombo"
                    Layout.fillWidth: true
                    model: ["Нарастание", "Спад"]
                    currentIndex: controls.scope.options.rising === false ? 1 : 0
                    onActivated: index => controls.scope.setOption("rising", index === 0)
                }
                FieldLabel { text: "Предыстория, %" }
                ScopeNumberField {
                    objectName: "prehistoryField"
                    Layout.fillWidth: true
                    minimum: 0
                    maximum: 100
                    value: isFinite(Number(controls.scope.options.prehistory)) ? Number(controls.scope.options.prehistory)
                                                                            : 0
                    onValueEdited: number => controls.scope.setOption("prehistory", number)
                }
            }
            Note {
                visible: !controls.scope.frequencyDomain && controls.scope.options.trigger === true
                text: "Порог задан в единицах выбранного канала. Пока нет подходящего фронта, сохраняется последний захват."
            }

            // 5. Y axes.
            Heading { text: "Оси Y" }
            AppCheckBox {
                id: individualBox
                objectName: "individualAxesBox"
                text: "Индивидуальные оси Y"
                checked: controls.scope.individualAxes
                onClicked: {
                    controls.scope.individualAxes = checked
                    checked = Qt.binding(() => controls.scope.individualAxes)
                }
            }
            Note {
                objectName: "axesNote"
                text: controls.scope.individualAxes ? "Каждый канал отображается на своей оси."
                                                 : "Каналы одной оси накладываются друг на друга. Для разных единиц используйте отдельные оси."
            }

            // Delegates read the popup by its id (no component-bound ids in 6.4).
            // qmllint disable unqualified

            // 6. Manual axes and the channels' assignments.
            RowLayout {
                objectName: "axisRow"
                visible: !controls.scope.individualAxes
                Layout.fillWidth: true
                spacing: 6
                AppComboBox {
                    objectName: "axisCombo"
                    Layout.fillWidth: true
                    model: controls.axisChoices()
                    textRole: "text"
                    currentIndex: controls.scope.manualAxes.indexOf(controls.scope.activeKey())
                    onActivated: index => controls.scope.activeAxisKey = controls.scope.manualAxes[index]
                }
                AppButton {
                    objectName: "addAxisButton"
                    text: "+"
                    onClicked: controls.scope.addAxis()
                }
                AppButton {
                    objectName: "removeAxisButton"
                    text: "−"
                    enabled: controls.scope.manualAxes.length > 1
                    onClicked: controls.scope.removeAxis()
                }
            }
            Repeater {
                objectName: "assignmentRows"
                model: !controls.visible || controls.scope.individualAxes ? 0 : controls.scope.channelChoices.length

                delegate: RowLayout {
                    required property int index
                    readonly property var channel: controls.scope.channelList()[index] || ({})

                    objectName: "assignmentRow"
                    Layout.fillWidth: true
                    spacing: 6
                    AppLabel {
                        objectName: "assignmentName"
                        Layout.fillWidth: true
                        text: controls.scope.channelName(parent.channel)
                        color: parent.channel.color ? parent.channel.color : Theme.textColor
                        elide: Text.ElideRight
                    }
                    AppComboBox {
                        objectName: "assignmentCombo"
                        Layout.preferredWidth: Math.max(Theme.scaled(120), implicitWidth)
                        model: controls.axisChoices()
                        textRole: "text"
                        currentIndex: controls.scope.manualAxes.indexOf(controls.scope.axisForPort(parent.channel.port))
                        onActivated: index => controls.scope.assignChannel(parent.channel.port, controls.scope.manualAxes[index])
                    }
                }
            }

            // 7. Reset.
            AppButton {
                objectName: "resetViewportsButton"
                Layout.fillWidth: true
                text: "Сбросить масштаб всех осей"
                onClicked: controls.scope.resetViewports()
            }

            // 8. Markers.
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Heading {
                    Layout.fillWidth: true
                    text: "Маркеры"
                }
                AppButton {
                    objectName: "clearMarkersButton"
                    text: "Очистить"
                    enabled: controls.scope.markers.length > 0
                    onClicked: controls.scope.markers = []
                }
                AppButton {
                    id: addMarkerButton
                    objectName: "addMarkerButton"
                    text: "+"
                    enabled: controls.scope.axisChannels(controls.scope.activeKey()).length > 0
                    onClicked: markerMenu.popup(addMarkerButton, addMarkerButton.width - markerMenu.width,
                                                addMarkerButton.height + 2)
                }
            }

            // 9. One row per marker.
            Repeater {
                model: controls.visible ? controls.scope.markers.length : 0

                delegate: RowLayout {
                    required property int index
                    readonly property var marker: controls.scope.markers[index] || ({})

                    objectName: "markerRow"
                    Layout.fillWidth: true
                    spacing: 6
                    AppCheckBox {
                        objectName: "markerVisibleBox"
                        checked: parent.marker.visible !== false
                        onClicked: {
                            controls.scope.updateMarker(parent.marker.id, "visible", checked)
                            checked = Qt.binding(() => parent.marker.visible !== false)
                        }
                    }
                    AppLabel {
                        objectName: "markerDetails"
                        Layout.fillWidth: true
                        text: controls.scope.markerDetails(parent.marker)
                        wrapMode: Text.Wrap
                        MouseArea {
                            anchors.fill: parent
                            onClicked: controls.scope.editMarker(parent.parent.marker.id)
                        }
                    }
                    AppButton {
                        objectName: "editMarkerButton"
                        text: "…"
                        onClicked: controls.scope.editMarker(parent.marker.id)
                    }
                    AppButton {
                        objectName: "removeMarkerButton"
                        text: "−"
                        onClicked: controls.scope.removeMarker(parent.marker.id)
                    }
                }
            }
            Note {
                objectName: "noMarkersNote"
                visible: controls.scope.markers.length === 0
                text: "Добавьте маркер через + или правую кнопку на графике."
            }

            // 10. Measurements (full mode).
            RowLayout {
                visible: !controls.scope.standScope
                Layout.fillWidth: true
                spacing: 6
                Heading {
                    Layout.fillWidth: true
                    text: "Параметры измерений"
                }
                AppButton {
                    objectName: "addMeasurementButton"
                    text: "+"
                    enabled: controls.scope.channelChoices.length > 0
                    onClicked: controls.scope.addMeasurement()
                }
            }
            Note {
                visible: !controls.scope.standScope
                font.pixelSize: Theme.fontSize(11)
                text: "Расчёт по исходным отсчётам видимого интервала. «Пик» – половина размаха; «Смещение» – середина между минимумом и максимумом."
            }
            Repeater {
                model: !controls.visible || controls.scope.standScope ? 0 : controls.scope.measurements.length

                delegate: MeasurementRow {
                    required property int index

                    scope: controls.scope
                    row: controls.scope.measurements[index] || ({})
                    channelIndex: controls.channelIndex(row.port)
                }
            }
            // qmllint enable unqualified
            Note {
                objectName: "noMeasurementsNote"
                visible: !controls.scope.standScope && controls.scope.measurements.length === 0
                text: "Нажмите + и выберите канал и параметр."
            }
        }
    }

    AppMenu {
        id: markerMenu

        objectName: "markerMenu"
        width: Math.min(300, controls.width - 24)
        z: controls.z + 1

        AppMenuItem {
            objectName: "addSingleMarkerItem"
            text: "Добавить маркер"
            onTriggered: controls.scope.addMarker("single")
        }
        AppMenuItem {
            objectName: "addRangeMarkerItem"
            text: "Добавить диапазонный маркер"
            onTriggered: controls.scope.addMarker("range")
        }
        AppMenuItem {
            objectName: "addPeriodicMarkerItem"
            text: "Добавить периодический маркер"
            onTriggered: controls.scope.addMarker("periodic")
        }
    }

    component Heading: AppLabel {
        Layout.fillWidth: true
        font.bold: true
        color: Theme.textColor
        wrapMode: Text.Wrap
    }

    component FieldLabel: AppLabel {
        color: Theme.textColor
    }

    component Note: AppLabel {
        Layout.fillWidth: true
        color: Theme.secondaryTextColor
        wrapMode: Text.Wrap
    }
}
