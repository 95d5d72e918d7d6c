import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "../style"

// The dialog "О программе": the program's icon, the product name with the
// version and the build number from the start-up's root-context values. The
// sizes 460, 32 and 16 are pixels, not scaled. It keeps no state.
AppDialog {
    id: dialog

    readonly property string versionNumber: typeof applicationVersionNumber === "undefined" ? "" // qmllint disable unqualified
                                                                                            : String(applicationVersionNumber) // qmllint disable unqualified
    readonly property string buildNumber: typeof applicationBuildNumber === "undefined" ? "" // qmllint disable unqualified
                                                                                        : String(applicationBuildNumber) // qmllint disable unqualified

    title: "О программе"
    width: parent ? Math.min(460, parent.width - 32) : 460
    x: parent ? Math.round((parent.width - width) / 2) : 0
    // From the implicit height: a popup taller than its window is cut to fit
    // below its top, and that cut height must not move the top again.
    y: parent ? Math.max(16, Math.round((parent.height - implicitHeight) / 2)) : 0
    standardButtons: Dialog.Close

    contentItem: ColumnLayout {
        spacing: Theme.forDensity(Theme.densityMode).panelSpacing

        Image {
            objectName: "aboutIcon"
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/qt/qml/Kvrd/Vovezero/tremo/assets/icon.ico"
            sourceSize.width: 96
            sourceSize.height: 96
            fillMode: Image.PreserveAspectFit
            // The icon file holds its sizes smallest first, and the image
            // reader starts at the first: show the largest.
            currentFrame: Math.max(0, frameCount - 1)
        }

        Label {
            objectName: "aboutProductLabel"
            Layout.fillWidth: true
            text: "KVRd-Vovezero-" + dialog.versionNumber
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textColor
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeHeading
            font.weight: Font.DemiBold
        }

        Label {
            objectName: "aboutBuildLabel"
            Layout.fillWidth: true
            text: qsTr("Сборка: %1").arg(dialog.buildNumber)
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: Theme.secondaryTextColor
        }
    }
}
