import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and its Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// Page "Свойства проекта" of the project editor: the project's title, its file
// and four options in a card. "Применить" hands the edited values to the
// window, which stores them through the editor service. The controls show the
// stored values again whenever `projectData` is replaced (each reload), so
// edits that were not applied are dropped then. Nothing is validated here.
ScrollView {
    id: page

    // The project record of the window's snapshot; read, never written.
    property var projectData: ({})
    // The project may not be edited now (the window says why): the card
    // takes no input and nothing is applied.
    property bool locked: false
    // values() as the card showed the project last; it holds an edit not
    // yet applied while values() differs from it.
    property string shownValues: ""
    readonly property bool singleColumn: card.availableWidth < Theme.scaled(480)

    signal applyRequested(var values)

    function textOf(key) {
        const data = page.projectData
        return data && data[key] !== undefined && data[key] !== null ? String(data[key]) : ""
    }

    function flagOf(key, missing) {
        const data = page.projectData
        if (!data || data[key] === undefined || data[key] === null)
            return missing
        return !!data[key]
    }

    // Written rather than bound: typing and clicking would leave a binding
    // behind that no longer decides what the control shows.
    function showProjectData() {
        projectTitle.text = textOf("title")
        projectFile.text = textOf("filePath")
        expandTree.checked = flagOf("expandTreeOnStart", true)
        vacuumStart.checked = flagOf("vacuumOnStart", false)
        useSync.checked = flagOf("useSync", false)
        syncUrl.text = textOf("syncUrl")
        shownValues = JSON.stringify(values())
    }

    function hasUnappliedEdit() {
        return shownValues !== "" && JSON.stringify(values()) !== shownValues
    }

    function values() {
        return {
            title: projectTitle.text,
            expandTreeOnStart: expandTree.checked,
            vacuumOnStart: vacuumStart.checked,
            useSync: useSync.checked,
            syncUrl: syncUrl.text
        }
    }

    onProjectDataChanged: showProjectData()
    Component.onCompleted: showProjectData()

    objectName: "projectPropertiesPage"
    clip: true
    padding: Theme.scaled(20)
    contentWidth: availableWidth
    contentHeight: card.implicitHeight
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical: AppScrollBar {
        parent: page
        x: page.width - width
        y: page.topPadding
        height: page.availableHeight
    }

    Item {
        width: page.availableWidth
        implicitHeight: card.implicitHeight

        Pane {
            id: card
            objectName: "projectPropertiesCard"
            x: Math.max(0, (parent.width - width) / 2)
            width: Math.max(0, Math.min(Theme.scaled(720), page.availableWidth))
            padding: Theme.scaled(28)
            // The column's size: the card holds the apply row beside it.
            contentWidth: cardColumn.implicitWidth
            contentHeight: cardColumn.implicitHeight
            background: Rectangle {
                color: Theme.panelColor
                border.color: Theme.borderColor
                border.width: Theme.borderWidth
                radius: Theme.forDensity(Theme.densityMode).panelRadius
            }

            ColumnLayout {
                id: cardColumn
                width: card.availableWidth
                enabled: !page.locked
                spacing: Theme.scaled(14)

                AppLabel {
                    objectName: "projectPropertiesHeading"
                    Layout.fillWidth: true
                    text: "Основные параметры"
                    font.pixelSize: Theme.scaled(22)
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                }

                GridLayout {
                    objectName: "projectPropertiesGrid"
                    Layout.fillWidth: true
                    columns: page.singleColumn ? 1 : 2
                    columnSpacing: Theme.scaled(14)
                    rowSpacing: Theme.scaled(12)

                    AppLabel {
                        Layout.fillWidth: page.singleColumn
                        Layout.maximumWidth: page.singleColumn ? Infinity : Theme.scaled(300)
                        color: enabled ? Theme.textColor : Theme.disabledTextColor
                        wrapMode: Text.WordWrap
                        objectName: "projectPropertiesTitleLabel"
                        text: "Название"
                    }
                    AppTextField {
                        id: projectTitle
                        objectName: "projectPropertiesTitle"
                        Layout.fillWidth: true
                    }

                    AppLabel {
                        Layout.fillWidth: page.singleColumn
                        Layout.maximumWidth: page.singleColumn ? Infinity : Theme.scaled(300)
                        color: enabled ? Theme.textColor : Theme.disabledTextColor
                        wrapMode: Text.WordWrap
                        text: "Файл проекта"
                    }
                    AppTextField {
                        id: projectFile
                        objectName: "projectPropertiesFile"
                        Layout.fillWidth: true
                        readOnly: true
                    }

                    AppLabel {
                        Layout.fillWidth: page.singleColumn
                        Layout.maximumWidth: page.singleColumn ? Infinity : Theme.scaled(300)
                        color: enabled ? Theme.textColor : Theme.disabledTextColor
                        wrapMode: Text.WordWrap
                        text: "Разворачивать дерево при открытии"
                    }
                    AppCheckBox {
                        id: expandTree
                        objectName: "projectPropertiesExpandTree"
                    }

                    AppLabel {
                        Layout.fillWidth: page.singleColumn
                        Layout.maximumWidth: page.singleColumn ? Infinity : Theme.scaled(300)
                        color: enabled ? Theme.textColor : Theme.disabledTextColor
                        wrapMode: Text.WordWrap
                        text: "Оптимизировать базу при открытии"
                    }
                    AppCheckBox {
                        id: vacuumStart
                        objectName: "projectPropertiesVacuum"
                    }

                    AppLabel {
                        Layout.fillWidth: page.singleColumn
                        Layout.maximumWidth: page.singleColumn ? Infinity : Theme.scaled(300)
                        color: enabled ? Theme.textColor : Theme.disabledTextColor
                        wrapMode: Text.WordWrap
                        text: "Использовать синхронизацию"
                    }
                    AppCheckBox {
                        id: useSync
                        objectName: "projectPropertiesSync"
                    }

                    AppLabel {
                        Layout.fillWidth: page.singleColumn
                        Layout.maximumWidth: page.singleColumn ? Infinity : Theme.scaled(300)
                        color: enabled ? Theme.textColor : Theme.disabledTextColor
                        wrapMode: Text.WordWrap
                        objectName: "projectPropertiesSyncUrlLabel"
                        text: "Адрес сервера"
                        enabled: useSync.checked
                    }
                    AppTextField {
                        id: syncUrl
                        objectName: "projectPropertiesSyncUrl"
                        Layout.fillWidth: true
                        enabled: useSync.checked
                    }
                }

                // The apply row's place at the card's end.
                Item {
                    id: applySlot
                    Layout.fillWidth: true
                    implicitHeight: applyRow.implicitHeight
                }
            }

            // Where the card's end lies below the view, the apply row stays at
            // the foot of the view, over a band of the card's colour that
            // hides the fields passing under it; scrolled to the end, it is
            // back in its place.
            Rectangle {
                objectName: "projectPropertiesApplyBand"
                visible: applyRow.pinned
                x: -card.leftPadding + Theme.borderWidth
                y: applyRow.y - Theme.scaled(14)
                width: card.width - 2 * Theme.borderWidth
                height: Theme.scaled(14) + applyRow.height + card.bottomPadding
                color: Theme.panelColor

                // Takes the presses that would reach the fields it hides.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                }
            }

            RowLayout {
                id: applyRow
                objectName: "projectPropertiesApplyRow"
                // The lowest place at which the row stands whole in the view,
                // above the card's bottom padding. The page's content item is
                // its flickable, which the linter of Qt 6.4 types as a plain
                // item.
                readonly property real lowestInView: page.contentItem.contentY + page.availableHeight // qmllint disable type
                                                     - card.topPadding - card.bottomPadding - height
                readonly property bool pinned: lowestInView < applySlot.y - 0.5

                width: applySlot.width
                y: Math.min(applySlot.y, lowestInView)
                enabled: !page.locked

                Item {
                    Layout.fillWidth: true
                }

                AppButton {
                    objectName: "projectPropertiesApply"
                    text: "Применить"
                    accentButton: true
                    onClicked: page.applyRequested(page.values())
                }
            }
        }
    }
}
