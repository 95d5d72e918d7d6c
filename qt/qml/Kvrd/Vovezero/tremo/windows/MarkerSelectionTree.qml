import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "../style"

// One tab of the bulk marker window: the route tree with a tri-state tick
// per row for one selection kind and, for the range kinds, a from and a to
// frequency per row. Keeps no selection or range data: every row asks the
// window for its state and texts, and every click or edit calls the window.
Rectangle {
    id: tree

    required property var markerWindow
    required property var routeViewModel
    required property string selectionKind
    required property string title
    required property int selectedCount
    property bool framed: true
    property bool rangeEnabled: false
    property bool headerTitleVisible: true
    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    readonly property alias list: routeList
    // Room a name needs beside the range fields; a narrower column puts the
    // fields on a line of their own under the name.
    readonly property real minimumNameRoom: Theme.scaled(100)

    enabled: !(markerWindow && markerWindow.applyInProgress)
    opacity: enabled ? 1 : applicationStyle.mutedOpacity
    color: framed ? applicationStyle.panelColor : "transparent"
    border.width: framed ? applicationStyle.borderWidth : 0
    border.color: applicationStyle.borderColor
    radius: framed ? applicationStyle.panelRadius : 0

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 7
        spacing: 6

        RowLayout {
            objectName: "treeHeader"
            Layout.fillWidth: true
            Layout.rightMargin: tree.rangeEnabled ? 5 + (rangeScrollBar.visible ? rangeScrollBar.width + 4 : 0) : 0
            visible: tree.headerTitleVisible || tree.rangeEnabled

            Text {
                objectName: "treeTitle"
                Layout.fillWidth: true
                visible: tree.headerTitleVisible
                text: tree.title
                textFormat: Text.PlainText
                color: tree.applicationStyle.textColor
                font.family: Theme.fontFamily
                font.pixelSize: tree.applicationStyle.fontSizeSubtitle
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                objectName: "treeCount"
                visible: tree.headerTitleVisible
                text: "Выбрано: " + tree.selectedCount
                textFormat: Text.PlainText
                color: tree.applicationStyle.mutedTextColor
                font.family: Theme.fontFamily
                font.pixelSize: tree.applicationStyle.fontSizeCaption
            }
            Item {
                Layout.fillWidth: true
                visible: !tree.headerTitleVisible
            }
            Text {
                objectName: "rangeHeader"
                visible: tree.rangeEnabled
                Layout.preferredWidth: 144
                text: "От / До, Гц"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                color: tree.applicationStyle.mutedTextColor
                font.family: Theme.fontFamily
                font.pixelSize: tree.applicationStyle.fontSizeCaption
            }
        }

        ListView {
            id: routeList
            objectName: "routeList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 1
            reuseItems: true
            model: tree.routeViewModel
            ScrollBar.vertical: AppScrollBar {
                id: rangeScrollBar
                policy: ScrollBar.AsNeeded
            }

            Text {
                objectName: "emptyText"
                anchors.centerIn: parent
                visible: routeList.count === 0
                text: "Дерево маршрута недоступно"
                textFormat: Text.PlainText
                color: tree.applicationStyle.mutedTextColor
                font.family: Theme.fontFamily
                font.pixelSize: tree.applicationStyle.fontSizeBody
            }

            // The linter does not resolve the outer ids inside a delegate
            // with required properties.
            // qmllint disable unqualified
            delegate: Rectangle {
                id: row
                objectName: "selectionRow"

                required property int index
                required property var model

                readonly property string nodeKey: model.key === undefined || model.key === null ? ""
                                                                                               : String(model.key)
                readonly property int nodeDepth: Number(model.depth) || 0
                readonly property bool nodeHasChildren: model.hasChildren === true
                readonly property bool nodeExpanded: model.expanded === true
                readonly property string nodeName: model.name === undefined || model.name === null
                                                   ? "" : String(model.name)
                // Read from the window's rows: the route row as the route model
                // gave it.
                readonly property var sourceNode: {
                    void tree.markerWindow.selectionRevision
                    const found = tree.markerWindow.routeRow(nodeKey)
                    return found && found.sourceNode ? found.sourceNode : null
                }
                // The revision follows every change of the window's route rows
                // and row selection states.
                readonly property int nodeCheckState: {
                    void tree.markerWindow.selectionRevision
                    return tree.markerWindow.rowCheckState(nodeKey, tree.selectionKind)
                }

                function refreshRangeFields() {
                    if (!tree.rangeEnabled)
                        return
                    if (!fromField.activeFocus)
                        fromField.text = tree.markerWindow.rangeBoundaryText(nodeKey, "from", tree.selectionKind)
                    if (!toField.activeFocus)
                        toField.text = tree.markerWindow.rangeBoundaryText(nodeKey, "to", tree.selectionKind)
                }

                function tick() {
                    tree.markerWindow.setRowSelected(nodeKey, nodeCheckState !== Qt.Checked, tree.selectionKind)
                    refreshRangeFields()
                }

                function finishEditing(field, boundary) {
                    const text = field.text.trim()
                    if (text === "")
                        tree.markerWindow.clearRange(nodeKey, tree.selectionKind)
                    else if (!tree.markerWindow.setRangeBoundary(nodeKey, boundary, text, tree.selectionKind))
                        refreshRangeFields()
                }

                readonly property real leftPadding: 5 + 14 * nodeDepth
                readonly property bool hovered: body.containsMouse
                // The range fields go under the name when, beside them, the
                // row's name, after its indent, would have less than the
                // tree's minimumNameRoom. Right-aligned either way, the fields
                // stay in one column under the header.
                readonly property bool rangeBelow: tree.rangeEnabled
                                                   && width - leftPadding - 5 - expandToggle.implicitWidth
                                                      - rowCheck.implicitWidth
                                                      - 3 * content.columnSpacing - rangeFields.implicitWidth
                                                      < tree.minimumNameRoom

                width: Math.max(0, routeList.width - (rangeScrollBar.visible ? rangeScrollBar.width + 4 : 0))
                height: Math.max(36, content.implicitHeight + 8)
                radius: 4
                color: nodeCheckState === Qt.Checked ? tree.applicationStyle.selectedColor
                                                     : hovered ? tree.applicationStyle.selectionSurfaceColor
                                                               : "transparent"

                // The row body: expands a group, toggles a point.
                MouseArea {
                    id: body
                    objectName: "rowBody"
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        if (row.nodeHasChildren)
                            tree.markerWindow.toggleRouteViewExpanded(tree.selectionKind, row.index)
                        else
                            row.tick()
                    }
                }
                onNodeKeyChanged: refreshRangeFields()
                Component.onCompleted: refreshRangeFields()
                ListView.onReused: refreshRangeFields()

                Connections {
                    target: tree.markerWindow
                    function onBandRangesByRowKeyChanged() {
                        row.refreshRangeFields()
                    }
                    function onHarmonicBandRangesByRowKeyChanged() {
                        row.refreshRangeFields()
                    }
                    function onBandRowSelectionStatesChanged() {
                        row.refreshRangeFields()
                    }
                    function onHarmonicBandRowSelectionStatesChanged() {
                        row.refreshRangeFields()
                    }
                }

                // One line: toggle, tick, name and the range fields; in a
                // narrow column the fields take a second line, right-aligned.
                GridLayout {
                    id: content
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: row.leftPadding
                    anchors.rightMargin: 5
                    anchors.verticalCenter: parent.verticalCenter
                    columnSpacing: 4
                    rowSpacing: 4

                    AppTreeToggleButton {
                        id: expandToggle
                        objectName: "expandToggle"
                        Layout.row: 0
                        Layout.column: 0
                        hasChildren: row.nodeHasChildren
                        expanded: row.nodeExpanded
                        opacity: row.nodeHasChildren ? 1 : 0
                        enabled: row.nodeHasChildren
                        onClicked: tree.markerWindow.toggleRouteViewExpanded(tree.selectionKind, row.index)
                    }
                    AppCheckBox {
                        id: rowCheck
                        objectName: "rowCheck"
                        Layout.row: 0
                        Layout.column: 1
                        visible: row.sourceNode !== null
                        checked: row.nodeCheckState === Qt.Checked
                        partiallyChecked: row.nodeCheckState === Qt.PartiallyChecked
                        onClicked: {
                            row.tick()
                            checked = Qt.binding(() => row.nodeCheckState === Qt.Checked)
                        }
                    }
                    Text {
                        objectName: "rowName"
                        Layout.row: 0
                        Layout.column: 2
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: row.nodeName === "" ? "Без имени" : row.nodeName
                        textFormat: Text.PlainText
                        color: tree.applicationStyle.textColor
                        font.family: Theme.fontFamily
                        font.pixelSize: tree.applicationStyle.fontSizeBody
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        id: rangeFields
                        objectName: "rangeFields"
                        visible: tree.rangeEnabled
                        Layout.row: row.rangeBelow ? 1 : 0
                        Layout.column: row.rangeBelow ? 0 : 3
                        Layout.columnSpan: row.rangeBelow ? 3 : 1
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        spacing: 4

                        AppTextField {
                            id: fromField
                            objectName: "fromField"
                            visible: tree.rangeEnabled
                            Layout.preferredWidth: 70
                            Layout.preferredHeight: 28
                            leftPadding: 6
                            rightPadding: 6
                            placeholderText: "От"
                            numericInput: true
                            numericOptional: true
                            numericMinimum: 0
                            horizontalAlignment: TextInput.AlignHCenter
                            verticalAlignment: TextInput.AlignVCenter
                            font.pixelSize: tree.applicationStyle.fontSizeCaption
                            enabled: row.nodeCheckState !== Qt.Unchecked
                            onTextEdited: tree.markerWindow.setRangeBoundaryDraft(row.nodeKey, "from", text,
                                                                                  tree.selectionKind)
                            onEditingFinished: row.finishEditing(fromField, "from")
                        }
                        AppTextField {
                            id: toField
                            objectName: "toField"
                            visible: tree.rangeEnabled
                            Layout.preferredWidth: 70
                            Layout.preferredHeight: 28
                            leftPadding: 6
                            rightPadding: 6
                            placeholderText: "До"
                            numericInput: true
                            numericOptional: true
                            numericMinimum: 1e-06
                            horizontalAlignment: TextInput.AlignHCenter
                            verticalAlignment: TextInput.AlignVCenter
                            font.pixelSize: tree.applicationStyle.fontSizeCaption
                            enabled: row.nodeCheckState !== Qt.Unchecked
                            onTextEdited: tree.markerWindow.setRangeBoundaryDraft(row.nodeKey, "to", text,
                                                                                  tree.selectionKind)
                            onEditingFinished: row.finishEditing(toField, "to")
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
