import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style and docking folders; the linter of Qt 6.4 calls these imports
// unused, but this folder needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// Page "Устройства" of the project editor: the device list and the form of
// one device with its channel table, in a two-panel workspace. The form edits
// the window's `deviceDraft`; the controls are filled from it by showDraft()
// whenever the draft is replaced as another item (selection, a new device,
// "Отмена", a reload) and left alone otherwise, so a channel edit, which
// replaces the draft too, keeps everything typed in the form.
CustomizableWorkspace {
    id: page

    // The editor window whose state and functions the page uses.
    property var editorWindow: null
    readonly property var editor: editorWindow ? editorWindow.editor : null
    readonly property var recorder: editorWindow && editorWindow.session ? editorWindow.session.recorder : null
    readonly property var channels: {
        const list = editorWindow && editorWindow.deviceDraft ? editorWindow.deviceDraft.signalsModel : null
        return Array.isArray(list) ? list : (list ? Array.from(list) : [])
    }
    // The driver the form shows; the chooser is set from it again when its
    // model is replaced.
    property string chosenDriver: ""
    readonly property string driverText: deviceName.currentIndex >= 0 ? deviceName.currentText : ""
    // The recorder's answer for the chosen driver, read again whenever the
    // chooser's text changes.
    property var driverStatus: ({})
    readonly property string streamPlaceholder: "127.0.0.1:7000::0"

    readonly property alias channelDialog: channelDialog
    // The project may not be edited now (the window says why): the form
    // takes no input and nothing is applied; "Отмена" still drops an edit.
    readonly property bool locked: !!editorWindow && editorWindow.editLocked === true
    // values() as the form showed the draft last; the form holds an edit not
    // yet applied while values() differs from it.
    property string shownValues: ""
    readonly property alias channelColorDialog: channelColorDialog
    readonly property alias deleteDeviceDialog: deleteDeviceDialog

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    // Sets a spin box and its shown text, also when typed text differs from
    // an unchanged value.
    function setSpinValue(box, value) {
        if (box.value === value)
            box.value = value === box.from ? box.to : box.from
        box.value = value
    }

    function readDriverStatus() {
        const status = recorder ? recorder.deviceDriverStatus(driverText) : null
        driverStatus = status ? status : {}
    }

    function showDraft() {
        if (!editorWindow)
            return
        const draft = editorWindow.deviceDraft || {}
        deviceAlias.text = textOf(draft.alias)
        chosenDriver = textOf(draft.deviceName)
        deviceName.currentIndex = editorWindow.deviceModelIndex(chosenDriver)
        deviceId.text = textOf(draft.deviceId)
        setSpinValue(deviceRate, Number(draft.rate || 128000))
        mobileDevice.checked = Boolean(draft.isMobile)
        shownValues = JSON.stringify(values())
    }

    function hasUnappliedEdit() {
        return !!editorWindow && shownValues !== "" && JSON.stringify(values()) !== shownValues
    }

    function values() {
        const v = editorWindow.cloneValue(editorWindow.deviceDraft)
        v.alias = deviceAlias.text
        v.deviceName = driverText
        v.deviceId = deviceId.text
        v.rate = deviceRate.value
        v.isMobile = mobileDevice.checked
        v.signalsModel = page.channels.slice()
        return v
    }

    function applyDevice() {
        if (!editorWindow.validateNumericFields([deviceRate]))
            return
        // A new device, once created, is selected, so that the form edits it.
        const created = editorWindow.selectedDeviceIndex < 0
        const key = created ? "" : editorWindow.deviceUuidAt(editorWindow.selectedDeviceIndex)
        const reply = editor ? editor.apply("device", key, values(), "") : null
        if (editorWindow.showResult(reply, "Устройство сохранено") && created) {
            const index = editorWindow.deviceIndex(reply.uuid)
            if (index >= 0)
                editorWindow.selectDevice(index)
        }
    }

    function cancelDevice() {
        if (editorWindow.selectedDeviceIndex >= 0)
            editorWindow.selectDevice(editorWindow.selectedDeviceIndex)
        else
            editorWindow.deviceDraft = editorWindow.cloneValue(editor ? editor.defaults("device") : {})
    }

    function selectedUuid() {
        return editorWindow.deviceUuidAt(editorWindow.selectedDeviceIndex)
    }

    function cloneDevice() {
        editorWindow.showResult(editor ? editor.clone("device", selectedUuid()) : null, "Устройство склонировано")
    }

    function removeDevice() {
        editorWindow.showResult(editor ? editor.remove("device", selectedUuid()) : null, "Устройство удалено")
    }

    function modeText(channel) {
        if (channel && channel.iepe)
            return "IEPE"
        return channel && channel.coupling ? "AC" : "AC/DC"
    }

    objectName: "projectDevicesWorkspace"
    settingsKey: "ProjectEditor/Devices"
    panelTitles: ["Устройства", "Устройство"]
    panelIcons: [Qt.resolvedUrl("../assets/window-records.svg"), Theme.settingsIconSource]
    initialWeights: [350, 710]
    // The list's 300 and a form of 680 would not fit the editor at its least
    // width (980, less the page's insets, the divider and the panels'
    // borders, which do not scale), and the split gives the form 710/1060 of
    // it: the form, one column below 720 anyway, gives way to 620, which that
    // share holds at the least width from the interface scale 0.9 up.
    panelMinimumWidths: [300, 620]
    // Both panels lay out to the width they are given (the list's buttons
    // and the channel rows wrap), so that a large interface scale on a small
    // screen scrolls nothing sideways; the form scrolls down by itself with
    // its buttons in view below it.
    panelOwnsScrolling: [true, true]

    onDriverTextChanged: readDriverStatus()
    Component.onCompleted: {
        showDraft()
        readDriverStatus()
    }

    Connections {
        target: page.editorWindow

        function onDeviceDraftChanged() {
            if (!page.editorWindow.draftChannelEdit)
                page.showDraft()
        }
    }

    // ---- panel "Устройства"

    Item {
        objectName: "deviceListPanel"
        implicitWidth: 350

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8

            AppButton {
                objectName: "addDeviceButton"
                text: "+ Устройство"
                onClicked: page.editorWindow.startDevice()
            }

            ListView {
                id: deviceList
                objectName: "deviceList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: page.editorWindow ? page.editorWindow.devices : []
                ScrollBar.vertical: AppScrollBar {}

                // The linter of Qt 6.4 does not see the page's ids from the delegate.
                // qmllint disable unqualified
                delegate: Rectangle {
                    id: deviceRow

                    required property int index
                    required property var modelData
                    readonly property bool selected: page.editorWindow.selectedDeviceIndex === index

                    objectName: "deviceRow" + index
                    width: ListView.view.width - page.editorWindow.scrollContentRightInset
                    height: Theme.scaled(52)
                    radius: 4
                    color: selected ? Theme.selectedColor : deviceRowArea.containsMouse ? Theme.controlHoverColor
                                                                                         : "transparent"

                    MouseArea {
                        id: deviceRowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: page.editorWindow.selectDevice(deviceRow.index)
                    }

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        spacing: 2

                        Item {
                            Layout.fillHeight: true
                        }
                        Text {
                            objectName: "deviceRowAlias"
                            Layout.fillWidth: true
                            text: page.textOf(deviceRow.modelData.alias)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.textColor
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                        }
                        Text {
                            objectName: "deviceRowDetails"
                            Layout.fillWidth: true
                            text: (deviceRow.modelData.isMobile === true
                                   ? "Мобильное"
                                   : (page.textOf(deviceRow.modelData.deviceName) || "Без модели"))
                                  + " · " + Number(deviceRow.modelData.rate || 0) + " Гц"
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.secondaryTextColor
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
                        }
                        Item {
                            Layout.fillHeight: true
                        }
                    }
                }
                // qmllint enable unqualified
            }

            // "Удалить" at the right end; in a panel too narrow for both
            // buttons on one line, below "Клонировать".
            WrappingRow {
                id: deviceListActions
                objectName: "deviceListActions"
                leadWidth: cloneDeviceButton.implicitWidth
                buttonsWidth: deleteDeviceButton.implicitWidth

                AppButton {
                    id: cloneDeviceButton
                    objectName: "cloneDeviceButton"
                    Layout.row: 0
                    Layout.column: 0
                    Layout.minimumWidth: implicitWidth
                    text: "Клонировать"
                    enabled: page.editorWindow.selectedDeviceIndex >= 0
                    onClicked: page.cloneDevice()
                }
                Item {
                    Layout.row: 0
                    Layout.column: 1
                    Layout.fillWidth: true
                }
                AppButton {
                    id: deleteDeviceButton
                    objectName: "deleteDeviceButton"
                    Layout.row: deviceListActions.oneLine ? 0 : 1
                    Layout.column: deviceListActions.oneLine ? 2 : 0
                    Layout.columnSpan: deviceListActions.oneLine ? 1 : 3
                    Layout.alignment: Qt.AlignRight
                    Layout.minimumWidth: implicitWidth
                    text: "Удалить"
                    enabled: page.editorWindow.selectedDeviceIndex >= 0
                    onClicked: deleteDeviceDialog.open()
                }
            }
        }
    }

    // ---- panel "Устройство"

    // The form scrolls in a panel too low for it, the channel table keeping
    // a few rows; "Отмена" and "Применить" stay in view below it. The content
    // is at least as high as the view, so where there is room the channel
    // table takes the free height.
    WorkspaceScrollPanel {
        id: formPanel
        objectName: "deviceFormScroll"
        padding: Theme.scaled(12)
        // The margin and, inside it, room for the scroll bar, as the lists
        // keep it at their right.
        rightPadding: Theme.scaled(12) + (page.editorWindow ? page.editorWindow.scrollContentRightInset : 0)
        // Fixed, so that outside its panel (before the workspace places it)
        // the view's size does not follow its content, which follows the view.
        implicitWidth: Theme.scaled(710)
        implicitHeight: Theme.scaled(400)

        ColumnLayout {
            id: formColumn
            objectName: "deviceFormPanel"
            width: parent.width
            height: Math.max(implicitHeight, formPanel.availableHeight)
            spacing: 10

            GridLayout {
                id: deviceGrid
                objectName: "deviceGrid"
                enabled: !page.locked
                Layout.fillWidth: true
                columns: formPanel.width >= Theme.scaled(720) ? 2 : 1
                columnSpacing: Theme.scaled(14)
                rowSpacing: Theme.scaled(8)

                AppLabel {
                    text: "Название"
                }
                AppTextField {
                    id: deviceAlias
                    objectName: "deviceAlias"
                    Layout.fillWidth: true
                }

                AppLabel {
                    text: "Драйвер устройства"
                }
                AppComboBox {
                    id: deviceName
                    objectName: "deviceName"
                    Layout.fillWidth: true
                    model: page.editorWindow ? page.editorWindow.deviceModels : []
                    displayText: currentIndex < 0 ? "Выберите драйвер…" : currentText
                    onActivated: page.chosenDriver = currentIndex >= 0 ? currentText : ""
                    // A new model list resets the index: show the driver chosen before.
                    onModelChanged: currentIndex = page.editorWindow ? page.editorWindow.deviceModelIndex(page.chosenDriver)
                                                                     : -1
                }

                AppLabel {
                    text: "Идентификатор"
                }
                AppTextField {
                    id: deviceId
                    objectName: "deviceId"
                    Layout.fillWidth: true
                    placeholderText: page.driverText === "Rivulet" ? page.streamPlaceholder : "Идентификатор устройства"
                }

                AppLabel {
                    text: "Частота дискретизации, Гц"
                }
                AppSpinBox {
                    id: deviceRate
                    objectName: "deviceRate"
                    from: 1
                    to: 10000000
                    value: 128000
                }

                AppLabel {
                    text: "Мобильное устройство"
                }
                AppCheckBox {
                    id: mobileDevice
                    objectName: "mobileDevice"
                }
            }

            Text {
                objectName: "driverStatusLine"
                Layout.fillWidth: true
                visible: !mobileDevice.checked && page.driverText !== "" && !(page.driverStatus
                                                                               && page.driverStatus.available === true)
                text: page.driverStatus ? page.textOf(page.driverStatus.message) : ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.warningColor
                font.family: Theme.fontFamily
                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                AppLabel {
                    text: "Каналы"
                    font.weight: Font.DemiBold
                }
                AppButton {
                    objectName: "addChannelButton"
                    text: "+ Канал"
                    enabled: !page.locked
                    onClicked: channelDialog.startNew()
                }
                Item {
                    Layout.fillWidth: true
                }
            }

            // The column widths of the header and of every row: a short
            // column as wide as its title or its widest cell (units elided
            // beyond a cap), the name column the rest of the row, never
            // narrower than its title.
            QtObject {
                id: columns

                readonly property real port: Math.ceil(Math.max(portTitle.implicitWidth,
                                                                 widest(page.channels.map(c => String(Number(c.portNumber))),
                                                                        cellMetrics.font)))
                readonly property real units: Math.ceil(Math.max(unitsTitle.implicitWidth, Math.min(Theme.scaled(70),
                                                                 widest(page.channels.map(c => page.textOf(c.units)),
                                                                        cellMetrics.font))))
                readonly property real mode: Math.ceil(Math.max(modeTitle.implicitWidth,
                                                                 widest(["AC", "AC/DC", "IEPE"], cellMetrics.font)))
                readonly property real name: Math.ceil(nameTitle.implicitWidth)
                // A row's buttons go below its cells where the row is too
                // narrow for cells and buttons side by side.
                readonly property bool buttonsBelow: channelList.width - page.editorWindow.scrollContentRightInset
                                                     < 2 * 8 + port + name + units + mode + headerButtons.implicitWidth
                                                       + 4 * 8

                // `font` is read by the caller's binding, so that the widths
                // follow the font (advanceWidth alone is not a dependency).
                function widest(texts, font) {
                    return font ? texts.reduce((most, text) => Math.max(most, cellMetrics.advanceWidth(text)), 0) : 0
                }
            }
            // The font of the table's cells.
            FontMetrics {
                id: cellMetrics
                font.family: Theme.fontFamily
                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            }

            RowLayout {
                objectName: "channelHeader"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8 + (page.editorWindow ? page.editorWindow.scrollContentRightInset : 0)
                spacing: 8

                AppLabel {
                    id: portTitle
                    Layout.preferredWidth: columns.port
                    text: "Порт"
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                AppLabel {
                    id: nameTitle
                    Layout.fillWidth: true
                    Layout.minimumWidth: columns.name
                    text: "Название"
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                AppLabel {
                    id: unitsTitle
                    Layout.preferredWidth: columns.units
                    text: "Ед."
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                AppLabel {
                    id: modeTitle
                    Layout.preferredWidth: columns.mode
                    text: "Режим"
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                ChannelButtons {
                    id: headerButtons
                    visible: !columns.buttonsBelow
                    opacity: 0
                    enabled: false
                }
            }

            ListView {
                id: channelList
                objectName: "channelList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: Theme.scaled(120)
                clip: true
                model: page.channels
                ScrollBar.vertical: AppScrollBar {}

                // Runs `change`, which replaces the draft and so this list's
                // model (a reset that would scroll back to the first row), and
                // keeps the rows where the user scrolled them; the row `shown`
                // (-1: none) is then brought whole into view.
                function keepPlace(change, shown) {
                    const y = contentY
                    change()
                    forceLayout()
                    contentY = Math.max(originY, Math.min(y, originY + contentHeight - height))
                    if (shown >= 0 && shown < count)
                        positionViewAtIndex(shown, ListView.Contain)
                }

                // The linter of Qt 6.4 does not see the page's ids from the delegate.
                // qmllint disable unqualified
                delegate: Rectangle {
                    id: channelRow

                    required property int index
                    required property var modelData
                    // The id `columns` is read here: inside the row's grid the
                    // name is the grid's own property.
                    readonly property bool buttonsBelow: columns.buttonsBelow

                    objectName: "channelRow" + index
                    width: ListView.view.width - page.editorWindow.scrollContentRightInset
                    height: channelRowLayout.implicitHeight + 8
                    color: index % 2 === 1 ? Theme.panelAlternativeColor : "transparent"

                    GridLayout {
                        id: channelRowLayout
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        columns: channelRow.buttonsBelow ? 4 : 5
                        columnSpacing: 8
                        rowSpacing: 4

                        Text {
                            objectName: "channelPort"
                            Layout.preferredWidth: columns.port
                            text: String(Number(channelRow.modelData.portNumber))
                            textFormat: Text.PlainText
                            color: Theme.textColor
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                        }
                        Text {
                            objectName: "channelName"
                            Layout.fillWidth: true
                            Layout.minimumWidth: columns.name
                            text: page.textOf(channelRow.modelData.name)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.textColor
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                        }
                        Text {
                            objectName: "channelUnits"
                            Layout.preferredWidth: columns.units
                            text: page.textOf(channelRow.modelData.units)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.textColor
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                        }
                        Text {
                            objectName: "channelMode"
                            Layout.preferredWidth: columns.mode
                            text: page.modeText(channelRow.modelData)
                            textFormat: Text.PlainText
                            color: Theme.textColor
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                        }
                        ChannelButtons {
                            Layout.columnSpan: channelRow.buttonsBelow ? 4 : 1
                            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                            enabled: !page.locked
                            row: channelRow.index
                            count: page.channels.length
                            onMoveRequested: offset => {
                                const row = channelRow.index
                                channelList.keepPlace(() => page.editorWindow.moveDeviceChannel(row, offset),
                                                      row + offset)
                            }
                            onEditRequested: channelDialog.startEdit(channelRow.index, channelRow.modelData)
                            onDeleteRequested: {
                                const row = channelRow.index
                                channelList.keepPlace(() => page.editorWindow.removeDeviceChannel(row), -1)
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }

        // Below the form, in view however far the form is scrolled.
        footer: RowLayout {
            objectName: "deviceFormButtons"
            spacing: 10

            Item {
                Layout.fillWidth: true
            }
            AppButton {
                objectName: "cancelDeviceButton"
                text: "Отмена"
                onClicked: page.cancelDevice()
            }
            AppButton {
                objectName: "applyDeviceButton"
                text: "Применить"
                accentButton: true
                enabled: !page.locked
                onClicked: page.applyDevice()
            }
        }
    }

    // ---- dialogs

    AppDialog {
        id: deleteDeviceDialog
        objectName: "deleteDeviceDialog"
        title: "Удалить устройство?"
        width: Math.min(520, (page.editorWindow ? page.editorWindow.width : 552) - 32)
        standardButtons: Dialog.Yes | Dialog.Cancel
        onAccepted: page.removeDevice()

        AppLabel {
            width: deleteDeviceDialog.availableWidth
            text: "Связанные точки останутся в проекте без выбранного устройства."
            wrapMode: Text.WordWrap
        }
    }

    ChannelDialog {
        id: channelDialog
        editor: page.editor
        colorDialog: channelColorDialog
        // The edited row, or a new one at the end, is shown where the list was.
        onChannelAccepted: (index, channel) => channelList.keepPlace(
                               () => page.editorWindow.putDeviceChannel(index, channel),
                               index < 0 ? page.channels.length : index)
    }

    AppColorDialog {
        id: channelColorDialog
        objectName: "channelColorDialog"
        title: "Цвет канала"
        onAccepted: channelDialog.selectedColor = selectedColor
    }
}
