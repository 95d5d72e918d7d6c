import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder; the linter of Qt 6.4 calls this import unused, but this
// folder needs it at run time.
import "../style" // qmllint disable unused-imports

// The dialog "Добавить точки" of the Structure tab: places existing points of
// the project in one object, chosen from a searchable list with check boxes.
// The object is held by its UUID, so the dialog follows the window's reloads
// while it is open: points attached meanwhile show as already in the object,
// and a deleted object is reported when adding. The checked set and the
// attached set are lists of normalised UUIDs.
AppDialog {
    id: dialog

    // The editor window whose state and functions the dialog uses.
    property var editorWindow: null
    readonly property var editor: editorWindow ? editorWindow.editor : null

    property string targetUuid: ""
    property string targetName: ""
    property string errorText: ""
    property var checkedUuids: []

    readonly property var targetNode: editorWindow ? editorWindow.objectNodeByUuid(targetUuid) : null
    readonly property var attachedUuids: {
        const target = targetNode
        if (!target || !editorWindow)
            return []
        const key = String(target.key)
        return editorWindow.nodes.filter(node => !!node && Number(node.nodeType) === 2
                                         && String(node.parentKey) === key)
                                 .map(node => editorWindow.normalizedUuid(node.uuid))
    }
    readonly property string query: attachPointSearch.text.trim().toLowerCase()
    readonly property var matchingPoints: {
        const q = query
        const list = editorWindow ? editorWindow.points : []
        return list.filter(point => !!point && (q === ""
                                                || (textOf(point.label) + " " + textOf(point.deviceAlias))
                                                   .toLowerCase().indexOf(q) >= 0))
    }
    readonly property int availableMatches: matchingPoints.filter(point => !isAttached(point.uuid)).length

    readonly property alias searchField: attachPointSearch
    readonly property alias pointList: attachPointList

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function normalized(uuid) {
        return editorWindow ? editorWindow.normalizedUuid(uuid) : textOf(uuid)
    }

    function isAttached(uuid) {
        return attachedUuids.indexOf(normalized(uuid)) >= 0
    }

    function pointChecked(uuid) {
        return checkedUuids.indexOf(normalized(uuid)) >= 0
    }

    function setPointChecked(uuid, checked) {
        if (isAttached(uuid))
            return
        const id = normalized(uuid)
        const present = checkedUuids.indexOf(id) >= 0
        if (checked && !present)
            checkedUuids = checkedUuids.concat([id])
        else if (!checked && present)
            checkedUuids = checkedUuids.filter(entry => entry !== id)
        errorText = ""
    }

    function selectFound() {
        checkedUuids = matchingPoints.filter(point => !isAttached(point.uuid)).map(point => normalized(point.uuid))
        errorText = ""
    }

    function openFor(node) {
        targetUuid = normalized(node.uuid)
        targetName = textOf(node.name)
        checkedUuids = []
        errorText = ""
        attachPointSearch.text = ""
        open()
    }

    function addSelected() {
        const target = targetNode
        if (!target) {
            errorText = "Объект больше не найден. Выберите объект в дереве."
            return false
        }
        const reply = editor ? editor.attachPoints(String(target.key), checkedUuids.slice()) : null
        if (!reply || !reply.success) {
            errorText = reply && reply.error ? String(reply.error) : "Не удалось добавить точки."
            editorWindow.keepEditorOpen()
            return false
        }
        let text = "Добавлено точек: " + Number(reply.count || 0)
        if (Number(reply.skipped || 0) > 0)
            text += ". Уже в объекте: " + Number(reply.skipped)
        const uuid = targetUuid
        editorWindow.showResult(reply, text)
        editorWindow.revealAddedPoints(uuid, reply.pointUuids ? Array.from(reply.pointUuids) : [])
        close()
        return true
    }

    objectName: "attachPointDialog"
    title: "Добавить точки"
    width: Math.min(680, (editorWindow ? editorWindow.width : 720) - 40)
    height: Math.min(580, (editorWindow ? editorWindow.height : 620) - 40)
    onOpened: attachPointSearch.forceActiveFocus()

    // The content's ids make its assignment immediate; the dialog's content
    // is needed from the start anyway.
    // qmllint disable deferred-property-id
    contentItem: ColumnLayout {
        spacing: 10

        Text {
            objectName: "attachTargetName"
            Layout.fillWidth: true
            text: "Объект: " + dialog.targetName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textColor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            font.weight: Font.DemiBold
        }

        AppTextField {
            id: attachPointSearch
            objectName: "attachPointSearch"
            Layout.fillWidth: true
            placeholderText: "Поиск по названию точки или устройству"
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            AppButton {
                objectName: "attachSelectFoundButton"
                text: dialog.query !== "" ? "Выбрать найденные" : "Выбрать все"
                enabled: dialog.availableMatches > 0
                onClicked: dialog.selectFound()
            }
            AppButton {
                objectName: "attachClearButton"
                text: "Снять выбор"
                enabled: dialog.checkedUuids.length > 0
                onClicked: dialog.checkedUuids = []
            }
            Item {
                Layout.fillWidth: true
            }
            AppLabel {
                objectName: "attachCheckedCount"
                text: "Выбрано: " + dialog.checkedUuids.length
            }
        }

        Rectangle {
            objectName: "attachPointFrame"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "transparent"
            border.width: Theme.borderWidth
            border.color: Theme.subtleBorderColor
            radius: 4
            clip: true

            ListView {
                id: attachPointList
                objectName: "attachPointList"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: dialog.matchingPoints
                ScrollBar.vertical: AppScrollBar {}

                // The linter of Qt 6.4 does not see the dialog's ids from the delegate.
                // qmllint disable unqualified
                delegate: Rectangle {
                    id: attachPointRow

                    required property int index
                    required property var modelData
                    readonly property var point: modelData || ({})
                    readonly property bool alreadyAttached: dialog.isAttached(point.uuid)
                    readonly property bool checkedRow: dialog.pointChecked(point.uuid)

                    objectName: "attachPointRow" + index
                    width: ListView.view.width - (dialog.editorWindow ? dialog.editorWindow.scrollContentRightInset : 0)
                    height: Theme.scaled(56)
                    color: alreadyAttached ? "transparent"
                                           : checkedRow ? Theme.selectionSurfaceColor
                                                        : rowArea.containsMouse ? Theme.controlHoverColor
                                                                                : "transparent"

                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            if (!attachPointRow.alreadyAttached)
                                dialog.setPointChecked(attachPointRow.point.uuid,
                                                       !dialog.pointChecked(attachPointRow.point.uuid))
                        }
                    }

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 10
                        spacing: 8

                        AppCheckBox {
                            objectName: "attachPointCheck"
                            enabled: !attachPointRow.alreadyAttached
                            checked: attachPointRow.alreadyAttached || attachPointRow.checkedRow
                            onToggled: dialog.setPointChecked(attachPointRow.point.uuid, checked)
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Text {
                                objectName: "attachPointLabel"
                                Layout.fillWidth: true
                                text: dialog.textOf(attachPointRow.point.label)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: attachPointRow.alreadyAttached ? Theme.secondaryTextColor : Theme.textColor
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                            }
                            Text {
                                objectName: "attachPointDevice"
                                Layout.fillWidth: true
                                text: dialog.textOf(attachPointRow.point.deviceAlias) !== ""
                                      ? "Устройство: " + dialog.textOf(attachPointRow.point.deviceAlias)
                                      : "Без устройства"
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.secondaryTextColor
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
                            }
                        }

                        Text {
                            objectName: "attachPointAttached"
                            visible: attachPointRow.alreadyAttached
                            text: "Уже в объекте"
                            textFormat: Text.PlainText
                            color: Theme.secondaryTextColor
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
                        }
                    }
                }
                // qmllint enable unqualified
            }

            Text {
                objectName: "attachNoPoints"
                anchors.centerIn: parent
                visible: dialog.matchingPoints.length === 0
                text: "Точки не найдены"
                textFormat: Text.PlainText
                color: Theme.secondaryTextColor
                font.family: Theme.fontFamily
                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            }
        }

        Text {
            objectName: "attachErrorLine"
            Layout.fillWidth: true
            visible: text !== ""
            text: dialog.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.errorColor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
        }
    }

    footer: Item {
        implicitHeight: footerRow.implicitHeight + 20

        RowLayout {
            id: footerRow
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10

            Item {
                Layout.fillWidth: true
            }
            AppButton {
                objectName: "attachCloseButton"
                text: "Закрыть"
                onClicked: dialog.close()
            }
            AppButton {
                objectName: "attachAddButton"
                text: "Добавить выбранные (" + dialog.checkedUuids.length + ")"
                accentButton: true
                enabled: dialog.checkedUuids.length > 0 && dialog.targetNode !== null
                onClicked: dialog.addSelected()
            }
        }
    }
    // qmllint enable deferred-property-id
}
