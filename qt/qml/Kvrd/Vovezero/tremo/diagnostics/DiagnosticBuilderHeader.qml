import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style and docking folders' controls and the Theme; the linter of Qt 6.4
// calls these imports unused, but the part needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// The window's header: the scheme's file line, the nested scheme's title
// and the file buttons.
// The children read the window through the root's `host`.
// qmllint disable unqualified
GridLayout {
    id: header

    // The window (DiagnosticBuilderWindow).
    required property var host

    Layout.fillWidth: true
    columns: host.wideHeader ? 2 : 1
    columnSpacing: Theme.scaled(16)
    rowSpacing: Theme.scaled(8)

    ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.scaled(4)

        RowLayout {
            spacing: Theme.scaled(8)

            AppLabel {
                objectName: "builderHeading"
                text: "Конструктор диагностики"
                font.pixelSize: host.applicationStyle.fontSizeHeading
                font.bold: true
            }

            AppHelpButton {
                objectName: "builderHelpButton"
                densityMode: "compact"
                helpTitle: "Конструктор диагностики"
                helpText: host.helpText
            }
        }

        AppLabel {
            id: fileLine
            objectName: "fileLine"
            Layout.fillWidth: true
            text: host.fileLineText
            color: host.applicationStyle.secondaryTextColor
            elide: Text.ElideMiddle

            HoverHandler {
                id: fileHover
            }

            AppToolTip {
                target: fileLine
                active: fileHover.hovered && host.schemeActive && host.editingFilePath !== ""
                text: host.editingFilePath
            }
        }

        // Which nested scheme is open, on a surface of its own.
        Rectangle {
            objectName: "nestedSchemeLine"
            Layout.fillWidth: true
            visible: host.editingNested
            implicitHeight: nestedText.implicitHeight + 2 * Theme.scaled(4)
            radius: host.applicationStyle.controlRadius
            color: host.applicationStyle.selectionSurfaceColor

            AppLabel {
                id: nestedText
                objectName: "nestedSchemeText"
                anchors.fill: parent
                anchors.leftMargin: Theme.scaled(8)
                anchors.rightMargin: Theme.scaled(8)
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: host.nestedSchemeTitle
                color: host.applicationStyle.accentColor
                font.weight: Font.DemiBold
            }
        }
    }

    RowLayout {
        Layout.alignment: host.wideHeader ? Qt.AlignRight | Qt.AlignVCenter : Qt.AlignLeft
        spacing: Theme.scaled(8)

        AppButton {
            objectName: "newSchemeButton"
            densityMode: "compact"
            text: "Создать"
            toolTipText: "Создать новую диагностическую схему"
            enabled: !host.editingNested && !host.creatingScheme
            onClicked: host.openNewSchemeDialog()
        }

        AppButton {
            objectName: "openSchemeButton"
            densityMode: "compact"
            accentButton: true
            text: "Открыть…"
            toolTipText: "Открыть файл диагностической схемы"
            enabled: !host.editingNested && !host.creatingScheme
            onClicked: host.openSchemeFileDialog()
        }

        Item {
            objectName: "logoBox"
            implicitWidth: Theme.scaled(152)
            implicitHeight: Theme.scaled(42)
            Accessible.role: Accessible.Graphic
            Accessible.name: "Логотип Parvello"

            Image {
                objectName: "logoImage"
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                horizontalAlignment: Image.AlignRight
                // The wordmark in two tints: white on the dark theme, near-black otherwise.
                source: Theme.dark ? "qrc:/qt/qml/Kvrd/Vovezero/tremo/assets/parvello-logo-dark.png"
                                   : "qrc:/qt/qml/Kvrd/Vovezero/tremo/assets/parvello-logo.png"
                smooth: true
                mipmap: true
            }
        }
    }
}
