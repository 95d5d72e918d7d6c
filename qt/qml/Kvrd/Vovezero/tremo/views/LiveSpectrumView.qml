import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import QtQuick.Window
import Qt.labs.settings
import Kvrd.Charts 1.0 // qmllint disable import
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
// The recorder folder holds the live oscilloscope; the linter finds it through the module.
import "../recorder" // qmllint disable unused-imports
import "../utils/MeasurementFormat.js" as MeasurementFormat

// The live spectrum analyser of one measuring point: the recorder
// controller's live spectra of the ticked channels on the live oscilloscope
// in frequency mode, beside a sidebar of the device's channels with the
// highest peak of each ticked channel in the visible span. The view requests
// nothing itself: the explorer reads `deviceUuid`, `enabledPorts` and
// `showingSpectrum` and asks the controller for exactly those spectra. Per
// project it remembers the shown point, the ticks per point and each point's
// axes and markers in the settings category "LiveSpectrum", under the
// project path encoded as one URI component, as JSON built here so that the
// members keep their order.
Item {
    id: view

    required property var measurements
    required property var recorder

    property string pointKey: ""
    property string projectKey: ""
    property var selectedPorts: ({})
    property var axisStates: ({})
    property var frames: ({})
    property var pausedFrame: null

    readonly property var info: {
        if (pointKey.length === 0 || !measurements || typeof measurements.appearanceForKey !== "function")
            return null
        const found = measurements.appearanceForKey(pointKey)
        return found && typeof found === "object" ? found : null
    }
    readonly property string deviceUuid: info && info.deviceMobile !== true && info.deviceUuid
                                         ? String(info.deviceUuid) : ""
    readonly property var assignedChannels: info && info.previewChannels && info.previewChannels.length !== undefined
                                            ? Array.prototype.filter.call(info.previewChannels,
                                                                          channel => validPort(channel))
                                            : []
    readonly property bool connected: recorder !== null && recorder !== undefined && deviceUuid.length > 0
                                      && deviceUuid === String(recorder.connectionDeviceUuid)
                                      && recorder.connected === true
    readonly property var channels: {
        const live = connected && recorder.availableChannels ? recorder.availableChannels : []
        const source = live.length > 0 ? live : assignedChannels
        const kept = []
        const seen = {}
        for (let i = 0; i < source.length; ++i) {
            const entry = source[i]
            if (!validPort(entry) || seen[Number(entry.port)])
                continue
            seen[Number(entry.port)] = true
            kept.push(entry)
        }
        return kept
    }
    readonly property var enabledPorts: channels.map(entry => Number(entry.port)).filter(p => checkedPort(p))
    readonly property var hostWindow: Window.window
    readonly property bool panelShown: visible && hostWindow !== null && hostWindow.visible === true
                                       && hostWindow.visibility !== Window.Minimized
    readonly property bool showingSpectrum: panelShown && deviceUuid.length > 0
    readonly property bool receiving: showingSpectrum && connected && recorder.receiving === true
    readonly property bool paused: pausedFrame !== null
    readonly property var plottedChannels: {
        const shown = paused ? pausedFrame : frames
        const plotted = []
        for (const entry of channels) {
            const p = Number(entry.port)
            if (enabledPorts.indexOf(p) < 0)
                continue
            const frame = shown[String(p)]
            const warning = entry.warning ? String(entry.warning) : ""
            plotted.push(Object.assign({}, entry, frame ? frame : {
                valid: false, dataError: warning.length > 0 ? warning : "Накопление спектра…"
            }))
        }
        return plotted
    }
    readonly property Component pauseButton: receiving ? pauseButtonComponent : null
    readonly property string stateText: {
        if (pointKey.length === 0)
            return "Выберите точку на мнемосхеме"
        if (deviceUuid.length === 0)
            return "Для точки не настроен прибор"
        const errorText = measurements && measurements.connectionError ? String(measurements.connectionError) : ""
        if (measurements && String(measurements.errorDevice) === deviceUuid && errorText.length > 0)
            return errorText
        if (!connected || recorder.receiving !== true) {
            const status = recorder && recorder.connectionStatus ? String(recorder.connectionStatus) : ""
            return status.length > 0 ? status : "Ожидание данных"
        }
        return "Выберите канал справа"
    }
    readonly property alias oscilloscope: scope
    readonly property alias sidebar: sidebar
    readonly property alias settings: settings

    function validPort(entry) {
        const p = entry ? Number(entry.port) : NaN
        return Number.isInteger(p) && p >= 0
    }

    function isMap(value) {
        return value !== null && typeof value === "object" && !Array.isArray(value)
    }

    function checkedPort(port) {
        const p = Number(port)
        const saved = isMap(selectedPorts) ? selectedPorts[pointKey] : undefined
        if (Array.isArray(saved))
            return saved.some(value => Number(value) === p)
        return assignedChannels.some(entry => Number(entry.port) === p)
    }

    function togglePort(port, checked) {
        const p = Number(port)
        const next = enabledPorts.filter(value => value !== p)
        if (checked)
            next.push(p)
        const copy = Object.assign({}, selectedPorts)
        copy[pointKey] = next
        selectedPorts = copy
        pausedFrame = null
        remember()
    }

    // Each frame copied with its own samples; an entry that is not a frame
    // (no object) is left out. Packed samples are never written, so the copy
    // shares them.
    function copyFrames(spectra) {
        const copy = {}
        if (!isMap(spectra))
            return copy
        for (const key in spectra) {
            const frame = spectra[key]
            if (!isMap(frame))
                continue
            const entry = Object.assign({}, frame)
            const samples = frame.samples
            entry.samples = SeriesTools.isPacked(samples) ? samples // qmllint disable unqualified
                : samples && samples.length !== undefined ? Array.prototype.slice.call(samples) : []
            copy[key] = entry
        }
        return copy
    }

    // The sample of greatest amplitude in the span shown for the port (the
    // lower frequency on a tie), or null: one forward pass that stops past
    // the span.
    function highestPeak(port) {
        const frame = (paused ? pausedFrame : frames)[String(Number(port))]
        if (!receiving || !frame || frame.valid !== true)
            return null
        const range = scope.visibleRange(Number(port))
        const low = Math.max(scope.frequencyFrom, Number(range[0]))
        const high = Math.min(scope.frequencyTo, Number(range[1]))
        const samples = frame.samples || []
        if (SeriesTools.isPacked(samples)) // qmllint disable unqualified
            return SeriesTools.highestPeak(samples, low, high) // qmllint disable unqualified
        let best = null
        for (let i = 0; i < samples.length; ++i) {
            const sample = samples[i]
            const x = Number(sample.x)
            if (x > high)
                break
            const y = Number(sample.y)
            if (x >= low && isFinite(y) && (best === null || y > best.y))
                best = { x: x, y: y }
        }
        return best
    }

    function localized(text) {
        return text.replace(".", Qt.locale().decimalPoint)
    }

    function frequencyText(peak) {
        return peak ? localized(MeasurementFormat.decimal(peak.x, 9)) + " Гц" : "—" // qmllint disable type
    }

    function amplitudeText(peak, entry) {
        if (!peak)
            return "—"
        const unit = entry && entry.unit ? String(entry.unit) : ""
        const value = localized(MeasurementFormat.decimal(peak.y, 6)) // qmllint disable type
        return unit.length > 0 ? value + " " + unit : value
    }

    function channelText(entry) {
        const name = entry && entry.name !== undefined && entry.name !== null ? String(entry.name) : ""
        return name.length > 0 ? name : "Канал " + (Number(entry.port) + 1)
    }

    function openPoint(key) {
        const k = key === undefined || key === null ? "" : String(key)
        if (k.length === 0 || k === pointKey)
            return
        captureAxes()
        pointKey = k
        remember()
    }

    function captureAxes() {
        if (pointKey.length === 0 || scope.stateKey !== pointKey)
            return
        const range = scope.frequencyRange
        axisStates[pointKey] = {
            individual: scope.individualAxes,
            axes: scope.manualAxes.slice(),
            assignments: Object.assign({}, scope.assignments),
            nextAxis: scope.nextAxis,
            frequencyRange: range ? { from: range.from, to: range.to } : null,
            activeAxis: scope.activeAxisKey,
            markers: scope.markers.map(marker => Object.assign({}, marker)),
            nextMarker: scope.nextMarker
        }
    }

    function remember() {
        if (projectKey.length === 0)
            return
        settings.setValue(projectKey, JSON.stringify({ selected: pointKey, ports: selectedPorts, axes: axisStates }))
        settings.sync()
    }

    function clearPoints() {
        captureAxes()
        remember()
        projectKey = ""
        pointKey = ""
        selectedPorts = {}
        axisStates = {}
        pausedFrame = null
    }

    // A value that does not parse, or is not an object, leaves the view
    // cleared under the new key, which the next remember() overwrites.
    function restore(path) {
        clearPoints()
        const text = path === undefined || path === null ? "" : String(path)
        projectKey = text.length > 0 ? encodeURIComponent(text) : ""
        if (projectKey.length === 0)
            return
        let stored = null
        try {
            stored = JSON.parse(String(settings.value(projectKey, "{}")))
        } catch (error) {
            return
        }
        if (!isMap(stored))
            return
        selectedPorts = isMap(stored.ports) ? stored.ports : {}
        axisStates = isMap(stored.axes) ? stored.axes : {}
        pointKey = typeof stored.selected === "string" ? stored.selected : ""
    }

    onPointKeyChanged: pausedFrame = null
    onDeviceUuidChanged: pausedFrame = null
    onReceivingChanged: {
        if (!receiving)
            pausedFrame = null
    }

    Settings {
        id: settings
        category: "LiveSpectrum"
    }

    Connections {
        target: view.recorder
        ignoreUnknownSignals: true

        function onLiveSpectrumChanged() {
            view.frames = view.copyFrames(view.recorder.liveSpectra)
        }
    }

    // One caption line: plain, elided, with the whole text in a tool tip
    // while it is elided and hovered.
    component PeakText: Text {
        id: peakText

        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
        color: Theme.textColor
        Layout.fillWidth: true

        HoverHandler {
            id: peakHover
        }

        AppToolTip {
            target: peakText
            active: peakText.truncated && peakHover.hovered
            text: peakText.text
        }
    }

    // The pause button and the channel blocks read the view by its id (no
    // component-bound ids in 6.4).
    // qmllint disable unqualified
    Component {
        id: pauseButtonComponent

        AppToolButton {
            id: pauseControl

            objectName: "pauseButton"
            compactIcon: true
            enabled: view.paused || Object.keys(view.frames).length > 0
            text: view.paused ? "▶" : ""
            toolTipText: view.paused ? "Продолжить" : "Пауза"
            Accessible.name: toolTipText
            onClicked: view.pausedFrame = view.paused ? null : view.frames

            Row {
                objectName: "pauseBars"
                anchors.centerIn: parent
                spacing: Theme.scaled(3)
                visible: !view.paused

                Repeater {
                    model: 2

                    Rectangle {
                        width: Theme.scaled(3)
                        height: Theme.scaled(12)
                        color: Theme.controlTextColor
                    }
                }
            }
        }
    }

    // qmllint enable unqualified

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.scaled(2)

        SplitView {
            id: splitView

            objectName: "splitView"
            orientation: Qt.Horizontal
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The linter of Qt 6.4 does not see the view's ids from inside
            // the handle component.
            // qmllint disable unqualified
            handle: Item {
                id: divider

                readonly property bool active: T.SplitHandle.hovered || T.SplitHandle.pressed

                objectName: "splitHandle"
                implicitWidth: Theme.scaled(7)

                HoverHandler {
                    cursorShape: Qt.SplitHCursor
                }

                Rectangle {
                    objectName: "splitHandleLine"
                    anchors.centerIn: parent
                    width: divider.active ? 3 : 1
                    height: parent.height
                    color: Theme.controlBorderColor
                }
            }
            // qmllint enable unqualified

            Item {
                objectName: "plotPane"
                SplitView.fillWidth: true
                SplitView.minimumWidth: 0

                LiveOscilloscope {
                    id: scope

                    objectName: "oscilloscope"
                    anchors.fill: parent
                    controller: view.recorder
                    standScope: true
                    frequencyDomain: true
                    captureControlsEnabled: false
                    scrollBarWidth: Theme.scrollBarSize
                    paused: view.paused
                    stateKey: view.pointKey
                    savedAxisState: view.axisStates
                    channels: view.plottedChannels
                    visible: view.receiving && view.plottedChannels.length > 0
                    onFrequencyRangeEdited: {
                        view.captureAxes()
                        view.remember()
                    }
                }

                Text {
                    objectName: "stateLabel"
                    anchors.centerIn: parent
                    width: parent.width
                    visible: !scope.visible
                    text: view.stateText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.secondaryTextColor
                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                }
            }

            ScrollView {
                id: sidebar

                objectName: "sidebar"
                clip: true
                visible: view.deviceUuid.length > 0
                contentWidth: availableWidth
                SplitView.preferredWidth: Math.min(Theme.scaled(172), splitView.width * 0.33)
                SplitView.minimumWidth: 0

                ColumnLayout {
                    width: sidebar.availableWidth
                    spacing: Theme.scaled(3)

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: Theme.scaled(6)

                        Rectangle {
                            objectName: "statusDot"
                            implicitWidth: Theme.scaled(9)
                            implicitHeight: Theme.scaled(9)
                            radius: width / 2
                            color: view.receiving ? "#16a34a" : Theme.secondaryTextColor
                        }

                        Text {
                            objectName: "captionLabel"
                            text: !view.info ? "" : view.info.deviceAlias ? String(view.info.deviceAlias)
                                                  : view.info.deviceName ? String(view.info.deviceName) : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.bold: true
                            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                            color: Theme.textColor
                            Layout.fillWidth: true
                        }
                    }

                    // qmllint disable unqualified
                    Repeater {
                        model: view.channels

                        ColumnLayout {
                            id: block

                            required property var modelData
                            readonly property int channelPort: Number(modelData.port)
                            readonly property var peak: {
                                // The inputs of the search, read here so that the readout follows them.
                                void [view.frames, view.pausedFrame, view.receiving, scope.rangeRevision,
                                      scope.frequencyFrom, scope.frequencyTo]
                                return box.checked ? view.highestPeak(channelPort) : null
                            }
                            // The peak as numbers, so that an update that finds the same peak
                            // leaves the readout's texts alone.
                            readonly property bool hasPeak: peak !== null && peak !== undefined
                            readonly property real peakX: hasPeak ? peak.x : 0
                            readonly property real peakY: hasPeak ? peak.y : 0

                            objectName: "channelBlock" + channelPort
                            spacing: 0
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0

                            AppCheckBox {
                                id: box

                                objectName: "channelBox" + block.channelPort
                                text: view.channelText(block.modelData)
                                wrapText: true
                                checked: view.checkedPort(block.channelPort)
                                Layout.fillWidth: true
                                onClicked: {
                                    view.togglePort(block.channelPort, checked)
                                    checked = Qt.binding(() => view.checkedPort(block.channelPort))
                                }
                            }

                            GridLayout {
                                objectName: "peakReadout" + block.channelPort
                                visible: box.checked
                                columns: width >= Theme.scaled(200) ? 2 : 1
                                columnSpacing: Theme.scaled(6)
                                rowSpacing: 0
                                Layout.leftMargin: box.applicationStyle.checkIndicatorSize + box.spacing
                                Layout.preferredWidth: 0
                                Layout.minimumWidth: 0
                                Layout.fillWidth: true

                                PeakText {
                                    text: "Частота пика"
                                    color: Theme.secondaryTextColor
                                    Layout.fillWidth: false
                                }
                                PeakText {
                                    objectName: "peakFrequency" + block.channelPort
                                    text: view.frequencyText(block.hasPeak ? { x: block.peakX, y: block.peakY } : null)
                                }
                                PeakText {
                                    text: "Амплитуда"
                                    color: Theme.secondaryTextColor
                                    Layout.fillWidth: false
                                }
                                PeakText {
                                    objectName: "peakAmplitude" + block.channelPort
                                    text: view.amplitudeText(block.hasPeak ? { x: block.peakX, y: block.peakY } : null,
                                                             block.modelData)
                                }
                            }
                        }
                    }

                    // qmllint enable unqualified

                    AppButton {
                        objectName: "settingsButton"
                        text: "Настройки…"
                        enabled: scope.visible
                        onClicked: scope.openControls(scope, scope.width / 2, 0)
                    }
                }
            }
        }
    }
}
