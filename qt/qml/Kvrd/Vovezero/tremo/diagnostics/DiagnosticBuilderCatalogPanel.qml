import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style and docking folders' controls and the Theme; the linter of Qt 6.4
// calls these imports unused, but the part needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// The block catalogue panel: a button per block type in its group, dragged
// onto the canvas or clicked to add the block.
// The children read the window through the root's `host`.
// qmllint disable unqualified
WorkspaceScrollPanel {
    id: panel

    // The window (DiagnosticBuilderWindow).
    required property var host

    // Fixed implicit sizes: the panel's size comes from the dock, never from its content.
    implicitWidth: Theme.scaled(230)
    implicitHeight: Theme.scaled(200)
    minimumContentWidth: Theme.scaled(180)

    ColumnLayout {
        objectName: "catalogColumn"
        width: panel.contentWidth
        spacing: Theme.scaled(6)

        // The delegates read the window by id; the linter of Qt 6.4
        // counts that as unqualified.
        // qmllint disable unqualified
        // Built once a scheme is open: a window that is never used
        // makes no buttons.
        Repeater {
            model: host.catalogBuilt ? host.blockCatalog.groups : []

            delegate: ColumnLayout {
                id: groupColumn
                required property var modelData
                Layout.fillWidth: true
                Layout.leftMargin: Theme.scaled(8)
                Layout.rightMargin: Theme.scaled(8)
                spacing: Theme.scaled(4)

                AppLabel {
                    objectName: "catalogGroupCaption"
                    Layout.topMargin: Theme.scaled(6)
                    text: host.text(groupColumn.modelData.title)
                    color: host.applicationStyle.secondaryTextColor
                    font.pixelSize: host.applicationStyle.fontSizeCaption
                    font.weight: Font.DemiBold
                }

                Repeater {
                    model: groupColumn.modelData.blocks

                    delegate: RowLayout {
                        id: catalogRow
                        required property var modelData
                        readonly property string blockType: host.text(modelData.type)
                        readonly property bool composite: modelData.composite !== undefined
                        Layout.fillWidth: true
                        spacing: Theme.scaled(4)

                        AppButton {
                            id: catalogButton
                            objectName: "catalogButton_" + catalogRow.blockType
                            Layout.fillWidth: true
                            densityMode: "compact"
                            text: host.text(catalogRow.modelData.title)
                            enabled: host.controlBlockAllowed(catalogRow.blockType)
                            onClicked: host.addBlock(catalogRow.blockType)

                            DragHandler {
                                id: catalogDrag
                                target: null
                                acceptedButtons: Qt.LeftButton
                                enabled: catalogButton.enabled
                                onActiveChanged: {
                                    const point = catalogDrag.centroid.scenePosition
                                    if (catalogDrag.active)
                                        host.beginCatalogDrag(catalogRow.blockType, catalogButton.text,
                                                                point.x, point.y, catalogButton)
                                    else
                                        host.finishCatalogDrag(point.x, point.y, catalogButton)
                                }
                                onCentroidChanged: {
                                    if (catalogDrag.active)
                                        host.updateCatalogDragPosition(
                                                    catalogDrag.centroid.scenePosition.x,
                                                    catalogDrag.centroid.scenePosition.y, catalogButton)
                                }
                            }
                        }

                        AppToolButton {
                            objectName: "removeCompositeButton"
                            visible: catalogRow.composite
                            text: "×"
                            Accessible.name: "Удалить мегаблок из библиотеки"
                            onClicked: host.requestRemoveComposite(catalogRow.modelData.composite)
                        }
                    }
                }
            }
        }


        Item {
            implicitHeight: Theme.scaled(8)
        }
    }
}
