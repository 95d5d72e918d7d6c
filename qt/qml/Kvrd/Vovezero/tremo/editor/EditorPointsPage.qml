import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style and docking folders; the linter of Qt 6.4 calls these imports
// unused, but this folder needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// Page "Точки измерения" of the project editor: the point list with its
// search and check set, and the form of one point, in a two-panel workspace.
// The form edits the window's `pointDraft`; the controls are filled from it by
// showDraft() whenever the draft is replaced as another item (selection, a new
// point, a reload) and left alone otherwise, so ticking a recording channel,
// which replaces the draft too, keeps everything typed in the form.
CustomizableWorkspace {
    id: page

    // The editor window whose state and functions the page uses.
    property var editorWindow: null
    readonly property var editor: editorWindow ? editorWindow.editor : null
    readonly property alias searchText: pointSearch.text
    // The labels in lower case, once for each point list.
    readonly property var searchLabels: editorWindow ? editorWindow.points.map(point => editorWindow.searchLabel(point))
                                                     : []
    // The rows of the point list: the positions in `points` of the points that
    // match the search (the rule of pointMatchesSearch), found once a
    // keystroke. Rows that do not match are not made at all, which looks like
    // hidden rows of height 0 and keeps a keystroke from making a row for
    // every hidden point.
    readonly property var shownPointIndices: {
        const labels = searchLabels
        const search = pointSearch.text.toLowerCase()
        const shown = []
        for (let i = 0; i < labels.length; ++i) {
            if (search === "" || labels[i].indexOf(search) >= 0)
                shown.push(i)
        }
        return shown
    }
    // The device the form shows; the chooser is set from it again when the
    // device list is replaced.
    property string chosenDeviceUuid: ""
    // The channels of that device: the check boxes list them and the
    // tachometer's channel is named from them, so that what is applied is
    // what the form shows, also before a new device choice is applied.
    readonly property var chosenDeviceChannels: editorWindow ? editorWindow.channelsForPoint(chosenDeviceUuid) : []
    readonly property bool tachoFromSignal: tachoEnabled.checked && tachoState.currentIndex === 0
    readonly property bool tachoManual: tachoEnabled.checked && tachoState.currentIndex === 1

    readonly property alias bulkDeviceDialog: bulkDeviceDialog
    // The project may not be edited now (the window says why): the form
    // takes no input and nothing is applied.
    readonly property bool locked: !!editorWindow && editorWindow.editLocked === true
    // values() as the form showed the draft last; the form holds an edit not
    // yet applied while values() differs from it.
    property string shownValues: ""
    readonly property alias deletePointDialog: deletePointDialog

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

    function showDraft() {
        if (!editorWindow)
            return
        const d = editorWindow.pointDraft || {}
        pointLabel.text = textOf(d.label)
        pointComment.text = textOf(d.comment)
        chosenDeviceUuid = textOf(d.deviceUuid)
        pointDevice.currentIndex = chosenDeviceUuid !== "" ? editorWindow.deviceIndex(chosenDeviceUuid) : -1
        setSpinValue(recordTime, Number(d.defaultRecordTime || 10))
        rrdEnabled.checked = Boolean(d.isRRDEnabled)
        setSpinValue(rrdSize, Number(d.RRDSize || 100))
        stopFromScript.checked = Boolean(d.stopRecorderFromScript)
        const t = d.tachoOptions || {}
        tachoEnabled.checked = Boolean(t.isTachoEnabled)
        tachoState.currentIndex = Number(t.tachoState || 0)
        setSpinValue(tachoChannel, Number(t.tachoChannel || 0))
        tachoValue.text = String(t.tachoValue || 0)
        tachoMin.text = String(t.minTacho || 0)
        tachoMax.text = String(t.maxTacho || 1000)
        daemonScript.text = textOf(d.daemonScriptName)
        daemonConfig.text = textOf(d.daemonConfigName)
        daemonMigrator.checked = Boolean(d.daemonUseMigrator)
        migratorUrl.text = textOf(d.migratorUrl)
        shownValues = JSON.stringify(values())
    }

    function hasUnappliedEdit() {
        return !!editorWindow && shownValues !== "" && JSON.stringify(values()) !== shownValues
    }

    function values() {
        const v = editorWindow.cloneValue(editorWindow.pointDraft)
        v.label = pointLabel.text
        v.comment = pointComment.text
        v.defaultRecordTime = recordTime.value
        v.isRRDEnabled = rrdEnabled.checked
        v.RRDSize = rrdSize.value
        v.stopRecorderFromScript = stopFromScript.checked
        v.deviceUuid = editorWindow.deviceUuidAt(pointDevice.currentIndex)
        v.isDeviceSelected = v.deviceUuid !== ""
        // Positions the chosen device has no channel at are neither shown
        // nor kept; with no device found the list stays as it was.
        const channels = chosenDeviceChannels
        if (v.isDeviceSelected && editorWindow.deviceIndex(v.deviceUuid) >= 0)
            v.channelsToWrite = editorWindow.pointChannelIndices().filter(entry => Number(entry) >= 0
                                                                          && Number(entry) < channels.length)
        const t = editorWindow.cloneValue(v.tachoOptions)
        t.isTachoEnabled = tachoEnabled.checked
        t.tachoState = tachoState.currentIndex
        if (tachoFromSignal) {
            t.tachoChannel = tachoChannel.value
            t.minTacho = tachoMin.numberValue
            t.maxTacho = tachoMax.numberValue
            const list = chosenDeviceChannels
            t.tachoChannelName = tachoChannel.value < list.length && list[tachoChannel.value]
                                 ? textOf(list[tachoChannel.value].name) : ""
        } else if (tachoManual) {
            t.tachoValue = tachoValue.numberValue
        }
        v.tachoOptions = t
        v.daemonScriptName = daemonScript.text
        v.daemonConfigName = daemonConfig.text
        v.daemonUseMigrator = daemonMigrator.checked
        v.migratorUrl = migratorUrl.text
        return v
    }

    function applyPoint() {
        const fields = tachoFromSignal ? [recordTime, rrdSize, tachoChannel, tachoMin, tachoMax]
                                       : (tachoManual ? [recordTime, rrdSize, tachoValue] : [recordTime, rrdSize])
        if (!editorWindow.validateNumericFields(fields))
            return
        if (tachoFromSignal && tachoMin.numberValue >= tachoMax.numberValue) {
            editorWindow.showStateMessage("Максимум тахометра должен быть больше минимума.",
                                          () => page.tachoFromSignal && tachoMax.visible && tachoMax.enabled
                                                && tachoMin.numberValue >= tachoMax.numberValue)
            tachoMax.forceActiveFocus()
            return
        }
        // A new point, once created, is selected, so that the form edits it.
        const created = editorWindow.selectedPointIndex < 0
        const key = created ? "" : selectedUuid()
        const reply = editor ? editor.apply("point", key, values(), editorWindow.pointParentKey) : null
        if (!editorWindow.showResult(reply, "Точка сохранена") || !created)
            return
        const index = editorWindow.pointIndex(reply.uuid)
        if (index >= 0)
            editorWindow.selectPoint(index)
    }

    function selectedUuid() {
        const index = editorWindow.selectedPointIndex
        const point = index >= 0 && index < editorWindow.points.length ? editorWindow.points[index] : null
        return point && point.uuid !== undefined && point.uuid !== null ? String(point.uuid) : ""
    }

    function clonePoint() {
        editorWindow.showResult(editor ? editor.clone("point", selectedUuid()) : null, "Точка склонирована")
    }

    function removePoint() {
        editorWindow.showResult(editor ? editor.remove("point", selectedUuid()) : null, "Точка удалена")
    }

    function assignCheckedPoints() {
        const reply = editor ? editor.assignDevice(editorWindow.checkedPointUuids.slice(),
                                                   editorWindow.deviceUuidAt(bulkDeviceCombo.currentIndex))
                             : null
        if (editorWindow.showResult(reply, "Устройство назначено выбранным точкам"))
            editorWindow.checkedPointUuids = []
    }

    objectName: "projectPointsWorkspace"
    settingsKey: "ProjectEditor/Points"
    panelTitles: ["Точки измерения", "Параметры точки"]
    panelIcons: [Qt.resolvedUrl("../assets/window-route.svg"), Qt.resolvedUrl("../assets/route-point-drag.svg")]
    initialWeights: [360, 700]
    // The list's 340 and the form's 620 would not fit the editor at its least
    // width (980, less the page's insets, the divider and the panels'
    // borders, which do not scale), and the split gives the list 360/1060 of
    // it: the list gives way to 320, which that share holds at the least
    // width from the interface scale 0.9 up. The list lays out to the width
    // it is given (its button rows wrap, its rows elide), so that a large
    // interface scale on a small screen scrolls nothing sideways; the form
    // scrolls by itself.
    panelMinimumWidths: [320, 620]
    panelOwnsScrolling: [true, true]

    Component.onCompleted: showDraft()

    Binding {
        target: page.editorWindow
        property: "pointSearchText"
        value: pointSearch.text
        when: page.editorWindow !== null
    }

    Connections {
        target: page.editorWindow

        function onPointDraftChanged() {
            if (!page.editorWindow.draftChannelEdit)
                page.showDraft()
        }
    }

    // ---- panel "Точки измерения"

    Item {
        objectName: "pointListPanel"
        implicitWidth: 360

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8

            // In a panel too narrow for one line the count moves under the
            // buttons, and where even the two buttons do not fit side by side
            // "Назначить устройство…" goes under "+ Точка" and the count, so
            // that it keeps its whole text (a disabled button shows no tool
            // tip). Only in a panel narrower than the button itself does it
            // give way, eliding its text.
            GridLayout {
                id: pointListActions
                objectName: "pointListActions"
                readonly property real buttonsWidth: addPointButton.implicitWidth + columnSpacing
                                                     + assignDeviceButton.implicitWidth
                readonly property bool oneLine: buttonsWidth + columnSpacing + pointCount.implicitWidth <= width
                // The third column's spacing counts: its filler keeps the row
                // as wide as the panel.
                readonly property bool buttonsSideBySide: buttonsWidth + columnSpacing <= width
                Layout.fillWidth: true
                columns: 3
                columnSpacing: 8
                rowSpacing: 8

                AppButton {
                    id: addPointButton
                    objectName: "addPointButton"
                    Layout.row: 0
                    Layout.column: 0
                    Layout.minimumWidth: implicitWidth
                    text: "+ Точка"
                    onClicked: page.editorWindow.startPoint("")
                }
                AppButton {
                    id: assignDeviceButton
                    objectName: "assignDeviceButton"
                    Layout.row: pointListActions.buttonsSideBySide ? 0 : 1
                    Layout.column: pointListActions.buttonsSideBySide ? 1 : 0
                    Layout.columnSpan: pointListActions.buttonsSideBySide ? 1 : 3
                    Layout.fillWidth: true
                    Layout.minimumWidth: Theme.scaled(80)
                    Layout.maximumWidth: implicitWidth
                    text: "Назначить устройство…"
                    toolTipText: contentItem.implicitWidth > contentItem.width + 0.5 ? text : ""
                    enabled: page.editorWindow.checkedPointUuids.length > 0 && page.editorWindow.devices.length > 0
                    onClicked: bulkDeviceDialog.open()
                }
                Item {
                    visible: !pointListActions.oneLine
                    Layout.row: 0
                    Layout.column: pointListActions.buttonsSideBySide ? 2 : 1
                    Layout.fillWidth: true
                    Layout.preferredHeight: 0
                }
                AppLabel {
                    id: pointCount
                    objectName: "pointCount"
                    Layout.row: pointListActions.buttonsSideBySide && !pointListActions.oneLine ? 1 : 0
                    Layout.column: pointListActions.buttonsSideBySide && !pointListActions.oneLine ? 0 : 2
                    Layout.columnSpan: pointListActions.buttonsSideBySide && !pointListActions.oneLine ? 3 : 1
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignRight
                    text: page.editorWindow.points.length + " шт."
                }
            }

            AppTextField {
                id: pointSearch
                objectName: "pointSearch"
                Layout.fillWidth: true
                placeholderText: "Поиск точки"
            }

            // "Снять выбор" beside the other button, or below it in a panel
            // too narrow for both on one line.
            WrappingRow {
                id: checkActions
                objectName: "pointCheckActions"
                leadWidth: checkVisiblePointsButton.implicitWidth
                buttonsWidth: uncheckPointsButton.implicitWidth

                AppButton {
                    id: checkVisiblePointsButton
                    objectName: "checkVisiblePointsButton"
                    Layout.row: 0
                    Layout.column: 0
                    Layout.minimumWidth: implicitWidth
                    text: pointSearch.text !== "" ? "Выбрать найденные" : "Выбрать все"
                    enabled: page.editorWindow.points.length > 0
                    onClicked: page.editorWindow.selectAllVisiblePoints()
                }
                AppButton {
                    id: uncheckPointsButton
                    objectName: "uncheckPointsButton"
                    Layout.row: checkActions.oneLine ? 0 : 1
                    Layout.column: checkActions.oneLine ? 1 : 0
                    Layout.minimumWidth: implicitWidth
                    text: "Снять выбор"
                    enabled: page.editorWindow.checkedPointUuids.length > 0
                    onClicked: page.editorWindow.checkedPointUuids = []
                }
                Item {
                    Layout.row: 0
                    Layout.column: 2
                    Layout.fillWidth: true
                }
            }

            AppLabel {
                objectName: "checkedPointCount"
                text: "Выбрано точек: " + page.editorWindow.checkedPointUuids.length
            }

            ListView {
                id: pointList
                objectName: "pointList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                // The positions in `points` of the rows that match the search.
                model: page.shownPointIndices
                ScrollBar.vertical: AppScrollBar {}

                // The linter of Qt 6.4 does not see the page's ids from the delegate.
                // qmllint disable unqualified
                delegate: Rectangle {
                    id: pointRow

                    required property int modelData
                    readonly property int pointIndex: modelData
                    readonly property var point: page.editorWindow.points[pointIndex] || ({})
                    readonly property bool selected: page.editorWindow.selectedPointIndex === pointIndex

                    objectName: "pointRow" + pointIndex
                    width: ListView.view.width - page.editorWindow.scrollContentRightInset
                    height: 48
                    radius: 4
                    color: selected ? Theme.selectedColor : pointRowArea.containsMouse ? Theme.controlHoverColor
                                                                                       : "transparent"

                    MouseArea {
                        id: pointRowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: page.editorWindow.selectPoint(pointRow.pointIndex)
                    }

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 6
                        anchors.rightMargin: 10
                        spacing: 6

                        AppCheckBox {
                            objectName: "pointCheck"
                            checked: page.editorWindow.pointChecked(pointRow.point.uuid)
                            onToggled: page.editorWindow.setPointChecked(pointRow.point.uuid, checked)
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Text {
                                objectName: "pointRowLabel"
                                Layout.fillWidth: true
                                text: page.textOf(pointRow.point.label)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.textColor
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                            }
                            Text {
                                objectName: "pointRowDetails"
                                Layout.fillWidth: true
                                text: (page.textOf(pointRow.point.deviceAlias) !== ""
                                       ? "Устройство: " + page.textOf(pointRow.point.deviceAlias)
                                       : "Устройство не выбрано")
                                      + " · записей: " + Number(pointRow.point.recordCount || 0)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.secondaryTextColor
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }

            // "Удалить" at the right end; in a panel too narrow for both
            // buttons on one line, below "Клонировать".
            WrappingRow {
                id: pointRowActions
                objectName: "pointRowActions"
                leadWidth: clonePointButton.implicitWidth
                buttonsWidth: deletePointButton.implicitWidth

                AppButton {
                    id: clonePointButton
                    objectName: "clonePointButton"
                    Layout.row: 0
                    Layout.column: 0
                    Layout.minimumWidth: implicitWidth
                    text: "Клонировать"
                    enabled: page.editorWindow.selectedPointIndex >= 0
                    onClicked: page.clonePoint()
                }
                Item {
                    Layout.row: 0
                    Layout.column: 1
                    Layout.fillWidth: true
                }
                AppButton {
                    id: deletePointButton
                    objectName: "deletePointButton"
                    Layout.row: pointRowActions.oneLine ? 0 : 1
                    Layout.column: pointRowActions.oneLine ? 2 : 0
                    Layout.columnSpan: pointRowActions.oneLine ? 1 : 3
                    Layout.alignment: Qt.AlignRight
                    Layout.minimumWidth: implicitWidth
                    text: "Удалить"
                    enabled: page.editorWindow.selectedPointIndex >= 0
                    onClicked: deletePointDialog.open()
                }
            }
        }
    }

    // ---- panel "Параметры точки"

    WorkspaceScrollPanel {
        id: pointPropertiesScroll
        objectName: "pointPropertiesScroll"
        clip: true
        padding: Theme.scaled(12)
        minimumContentWidth: Theme.scaled(320)
        // Fixed, so that outside its panel (before the workspace places it)
        // the view's width does not follow its content width, which follows
        // the view's width.
        implicitWidth: Theme.scaled(700)
        implicitHeight: Theme.scaled(400)

        readonly property bool twoColumns: availableWidth >= Theme.scaled(720)

        // As wide as the larger of the minimum and the available width.
        ColumnLayout {
            width: parent.width
            enabled: !page.locked
            spacing: Theme.scaled(10)

            GridLayout {
                objectName: "pointGrid"
                Layout.fillWidth: true
                columns: pointPropertiesScroll.twoColumns ? 2 : 1
                columnSpacing: Theme.scaled(14)
                rowSpacing: Theme.scaled(8)

                AppLabel {
                    objectName: "pointLabelCaption"
                    text: "Название"
                }
                AppTextField {
                    id: pointLabel
                    objectName: "pointLabel"
                    Layout.fillWidth: true
                }

                AppLabel {
                    text: "Комментарий"
                }
                AppTextField {
                    id: pointComment
                    objectName: "pointComment"
                    Layout.fillWidth: true
                }

                AppLabel {
                    text: "Устройство"
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    AppComboBox {
                        id: pointDevice
                        objectName: "pointDevice"
                        Layout.fillWidth: true
                        model: page.editorWindow ? page.editorWindow.devices : []
                        textRole: "alias"
                        valueRole: "uuid"
                        onActivated: page.chosenDeviceUuid = page.editorWindow.deviceUuidAt(currentIndex)
                        // A new device list resets the index: show the device chosen before.
                        onModelChanged: currentIndex = page.editorWindow && page.chosenDeviceUuid !== ""
                                                       ? page.editorWindow.deviceIndex(page.chosenDeviceUuid) : -1
                    }
                    AppButton {
                        objectName: "newDeviceButton"
                        text: "+"
                        onClicked: page.editorWindow.openNewDevice()
                    }
                }
            }

            AppLabel {
                text: "Каналы записи"
                font.weight: Font.DemiBold
            }
            Flow {
                objectName: "pointChannels"
                Layout.fillWidth: true
                spacing: 12

                // The linter of Qt 6.4 does not see the page's ids from the delegate.
                // qmllint disable unqualified
                Repeater {
                    model: page.chosenDeviceChannels

                    AppCheckBox {
                        required property int index
                        required property var modelData

                        objectName: "pointChannel" + index
                        text: page.textOf(modelData ? modelData.name : "") !== "" ? page.textOf(modelData.name)
                                                                                 : "Канал " + (index + 1)
                        checked: page.editorWindow.channelSelected(index)
                        onToggled: page.editorWindow.setChannelSelected(index, checked)
                    }
                }
                // qmllint enable unqualified
            }

            AppLabel {
                text: "Запись"
                font.weight: Font.DemiBold
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: Theme.scaled(14)
                rowSpacing: Theme.scaled(8)

                AppLabel {
                    text: "Длительность по умолчанию, с"
                }
                AppSpinBox {
                    id: recordTime
                    objectName: "recordTime"
                    from: 1
                    to: 86400
                    value: 10
                }

                AppLabel {
                    text: "Кольцевое хранение"
                }
                AppCheckBox {
                    id: rrdEnabled
                    objectName: "rrdEnabled"
                }

                AppLabel {
                    text: "Количество записей"
                    enabled: rrdEnabled.checked
                }
                AppSpinBox {
                    id: rrdSize
                    objectName: "rrdSize"
                    from: 1
                    to: 1000000
                    value: 100
                    enabled: rrdEnabled.checked
                }

                AppLabel {
                    text: "Остановка из скрипта"
                }
                AppCheckBox {
                    id: stopFromScript
                    objectName: "stopFromScript"
                }
            }

            AppLabel {
                text: "Тахометр"
                font.weight: Font.DemiBold
            }
            GridLayout {
                id: tachoGrid
                objectName: "tachoGrid"
                Layout.fillWidth: true
                columns: 2
                columnSpacing: Theme.scaled(14)
                rowSpacing: Theme.scaled(8)

                AppLabel {
                    text: "Использовать тахометр"
                }
                AppCheckBox {
                    id: tachoEnabled
                    objectName: "tachoEnabled"
                }

                AppLabel {
                    text: "Источник"
                    enabled: tachoEnabled.checked
                }
                AppComboBox {
                    id: tachoState
                    objectName: "tachoState"
                    enabled: tachoEnabled.checked
                    model: ["Из сигнала", "Вручную", "Из файла info"]
                }

                AppLabel {
                    text: "Канал"
                    visible: tachoState.currentIndex === 0
                }
                AppSpinBox {
                    id: tachoChannel
                    objectName: "tachoChannel"
                    from: 0
                    to: 1024
                    visible: tachoState.currentIndex === 0
                    enabled: tachoEnabled.checked
                }

                AppLabel {
                    text: "Обороты, об/мин"
                    visible: tachoState.currentIndex === 1
                }
                AppTextField {
                    id: tachoValue
                    objectName: "tachoValue"
                    Layout.fillWidth: true
                    numericInput: true
                    numericMinimum: 0
                    visible: tachoState.currentIndex === 1
                    enabled: tachoEnabled.checked
                }

                AppLabel {
                    text: "Минимум"
                }
                AppTextField {
                    id: tachoMin
                    objectName: "tachoMin"
                    Layout.fillWidth: true
                    numericInput: true
                    numericMinimum: 0
                    horizontalAlignment: TextInput.AlignHCenter
                    enabled: page.tachoFromSignal
                }

                AppLabel {
                    text: "Максимум"
                }
                AppTextField {
                    id: tachoMax
                    objectName: "tachoMax"
                    Layout.fillWidth: true
                    numericInput: true
                    numericMinimum: 0
                    horizontalAlignment: TextInput.AlignHCenter
                    enabled: page.tachoFromSignal
                }
            }

            AppLabel {
                text: "Фоновый сбор"
                font.weight: Font.DemiBold
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: Theme.scaled(14)
                rowSpacing: Theme.scaled(8)

                AppLabel {
                    text: "Скрипт daemon"
                }
                AppTextField {
                    id: daemonScript
                    objectName: "daemonScript"
                    Layout.fillWidth: true
                }

                AppLabel {
                    text: "Конфигурация daemon"
                }
                AppTextField {
                    id: daemonConfig
                    objectName: "daemonConfig"
                    Layout.fillWidth: true
                }

                AppLabel {
                    text: "Использовать migrator"
                }
                AppCheckBox {
                    id: daemonMigrator
                    objectName: "daemonMigrator"
                }

                AppLabel {
                    text: "Адрес migrator"
                    enabled: daemonMigrator.checked
                }
                AppTextField {
                    id: migratorUrl
                    objectName: "migratorUrl"
                    Layout.fillWidth: true
                    enabled: daemonMigrator.checked
                }
            }
        }

        // Below the form, in view however far the form is scrolled.
        footer: RowLayout {
            objectName: "pointFormButtons"

            Item {
                Layout.fillWidth: true
            }
            AppButton {
                objectName: "applyPointButton"
                text: "Применить"
                accentButton: true
                enabled: !page.locked
                onClicked: page.applyPoint()
            }
        }
    }

    // ---- dialogs

    AppDialog {
        id: bulkDeviceDialog
        objectName: "bulkDeviceDialog"
        title: "Назначить устройство выбранным точкам"
        width: 520
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAboutToShow: bulkDeviceCombo.currentIndex = page.editorWindow.devices.length > 0 ? 0 : -1
        onAccepted: page.assignCheckedPoints()

        ColumnLayout {
            width: bulkDeviceDialog.availableWidth
            spacing: 10

            AppLabel {
                objectName: "bulkCheckedCount"
                text: "Выбрано точек: " + page.editorWindow.checkedPointUuids.length
            }
            AppComboBox {
                id: bulkDeviceCombo
                objectName: "bulkDeviceCombo"
                Layout.fillWidth: true
                model: page.editorWindow ? page.editorWindow.devices : []
                textRole: "alias"
                valueRole: "uuid"
            }
        }
    }

    AppDialog {
        id: deletePointDialog
        objectName: "deletePointDialog"
        title: "Удалить точку?"
        width: Math.min(520, (page.editorWindow ? page.editorWindow.width : 552) - 32)
        standardButtons: Dialog.Yes | Dialog.Cancel
        onAccepted: page.removePoint()

        AppLabel {
            width: deletePointDialog.availableWidth
            text: "Точка будет удалена из списка и из всех объектов структуры."
            wrapMode: Text.WordWrap
        }
    }
}
