import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The child rows of the current mnemonic level, shown where the level has no
// scheme: why there is none, a hint, and one entry per child with its state
// dot and a point mark. A click opens the row; a right tap on a point asks
// for its menu.
Rectangle {
    id: list

    required property var navigation

    signal pointMenuRequested(var node, Item anchor, real x, real y)

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    // The child rows as plain entries (key, name, point mark). A list view
    // keeps copies of its array's members that do not follow a node's
    // deletion, and a delegate built later in the background would read a
    // node an edit or a closed project has freed; the menu finds the node by
    // key when it is asked for.
    readonly property var rows: navigation ? navigation.childRows.map(row => entryOf(row)) : []
    readonly property bool hasCurrentNode: !!navigation && navigation.currentNode !== null
    readonly property string emptyText: !hasCurrentNode ? "Нет доступных узлов маршрута"
                                      : navigation.routeModel && navigation.routeModel.hierarchyComplete === true
                                        ? "Дочерних узлов нет" : "Дочерние узлы недоступны"

    function entryOf(row) {
        return { key: String(row.key), name: row.name ? String(row.name) : "", point: navigation.isPoint(row) }
    }

    function nodeOfKey(key) {
        return navigation ? navigation.nodeOf(navigation.rowByKey(key)) : null
    }

    function stateColorOf(key, revision) {
        const row = navigation ? navigation.rowByKey(key) : null
        if (row && row.exceedanceKnown === true)
            return row.stateColor ? String(row.stateColor) : String(Theme.neutralStatusColor)
        return String(Theme.neutralStatusColor)
    }

    color: Theme.panelColor

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.scaled(12)
        spacing: Theme.scaled(8)

        AppLabel {
            objectName: "schemeMessage"
            Layout.fillWidth: true
            visible: list.hasCurrentNode || list.rows.length > 0
            text: list.hasCurrentNode ? list.navigation.schemeMessage : "Выберите узел маршрута"
            color: Theme.secondaryTextColor
            wrapMode: Text.Wrap
            renderType: Text.NativeRendering
        }

        AppLabel {
            objectName: "listHint"
            Layout.fillWidth: true
            visible: list.rows.length > 0
            text: "Щелчок открывает выбранный узел. Для точки открываются её записи."
            color: Theme.secondaryTextColor
            font.pixelSize: list.applicationStyle.fontSizeCaption
            wrapMode: Text.Wrap
        }

        ListView {
            id: nodes

            objectName: "mnemonicChildNodes"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Theme.scaled(4)
            model: list.rows
            ScrollBar.vertical: AppScrollBar {}

            AppLabel {
                objectName: "emptyMessage"
                anchors.centerIn: parent
                width: Math.max(0, nodes.width - Theme.scaled(24))
                visible: nodes.count === 0
                text: list.emptyText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.secondaryTextColor
            }

            // The delegate reads the list by id; the linter of Qt 6.4 counts
            // that as unqualified.
            // qmllint disable unqualified
            delegate: ItemDelegate {
                id: entry

                required property var modelData
                required property int index

                readonly property string key: String(modelData.key)
                readonly property string name: modelData.name ? String(modelData.name) : "Узел"
                readonly property bool point: modelData.point === true
                readonly property bool current: key === list.navigation.selectedKey

                objectName: "childNode" + index
                width: Math.max(0, nodes.width - Theme.scrollBarSize)
                height: list.applicationStyle.controlHeight + Theme.scaled(8)
                highlighted: current
                hoverEnabled: true
                Accessible.name: name
                onClicked: list.navigation.openKey(key)

                background: Rectangle {
                    objectName: "entryBackground"
                    radius: list.applicationStyle.controlRadius
                    color: entry.highlighted ? Theme.selectedColor
                         : entry.hovered ? Theme.selectedHoverColor : Theme.panelAlternativeColor
                }

                contentItem: RowLayout {
                    spacing: Theme.scaled(8)

                    Rectangle {
                        objectName: "stateDot"
                        Layout.preferredWidth: Theme.scaled(10)
                        Layout.preferredHeight: Theme.scaled(10)
                        radius: width / 2
                        color: list.stateColorOf(entry.key, list.navigation.stateRevision)
                    }

                    Text {
                        objectName: "entryName"
                        Layout.fillWidth: true
                        text: entry.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        font.pixelSize: list.applicationStyle.fontSizeBody
                        color: Theme.textColor
                    }

                    Text {
                        objectName: "entryMark"
                        text: entry.point ? "Точка" : "›"
                        textFormat: Text.PlainText
                        font.family: Theme.fontFamily
                        font.pixelSize: list.applicationStyle.fontSizeBody
                        color: Theme.secondaryTextColor
                    }
                }

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    enabled: entry.point
                    gesturePolicy: TapHandler.DragThreshold
                    onTapped: (eventPoint, button) => {
                        if (entry.point)
                            list.pointMenuRequested(list.nodeOfKey(entry.key), entry, eventPoint.position.x,
                                                    eventPoint.position.y)
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
