import QtQuick
import QtQuick.Controls.Basic

// The cover that tells a panel's content is loading, has failed or is empty.
// Everything follows `state`: "hidden" removes it; every other word shows it
// and swallows mouse presses and wheel turns, while keyboard focus stays where
// it was. The overlay never changes its own state.
Rectangle {
    id: overlay

    property string state: "hidden"
    property string title: ""
    property string message: ""
    property string retryText: "Повторить"
    property bool retryAvailable: false
    property string loadingKind: ""
    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    readonly property bool loading: state === "loading"
    readonly property bool chartKind: loadingKind === "signal" || loadingKind === "spectrum"

    signal retryRequested()

    visible: state !== "hidden"
    enabled: visible
    clip: true
    color: Theme.panelColor
    z: 1000

    MouseArea {
        objectName: "panelStateInputBlocker"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => { wheel.accepted = true }
    }

    Column {
        id: column
        objectName: "panelStateColumn"
        x: Math.round((overlay.width - width) / 2)
        y: Math.round((overlay.height - height) / 2)
        width: Math.max(0, Math.min(overlay.width - 48, 520))
        spacing: overlay.applicationStyle.controlSpacing

        ChartLoadingIndicator {
            objectName: "panelStateChart"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(132, Math.max(72, 0.38 * column.width))
            height: 0.62 * width
            visible: overlay.loading && overlay.chartKind
            kind: overlay.loadingKind
        }

        AppBusyIndicator {
            objectName: "panelStateBusyIndicator"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Theme.scaled(52)
            height: Theme.scaled(52)
            visible: overlay.loading && !overlay.chartKind
            running: visible
        }

        Label {
            objectName: "panelStateTitle"
            width: column.width
            visible: text.length > 0
            text: overlay.title
            textFormat: Text.PlainText
            color: overlay.state === "error" ? Theme.errorColor : Theme.textColor
            font.family: Theme.fontFamily
            font.pixelSize: overlay.applicationStyle.fontSizeTitle
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            renderType: Text.NativeRendering
        }

        Label {
            objectName: "panelStateMessage"
            width: column.width
            visible: text.length > 0
            text: overlay.message
            textFormat: Text.PlainText
            color: Theme.secondaryTextColor
            font.family: Theme.fontFamily
            font.pixelSize: overlay.applicationStyle.fontSizeBody
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            renderType: Text.NativeRendering
        }

        AppButton {
            objectName: "panelStateRetryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: overlay.retryAvailable
            enabled: visible && !overlay.loading
            text: overlay.retryText
            accentButton: true
            onClicked: overlay.retryRequested()
        }
    }
}
