import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes
import QtQuick.Templates as T
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// The live oscilloscope panel of one measuring device: the traces of the
// device the recorder controller has connected, beside a sidebar with the
// caption, a status dot, one check box per channel and the window, trigger
// and settings controls. The view never connects a device: it follows the
// controller's connection state and shows one state line while there is
// nothing to draw. With `port` 0 or more it shows that one channel only (the
// separate window) and carries its pause button in the sidebar header.
ColumnLayout {
    id: view

    required property var controller
    required property string deviceUuid
    required property string caption
    required property bool hasChannels
    property int port: -1
    property string channelName: ""
    property string attemptError: ""
    property bool selectPointHint: false
    property var separatePorts: []
    property var assignedPorts: []

    // The user's explicit show or hide choice per port.
    property var portOverrides: ({})
    // While paused: the frozen copy of the live channel list.
    property var pausedFrame: null

    readonly property string deviceState: controller && deviceUuid.length > 0
                                          && deviceUuid === String(controller.connectionDeviceUuid)
                                          ? String(controller.connectionState || "disconnected") : "disconnected"
    readonly property bool paused: pausedFrame !== null
    readonly property var inputs: {
        if (!controller || deviceUuid.length === 0 || deviceUuid !== String(controller.connectionDeviceUuid))
            return []
        return firstPerPort(controller.availableChannels)
    }
    readonly property string message: {
        if (selectPointHint)
            return "Выберите в маршруте или на мнемосхеме точку прибора SDK."
        if (deviceUuid.length === 0)
            return "Выберите устройство в настройках точки."
        if (!hasChannels)
            return "Выберите каналы записи в настройках точки."
        const status = controller ? String(controller.connectionStatus || "") : ""
        if (deviceState === "failed" || deviceState === "stale")
            return "Нет связи. " + status
        if (deviceState === "disconnected")
            return attemptError.length > 0 ? "Нет связи. " + attemptError : "Нет связи"
        if (deviceState !== "receiving")
            return status
        return ""
    }
    readonly property Component pauseButton: deviceState === "receiving" ? pauseButtonComponent : null
    readonly property var scopeChannels: {
        if (!scope.visible || deviceState !== "receiving")
            return []
        const source = paused ? pausedFrame : (controller ? controller.liveChannels : [])
        return firstPerPort(source).filter(entry => portVisible(entry.port))
    }
    readonly property alias oscilloscope: scope
    readonly property alias sidebar: sidebar

    // The entries with a port of 0 or more (this view's port when restricted),
    // the first one of each port, in the source's order.
    function firstPerPort(source) {
        const kept = []
        const seen = {}
        if (!source || source.length === undefined)
            return kept
        for (let i = 0; i < source.length; ++i) {
            const entry = source[i]
            const p = entry ? Number(entry.port) : NaN
            if (!Number.isInteger(p) || p < 0 || (port >= 0 && p !== port) || seen[p])
                continue
            seen[p] = true
            kept.push(entry)
        }
        return kept
    }

    function listed(list, value) {
        if (!list || list.length === undefined)
            return false
        for (let i = 0; i < list.length; ++i) {
            if (Number(list[i]) === value)
                return true
        }
        return false
    }

    // A port in a separate window is hidden; else the user's choice decides;
    // else this view's own port and the recorded ports are shown.
    function portVisible(p) {
        const value = Number(p)
        if (listed(separatePorts, value))
            return false
        if (Object.prototype.hasOwnProperty.call(portOverrides, String(value)))
            return portOverrides[String(value)] === true
        return value === port || listed(assignedPorts, value)
    }

    function setPortShown(p, shown) {
        const next = Object.assign({}, portOverrides)
        next[String(Number(p))] = shown === true
        portOverrides = next
    }

    // Freezes a copy of the live list, each channel with its own samples; a
    // second call goes live again.
    function togglePause() {
        if (paused) {
            pausedFrame = null
            return
        }
        const live = controller && controller.liveChannels ? controller.liveChannels : []
        const copy = []
        for (let i = 0; i < live.length; ++i) {
            const entry = Object.assign({}, live[i])
            if (entry.samples && entry.samples.length !== undefined)
                entry.samples = Array.prototype.slice.call(entry.samples)
            copy.push(entry)
        }
        pausedFrame = copy
    }

    function channelText(entry) {
        const name = entry && entry.name !== undefined && entry.name !== null ? String(entry.name) : ""
        return name.length > 0 ? name : "Канал " + (Number(entry.port) + 1)
    }

    onDeviceUuidChanged: {
        portOverrides = {}
        pausedFrame = null
    }
    onDeviceStateChanged: {
        if (deviceState !== "receiving")
            pausedFrame = null
    }

    spacing: 0

    // The pause button and the channel boxes read the view by its id (no
    // component-bound ids in 6.4).
    // qmllint disable unqualified
    Component {
        id: pauseButtonComponent

        AppToolButton {
            id: pauseControl

            objectName: "pauseButton"
            compactIcon: true
            padding: 0
            toolTipText: view.paused ? "Продолжить" : "Пауза"
            Accessible.name: toolTipText
            onClicked: view.togglePause()

            contentItem: Item {
                implicitWidth: pauseControl.applicationStyle.smallToolIconSize
                implicitHeight: pauseControl.applicationStyle.smallToolIconSize

                Shape {
                    objectName: "pauseIcon"
                    width: 16
                    height: 16
                    anchors.centerIn: parent
                    scale: pauseControl.applicationStyle.smallToolIconSize / 16
                    antialiasing: true

                    ShapePath {
                        fillColor: pauseControl.applicationStyle.controlTextColor
                        strokeWidth: -1
                        strokeColor: "transparent"
                        PathSvg {
                            path: view.paused ? "M3 1L15 8L3 15Z" : "M3 2h3v12H3Z M10 2h3v12H10Z"
                        }
                    }
                }
            }
        }
    }

    // qmllint enable unqualified

    Text {
        objectName: "stateLabel"
        visible: view.message.length > 0
        text: view.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Theme.secondaryTextColor
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
        Layout.fillWidth: true
        Layout.fillHeight: !splitView.visible
    }

    SplitView {
        id: splitView

        objectName: "scopeArea"
        orientation: Qt.Horizontal
        visible: view.deviceUuid.length > 0 && view.hasChannels
        Layout.fillWidth: true
        Layout.fillHeight: true

        // The linter of Qt 6.4 does not see the split's id from inside the
        // handle component.
        // qmllint disable unqualified
        handle: Item {
            id: divider

            readonly property bool active: T.SplitHandle.hovered || T.SplitHandle.pressed

            objectName: "splitHandle"
            implicitWidth: Theme.scaled(8)

            HoverHandler {
                cursorShape: Qt.SplitHCursor
            }

            Rectangle {
                objectName: "splitHandleLine"
                anchors.centerIn: parent
                width: divider.active ? Theme.scaled(3) : Theme.scaled(1)
                height: parent.height
                color: divider.active ? Theme.accentColor : Theme.controlBorderColor
            }
        }
        // qmllint enable unqualified

        LiveOscilloscope {
            id: scope

            objectName: "oscilloscope"
            controller: view.controller
            standScope: true
            captureControlsEnabled: view.deviceState === "receiving"
            paused: view.paused
            stateKey: view.deviceUuid
            pointChannelName: view.channelName
            channels: view.scopeChannels
            SplitView.fillWidth: true
            SplitView.minimumWidth: 0
        }

        ScrollView {
            id: sidebar

            readonly property bool controlsEnabled: view.deviceState === "receiving" && !scope.paused

            objectName: "sidebar"
            clip: true
            enabled: width > 0
            contentWidth: availableWidth
            SplitView.preferredWidth: Math.min(Theme.scaled(192), splitView.width * 0.33)
            SplitView.minimumWidth: 0

            ColumnLayout {
                objectName: "sidebarColumn"
                width: sidebar.availableWidth
                visible: sidebar.width > 0
                spacing: 3

                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.scaled(6)

                    Rectangle {
                        objectName: "statusDot"
                        implicitWidth: Theme.scaled(9)
                        implicitHeight: Theme.scaled(9)
                        radius: width / 2
                        color: view.deviceState === "receiving" ? "#16a34a" : Theme.secondaryTextColor
                    }

                    Text {
                        objectName: "captionLabel"
                        text: view.caption
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.bold: true
                        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                        color: Theme.textColor
                        Layout.fillWidth: true
                    }

                    Loader {
                        objectName: "headerPauseSlot"
                        active: view.port >= 0 && view.pauseButton !== null
                        visible: active
                        sourceComponent: view.pauseButton
                    }
                }

                // qmllint disable unqualified
                Repeater {
                    model: view.inputs

                    AppCheckBox {
                        required property var modelData
                        readonly property int channelPort: Number(modelData.port)

                        objectName: "channelBox" + channelPort
                        text: view.channelText(modelData)
                        wrapText: true
                        checked: view.portVisible(channelPort)
                        enabled: !view.listed(view.separatePorts, channelPort)
                        Layout.fillWidth: true
                        onClicked: {
                            view.setPortShown(channelPort, checked)
                            checked = Qt.binding(() => view.portVisible(channelPort))
                        }
                    }
                }
                // qmllint enable unqualified

                Text {
                    text: "Время (ширина окна), с"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textColor
                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                    Layout.fillWidth: true
                }

                ScopeNumberField {
                    objectName: "windowField"
                    value: scope.windowSeconds
                    minimum: 0.001
                    maximum: 100
                    enabled: sidebar.controlsEnabled
                    Layout.fillWidth: true
                    onValueEdited: value => scope.setOption("windowSeconds", value)
                }

                AppCheckBox {
                    objectName: "triggerBox"
                    text: "Триггер"
                    checked: scope.options.trigger === true
                    enabled: sidebar.controlsEnabled
                    Layout.fillWidth: true
                    onClicked: {
                        scope.setOption("trigger", checked)
                        checked = Qt.binding(() => scope.options.trigger === true)
                    }
                }

                AppButton {
                    id: settingsButton

                    objectName: "settingsButton"
                    text: "Настройки…"
                    enabled: sidebar.controlsEnabled
                    onClicked: scope.openControls(settingsButton, 0, settingsButton.height)
                }
            }
        }
    }
}
