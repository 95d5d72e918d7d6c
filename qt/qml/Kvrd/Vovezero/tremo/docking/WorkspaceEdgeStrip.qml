import QtQuick
// The style folder's Theme and controls; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The collapsed panels of one edge of a workspace, as tabs; a click returns a
// panel to the layout. The strip keeps no state: it asks its workspace
// (ready, interactive, panelsAtEdge(edge), titleFor(key), showPanel(key,
// show)) which panels lie at its edge and what they are called. Side strips
// run their tabs downwards with the texts turned a quarter clockwise.
Item {
    id: strip

    required property var workspace
    required property int edge

    readonly property bool vertical: edge === Qt.LeftEdge || edge === Qt.RightEdge
    readonly property var panelKeys: workspace ? workspace.panelsAtEdge(edge) : []
    readonly property real thickness: Theme.metric("smallControlHeight", "compact")
    readonly property bool tabsEnabled: !!workspace && !!workspace.ready && !!workspace.interactive
    readonly property alias flickable: flick
    readonly property alias tabRow: row

    implicitWidth: vertical && panelKeys.length > 0 ? thickness : 0
    implicitHeight: !vertical && panelKeys.length > 0 ? thickness : 0
    visible: panelKeys.length > 0
    clip: true

    Flickable {
        id: flick
        objectName: "edgeStripFlickable"
        anchors.fill: parent
        flickableDirection: strip.vertical ? Flickable.VerticalFlick : Flickable.HorizontalFlick
        contentWidth: strip.vertical ? strip.width : row.implicitWidth
        contentHeight: strip.vertical ? row.implicitWidth : strip.height
        boundsBehavior: Flickable.StopAtBounds

        Row {
            id: row
            objectName: "edgeStripRow"
            spacing: Theme.scaled(3)
            x: strip.vertical ? strip.width : 0
            transformOrigin: Item.TopLeft
            rotation: strip.vertical ? 90 : 0

            // The linter of Qt 6.4 does not see the strip's id from inside
            // the delegate (hence the mark).
            // qmllint disable unqualified
            Repeater {
                model: strip.panelKeys

                AppTabButton {
                    id: tab
                    required property string modelData
                    readonly property string panelKey: tab.modelData
                    readonly property string returnText: "Вернуть панель «" + tab.text + "» в рабочую область"

                    objectName: "edgeStripTab_" + tab.panelKey
                    checkable: false
                    autoExclusive: false
                    densityMode: "compact"
                    font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
                    height: strip.thickness
                    text: strip.workspace ? String(strip.workspace.titleFor(tab.panelKey)) : ""
                    enabled: strip.tabsEnabled
                    toolTipText: tab.returnText
                    Accessible.name: tab.returnText
                    onClicked: strip.workspace.showPanel(tab.panelKey, true)
                }
            }
        }
    }
}
