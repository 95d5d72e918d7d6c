import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import "style" // qmllint disable unused-imports
import "views" // qmllint disable unused-imports
import "charts" // qmllint disable unused-imports
import "analysis" // qmllint disable unused-imports
import "recorder" // qmllint disable unused-imports
import "shell" // qmllint disable unused-imports

// The explorer's (host's) eleven panes, each created once: the route, the
// point's records, the graphs, the master-value trends, the time signal, the
// markers, the oscilloscope, the point table, the live spectrum, the mnemonic
// scheme and the messages. Each pane fills the slot that its dock layout
// gives it (the workspace controller's panelHost) and only changes parent;
// its commands go to the host, and it reads the explorer's shared objects
// handed in below.
Item {
    id: explorerPanes

    // The explorer whose state the panes show and whose commands they call.
    required property var host
    // The explorer's shared objects.
    required property var workspaceController
    required property var routeTreeModel
    required property var routeController
    required property var selectionController
    required property var recordsController
    required property var recordsModel
    required property var analysisController
    required property var resultAdapter
    required property var kvrdAdapter
    required property var trendController
    required property var liveTrends
    required property var livePlotSelection
    required property var mnemonicNavigation
    required property var trafficLightSettingsWindow

    readonly property alias routePane: routePane
    readonly property alias recordsPane: recordsPane
    readonly property alias spectrumWorkspace: spectrumWorkspace
    readonly property alias trendsPane: trendsPane
    readonly property alias signalPane: signalPane
    readonly property alias embeddedSignalChart: embeddedSignalChart
    readonly property alias markersPane: markersPane
    readonly property alias scopePane: scopePane
    readonly property alias pointTablePane: pointTablePane
    readonly property alias liveSpectrumPane: liveSpectrumPane
    readonly property alias liveSpectrumView: liveSpectrumView
    readonly property alias mnemonicPane: mnemonicPane
    readonly property alias object3DWorkspaceLoader: object3DWorkspaceLoader
    readonly property alias messagesPane: messagesPane

    // The linter of Qt 6.4 does not see the root's ids from inside an inline
    // component (hence the marks).
    // qmllint disable unqualified
    // The cover of a point-dependent pane while no point is selected.
    component PointSelectionCover: PanelContentCover {
        visible: !explorerPanes.host.pointSelected
    }
    // qmllint enable unqualified

    // Result panes ------------------------------------------------------------------

    RouteTreeView {
        id: routePane
        objectName: "routePane"

        readonly property bool sharedFrame: explorerPanes.host.panelHasSharedFrame(routePane)

        parent: explorerPanes.workspaceController.panelHost("route")
        anchors.fill: parent
        radius: sharedFrame ? 0 : explorerPanes.host.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorerPanes.host.applicationStyle.borderWidth
        border.color: explorerPanes.host.applicationStyle.borderColor
        color: explorerPanes.host.applicationStyle.panelColor
        titleBarVisible: !sharedFrame
        session: explorerPanes.host.session
        routeModel: explorerPanes.routeTreeModel
        routeController: explorerPanes.routeController
        selectedNode: explorerPanes.selectionController.selectedNode
        schemeNode: explorerPanes.host.object3DSelectedNode
        pointPlacementEnabled: explorerPanes.host.pointPlacementEnabled
        locked: explorerPanes.host.panelLocked("route")
        lockButtonVisible: true
        closeButtonVisible: true
        dragToDetachEnabled: true

        onPointMenuRequested: (node, anchor, x, y) => explorerPanes.host.showPointPlotMenu(node, anchor, x, y)
        onObjectSettingsRequested: explorerPanes.trafficLightSettingsWindow.openSettings()
        onCloseRequested: explorerPanes.host.closeWorkspacePanel("route")
        onLockToggled: requested => explorerPanes.host.setPanelLocked("route", requested)
        onMaximizeRequested: explorerPanes.host.togglePanelMaximized("route")
        onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
            explorerPanes.host.detachRoute(globalX, globalY, offsetX, offsetY)
        }
        // Declared by the view but not emitted yet.
        onObject3DRequested: explorerPanes.host.showObject3DWorkspace()
        onNormalWorkspaceRequested: explorerPanes.host.hideObject3DWorkspace()
    }

    RecordsBrowserView {
        id: recordsPane
        objectName: "recordsPane"

        readonly property bool sharedFrame: explorerPanes.host.panelHasSharedFrame(recordsPane)

        parent: explorerPanes.workspaceController.panelHost("records")
        anchors.fill: parent
        radius: sharedFrame ? 0 : explorerPanes.host.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorerPanes.host.applicationStyle.borderWidth
        border.color: explorerPanes.host.applicationStyle.borderColor
        titleBarVisible: !sharedFrame
        session: explorerPanes.host.session
        recordsController: explorerPanes.recordsController
        recordsModel: explorerPanes.recordsModel
        analysisController: explorerPanes.analysisController
        masterValues: explorerPanes.host.normalizedMasterValues
        showPeriodToolbar: false
        locked: explorerPanes.host.panelLocked("records")
        lockButtonVisible: true
        closeButtonVisible: true
        dragToDetachEnabled: true

        onRecordSpectrumRequested: record => explorerPanes.host.openRecordSpectrum(record)
        onRecordSignalRequested: record => explorerPanes.host.openRecordSignal(record)
        onRecordJsonRequested: record => explorerPanes.host.openRecordJson(record)
        onCloseRequested: explorerPanes.host.closeWorkspacePanel("records")
        onLockToggled: requested => explorerPanes.host.setPanelLocked("records", requested)
        onMaximizeRequested: explorerPanes.host.togglePanelMaximized("records")
        onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
            explorerPanes.host.detachRecords(globalX, globalY, offsetX, offsetY)
        }

        PointSelectionCover {
            objectName: "recordsCover"
            headerBottom: recordsPane.headerBottom
        }
    }

    SpectrumWorkspaceView {
        id: spectrumWorkspace
        objectName: "spectrumWorkspace"

        readonly property bool sharedFrame: explorerPanes.host.panelHasSharedFrame(spectrumWorkspace)

        parent: explorerPanes.workspaceController.panelHost("spectrum")
        anchors.fill: parent
        workspaceActive: explorerPanes.host.workspaceActive
        framed: !sharedFrame
        titleBarVisible: !sharedFrame
        analysis: explorerPanes.analysisController
        recordsController: explorerPanes.recordsController
        resultAdapter: explorerPanes.resultAdapter
        kvrdAdapter: explorerPanes.kvrdAdapter
        transitioning: explorerPanes.workspaceController.transitioning
        locked: explorerPanes.host.panelLocked("spectrum")
        closeButtonVisible: true

        onCloseRequested: explorerPanes.host.closeWorkspacePanel("spectrum")
        onLockToggled: requested => explorerPanes.host.setPanelLocked("spectrum", requested)
        onMaximizeRequested: explorerPanes.host.togglePanelMaximized("spectrum")
        onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
            explorerPanes.host.detachSpectrum(globalX, globalY, offsetX, offsetY)
        }

        PointSelectionCover {
            objectName: "spectrumCover"
            headerBottom: spectrumWorkspace.headerBottom
            visible: !explorerPanes.host.pointSelected && !spectrumWorkspace.externalPlotSource
        }
    }

    TrendsWorkspaceView {
        id: trendsPane
        objectName: "trendsPane"

        readonly property bool sharedFrame: explorerPanes.host.panelHasSharedFrame(trendsPane)

        parent: explorerPanes.workspaceController.panelHost("trends")
        anchors.fill: parent
        radius: sharedFrame ? 0 : explorerPanes.host.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorerPanes.host.applicationStyle.borderWidth
        border.color: explorerPanes.host.applicationStyle.borderColor
        titleBarVisible: !sharedFrame
        liveController: explorerPanes.liveTrends
        trendController: explorerPanes.trendController
        locked: explorerPanes.host.panelLocked("trends")
        lockButtonVisible: true
        closeButtonVisible: true
        dragToDetachEnabled: true

        onCloseRequested: explorerPanes.host.closeWorkspacePanel("trends")
        onLockToggled: requested => explorerPanes.host.setPanelLocked("trends", requested)
        onMaximizeRequested: explorerPanes.host.togglePanelMaximized("trends")
        onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
            explorerPanes.host.detachTrends(globalX, globalY, offsetX, offsetY)
        }
        // Declared by the view but not emitted yet.
        onAdditionalWindowRequested: metricKey => explorerPanes.host.openAdditionalTrendWindow(metricKey)

        PointSelectionCover {
            objectName: "trendsCover"
            headerBottom: trendsPane.headerBottom
            visible: !explorerPanes.host.pointSelected
                     && (!explorerPanes.liveTrends.series || explorerPanes.liveTrends.series.length === 0)
        }
    }

    Rectangle {
        id: signalPane
        objectName: "signalPane"

        readonly property bool sharedFrame: explorerPanes.host.panelHasSharedFrame(signalPane)

        parent: explorerPanes.workspaceController.panelHost("signal")
        anchors.fill: parent
        color: "transparent"
        radius: 0
        border.width: 0

        // Up and Down step through the records; a step that does not happen
        // leaves the key to the items around.
        Keys.onUpPressed: event => { event.accepted = explorerPanes.host.navigateRecord(-1) }
        Keys.onDownPressed: event => { event.accepted = explorerPanes.host.navigateRecord(1) }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 0
            spacing: 0

            RecordSignalsView {
                id: embeddedSignalChart
                objectName: "embeddedSignalChart"

                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: signalPane.sharedFrame ? 0 : explorerPanes.host.applicationStyle.panelRadius
                border.width: signalPane.sharedFrame ? 0 : explorerPanes.host.applicationStyle.borderWidth
                titleBarVisible: !signalPane.sharedFrame
                kvrdAdapter: explorerPanes.host.sharedKvrdAdapter
                analysisController: spectrumWorkspace.analysis
                points: explorerPanes.host.pointSelected && !!spectrumWorkspace.analysis
                        ? spectrumWorkspace.analysis.signalPoints : []
                layoutTransitionActive: explorerPanes.workspaceController.transitioning
                                        || !explorerPanes.host.workspaceActive
                locked: explorerPanes.host.panelLocked("signal")
                lockButtonVisible: true
                closeButtonVisible: true
                dragToDetachEnabled: true

                onRetryRequested: explorerPanes.host.retrySignalPreview()
                onCloseRequested: explorerPanes.host.closeWorkspacePanel("signal")
                onLockToggled: requested => explorerPanes.host.setPanelLocked("signal", requested)
                onMaximizeRequested: explorerPanes.host.togglePanelMaximized("signal")
                onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
                    explorerPanes.host.detachSignal(globalX, globalY, offsetX, offsetY)
                }

                PointSelectionCover {
                    objectName: "signalCover"
                    headerBottom: embeddedSignalChart.headerBottom
                }
            }
        }
    }

    AnalysisWorkspace {
        id: markersPane
        objectName: "markersPane"

        readonly property bool sharedFrame: explorerPanes.host.panelHasSharedFrame(markersPane)
        readonly property var frontPane: spectrumWorkspace.markerPane

        parent: explorerPanes.workspaceController.panelHost("markers")
        anchors.fill: parent
        densityMode: explorerPanes.host.densityMode
        color: explorerPanes.host.applicationStyle.panelColor
        radius: sharedFrame ? 0 : explorerPanes.host.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorerPanes.host.applicationStyle.borderWidth
        border.color: explorerPanes.host.applicationStyle.borderColor
        titleBarVisible: !sharedFrame
        analysisController: spectrumWorkspace.markerAnalysis
        signalAnalysisController: spectrumWorkspace.analysis
        bandModel: spectrumWorkspace.markerAnalysis ? spectrumWorkspace.markerAnalysis.bandModel : null
        harmonicModel: spectrumWorkspace.markerAnalysis ? spectrumWorkspace.markerAnalysis.harmonicModel : null
        signalBandModel: spectrumWorkspace.analysis && spectrumWorkspace.analysis.signalBandControllerObject
                         ? spectrumWorkspace.analysis.signalBandControllerObject.bandModel : null
        showPlotHarmonics: !(!!frontPane && frontPane.comparisonMode === true)
        locked: explorerPanes.host.panelLocked("markers")
        lockButtonVisible: true
        closeButtonVisible: true
        dragToDetachEnabled: true

        onSettingsRequested: explorerPanes.host.openMarkerSettings()
        onCloseRequested: explorerPanes.host.closeWorkspacePanel("markers")
        onLockToggled: requested => explorerPanes.host.setPanelLocked("markers", requested)
        onMaximizeRequested: explorerPanes.host.togglePanelMaximized("markers")
        onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
            explorerPanes.host.detachMarkersPanel(globalX, globalY, offsetX, offsetY)
        }

        PointSelectionCover {
            objectName: "markersCover"
            headerBottom: markersPane.headerBottom
        }
    }

    // Live panes ------------------------------------------------------------------

    ColumnLayout {
        id: scopePane
        objectName: "scopePane"

        readonly property bool sharedFrame: explorerPanes.host.panelHasSharedFrame(scopePane)
        // On screen: shown, with a visible window that is not minimised.
        readonly property bool panelShown: visible && !!Window.window && Window.window.visible === true
                                           && Window.window.visibility !== Window.Minimized
        readonly property alias titleBar: scopeTitleBar
        readonly property alias view: scopeView

        parent: explorerPanes.workspaceController.panelHost("oscilloscope")
        anchors.fill: parent
        spacing: 2

        PanelTitleBar {
            id: scopeTitleBar
            objectName: "scopeTitleBar"
            Layout.fillWidth: true
            visible: !scopePane.sharedFrame
            densityMode: explorerPanes.host.densityMode
            title: "Осциллограф"
            headerAction: scopeView.pauseButton
            locked: explorerPanes.host.panelLocked("oscilloscope")
            lockButtonVisible: true
            closeButtonVisible: true
            dragToDetachEnabled: true
            onLockToggled: requested => explorerPanes.host.setPanelLocked("oscilloscope", requested)
            onCloseRequested: explorerPanes.host.closeWorkspacePanel("oscilloscope")
            onMaximizeRequested: explorerPanes.host.togglePanelMaximized("oscilloscope")
            onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
                explorerPanes.workspaceController.detachPanel("oscilloscope", globalX, globalY, offsetX, offsetY)
            }
        }

        PointSignalView {
            id: scopeView
            objectName: "scopeView"

            readonly property var previewChannels: {
                const list = explorerPanes.host.pointDeviceInfo.previewChannels
                return list && list.length !== undefined ? list : []
            }

            Layout.fillWidth: true
            Layout.fillHeight: true
            controller: !!explorerPanes.host.session ? explorerPanes.host.session.recorder : null
            deviceUuid: explorerPanes.host.pointSignalView
                        && !explorerPanes.host.isMissing(explorerPanes.host.pointDeviceInfo.deviceUuid)
                        ? String(explorerPanes.host.pointDeviceInfo.deviceUuid) : ""
            caption: {
                const info = explorerPanes.host.pointDeviceInfo
                const alias = explorerPanes.host.isMissing(info.deviceAlias) ? "" : String(info.deviceAlias)
                return alias !== "" ? alias : explorerPanes.host.isMissing(info.deviceName) ? "" : String(info.deviceName)
            }
            hasChannels: previewChannels.length > 0
            assignedPorts: {
                const ports = []
                for (let i = 0; i < previewChannels.length; ++i)
                    ports.push(Number(previewChannels[i] ? previewChannels[i].port : NaN))
                return ports
            }
            selectPointHint: !explorerPanes.host.pointSignalView
            separatePorts: explorerPanes.livePlotSelection.windows
                           .filter(win => explorerPanes.host.objectAlive(win)
                                          && String(win.deviceUuid) === scopeView.deviceUuid)
                           .map(win => Number(win.port))
            attemptError: explorerPanes.livePlotSelection.errorDevice === deviceUuid
                          ? explorerPanes.livePlotSelection.connectionError : ""
        }
    }


    ColumnLayout {
        id: pointTablePane
        objectName: "pointTablePane"

        readonly property bool sharedFrame: explorerPanes.host.panelHasSharedFrame(pointTablePane)
        // A workspace window, whose panelOnlyWindow tells a window of the
        // point table alone.
        readonly property var hostWindow: Window.window
        readonly property alias titleBar: pointTableTitleBar
        readonly property alias table: pointTable

        parent: explorerPanes.workspaceController.panelHost("pointTable")
        anchors.fill: parent
        spacing: 2

        PanelTitleBar {
            id: pointTableTitleBar
            objectName: "pointTableTitleBar"
            Layout.fillWidth: true
            visible: !pointTablePane.sharedFrame
            densityMode: explorerPanes.host.densityMode
            title: "Таблица показателей"
            locked: explorerPanes.host.panelLocked("pointTable")
            lockButtonVisible: true
            closeButtonVisible: true
            // In a window of its own, the title bar moves that window.
            moveWindow: explorerPanes.host.pointTableDetached && !!pointTablePane.hostWindow
                        && pointTablePane.hostWindow.panelOnlyWindow === true ? pointTablePane.hostWindow : null
            dragToDetachEnabled: moveWindow === null
            onLockToggled: requested => explorerPanes.host.setPanelLocked("pointTable", requested)
            onCloseRequested: explorerPanes.host.closeWorkspacePanel("pointTable")
            onMaximizeRequested: explorerPanes.host.togglePanelMaximized("pointTable")
            onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
                explorerPanes.workspaceController.detachPanel("pointTable", globalX, globalY, offsetX, offsetY)
            }
        }

        MnemonicMetricTable {
            id: pointTable
            objectName: "pointTable"
            Layout.fillWidth: true
            Layout.fillHeight: true
            measurements: explorerPanes.livePlotSelection
            recorder: !!explorerPanes.host.session ? explorerPanes.host.session.recorder : null
            thresholds: !!explorerPanes.host.session && !!explorerPanes.host.session.pointThresholds
                        ? explorerPanes.host.session.pointThresholds : ({})
            schemeName: {
                const node = explorerPanes.mnemonicNavigation.currentNode
                if (!explorerPanes.mnemonicNavigation.hasScheme || !node)
                    return ""
                const name = explorerPanes.kvrdAdapter.nodeProperty(node, "name")
                return explorerPanes.host.isMissing(name) ? "" : String(name)
            }
            onShowValuesToggled: enabled => explorerPanes.host.setShowPointValues(enabled)
            onTrendRequested: (row, metric, unit, heading) => {
                explorerPanes.liveTrends.open(row, metric, unit, heading)
                explorerPanes.workspaceController.openWorkspacePanel("trends")
            }
        }
    }

    Rectangle {
        id: liveSpectrumPane
        objectName: "liveSpectrumPane"

        readonly property bool sharedFrame: explorerPanes.host.panelHasSharedFrame(liveSpectrumPane)
        readonly property alias header: liveSpectrumHeader

        parent: explorerPanes.workspaceController.panelHost("liveSpectrum")
        anchors.fill: parent
        radius: sharedFrame ? 0 : Theme.forDensity(explorerPanes.host.densityMode).panelRadius
        color: Theme.forDensity(explorerPanes.host.densityMode).chartBackgroundColor
        border.width: sharedFrame ? 0 : Theme.borderWidth
        border.color: Theme.borderColor

        GraphPanelHeader {
            id: liveSpectrumHeader
            objectName: "liveSpectrumHeader"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: Theme.scaled(5)
            visible: !liveSpectrumPane.sharedFrame
            densityMode: explorerPanes.host.densityMode
            title: "Спектроанализатор"
            helpTitle: title
            helpText: explorerPanes.host.tabActionsForPanel("liveSpectrum").helpText
            headerAction: liveSpectrumView.pauseButton
            locked: explorerPanes.host.panelLocked("liveSpectrum")
            onLockToggled: requested => explorerPanes.host.setPanelLocked("liveSpectrum", requested)
            onCloseRequested: explorerPanes.host.closeWorkspacePanel("liveSpectrum")
            onMaximizeRequested: explorerPanes.host.togglePanelMaximized("liveSpectrum")
            onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
                explorerPanes.workspaceController.detachPanel("liveSpectrum", globalX, globalY, offsetX, offsetY)
            }
        }

        LiveSpectrumView {
            id: liveSpectrumView
            objectName: "liveSpectrumView"
            anchors.top: liveSpectrumHeader.visible ? liveSpectrumHeader.bottom : parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: Theme.scaled(5)
            measurements: explorerPanes.livePlotSelection
            recorder: !!explorerPanes.host.session ? explorerPanes.host.session.recorder : null
        }
    }

    // The scheme of the mnemonic navigation's node. The node list shows the
    // children of a node without a scheme; with one, the scheme view (or its
    // fallback page without the 3D module) exists while the scheme is
    // initialised and shows while it is active.
    Rectangle {
        id: mnemonicPane
        objectName: "mnemonicPane"

        readonly property bool sharedFrame: explorerPanes.host.panelHasSharedFrame(mnemonicPane)
        readonly property alias titleBar: mnemonicTitleBar
        readonly property alias nodeList: mnemonicNodeList
        readonly property alias schemeLoader: object3DWorkspaceLoader

        parent: explorerPanes.workspaceController.panelHost("mnemonic")
        anchors.fill: parent
        color: explorerPanes.host.applicationStyle.panelColor
        radius: sharedFrame ? 0 : explorerPanes.host.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorerPanes.host.applicationStyle.borderWidth
        border.color: explorerPanes.host.applicationStyle.borderColor

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 5
            spacing: 4

            PanelTitleBar {
                id: mnemonicTitleBar
                objectName: "mnemonicTitleBar"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                visible: !mnemonicPane.sharedFrame
                densityMode: explorerPanes.host.densityMode
                title: "Мнемосхема"
                helpText: explorerPanes.host.fixedHelpTexts.mnemonic || ""
                counterText: explorerPanes.host.schemeNodeName(explorerPanes.host.object3DSelectedNode)
                separatorVisible: false
                lockButtonVisible: true
                locked: explorerPanes.host.panelLocked("mnemonic")
                closeButtonVisible: true
                dragToDetachEnabled: true
                onLockToggled: requested => explorerPanes.host.setPanelLocked("mnemonic", requested)
                onCloseRequested: explorerPanes.host.closeWorkspacePanel("mnemonic")
                onMaximizeRequested: explorerPanes.host.togglePanelMaximized("mnemonic")
                onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
                    explorerPanes.host.detachMnemonic(globalX, globalY, offsetX, offsetY)
                }
            }

            MnemonicNavigationBar {
                objectName: "mnemonicNavigationBar"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                navigation: explorerPanes.mnemonicNavigation
            }

            MnemonicNodeList {
                id: mnemonicNodeList
                objectName: "mnemonicNodeList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !explorerPanes.mnemonicNavigation.hasScheme
                navigation: explorerPanes.mnemonicNavigation
                onPointMenuRequested: (node, anchor, x, y) => explorerPanes.host.showPointPlotMenu(node, anchor, x, y)
            }

            // `active` and the source are set by syncSchemeLoader only: a
            // binding could let the view go mid-build.
            Loader {
                id: object3DWorkspaceLoader
                objectName: "object3DWorkspaceLoader"

                readonly property bool wanted: explorerPanes.host.object3DInitialized
                                               && explorerPanes.mnemonicNavigation.hasScheme
                readonly property var loadedView: status === Loader.Ready ? item : null

                Layout.fillWidth: true
                Layout.fillHeight: true
                asynchronous: true
                active: false
                visible: explorerPanes.host.object3DActive && explorerPanes.mnemonicNavigation.hasScheme

                onWantedChanged: explorerPanes.host.syncSchemeLoader()
                onStatusChanged: explorerPanes.host.syncSchemeLoader()
                onLoaded: explorerPanes.host.handSchemeContext(item)
                Component.onCompleted: explorerPanes.host.syncSchemeLoader()
            }
        }

        PanelBorder {
            border.width: mnemonicPane.border.width
            border.color: mnemonicPane.border.color
            radius: mnemonicPane.radius
        }

        // While Escape brings a maximised panel back, the scheme view keeps
        // its own Escape (the fallback page has none). The view is chosen
        // once per item: a `when` that read the property would run again as
        // the Binding writes it.
        QtObject {
            id: schemeEscape
            property Item view: null
        }
        Connections {
            target: object3DWorkspaceLoader
            function onItemChanged() {
                const item = object3DWorkspaceLoader.item
                const scheme = item !== null && typeof item.escapeClosesScheme === "boolean" // qmllint disable type
                schemeEscape.view = scheme ? item : null
            }
        }
        Binding {
            target: schemeEscape.view
            property: "escapeClosesScheme"
            when: schemeEscape.view !== null
            value: !explorerPanes.host.escapeRestoresPanel
        }

        // The loaded view's signals; those it lacks never arrive.
        Connections {
            target: object3DWorkspaceLoader.item
            ignoreUnknownSignals: true
            function onModelLoadingChanged() { explorerPanes.host.scheduleModelReport() }
            function onModelUnavailableChanged() { explorerPanes.host.scheduleModelReport() }
            function onModelVisualReadyChanged() { explorerPanes.host.scheduleModelReport() }
            function onModelReadyChanged() { explorerPanes.host.scheduleModelReport() }
            function onModelSceneVisibleChanged() { explorerPanes.host.scheduleModelReport() }
            function onCloseRequested() { explorerPanes.host.hideObject3DWorkspace() }
            function onPointRequested(pointNode) {
                explorerPanes.host.later(() => explorerPanes.host.activateMnemonicNode(pointNode))
            }
            function onPointPlotRequested(node, channelIndex) {
                explorerPanes.host.callMember(explorerPanes.host, "addPointPlot", [node, channelIndex])
            }
            function onPointSpectrumRequested(node) { explorerPanes.host.openLiveSpectrum(node) }
            function onNodeOpenRequested(node) { explorerPanes.host.openSchemeNode(node) }
        }
    }

    MessagesPanel {
        id: messagesPane
        objectName: "messagesPane"

        readonly property bool sharedFrame: explorerPanes.host.panelHasSharedFrame(messagesPane)

        parent: explorerPanes.workspaceController.panelHost("messages")
        anchors.fill: parent
        controller: explorerPanes.host.messagesController
        titleBarVisible: !sharedFrame
        radius: sharedFrame ? 0 : explorerPanes.host.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorerPanes.host.applicationStyle.borderWidth
        locked: explorerPanes.host.panelLocked("messages")
        onLockToggled: requested => explorerPanes.host.setPanelLocked("messages", requested)
        onCloseRequested: explorerPanes.host.closeWorkspacePanel("messages")
        onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
            explorerPanes.workspaceController.detachPanel("messages", globalX, globalY, offsetX, offsetY)
        }
        onMaximizeRequested: explorerPanes.host.togglePanelMaximized("messages")
    }
}
