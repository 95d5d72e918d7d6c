import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
// The style folder is the linter's own module, so it calls these imports unused.
import "style" // qmllint disable unused-imports
import "windows" // qmllint disable unused-imports
import "docking" // qmllint disable unused-imports
import "views" // qmllint disable unused-imports
import "shell" // qmllint disable unused-imports
import "controllers" // qmllint disable unused-imports
import "adapters" // qmllint disable unused-imports
import "models" // qmllint disable unused-imports
import "analysis" // qmllint disable unused-imports
import "charts" // qmllint disable unused-imports
import "recorder" // qmllint disable unused-imports

// The analysis workspace of the open project. It holds the registry of the
// eleven panels (titles, help, header actions and the action record each dock
// tab group shows), the two default dock trees, the one WorkspaceController
// that lays the panels out, the header with the panel toggle bar and the
// period toolbar, the edge strips and the main dock layout with its drop
// preview, the eleven panel items, the eleven detached workspace windows and
// the command surface through which panes, tabs, the toggle bar, the main
// window and the keyboard show, hide, detach, dock and maximise panels.
//
// Every pane is created once and only changes parent: it fills the slot that
// its current dock layout gives it (WorkspaceController.panelHost).
//
// The explorer also owns the one instance of every adapter, model and
// controller its panes share (the object graph), and the selection chain over
// them: a node chosen in the route loads its records 40 ms after the last
// choice, their arrival starts the route's exceedance scan and the trends, and
// a chosen record reaches the analysis controller with its master values, its
// embedded spectrum and a signal preview while the signal panel is on screen.
// Preview answers are taken only for the request still wanted, by request id
// as text, and for the record's own previews only when made from that record.
Item {
    id: explorer

    // Inputs from the main window.
    property var appShellHeader: null
    property var messagesController: null
    property bool workspaceActive: true
    property bool automaticWorkspaceOpeningEnabled: true

    // True while the shown scheme view lets points be placed on it (read by
    // the main window's route drop area and the route tree).
    property bool pointPlacementEnabled: workspaceActive && object3DActive && !!object3DWorkspaceLoader.loadedView
                                         && object3DWorkspaceLoader.loadedView.pointPlacementEnabled === true
    // Channel options offered to the diagnostics builder: the signals of the
    // selected record ({text, value}), re-read when the record changes.
    readonly property var diagnosticChannelOptions: buildDiagnosticChannelOptions()

    // Root state.
    property bool workspaceReady: false
    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    readonly property QtObject dockingController: workspaceController
    readonly property var mainWorkspaceWindow: Window.window
    // The panel expanded over the whole main workspace; "" when none is.
    property string maximizedPanel: ""
    // The tree the main dock layout shows; written by the controller only.
    property var workspaceDockTree: null

    property bool routeDetached: false
    property bool recordsDetached: false
    property bool spectrumDetached: false
    property bool trendsDetached: false
    property bool signalDetached: false
    property bool oscilloscopeDetached: false
    property bool liveSpectrumDetached: false
    property bool pointTableDetached: false
    property bool markersPanelDetached: false
    property bool mnemonicDetached: false
    property bool messagesDetached: false
    property bool periodDetached: false
    property bool suppressDockWindowRestore: false

    readonly property alias workspaceDockLayoutObject: workspaceDockLayout
    readonly property alias routeWindowObject: routeWindow
    readonly property alias recordsWindowObject: recordsWindow
    readonly property alias spectrumWindowObject: spectrumWindow
    readonly property alias trendWindowObject: trendWindow
    readonly property alias signalWindowObject: signalWindow
    readonly property alias oscilloscopeWindowObject: oscilloscopeWindow
    readonly property alias liveSpectrumWindowObject: liveSpectrumWindow
    readonly property alias pointTableWindowObject: pointTableWindow
    readonly property alias markersPanelWindowObject: markersPanelWindow
    readonly property alias mnemonicWindowObject: mnemonicWindow
    readonly property alias messagesWindowObject: messagesWindow
    // The period window and the bulk marker window.
    readonly property alias periodResultsWindowObject: periodResultsWindow
    property var markersWindowObject: markersWindow

    // The project session: the host window's own (the main window hands its
    // `session` in), else the root context's.
    property var session: !!mainWorkspaceWindow && mainWorkspaceWindow.session !== undefined
                          ? mainWorkspaceWindow.session
                          : (typeof projectSession === "undefined" ? null : projectSession) // qmllint disable unqualified
    // The result bridge: a session that carries its own (a test's real
    // session) hands it in, else the root context's "kvrd".
    readonly property var kvrdBridge: !!session && !!session.bridge
                                      ? session.bridge
                                      : (typeof kvrd === "undefined" ? null : kvrd) // qmllint disable unqualified
    readonly property var sharedKvrdAdapter: kvrdAdapter
    readonly property var sharedResultAdapter: resultAdapter

    // The live point selection; the device facts of the selected point
    // (an empty record while no point is selected); whether the point's live
    // signal view is shown (a point whose device is not a mobile recorder);
    // and the live spectrum's input while it shows a spectrum in its open
    // panel of an active explorer, else null.
    readonly property alias livePlotSelection: livePlotSelection
    readonly property alias pointPlotMenu: pointPlotMenu
    // The show-values setting of the live readings ("MnemonicReadings").
    readonly property alias pointDisplay: livePlotSelection.readingsSettings
    readonly property var pointDeviceInfo: {
        if (!pointSelected || !routePane || typeof routePane.routeNodeDeviceAppearance !== "function")
            return ({})
        const look = routePane.routeNodeDeviceAppearance(selectionController.selectedNode)
        return look && typeof look === "object" ? look : ({})
    }
    property bool pointSignalView: pointSelected && Number(pointDeviceInfo.nodeType) === 2
                                   && pointDeviceInfo.deviceMobile !== true
    readonly property var spectrumInput: workspaceActive && !!liveSpectrumView && liveSpectrumView.showingSpectrum
                                         && workspaceController.workspacePanelOpen("liveSpectrum")
                                         ? { device: String(liveSpectrumView.deviceUuid),
                                             ports: liveSpectrumView.enabledPorts.slice() }
                                         : null
    // Context restore state; set while a saved context is re-established.
    property bool restoringDiagnosticContext: false
    // From creation on while the open project's stored context names a node.
    property bool restoringWorkspaceContext: storedContextNamesNode()
    // The project the context belongs to, the text of the last stored
    // context and the context being restored.
    property string contextProject: ""
    property string lastSavedContext: ""
    property var pendingWorkspaceContext: ({})
    // On resume the selected node and record become current again.
    property bool restoreSelectionOnResume: true
    // The saved context whose record stage waits for the records to load.
    property var pendingRecordContext: null
    // True while a node is activated from the scheme itself.
    property bool mnemonicSelectionOnly: false
    // The classifier result opened in the graphs pane after a short delay.
    property var pendingClassifierResult: null
    // An archive opening waits for the workspace; the record UUID it names.
    property bool archiveOpenPending: false
    property string archiveRecordUuid: ""
    // The record (UUID without braces, lower case) that the archive's load
    // selects once it has loaded, and the node it was loaded for.
    property string archiveSelectionUuid: ""
    property var archiveSelectionNode: null

    // Previews in flight for the selected record (request ids or null).
    property var activeSignalPreviewRequestId: null
    property var activeSpectrumPreviewRequestId: null
    property var comparisonSpectrumRequestId: null
    // The node whose records the records timer loads.
    property var pendingRecordsNode: null
    readonly property bool signalPreviewVisible: {
        if (!workspaceActive || !pointSelected)
            return false
        if (embeddedSignalChart.visible)
            return true
        const w = workspaceController.panelDetached("signal") ? workspaceController.dockWindow("signal") : null
        return !!w && w.visible
    }
    // The record's own spectrum is shown; no spectrum preview of it is.
    readonly property bool spectrumPreviewVisible: false

    readonly property alias previewVisibilityTimerObject: previewVisibilityTimer
    readonly property alias nodeRecordsTimerObject: nodeRecordsTimer
    readonly property alias classifierResultOpenTimerObject: classifierResultOpenTimer
    readonly property alias archiveOpenTimerObject: archiveOpenTimer
    readonly property alias contextSaveTimerObject: contextSaveTimer
    readonly property alias contextRestoreTimerObject: contextRestoreTimer
    readonly property alias restoreChartTimerObject: restoreChartTimer

    readonly property real markerPanelMinimumWidth: paneNumber(markersPane, "minimumPanelWidth")
    // The least sizes of the panels in the main layout: room for each one's
    // header, its first row or its chart with legible axes (the markers
    // panel's width is its own). A panel that cannot get them goes to the
    // edge strip; the key order is the order in which panels give way, so
    // the route, from which a point is chosen, stays longest.
    readonly property var panelMinimumWidths: ({
        markers: markerPanelMinimumWidth,
        trends: Theme.scaled(260),
        pointTable: Theme.scaled(240),
        mnemonic: Theme.scaled(240),
        messages: Theme.scaled(300),
        oscilloscope: Theme.scaled(420),
        liveSpectrum: Theme.scaled(390),
        signal: Theme.scaled(420),
        spectrum: Theme.scaled(390),
        records: Theme.scaled(190),
        route: Theme.scaled(180)
    })
    readonly property var panelMinimumHeights: ({
        markers: Theme.scaled(170),
        trends: Theme.scaled(140),
        pointTable: Theme.scaled(120),
        mnemonic: Theme.scaled(160),
        messages: Theme.scaled(120),
        oscilloscope: Theme.scaled(250),
        liveSpectrum: Theme.scaled(200),
        signal: Theme.scaled(250),
        spectrum: Theme.scaled(200),
        records: Theme.scaled(160),
        route: Theme.scaled(150)
    })
    property var normalizedMasterValues: []
    property string lastKvrdRefreshKey: ""
    property int recordChartWindowSequence: 0
    readonly property bool pointSelected: !!selectionController && !!selectionController.selectedNode
                                          && !!recordsController
                                          && typeof recordsController.isPointNode === "function"
                                          && recordsController.isPointNode(selectionController.selectedNode) === true

    // The scheme's state; cleared by the default layout.
    property bool object3DInitialized: false
    property bool object3DActive: false
    // The node whose scheme is shown.
    readonly property var object3DSelectedNode: mnemonicNavigation.currentNode
    // The notice key and node name of a model still loading.
    property string pendingModelNoticeKey: ""
    property string pendingModelNoticeName: ""

    // The drop preview over the main workspace, in the explorer's coordinates.
    property bool dockDropPreviewVisible: false
    property string dockDropCaption: ""
    property real dockDropX: 0
    property real dockDropY: 0
    property real dockDropWidth: 0
    property real dockDropHeight: 0

    // Auxiliary windows (record windows) and, as {window, visibility}, those
    // hidden by the last suspension.
    property var auxiliaryWindows: []
    property var suspendedAuxiliaryWindows: []

    // Cleared when the explorer goes; the action records and deferred steps
    // hold it and test it before they call.
    readonly property var lifeToken: ({ alive: true })
    property bool layoutResetNoticed: false

    readonly property alias mainHeader: mainHeaderPanel
    readonly property alias controlsRow: panelControlsRow
    readonly property alias toggleBar: panelToggles
    readonly property alias periodToolbar: mainPeriodToolbar
    readonly property alias leftStrip: mainLeftStrip
    readonly property alias rightStrip: mainRightStrip
    readonly property alias topStrip: mainTopStrip
    readonly property alias bottomStrip: mainBottomStrip
    readonly property alias dropPreview: dockDropPreview
    readonly property alias restoreShortcut: defaultLayoutShortcut
    readonly property alias escapeShortcut: escapeKey
    readonly property var panes: ({
        route: routePane,
        records: recordsPane,
        spectrum: spectrumWorkspace,
        trends: trendsPane,
        signal: signalPane,
        oscilloscope: scopePane,
        markers: markersPane,
        mnemonic: mnemonicPane,
        pointTable: pointTablePane,
        liveSpectrum: liveSpectrumPane,
        messages: messagesPane
    })

    // Registry ------------------------------------------------------------------

    readonly property var panelTitles: ({
        route: "Маршрут",
        records: "Записи точки",
        spectrum: "Графики",
        trends: "Мастер-значения",
        signal: "Временной сигнал",
        oscilloscope: "Осциллограф",
        markers: "Маркеры",
        mnemonic: "Мнемосхема",
        pointTable: "Таблица показателей",
        liveSpectrum: "Спектроанализатор",
        messages: "Сообщения"
    })
    readonly property var fixedHelpTexts: ({
        route: "Выберите группу, объект или точку в дереве маршрута. Стрелки раскрывают и сворачивают ветви. "
               + "Выбор точки обновляет её записи и результаты диагностики.",
        records: "Выберите запись для просмотра временного сигнала и результатов диагностики. Период и выбранные "
                 + "теги определяют состав списка. Записи можно перетаскивать на график для сравнения.",
        trends: "Выберите мастер-значение во внутренней строке вкладок. График показывает его изменение по записям "
                + "выбранной точки. Нажмите на точку графика, чтобы открыть соответствующую запись.",
        oscilloscope: "Выберите точку прибора. Флажки справа включают его каналы на графике. Правая кнопка мыши на "
                      + "графике открывает настройки осей и маркеров.",
        mnemonic: "Нажмите на объект или метку для перехода по мнемосхеме. Верхняя строка показывает путь; кнопка "
                  + "со стрелкой вверх возвращает на предыдущий уровень.",
        pointTable: "Таблица показывает выбранные показатели точек текущей мнемосхемы. Состав показателей меняется "
                    + "в контекстном меню точки.",
        liveSpectrum: "Переключайте точки вкладками и отмечайте каналы справа. Правый щелчок по графику открывает "
                      + "настройки осей и частотных маркеров.",
        messages: "«События» показывает сообщения текущего сеанса, «Журнал» — подробные сообщения приложения. "
                  + "Используйте фильтры и поиск, чтобы найти нужные записи."
    })

    // Default trees ---------------------------------------------------------------

    readonly property var defaultAnalysisDockTree: ({
        type: "split", orientation: Qt.Horizontal, ratio: 0.58,
        first: {
            type: "split", orientation: Qt.Vertical, ratio: 0.333333,
            first: { type: "tabs", panels: ["signal", "oscilloscope"], activePanel: "signal" },
            second: {
                type: "split", orientation: Qt.Vertical, ratio: 0.5,
                first: { type: "tabs", panels: ["spectrum", "liveSpectrum"], activePanel: "spectrum" },
                second: { type: "panel", panel: "trends" }
            }
        },
        second: {
            type: "split", orientation: Qt.Horizontal, ratio: 0.45,
            first: { type: "panel", panel: "markers" },
            second: {
                type: "split", orientation: Qt.Vertical, ratio: 0.5,
                first: {
                    type: "split", orientation: Qt.Horizontal, ratio: 0.5,
                    first: { type: "panel", panel: "route" },
                    second: {
                        type: "split", orientation: Qt.Vertical, ratio: 0.65,
                        first: { type: "panel", panel: "mnemonic" },
                        second: { type: "panel", panel: "pointTable" }
                    }
                },
                second: { type: "panel", panel: "records" }
            }
        }
    })
    readonly property var defaultWorkspaceDockTree: ({
        type: "split", orientation: Qt.Vertical, ratio: 0.72,
        first: defaultAnalysisDockTree,
        second: { type: "panel", panel: "messages" }
    })

    // The toggle states in their own key order; four panels also need their
    // pane on screen.
    readonly property var panelToggleStates: {
        const open = name => workspaceController.workspacePanelOpen(name)
        return {
            route: open("route"),
            records: open("records"),
            spectrum: open("spectrum"),
            liveSpectrum: open("liveSpectrum") && liveSpectrumView.panelShown,
            trends: open("trends"),
            signal: open("signal") && signalPane.visible,
            oscilloscope: open("oscilloscope") && scopePane.panelShown,
            markers: open("markers"),
            mnemonic: open("mnemonic"),
            pointTable: open("pointTable") && pointTablePane.visible,
            messages: open("messages")
        }
    }

    signal operationNotice(string key, string title, string message, string level)

    // A number member of a pane; 0 without the pane or the member.
    function paneNumber(pane, member) {
        const value = pane ? Number(pane[member]) : NaN
        return isFinite(value) ? value : 0
    }

    function paneText(pane, member, fallback) {
        const value = pane ? pane[member] : undefined
        return typeof value === "string" ? value : fallback
    }

    function paneComponent(pane, member) {
        const value = pane ? pane[member] : null
        return value instanceof Component ? value : null
    }

    // The header action of a panel's tab group; null without its pane.
    function headerActionFor(name) {
        if (name === "oscilloscope")
            return paneComponent(scopePane, "pauseButton")
        if (name === "liveSpectrum")
            return paneComponent(liveSpectrumView, "pauseButton")
        if (name === "trends")
            return paneComponent(trendsPane, "modeButtons")
        return null
    }

    function tabActionsForPanel(panel) {
        const name = typeof panel === "string" ? panel : String(panel)
        if (Object.keys(panelTitles).indexOf(name) < 0)
            return null
        const title = panelTitles[name]
        let helpTitle = title
        let helpText = ""
        if (name === "spectrum" || name === "markers") {
            const pane = panes[name]
            helpTitle = paneText(pane, "panelHelpTitle", title)
            helpText = paneText(pane, "panelHelpText", "")
        } else if (name === "signal") {
            helpText = paneText(embeddedSignalChart, "helpText", "")
        } else {
            helpText = fixedHelpTexts[name]
        }
        const token = lifeToken
        const view = explorer
        return {
            title: title,
            locked: panelLocked(name),
            helpTitle: helpTitle,
            helpText: helpText,
            headerAction: headerActionFor(name),
            toggleLock: locked => {
                if (token.alive)
                    view.setPanelLocked(name, locked)
            },
            maximize: () => {
                if (token.alive)
                    view.togglePanelMaximized(name)
            },
            close: () => {
                if (token.alive)
                    view.closeWorkspacePanel(name)
            },
            settings: name !== "markers" ? null : () => {
                if (token.alive)
                    view.openMarkerSettings()
            }
        }
    }

    function panelHasSharedFrame(item) {
        return !!item && !!item.parent && item.parent.sharedPanelFrame === true
    }

    function panelLocked(name) {
        return !workspaceController.panelDetached(name)
    }

    // The requested state is not used: the lock button toggles docking.
    function setPanelLocked(name, locked) {
        workspaceController.toggleDetached(name)
    }

    // Commands ------------------------------------------------------------------

    function detachRoute(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("route", x, y, offsetX, offsetY)
    }

    function detachRecords(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("records", x, y, offsetX, offsetY)
    }

    function detachSpectrum(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("spectrum", x, y, offsetX, offsetY)
    }

    function detachTrends(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("trends", x, y, offsetX, offsetY)
    }

    function detachSignal(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("signal", x, y, offsetX, offsetY)
    }

    function detachMarkersPanel(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("markers", x, y, offsetX, offsetY)
    }

    function detachMnemonic(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("mnemonic", x, y, offsetX, offsetY)
    }

    function setPanelDetached(panelName, detached) {
        workspaceController.setPanelDetached(panelName, detached)
    }

    function panelDetached(panelName) {
        return workspaceController.panelDetached(panelName)
    }

    function workspacePanelOpen(panelName) {
        return workspaceController.workspacePanelOpen(panelName)
    }

    // Opens the messages panel once the controller is ready, retried on each
    // later turn while it is in a transition or has not loaded its state.
    function openMessages() {
        if (workspaceController.shutdownSaved || !workspaceActive)
            return
        if (workspaceController.transitioning || !workspaceController.stateLoaded) {
            later(() => explorer.openMessages())
            return
        }
        if (maximizedPanel !== "" && maximizedPanel !== "messages")
            maximizedPanel = ""
        workspaceController.openWorkspacePanel("messages")
    }

    function openWorkspacePanel(panelName) {
        if (panelName === "mnemonic")
            showObject3DWorkspace()
        else
            workspaceController.openWorkspacePanel(panelName)
    }

    function closeWorkspacePanel(panelName) {
        if (panelName === "mnemonic")
            hideObject3DWorkspace()
        else
            workspaceController.closeWorkspacePanel(panelName)
    }

    function toggleWorkspacePanel(panelName) {
        if (panelName === "mnemonic") {
            if (workspaceController.workspacePanelOpen("mnemonic"))
                closeWorkspacePanel("mnemonic")
            else
                showObject3DWorkspace()
            return
        }
        workspaceController.toggleWorkspacePanel(panelName)
    }

    // Shows the scheme switched to the node (else the selected, the scheme's
    // or the bridge's node) and, unless told otherwise, opens its panel.
    function showObject3DWorkspace(requestedNode, activatePanel) {
        let node = requestedNode ? requestedNode : selectionController.selectedNode
        if (!node)
            node = mnemonicNavigation.currentNode
        if (!node)
            node = kvrdAdapter.node
        if (node)
            mnemonicNavigation.visitNode(node)
        object3DInitialized = true
        object3DActive = true
        if (activatePanel !== false)
            workspaceController.openWorkspacePanel("mnemonic")
    }

    // Hides and releases the scheme; nothing when it is neither shown nor open.
    function hideObject3DWorkspace() {
        if (!object3DActive && !workspaceController.workspacePanelOpen("mnemonic"))
            return
        const scheme = schemeItem()
        if (scheme && typeof scheme.cancelPreparation === "function")
            scheme.cancelPreparation()
        object3DInitialized = false
        object3DActive = false
        workspaceController.hideWorkspacePanel("mnemonic")
    }

    // Opens the live spectrum panel, showing a point node there, and
    // connects the device it then shows.
    function openLiveSpectrum(node) {
        if (node && recordsController.isPointNode(node) === true)
            liveSpectrumView.openPoint(normalizedUuid(node.uuid))
        workspaceController.openWorkspacePanel("liveSpectrum")
        if (String(liveSpectrumView.deviceUuid) !== "")
            livePlotSelection.connectDevice(liveSpectrumView.deviceUuid)
    }

    function handleDockWindowClosed(panelName) {
        workspaceController.handleDockWindowClosed(panelName)
    }

    function restoreDockPanel(panelName) {
        workspaceController.restoreDockPanel(panelName)
    }

    function dockWindow(panelName) {
        return workspaceController.dockWindow(panelName)
    }

    function updateDockDropPreview(name, globalX, globalY) {
        workspaceController.updateDockDrop(name, globalX, globalY)
    }

    function finishDockDrop(name, globalX, globalY) {
        workspaceController.finishDockDrop(name, globalX, globalY)
    }

    function restoreDefaultPanelLayout() {
        object3DInitialized = false
        object3DActive = false
        workspaceController.restoreDefaultLayout()
    }

    function togglePanelMaximized(panelName) {
        workspaceController.togglePanelMaximized(panelName)
    }

    // Cancels a running drag, else restores a maximised panel of the active
    // detached window, else the main one; false when there was nothing to do.
    function restoreExpandedPanel(): bool {
        if (workspaceController.embeddedDragPanel !== "") {
            workspaceController.cancelEmbeddedDrag()
            return true
        }
        if (workspaceController.restoreActiveWorkspacePanel())
            return true
        if (maximizedPanel === "")
            return false
        maximizedPanel = ""
        later(() => explorer.forceActiveFocus())
        return true
    }

    // Steps to the previous (negative direction) or next record, wrapping.
    function navigateRecord(direction): bool {
        const records = recordsController
        if (!records || records.hasRecords !== true)
            return false
        const moved = Number(direction) < 0 ? records.previous() : records.next()
        return moved === true
    }

    function openMarkerSettings() {
        const w = markersWindowObject
        if (w && typeof w.openMarkers === "function")
            w.openMarkers()
    }

    // The pane toggles: the live spectrum re-opens unless it is on screen,
    // the messages panel opens through openMessages, three panels come
    // forward while not on screen, the others toggle.
    function handlePanelToggled(panel) {
        if (panel === "liveSpectrum") {
            if (workspaceController.workspacePanelOpen("liveSpectrum") && liveSpectrumView.panelShown)
                closeWorkspacePanel("liveSpectrum")
            else
                openLiveSpectrum(selectionController ? selectionController.selectedNode : null)
            return
        }
        if (panel === "messages" && !workspaceController.workspacePanelOpen("messages")) {
            openMessages()
            return
        }
        if ((panel === "pointTable" && !pointTablePane.visible) || (panel === "oscilloscope" && !scopePane.panelShown)
                || (panel === "signal" && !signalPane.visible)) {
            workspaceController.openWorkspacePanel(panel)
            return
        }
        toggleWorkspacePanel(panel)
    }

    function preparePanelShutdown() {
        livePlotSelection.closeAll()
        rememberContext()
        archiveOpenTimer.stop()
        classifierResultOpenTimer.stop()
        pendingClassifierResult = null
        const scheme = schemeItem()
        if (scheme && typeof scheme.cancelPreparation === "function")
            scheme.cancelPreparation()
        object3DInitialized = false
        object3DActive = false
        spectrumWorkspace.shutdown()
        workspaceController.cancelEmbeddedDrag()
        workspaceController.prepareForShutdown()
    }

    // Workspace context ------------------------------------------------------------

    // Calls a member that a later pane brings, when the target has it.
    function callMember(target, name, args) {
        if (target && typeof target[name] === "function")
            target[name].apply(target, args)
    }

    // A UUID as text without braces, in lower case ("" for a missing value).
    function normalizedUuid(value): string {
        return isMissing(value) ? "" : String(value).replace(/[{}]/g, "").toLowerCase()
    }

    function isRecord(value): bool {
        return value !== null && typeof value === "object" && !Array.isArray(value)
    }

    // A member of a stored context that is text, else "".
    function contextText(context, name): string {
        return isRecord(context) && typeof context[name] === "string" ? context[name] : ""
    }

    function openProjectPath(): string {
        return session && !isMissing(session.filePath) ? String(session.filePath) : ""
    }

    function projectLoaded(): bool {
        return !!session && session.loaded === true
    }

    function storedContext() {
        let stored = null
        try {
            stored = session && typeof session.workspaceContext === "function" ? session.workspaceContext() : null
        } catch (error) {
            stored = null
        }
        return isRecord(stored) ? stored : {}
    }

    function storedContextNamesNode(): bool {
        return contextText(storedContext(), "nodeUuid") !== ""
    }

    // The records count of a restoring load: 250..50000, 250 when absent.
    function contextLimit(value): int {
        const count = typeof value === "number" && isFinite(value) ? Math.floor(value) : 0
        return count <= 0 ? 250 : Math.min(50000, Math.max(250, count))
    }

    // The stored tag filters that are objects with a text tag, the first 50.
    function contextTags(value) {
        if (!Array.isArray(value))
            return []
        return value.filter(entry => isRecord(entry) && typeof entry.tag === "string").slice(0, 50)
    }

    function buildContext(node) {
        const row = mnemonicNavigation.currentRow
        const plots = Array.isArray(spectrumWorkspace.scriptPlots) ? spectrumWorkspace.scriptPlots : []
        const plot = spectrumWorkspace.activeId === "script" ? plots[spectrumWorkspace.activeScriptIndex] : null
        const raw = recordsController.rawResults
        const tags = Array.isArray(recordsController.selectedTagFilters) ? recordsController.selectedTagFilters : []
        const text = value => isMissing(value) ? "" : String(value)
        return {
            version: 1,
            nodeUuid: normalizedUuid(kvrdAdapter.nodeUuid(node)),
            nodeKey: text(mnemonicNavigation.keyForNode(node)),
            recordKey: text(selectionController.selectedRecordKey),
            dateFrom: text(recordsController.dateFrom),
            dateTo: text(recordsController.dateTo),
            tag: text(recordsController.resultTag),
            tags: tags.map(entry => ({ tag: text(entry.tag), fromText: text(entry.fromText),
                                       toText: text(entry.toText) })),
            limit: Math.max(Number(recordsController.initialLoadLimit) || 0, raw ? raw.length : 0),
            mnemonicKey: text(mnemonicNavigation.currentKey),
            mnemonicUuid: row ? normalizedUuid(row.nodeId) : "",
            mnemonicActive: object3DActive,
            metric: text(trendController.selectedMetricKey),
            scriptTitle: plot && !isMissing(plot.title) ? String(plot.title) : "",
            expanded: routeTreeModel.allRows.filter(entry => entry.expanded === true).slice(0, 1500)
                          .map(entry => ({ key: text(entry.key), uuid: normalizedUuid(entry.nodeId) }))
        }
    }

    // Stores the context when it may be taken and changed; a failed store
    // leaves the last text, so the next tick tries again.
    function rememberContext(): bool {
        if (!workspaceReady || restoringWorkspaceContext || pendingRecordContext || workspaceController.shutdownSaved)
            return false
        if (contextProject !== openProjectPath() || !projectLoaded())
            return false
        if (recordsController.loading || recordsController.detailsLoading)
            return false
        const node = selectionController.selectedNode
        if (!node)
            return false
        const context = buildContext(node)
        const text = JSON.stringify(context)
        if (text === lastSavedContext)
            return false
        let saved = false
        try {
            saved = session.saveWorkspaceContext(context) === true
        } catch (error) {
            saved = false
        }
        if (saved)
            lastSavedContext = text
        return saved
    }

    function beginContextRestore() {
        contextProject = openProjectPath()
        liveSpectrumView.restore(contextProject)
        callMember(liveTrends, "restore", [contextProject])
        pendingWorkspaceContext = storedContext()
        restoringWorkspaceContext = contextText(pendingWorkspaceContext, "nodeUuid") !== ""
        if (restoringWorkspaceContext)
            contextRestoreTimer.restart()
    }

    // The route row of the context's node: its key when that row still has
    // the UUID, else the first row with the UUID.
    function contextRow(context, uuid) {
        const rows = routeTreeModel.allRows
        const byKey = routeTreeModel.rowByKey(contextText(context, "nodeKey"))
        if (byKey && normalizedUuid(byKey.nodeId) === uuid)
            return byKey
        for (let i = 0; i < rows.length; ++i) {
            if (normalizedUuid(rows[i].nodeId) === uuid)
                return rows[i]
        }
        return null
    }

    // First stage: node, period, tags, tree expansion and scheme; the
    // records load with the stored count.
    function restoreContextNode() {
        if (!workspaceActive)
            return
        if (!workspaceReady || !workspaceController.stateLoaded) {
            contextRestoreTimer.restart()
            return
        }
        const context = pendingWorkspaceContext
        const uuid = normalizedUuid(contextText(context, "nodeUuid"))
        if (uuid === "" || !projectLoaded() || routeTreeModel.allRows.length === 0) {
            restoringWorkspaceContext = false
            return
        }
        const row = contextRow(context, uuid)
        if (!row) {
            restoringWorkspaceContext = false
            operationNotice("context-unavailable", "Рабочий контекст изменился",
                            "Ранее выбранный элемент удалён. Выберите другой элемент маршрута.", "info")
            return
        }
        restoringDiagnosticContext = true
        try {
            const node = row.sourceNode
            recordsController.dateFrom = contextText(context, "dateFrom")
            recordsController.dateTo = contextText(context, "dateTo")
            recordsController.setPreferredResultTag(contextText(context, "tag"))
            recordsController.selectedTagFilters = contextTags(context.tags)
            recordsController.resultTag = contextText(context, "tag")
            pendingRecordContext = recordsController.isPointNode(node) === true ? context : null
            nodeRecordsTimer.stop()
            routeController.activateNode(node, true, "tree")
            lastKvrdRefreshKey = kvrdRefreshKey()
            restoreExpansion(context.expanded)
            routeTreeModel.revealNode(node, row.nodeId)
            restoreMnemonic(context, row)
            nodeRecordsTimer.stop()
            pendingRecordsNode = null
            recordsController.loadSelectedTags(node, contextLimit(context.limit))
        } catch (error) {
            // A failing step ends the restore like a finished one.
        } finally {
            restoringDiagnosticContext = false
            restoringWorkspaceContext = false
        }
    }

    // Expands exactly the rows whose key and UUID the stored list names.
    function restoreExpansion(stored) {
        const wanted = Object.create(null)
        const list = Array.isArray(stored) ? stored.slice(0, 1500) : []
        for (const entry of list) {
            if (isRecord(entry) && typeof entry.key === "string")
                wanted[entry.key + "|" + normalizedUuid(typeof entry.uuid === "string" ? entry.uuid : "")] = true
        }
        for (const row of routeTreeModel.allRows)
            row.expanded = wanted[String(row.key) + "|" + normalizedUuid(row.nodeId)] === true
        routeTreeModel.rebuild()
    }

    // The scheme visits the stored key only while its row keeps the UUID.
    function restoreMnemonic(context, selectedRow) {
        const key = contextText(context, "mnemonicKey")
        const row = key !== "" ? routeTreeModel.rowByKey(key) : null
        if (!row || normalizedUuid(row.nodeId) !== normalizedUuid(contextText(context, "mnemonicUuid")))
            return
        mnemonicNavigation.visitKey(key)
        mnemonicNavigation.preservedSelectionKey = String(selectedRow.key)
        object3DInitialized = context.mnemonicActive === true
        object3DActive = context.mnemonicActive === true
    }

    // Second stage, once the records loaded: record, metric and script plot.
    function restorePendingRecordContext() {
        const context = pendingRecordContext
        pendingRecordContext = null
        const key = contextText(context, "recordKey")
        const index = key !== "" ? recordsModel.indexByKey(key) : -1
        if (index >= 0)
            recordsController.select(index)
        else if (key !== "")
            operationNotice("record-context-unavailable", "Выбор записи обновлён",
                            "Прежняя запись недоступна с сохранёнными фильтрами.", "info")
        const metric = contextText(context, "metric")
        const metricIndex = metric !== "" ? trendController.metricIndexByKey(metric) : -1
        if (metricIndex >= 0)
            trendController.selectMetric(metricIndex)
        restoreChartTimer.title = contextText(context, "scriptTitle")
        restoreChartTimer.attempts = 0
        if (restoreChartTimer.title !== "")
            restoreChartTimer.restart()
    }

    // Selects the script plot of the stored title, sought at most 100 times.
    function reselectScriptPlot() {
        const plots = Array.isArray(spectrumWorkspace.scriptPlots) ? spectrumWorkspace.scriptPlots : []
        for (let i = 0; i < plots.length; ++i) {
            if (plots[i] && String(plots[i].title) === restoreChartTimer.title) {
                spectrumWorkspace.selectScript(i)
                restoreChartTimer.title = ""
                return
            }
        }
        restoreChartTimer.attempts += 1
        if (restoreChartTimer.attempts < 100)
            restoreChartTimer.restart()
        else
            restoreChartTimer.title = ""
    }

    // Set from the session's projectAboutToChange to its projectChanged: a
    // bridge detach in between belongs to a project replacement.
    property bool projectReplacing: false
    // While the editor has the bridge detached for an edit of the open
    // project: the selection and the mnemonic level by key and UUID, taken
    // before the route rows let go of their nodes; null otherwise.
    property var heldEditSelection: null

    function handleProjectAboutToChange() {
        projectReplacing = true
        heldEditSelection = null
        liveSpectrumView.clearPoints()
        rememberContext()
        pendingRecordContext = null
        contextRestoreTimer.stop()
    }

    // An edit of the open project keeps its node objects, so the route rows
    // are built again around the selected node for renames to reach them.
    // An edit that left the bridge without a node ends here as a refresh.
    function handleProjectChanged() {
        projectReplacing = false
        if (heldEditSelection !== null) {
            heldEditSelection = null
            routeController.heldRoute = null
            lastKvrdRefreshKey = ""
            handleKvrdRefreshed()
        }
        if (contextProject !== openProjectPath())
            beginContextRestore()
        else if (workspaceActive && !restoringWorkspaceContext && projectLoaded())
            routeController.rebuild(selectionController.selectedNode)
    }

    // The bridge lost its node while the same project stays open and no
    // replacement was announced: the editor has detached it for an edit.
    function bridgeDetachedForEdit(): bool {
        return !projectReplacing && !restoringWorkspaceContext && isMissing(kvrdAdapter.node) && projectLoaded()
               && contextProject !== "" && contextProject === openProjectPath()
               && routeTreeModel.allRows.length > 0
    }

    // The edit may delete or replace any node: the selection and the level
    // are kept by key and UUID, and the route rows let go of their nodes.
    function holdRouteForEdit() {
        const node = selectionController.selectedNode
        const navigation = mnemonicNavigation
        const level = navigation.currentRow
        heldEditSelection = {
            uuid: node ? normalizedUuid(kvrdAdapter.nodeUuid(node)) : "",
            key: node ? String(navigation.keyForNode(node)) : "",
            mnemonicKey: String(navigation.currentKey),
            mnemonicUuid: level ? normalizedUuid(level.nodeId) : "",
            history: navigation.history.slice(),
            historyIndex: navigation.historyIndex,
            preservedSelectionKey: String(navigation.preservedSelectionKey)
        }
        lastKvrdRefreshKey = kvrdRefreshKey()
        routeController.release()
    }

    // The row of a kept key and UUID: the key while its row keeps the UUID,
    // else the first row with the UUID.
    function heldRow(key, uuid) {
        if (uuid === "")
            return null
        const byKey = key !== "" ? routeTreeModel.rowByKey(key) : null
        if (byKey && normalizedUuid(byKey.nodeId) === uuid)
            return byKey
        for (const row of routeTreeModel.allRows) {
            if (normalizedUuid(row.nodeId) === uuid)
                return row
        }
        return null
    }

    // The bridge has the project back (at its first root): the route is
    // built again with the kept expansion, and the kept node, found by UUID,
    // stays selected with its records; the bridge is pointed back at it and
    // the mnemonic level comes back. A node the edit deleted falls back to
    // the bridge's node, as after any refresh.
    function resumeAfterEdit() {
        const held = heldEditSelection
        heldEditSelection = null
        const bridgeNode = kvrdAdapter.node
        routeController.rebuildHeld(bridgeNode)
        const row = heldRow(held.key, held.uuid)
        const node = row && row.sourceNode ? row.sourceNode : null
        if (!node) {
            lastKvrdRefreshKey = kvrdRefreshKey()
            routeController.select(routeController.currentRoot, bridgeNode, true)
            actOnBridgeNode(bridgeNode)
            return
        }
        const sameNode = selectionController.selectedNode === node
        restoringDiagnosticContext = true
        try {
            // The route is the node's own root: choosing another route would
            // clear the node and its record.
            const branch = routeAdapter.parentBranch(node)
            selectionController.selectedRoute = branch.length > 0 ? branch[0] : node
            selectionController.selectNode(node)
            if (kvrdAdapter.node !== node)
                kvrdAdapter.activateNode(node)
            const record = selectionController.selectedRecord
            kvrdAdapter.setCurrentResult(record && record.rawResult ? record.rawResult : null)
            lastKvrdRefreshKey = kvrdRefreshKey()
            restoreHeldMnemonic(held)
        } finally {
            restoringDiagnosticContext = false
        }
        // The same node keeps its records; a node the edit replaced by one
        // with the same UUID loads them anew.
        if (!sameNode)
            scheduleNodeRecords(node)
        routeController.prepareAllPointExceedances(resultAdapter, recordsController.resultTag)
        Qt.callLater(explorer.syncRouteSelection) // qmllint disable type
    }

    // The route panel's highlight follows the selected node's row, whose key
    // an edit may have changed while the node stayed selected.
    function syncRouteSelection() {
        routePane.syncSelectedNode()
    }

    // The kept level and its history while its row keeps key and UUID; the
    // level alone when the row moved; nothing when it is gone.
    function restoreHeldMnemonic(held) {
        const navigation = mnemonicNavigation
        const row = heldRow(held.mnemonicKey, held.mnemonicUuid)
        if (!row)
            return
        if (String(row.key) === held.mnemonicKey) {
            navigation.history = held.history
            navigation.historyIndex = held.historyIndex
            navigation.currentKey = held.mnemonicKey
        } else {
            navigation.visitKey(row.key)
        }
        const preserved = held.preservedSelectionKey
        navigation.preservedSelectionKey = preserved !== "" && routeTreeModel.rowByKey(preserved) ? preserved : ""
    }

    // Selection chain ---------------------------------------------------------------

    function isMissing(value) {
        return value === null || value === undefined
    }

    // Whether an answer's request id is the stored one, compared as text.
    function sameRequest(storedId, answerId) {
        return !isMissing(storedId) && !isMissing(answerId) && String(answerId) === String(storedId)
    }

    // The bridge node's context key, "|" and the current result's key.
    function kvrdRefreshKey(): string {
        const node = kvrdAdapter.node
        const result = kvrdAdapter.currentLastResult
        const resultKey = result ? String(resultAdapter.resultKey(result, kvrdAdapter.nodeName(node))) : "no-result"
        return String(kvrdAdapter.nodeContextKey(node)) + "|" + resultKey
    }

    function refreshMasterValues(result) {
        const values = masterValuesAdapter.normalize(resultAdapter.extractMasterValues(result ? result : null))
        normalizedMasterValues = Array.isArray(values) ? values : []
    }

    function activationOpensMnemonic(): bool {
        return routeController.lastActivationSource !== "tree"
    }

    // The second point-workspace opening after a refresh, one turn later with
    // the node and source of that moment; one named function so that the
    // deferred calls of one turn fold into one.
    function reopenPointWorkspace() {
        openPointWorkspace(kvrdAdapter.node, activationOpensMnemonic())
    }

    function handleKvrdRefreshed() {
        if (!workspaceActive || restoringDiagnosticContext)
            return
        if (heldEditSelection !== null) {
            if (!isMissing(kvrdAdapter.node))
                resumeAfterEdit()
            return
        }
        if (bridgeDetachedForEdit()) {
            holdRouteForEdit()
            return
        }
        const key = kvrdRefreshKey()
        if (key === lastKvrdRefreshKey)
            return
        lastKvrdRefreshKey = key
        const node = kvrdAdapter.node
        routeController.refresh(node)
        actOnBridgeNode(node)
    }

    // The steps of a refresh after the route rows: the point workspace, the
    // master values and the node's records.
    function actOnBridgeNode(node) {
        openPointWorkspace(node, activationOpensMnemonic())
        normalizedMasterValues = []
        scheduleNodeRecords(node)
        Qt.callLater(explorer.reopenPointWorkspace) // qmllint disable type
    }

    function handleNodeActivated(node) {
        if (restoringWorkspaceContext)
            return
        if (!mnemonicSelectionOnly) {
            mnemonicNavigation.preservedSelectionKey = ""
            openPointWorkspace(node, activationOpensMnemonic())
        }
        scheduleNodeRecords(node)
        const source = routeController.lastActivationSource
        if (!pointSelected || !automaticWorkspaceOpeningEnabled || (source !== "tree" && source !== "mnemonic"))
            return
        if (!pointSignalView) {
            workspaceController.openWorkspacePanel("signal")
            return
        }
        const wanted = livePlotSelection && livePlotSelection.requestedDevice
                       ? String(livePlotSelection.requestedDevice) : ""
        const recorder = session ? session.recorder : null
        const connected = recorder && recorder.connectionDeviceUuid ? String(recorder.connectionDeviceUuid) : ""
        if (wanted !== "" && wanted !== connected)
            pointConnectionTimer.restart()
    }

    function handleRecordSelected(record) {
        cancelActivePreviewRequests()
        analysisController.setRecord(record ? record : null)
        const raw = record && record.rawResult ? record.rawResult : null
        kvrdAdapter.setCurrentResult(raw)
        if (raw && raw.classifierResult) {
            refreshMasterValues(null)
            pendingClassifierResult = raw.classifierResult
            classifierResultOpenTimer.restart()
            return
        }
        refreshMasterValues(raw)
        if (!raw)
            return
        const points = record.spectrumPoints ? record.spectrumPoints : []
        if (points.length > 1)
            analysisController.useEmbeddedSpectrum(points)
        retrySignalPreview()
        previewVisibilityTimer.restart()
    }

    function handleSignalPreviewLoaded(requestId, sourceResult, points, metadata) {
        if (!sameRequest(activeSignalPreviewRequestId, requestId) || !previewBelongsToSelectedRecord(sourceResult))
            return
        activeSignalPreviewRequestId = null
        analysisController.applySignalPreview(points, metadata)
    }

    // The bulk marker window consumes its own previews.
    function isMarkerPreview(requestId): bool {
        const w = markersWindowObject
        return !!w && typeof w.isMarkerPreviewRequest === "function" && w.isMarkerPreviewRequest(requestId) === true
    }

    function handleSpectrumPreviewLoaded(requestId, sourceResult, points, metadata) {
        if (isMarkerPreview(requestId))
            return
        if (sameRequest(comparisonSpectrumRequestId, requestId)) {
            comparisonSpectrumRequestId = null
            analysisController.applyComparisonSpectrumPreview(points, metadata)
            return
        }
        if (!sameRequest(activeSpectrumPreviewRequestId, requestId) || !previewBelongsToSelectedRecord(sourceResult))
            return
        activeSpectrumPreviewRequestId = null
        analysisController.applySpectrumPreview(points, metadata)
    }

    function handlePreviewFailed(previewType, requestId, message) {
        const spectrum = previewType === "spectrum"
        if (spectrum && isMarkerPreview(requestId))
            return
        if (spectrum && !isMissing(comparisonSpectrumRequestId)
                && (isMissing(requestId) || sameRequest(comparisonSpectrumRequestId, requestId))) {
            comparisonSpectrumRequestId = null
            analysisController.failComparisonSpectrumPreview(message)
            return
        }
        if (!analysisController.selectedRecord)
            return
        if (!isMissing(requestId)) {
            if (previewType === "signal") {
                if (!sameRequest(activeSignalPreviewRequestId, requestId))
                    return
                activeSignalPreviewRequestId = null
            } else if (spectrum) {
                if (!sameRequest(activeSpectrumPreviewRequestId, requestId))
                    return
                activeSpectrumPreviewRequestId = null
            }
        }
        analysisController.failPreview(previewType, message)
    }

    function cancelSignalRangeRequest() {
        kvrdAdapter.cancelPreview("signal", activeSignalPreviewRequestId)
        activeSignalPreviewRequestId = null
        analysisController.signalLoading = false
        analysisController.updatePreviewStatus()
    }

    function requestSignalRange(startSample, sampleCount, pointLimit) {
        if (!signalPreviewVisible) {
            analysisController.signalLoading = false
            analysisController.updatePreviewStatus()
            return
        }
        const record = analysisController.selectedRecord
        const raw = record && record.rawResult ? record.rawResult : null
        if (!raw)
            return
        kvrdAdapter.cancelPreview("signal", activeSignalPreviewRequestId)
        activeSignalPreviewRequestId = null
        const id = kvrdAdapter.requestSignalPreview(raw, pointLimit, startSample, sampleCount, "auto")
        activeSignalPreviewRequestId = isMissing(id) ? null : id
    }

    function requestComparisonSpectrum(rawResult, maximumFrequency) {
        if (!workspaceActive)
            return
        kvrdAdapter.cancelPreview("spectrum", comparisonSpectrumRequestId)
        comparisonSpectrumRequestId = null
        const id = kvrdAdapter.requestSpectrumPreview(rawResult, analysisController.spectrumPointBudget,
                                                      maximumFrequency)
        comparisonSpectrumRequestId = isMissing(id) ? null : id
        if (comparisonSpectrumRequestId === null)
            analysisController.failComparisonSpectrumPreview(kvrdAdapter.errorMessage)
    }

    function handleRecordsLoaded() {
        routeController.prepareAllPointExceedances(resultAdapter, recordsController.resultTag)
        trendController.rebuild()
        if (pendingRecordContext)
            restorePendingRecordContext()
    }

    // A saved rule changed: the records reload, and the route's states follow
    // the current tag (the tag of the signal is not used).
    function handleRuleChanged() {
        recordsController.reload()
        const tag = isMissing(recordsController.resultTag) ? "" : String(recordsController.resultTag)
        if (tag !== "")
            routeController.recalculateAllPointExceedances(resultAdapter, tag)
    }

    function handleRecordCollectionChanged(pointUuid) {
        let node = selectionController.selectedNode
        if (!node)
            node = recordsController.currentNode
        if (!node)
            node = kvrdAdapter.currentNode()
        if (!node || !recordsController.isPointNode(node))
            return
        if (normalizedUuid(kvrdAdapter.nodeUuid(node)) === normalizedUuid(pointUuid))
            scheduleNodeRecords(node)
    }

    // Node records and previews -------------------------------------------------

    function scheduleNodeRecords(node) {
        if (!workspaceActive) {
            pendingRecordsNode = node ? node : null
            return
        }
        recordsController.cancelPendingLoad()
        pendingRecordsNode = node ? node : null
        cancelActivePreviewRequests()
        nodeRecordsTimer.restart()
    }

    function loadPendingNodeRecords() {
        if (!workspaceActive)
            return
        const node = pendingRecordsNode
        pendingRecordsNode = null
        if (!node)
            return
        const tags = recordsController.selectedResultTags
        const count = !!tags && tags.length > 0 ? recordsController.loadLimit : recordsController.initialLoadLimit
        recordsController.loadSelectedTags(node, count)
    }

    function cancelActivePreviewRequests() {
        kvrdAdapter.cancelPreview("signal", activeSignalPreviewRequestId)
        kvrdAdapter.cancelPreview("spectrum", activeSpectrumPreviewRequestId)
        kvrdAdapter.cancelPreview("spectrum", comparisonSpectrumRequestId)
        activeSignalPreviewRequestId = null
        activeSpectrumPreviewRequestId = null
        comparisonSpectrumRequestId = null
    }

    function syncVisiblePreviews() {
        if (!workspaceActive)
            return
        if (workspaceController.transitioning) {
            previewVisibilityTimer.restart()
            return
        }
        if (!isMissing(activeSpectrumPreviewRequestId))
            kvrdAdapter.cancelPreview("spectrum", activeSpectrumPreviewRequestId)
        activeSpectrumPreviewRequestId = null
        analysisController.spectrumLoading = false
        if (signalPreviewVisible && !analysisController.hasSignal && analysisController.signalError === "")
            retrySignalPreview()
        analysisController.updatePreviewStatus()
    }

    // Requests the selected record's signal preview when none is in flight
    // and the signal panel is on screen; true when a request was made.
    function retrySignalPreview(): bool {
        if (!workspaceActive || !signalPreviewVisible)
            return false
        const record = analysisController.selectedRecord
        const raw = record && record.rawResult ? record.rawResult : null
        if (!raw || raw.classifierResult || !isMissing(activeSignalPreviewRequestId))
            return false
        analysisController.beginSignalLoading()
        const id = kvrdAdapter.requestSignalPreview(raw, analysisController.signalPointBudget, 0, NaN, "auto")
        activeSignalPreviewRequestId = isMissing(id) ? null : id
        if (activeSignalPreviewRequestId === null) {
            analysisController.failPreview("signal", kvrdAdapter.errorMessage)
            return false
        }
        return true
    }

    function previewBelongsToSelectedRecord(sourceResult): bool {
        const record = analysisController.selectedRecord
        if (!record || !sourceResult)
            return false
        if (sourceResult === record.rawResult)
            return true
        return String(record.key) === String(resultAdapter.resultKey(sourceResult, record.pointName))
    }

    // Live point plots ------------------------------------------------------------

    // Opens, or brings to the front, the oscilloscope window of one channel
    // of a node; a channel without a live input opens nothing.
    function addPointPlot(node, channelIndex) {
        livePlotSelection.openWindow(node, Number(channelIndex))
    }

    // The show-values switch of the point table, stored at once.
    function setShowPointValues(enabled) {
        livePlotSelection.setShowPointValues(enabled)
    }

    // Mnemonic navigation and tool windows ------------------------------------

    // The scheme view follows the navigation's key once it is loaded.
    function forwardNavigationKey() {
        const item = schemeItem()
        if (item && item.navigationKey !== undefined)
            item.navigationKey = mnemonicNavigation.currentKey
    }

    // A node's name as text; "" without a node or a name.
    function schemeNodeName(node): string {
        const name = node ? kvrdAdapter.nodeProperty(node, "name") : undefined
        return isMissing(name) ? "" : String(name)
    }

    // The scheme view's component: the scheme workspace with the 3D module,
    // else its fallback page.
    function schemeViewUrl(): url {
        const available = !!session && session.quick3DAvailable === true
        return Qt.resolvedUrl(available ? "views/Object3DWorkspace.qml" : "views/Object3DUnavailable.qml")
    }

    // The Loader builds in the background inside the explorer, and Qt 6.4
    // crashes when a Loader is let go mid-build (a ComboBox being made): a
    // build under way finishes before the view goes.
    function syncSchemeLoader() {
        const loader = object3DWorkspaceLoader
        if (object3DInitialized && mnemonicNavigation.hasScheme)
            loader.active = true
        else if (loader.status !== Loader.Loading)
            loader.active = false
    }

    // Hands a freshly loaded scheme view its context; members the view does
    // not declare are left out.
    function handSchemeContext(item) {
        if (!item)
            return
        if ("workspaceActive" in item)
            item.workspaceActive = Qt.binding(() => explorer.workspaceActive)
        // The explorer's own session (the host's), which the view's default
        // (the root context's) need not be.
        if ("session" in item && session)
            item.session = session
        if ("livePlotSelection" in item && livePlotSelection)
            item.livePlotSelection = livePlotSelection
        item.selectedNode = object3DSelectedNode
        item.routeModel = routeTreeModel
        if ("navigationKey" in item)
            item.navigationKey = mnemonicNavigation.currentKey
    }

    // The loaded view follows the scheme's node.
    function followSchemeNode() {
        const item = schemeItem()
        if (!item)
            return
        item.selectedNode = object3DSelectedNode
        if ("navigationKey" in item)
            item.navigationKey = mnemonicNavigation.currentKey
    }

    // A node opened on the scheme: groups and objects are navigated into,
    // points are not.
    function openSchemeNode(node) {
        const key = mnemonicNavigation.keyForNode(node)
        const row = mnemonicNavigation.rowByKey(key)
        if (row && !mnemonicNavigation.isPoint(row))
            mnemonicNavigation.openKey(key)
    }

    // Notices of the shown model under "model:" + its source: "progress"
    // while it loads, then "success" or "error", or the closed text when the
    // view goes or turns to another model before its model opened.
    function reportModelState() {
        const scheme = object3DActive ? schemeItem() : null
        const key = scheme && scheme.modelFileEntered === true ? "model:" + String(scheme.modelSource) : ""
        if (pendingModelNoticeKey !== "" && pendingModelNoticeKey !== key) {
            const closedKey = pendingModelNoticeKey
            pendingModelNoticeKey = ""
            operationNotice(closedKey, "Просмотр модели закрыт", pendingModelNoticeName, "info")
        }
        if (key === "")
            return
        const node = object3DSelectedNode
        const name = node ? schemeNodeName(node) : "Модель"
        if (scheme.modelUnavailable === true) {
            pendingModelNoticeKey = ""
            const message = isMissing(scheme.modelMessage) ? "" : String(scheme.modelMessage)
            operationNotice(key, "Не удалось открыть модель", name + " · " + message, "error")
        } else if (scheme.modelReady === true || (scheme.modelIs2D === true && scheme.modelSceneVisible === true)) {
            pendingModelNoticeKey = ""
            operationNotice(key, "Модель открыта", name, "success")
        } else if (scheme.modelLoading === true || scheme.loadingCoverVisible === true) {
            pendingModelNoticeKey = key
            pendingModelNoticeName = name
            operationNotice(key, "Загрузка модели", name, "progress")
        }
    }

    // One model report per event-loop turn however many changes ask for it.
    function scheduleModelReport() {
        Qt.callLater(explorer.reportModelState) // qmllint disable type
    }

    // A node chosen on the scheme: the scheme stays where it is while the
    // route controller activates the node; a point is also shown by an open
    // live spectrum panel.
    function activateMnemonicNode(node) {
        mnemonicNavigation.preservedSelectionKey = mnemonicNavigation.keyForNode(node)
        const before = mnemonicSelectionOnly
        mnemonicSelectionOnly = true
        try {
            routeController.activateNode(node, true, "mnemonic")
        } finally {
            mnemonicSelectionOnly = before
        }
        if (recordsController.isPointNode(node) === true && workspaceController.workspacePanelOpen("liveSpectrum"))
            callMember(liveSpectrumView, "openPoint", [normalizedUuid(kvrdAdapter.nodeUuid(node))])
    }

    // A classifier result opens in the graphs pane after a short delay.
    function openClassifierResultInMainWindow(result) {
        if (!result || isMissing(result.result_id)) {
            operationNotice("classifier-open-error", "Не удалось открыть результат", "Не найден сохранённый расчёт CSV",
                            "error")
            return
        }
        pendingClassifierResult = result
        classifierResultOpenTimer.restart()
    }

    function openPendingClassifierResult() {
        if (!workspaceActive)
            return
        if (!pendingClassifierResult || workspaceController.shutdownSaved)
            return
        if (recordsController.loading || recordsController.detailsLoading || workspaceController.transitioning) {
            classifierResultOpenTimer.restart()
            return
        }
        if (maximizedPanel !== "" && maximizedPanel !== "spectrum") {
            workspaceController.togglePanelMaximized(maximizedPanel)
            classifierResultOpenTimer.restart()
            return
        }
        if (workspaceController.owner("spectrum")) {
            workspaceController.restoreDockPanel("spectrum")
            classifierResultOpenTimer.restart()
            return
        }
        const result = pendingClassifierResult
        pendingClassifierResult = null
        if (spectrumWorkspace.openClassifierResult(result) !== true) {
            const error = spectrumWorkspace.storageError ? String(spectrumWorkspace.storageError) : ""
            operationNotice("classifier-open-error", "Не удалось открыть результат",
                            error !== "" ? error : "В расчёте нет графиков", "error")
            return
        }
        hideObject3DWorkspace()
        workspaceController.openWorkspacePanel("spectrum")
        trafficLightSettingsWindow.hide()
        if (mainWorkspaceWindow) {
            mainWorkspaceWindow.raise()
            mainWorkspaceWindow.requestActivate()
        }
    }

    // Whether a group or object node names a scheme model.
    function nodeHasModel(node): bool {
        const name = kvrdAdapter.nodeProperty(node, "model3DName")
        return kvrdAdapter.nodeProperty(node, "scheme3DActive") === true && !isMissing(name)
                && String(name).trim() !== ""
    }

    // The scheme after a node activation: a shown scheme follows the node; a
    // group or object with a model opens it (not raising the panel when the
    // choice came from the route tree).
    function openPointWorkspace(node, activateMnemonicPanel) {
        if (restoringWorkspaceContext || !workspaceActive || !node || !automaticWorkspaceOpeningEnabled)
            return
        const preserved = String(mnemonicNavigation.preservedSelectionKey)
        if (mnemonicSelectionOnly || (preserved !== "" && preserved === String(mnemonicNavigation.keyForNode(node))))
            return
        mnemonicNavigation.preservedSelectionKey = ""
        const shown = object3DActive || workspaceController.workspacePanelOpen("mnemonic")
        if (recordsController.isPointNode(node) === true) {
            if (shown)
                showObject3DWorkspace(node, false)
            return
        }
        selectionController.clearRecord()
        const hasModel = nodeHasModel(node)
        if (hasModel || shown)
            showObject3DWorkspace(node, activateMnemonicPanel === false ? false : hasModel)
    }

    function connectRequestedPointDevice() {
        livePlotSelection.connectRequested()
    }

    function showPointPlotMenu(node, anchor, x, y) {
        pointPlotMenu.showFor(node, anchor, x, y)
    }

    // The loaded scheme view of the mnemonic pane, else null.
    function schemeItem() {
        return object3DWorkspaceLoader.loadedView
    }

    function bindMarkersWindow() {
        const w = markersWindow
        const bindings = {
            analysisController: () => analysisController,
            bandModel: () => bandMarkersModel,
            harmonicModel: () => harmonicMarkersModel,
            signalBandModel: () => analysisController.signalBandControllerObject
                                   ? analysisController.signalBandControllerObject.bandModel : null,
            routeController: () => routeController
        }
        for (const name in bindings) {
            if (name in w)
                w[name] = Qt.binding(bindings[name])
        }
    }

    // Runs `f` on a later turn while the explorer still exists.
    function later(f) {
        const token = lifeToken
        Qt.callLater(() => { // qmllint disable type
            if (token.alive)
                f()
        })
    }

    // The cascade place of the next record window around the workspace's
    // centre in global coordinates.
    function nextRecordChartWindowPosition(windowWidth, windowHeight) {
        const centre = mapToGlobal(width / 2, height / 2)
        const step = 28 * (recordChartWindowSequence % 8)
        recordChartWindowSequence += 1
        return {
            x: Math.max(20, Math.round(centre.x - windowWidth / 2 + step)),
            y: Math.max(20, Math.round(centre.y - windowHeight / 2 + step))
        }
    }

    // A destroyed object held in a list reads as an object whose properties
    // are undefined.
    function objectAlive(item): bool {
        return !!item && typeof item.objectName === "string"
    }

    // Windows that follow the explorer's activity; the entries of destroyed
    // windows are dropped here.
    function rememberAuxiliaryWindow(window) {
        if (!window)
            return
        if (window.workspaceActive !== undefined)
            window.workspaceActive = Qt.binding(() => explorer.workspaceActive)
        const kept = auxiliaryWindows.filter(entry => explorer.objectAlive(entry))
        kept.push(window)
        auxiliaryWindows = kept
    }

    // The record with the stored plots that its result only names (the
    // bridge lists a result's plots without their series, and the graph panel
    // reads each one when it shows it): its spectrum plots read through the
    // bridge, in their order, in place of the names. Null when the result
    // names none or none can be read.
    function recordWithStoredSpectra(record) {
        const raw = record ? record.rawResult : null
        if (!raw || !sharedKvrdAdapter)
            return null
        const plots = []
        for (const descriptor of resultAdapter.plotDescriptors(raw)) {
            if (descriptor.lazy !== true || !resultAdapter.isSpectrumPlot(descriptor))
                continue
            const reply = sharedKvrdAdapter.loadPlotDetails(raw, Number(descriptor.plotIndex))
            if (reply && reply.ok === true && reply.data && reply.data.plot)
                plots.push(reply.data.plot)
        }
        if (plots.length === 0)
            return null
        const debug = raw.debugJSON && typeof raw.debugJSON === "object" ? raw.debugJSON : {}
        const copy = Object.assign({}, record)
        copy.rawResult = { debugJSON: { plots: plots, specs: debug.specs } }
        return copy
    }

    // The spectrum that the diagnostic script stored with the record.
    function openRecordSpectrum(record) {
        if (!record)
            return
        let spectrum = resultAdapter.primaryScriptSpectrumRecord(record)
        if (!spectrum) {
            const stored = recordWithStoredSpectra(record)
            spectrum = stored ? resultAdapter.primaryScriptSpectrumRecord(stored) : null
        }
        if (!spectrum) {
            operationNotice("quick-spectrum-missing", "Спектр отсутствует",
                            "В выбранной записи нет спектра, сохранённого диагностическим скриптом", "error")
            return
        }
        showRecordWindow(recordSpectrumWindowComponent.createObject(explorer, {
                                                                        recordData: spectrum,
                                                                        kvrdAdapter: sharedKvrdAdapter,
                                                                        resultAdapter: sharedResultAdapter
                                                                    }))
    }

    function openRecordSignal(record) {
        if (!record)
            return
        showRecordWindow(recordSignalWindowComponent.createObject(explorer, {
                                                                      recordData: record,
                                                                      kvrdAdapter: sharedKvrdAdapter,
                                                                      resultAdapter: sharedResultAdapter
                                                                  }))
    }

    function openRecordJson(record) {
        if (!record)
            return
        showRecordWindow(jsonViewerWindowComponent.createObject(explorer, { recordData: record }))
    }

    // A free-standing window placed by the cascade, opened by its own
    // function (open(window)) and kept as an auxiliary window.
    function showCascadedWindow(window, open) {
        if (!window)
            return
        const place = nextRecordChartWindowPosition(window.width, window.height)
        window.x = place.x
        window.y = place.y
        open(window)
        rememberAuxiliaryWindow(window)
    }

    function showRecordWindow(window) {
        showCascadedWindow(window, shown => shown.openRecord())
    }

    // Standalone windows ------------------------------------------------------------

    // The period toolbar leaves the header for its own window.
    function detachPeriod() {
        periodDetached = true
        periodResultsWindow.openPanel()
    }

    // Closing the window brings the toolbar back through its dock request.
    function togglePeriodWindow() {
        if (periodDetached)
            periodResultsWindow.close()
        else
            detachPeriod()
    }

    // A further trend window with a metric of its own, cascaded like the
    // record windows; nothing while the trends have no point selected.
    function openAdditionalTrendWindow(metricKey) {
        if (!trendController || trendController.pointNodeSelected !== true)
            return
        const window = additionalTrendWindowComponent.createObject(explorer, {
            trendController: trendController,
            localSelectedMetricKey: isMissing(metricKey) ? "" : String(metricKey),
            comparisonOwner: explorer
        })
        showCascadedWindow(window, shown => shown.openTrendsAtCurrentPosition())
    }

    // The record a detached comparison spectrum opens with; the frequency
    // limits are those of the finite frequencies (NaN without any).
    function comparisonRecord(series) {
        if (!series || typeof series !== "object")
            series = {}
        const text = name => isMissing(series[name]) ? "" : String(series[name])
        const points = Array.isArray(series.points) ? series.points : []
        let minimum = Infinity
        let maximum = -Infinity
        for (const point of points) {
            const x = point ? Number(point.x) : NaN
            if (!isFinite(x))
                continue
            minimum = Math.min(minimum, x)
            maximum = Math.max(maximum, x)
        }
        return {
            key: text("key"),
            pointName: text("pointName") || text("label") || "Спектр",
            recordTime: text("recordTime"),
            recordFileName: text("fileName"),
            tag: text("tag"),
            spectrumPoints: points,
            spectrumMinimumFrequency: isFinite(minimum) ? minimum : NaN,
            spectrumMaximumFrequency: isFinite(maximum) ? maximum : NaN,
            rmsValue: Number(series.rmsValue),
            spectrumExceedanceThreshold: Number(series.exceedanceThreshold),
            hasExceedance: Boolean(series.hasExceedance),
            stateColor: text("exceedanceColor"),
            statePriority: Number(series.statePriority),
            measurementType: text("measurementType"),
            scalarValues: Array.isArray(series.scalarValues) ? series.scalarValues : []
        }
    }

    // Takes a comparison spectrum out of the comparison view into a record
    // spectrum window; the detach is undone when no window could be made.
    function openDetachedComparisonSpectrum(index) {
        if (isMissing(index))
            return
        const series = analysisController.detachComparisonSpectrum(index)
        if (!series)
            return
        const key = isMissing(series.key) ? "" : String(series.key)
        const color = isMissing(series.color) ? "" : String(series.color)
        const window = recordSpectrumWindowComponent.createObject(explorer, {
            recordData: comparisonRecord(series),
            resultAdapter: sharedResultAdapter,
            comparisonOwnerController: analysisController,
            comparisonSpectrumKey: key,
            initialMarkerState: analysisController.markerStateForRecordKey(key),
            spectrumColor: color !== "" ? color : String(Theme.accentColor)
        })
        if (!window) {
            analysisController.restoreDetachedComparisonSpectrum(series.key)
            return
        }
        showRecordWindow(window)
    }

    // Diagnostic hooks ------------------------------------------------------------

    // Text is read as JSON (null when it does not parse); anything else is
    // taken as it is.
    function parseDiagnosticOption(value) {
        if (typeof value !== "string")
            return value
        try {
            return JSON.parse(value)
        } catch (error) {
            return null
        }
    }

    // The selected record's signals: an array or a list model, else empty.
    function diagnosticSignalList() {
        const record = analysisController.selectedRecord
        const raw = record ? record.rawResult : null
        if (!raw)
            return []
        const options = parseDiagnosticOption(raw.recordOptions)
        if (!isRecord(options))
            return []
        const list = parseDiagnosticOption(isMissing(options.signalsModel) ? options.signals : options.signalsModel)
        if (Array.isArray(list))
            return list
        return !!list && typeof list === "object" && typeof list.get === "function" && list.count !== undefined
                ? list : []
    }

    function diagnosticSignalAt(list, index) {
        if (!list)
            return null
        if (typeof list.get === "function" && list.count !== undefined)
            return list.get(index)
        return list[index]
    }

    function diagnosticSignalCount(list): int {
        if (!list)
            return 0
        const count = list.count !== undefined ? Number(list.count) : list.length !== undefined ? Number(list.length) : 0
        return isFinite(count) && count > 0 ? Math.floor(count) : 0
    }

    // The first of the entry's fields that is not blank, trimmed; "" for none.
    function diagnosticSignalText(entry, fields): string {
        if (!entry || typeof entry !== "object")
            return ""
        for (const field of fields) {
            const value = entry[field]
            if (isMissing(value))
                continue
            const text = String(value).trim()
            if (text !== "")
                return text
        }
        return ""
    }

    // {text, value} per signal: its name (else "Сигнал N"), then its direction
    // and unit where given; one stand-in option when the record names none.
    function buildDiagnosticChannelOptions() {
        const list = diagnosticSignalList()
        const count = diagnosticSignalCount(list)
        const options = []
        for (let index = 0; index < count; ++index) {
            const entry = diagnosticSignalAt(list, index)
            const name = diagnosticSignalText(entry, ["label", "name", "title", "signalName", "channelName"])
            const details = [diagnosticSignalText(entry, ["direction", "axis", "orientation"]),
                             diagnosticSignalText(entry, ["unit", "units", "dimension"])].filter(text => text !== "")
            const text = (name !== "" ? name : "Сигнал " + (index + 1))
                    + (details.length > 0 ? " · " + details.join(" · ") : "")
            options.push({ text: text, value: index })
        }
        return options.length > 0 ? options : [{ text: "Первый сигнал выбранной записи", value: 0 }]
    }

    // A diagnostic batch stored results for `tag`: the tag becomes known, the
    // route's states follow the tag that was current and the node's records
    // load again with the full limit.
    function refreshDiagnosticResults(tag) {
        const currentTag = isMissing(recordsController.resultTag) ? "" : String(recordsController.resultTag)
        recordsController.mergeAvailableTags([tag])
        let node = pendingRecordsNode
        if (!node)
            node = selectionController.selectedNode
        if (!node)
            node = recordsController.currentNode
        if (!node)
            node = kvrdAdapter.currentNode()
        nodeRecordsTimer.stop()
        pendingRecordsNode = null
        routeController.recalculateAllPointExceedances(resultAdapter, currentTag)
        if (node)
            recordsController.loadSelectedTags(node, recordsController.loadLimit)
    }

    // Opens the current point's records once the workspace can show them;
    // with a record UUID, that record is selected when its load lists it.
    function openArchive(recordUuid) {
        kvrdAdapter.refresh()
        archiveRecordUuid = isMissing(recordUuid) ? "" : String(recordUuid)
        archiveOpenPending = true
        archiveOpenTimer.restart()
    }

    function openPendingArchive() {
        if (!workspaceActive || workspaceController.shutdownSaved)
            return
        if (!workspaceController.stateLoaded || workspaceController.transitioning) {
            archiveOpenTimer.restart()
            return
        }
        const node = kvrdAdapter.currentNode()
        archiveOpenPending = false
        workspaceController.openWorkspacePanel("records")
        const uuid = archiveRecordUuid
        archiveRecordUuid = ""
        if (node && uuid !== "") {
            nodeRecordsTimer.stop()
            pendingRecordsNode = null
            cancelActivePreviewRequests()
            recordsController.setPreferredResultTag("")
            workspaceController.openWorkspacePanel("signal")
            archiveSelectionUuid = normalizedUuid(uuid)
            archiveSelectionNode = node
            if (recordsController.load(node, "", "", "", recordsController.initialLoadLimit, false, false) !== true) {
                archiveSelectionUuid = ""
                archiveSelectionNode = null
            }
            return
        }
        if (node)
            scheduleNodeRecords(node)
    }

    // The first load after the archive's own: when it is the archive node's
    // and lists the record, that record is selected; otherwise the list keeps
    // the selection its load made.
    function selectArchiveRecord() {
        const uuid = archiveSelectionUuid
        const node = archiveSelectionNode
        archiveSelectionUuid = ""
        archiveSelectionNode = null
        if (uuid === "" || !node || recordsController.currentNode !== node)
            return
        for (let index = 0; index < recordsModel.count; ++index) {
            if (normalizedUuid(recordsModel.get(index).recordUuid) === uuid) {
                if (recordsController.selectedIndex !== index)
                    recordsController.select(index)
                return
            }
        }
    }

    anchors.fill: parent
    focus: true

    Keys.onEscapePressed: event => {
        event.accepted = explorer.restoreExpandedPanel()
    }

    Component.onCompleted: {
        bindMarkersWindow()
        workspaceReady = true
        syncWorkspaceActivity()
        beginContextRestore()
    }
    Component.onDestruction: lifeToken.alive = false

    // Suspended, the explorer stops its deferred work and previews and hides
    // its secondary windows; resumed, it makes the selection current again
    // and gives the windows their visibility back.
    function syncWorkspaceActivity() {
        if (!workspaceReady || workspaceController.shutdownSaved)
            return
        if (!workspaceActive) {
            nodeRecordsTimer.stop()
            previewVisibilityTimer.stop()
            archiveOpenTimer.stop()
            classifierResultOpenTimer.stop()
            cancelActivePreviewRequests()
            analysisController.signalLoading = false
            analysisController.spectrumLoading = false
            const windows = [periodResultsWindowObject, markersWindowObject, trafficLightSettingsWindow]
                    .concat(auxiliaryWindows)
            const hidden = []
            for (const window of windows) {
                if (!objectAlive(window) || window.visible !== true)
                    continue
                hidden.push({ window: window, visibility: window.visibility })
                window.hide()
            }
            suspendedAuxiliaryWindows = hidden
            return
        }
        const node = selectionController.selectedNode
        if (restoreSelectionOnResume && node) {
            restoringDiagnosticContext = true
            try {
                kvrdAdapter.activateNode(node)
                const record = selectionController.selectedRecord
                kvrdAdapter.setCurrentResult(record && record.rawResult ? record.rawResult : null)
                lastKvrdRefreshKey = kvrdRefreshKey()
            } finally {
                restoringDiagnosticContext = false
            }
        }
        const remembered = suspendedAuxiliaryWindows
        suspendedAuxiliaryWindows = []
        for (const entry of remembered) {
            if (objectAlive(entry.window))
                entry.window.visibility = entry.visibility
        }
        if (pendingRecordsNode)
            nodeRecordsTimer.restart()
        if (archiveOpenPending)
            archiveOpenTimer.restart()
        if (pendingClassifierResult)
            classifierResultOpenTimer.restart()
        previewVisibilityTimer.restart()
    }

    onWorkspaceActiveChanged: {
        syncWorkspaceActivity()
        if (workspaceActive && restoringWorkspaceContext)
            contextRestoreTimer.restart()
    }
    onSignalPreviewVisibleChanged: previewVisibilityTimer.restart()
    onObject3DActiveChanged: scheduleModelReport()
    onObject3DSelectedNodeChanged: followSchemeNode()

    // The linter of Qt 6.4 does not see the root's ids from inside an inline
    // component (hence the marks).
    // qmllint disable unqualified
    // Later panes -------------------------------------------------------------------
    // - MarkersWindow takes its analysis, marker models and route controller
    //   through bindMarkersWindow() while it does not declare them; once it
    //   does, bind them in its declaration and delete bindMarkersWindow().

    // A window of the pool of detached workspaces.
    component PoolWindow: WorkspaceWindow {
        id: poolWindow

        dockController: workspaceController
        contentMargins: 0
        onDockRequested: explorer.handleDockWindowClosed(dockPanelName)
        onPanelGeometryChanged: workspaceController.scheduleSave()
    }

    // The cover of a point-dependent pane while no point is selected.
    component PointSelectionCover: PanelContentCover {
        visible: !explorer.pointSelected
    }
    // qmllint enable unqualified

    WorkspaceController {
        id: workspaceController
        view: explorer
        suspended: !explorer.workspaceActive

        onLayoutStateRejected: reason => {
            if (explorer.layoutResetNoticed)
                return
            explorer.layoutResetNoticed = true
            explorer.operationNotice("layout-reset", "Раскладка панелей сброшена",
                                     "Сохранённую раскладку панелей не удалось прочитать; открыта стандартная.",
                                     "warning")
        }
    }

    // Object graph ----------------------------------------------------------------
    // One of each, created in this order with the explorer and shared by
    // reference with every pane and window.

    KvrdAdapter {
        id: kvrdAdapter
        objectName: "kvrdAdapter"
        bridge: explorer.kvrdBridge
        suspended: !explorer.workspaceActive
    }

    ResultAdapter {
        id: resultAdapter
        objectName: "resultAdapter"
        masterValuesAdapter: masterValuesAdapter
    }

    MasterValuesAdapter {
        id: masterValuesAdapter
        objectName: "masterValuesAdapter"
        localRules: !!explorer.session && !!explorer.session.trafficLightRules ? explorer.session.trafficLightRules
                                                                               : ({})
        kvrdFallbackEnabled: !!explorer.session && explorer.session.trafficLightKvrdFallbackEnabled !== undefined
                             ? explorer.session.trafficLightKvrdFallbackEnabled === true : true
    }

    RouteAdapter {
        id: routeAdapter
        objectName: "routeAdapter"
    }

    RouteTreeModel {
        id: routeTreeModel
        objectName: "routeTreeModel"
    }

    RecordsModel {
        id: recordsModel
        objectName: "recordsModel"
    }

    BandMarkersModel {
        id: bandMarkersModel
        objectName: "bandMarkersModel"
    }

    HarmonicMarkersModel {
        id: harmonicMarkersModel
        objectName: "harmonicMarkersModel"
    }

    SelectionController {
        id: selectionController
        objectName: "selectionController"
    }

    // The records panel's result tag is the one current tag: the route's
    // state colouring and the analysis follow it.
    RouteController {
        id: routeController
        objectName: "routeController"
        suspended: !explorer.workspaceActive
        selectedResultTag: recordsController.resultTag
        kvrdAdapter: kvrdAdapter
        routeAdapter: routeAdapter
        masterValuesAdapter: masterValuesAdapter
        selectionController: selectionController
        model: routeTreeModel
    }

    MnemonicNavigationController {
        id: mnemonicNavigation
        objectName: "mnemonicNavigation"
        routeModel: routeTreeModel
        kvrdAdapter: kvrdAdapter
        selectedNode: selectionController.selectedNode
        projectKey: !!explorer.session && !!explorer.session.filePath ? String(explorer.session.filePath) : ""
    }

    RecordsController {
        id: recordsController
        objectName: "recordsController"
        suspended: !explorer.workspaceActive
        kvrdAdapter: kvrdAdapter
        resultAdapter: resultAdapter
        selectionController: selectionController
        model: recordsModel
        session: explorer.session
    }

    AnalysisController {
        id: analysisController
        objectName: "analysisController"
        resultAdapter: resultAdapter
        bandModel: bandMarkersModel
        harmonicModel: harmonicMarkersModel
        selectedResultTag: recordsController.resultTag
    }

    TrendController {
        id: trendController
        objectName: "trendController"
        recordsModel: recordsModel
        recordsController: recordsController
        resultAdapter: resultAdapter
    }

    LiveTrendController {
        id: liveTrends
        objectName: "liveTrends"
        session: explorer.session
        measurements: explorer.livePlotSelection
        workspaceActive: explorer.workspaceActive
    }

    // The live measurement source: the wanted device, the point oscilloscope
    // windows and the metric formatting of the live views. It acts through
    // pointConnectionTimer; the shutdown counts as inactive, so that nothing
    // reconnects after closeAll.
    LivePlotSelection {
        id: livePlotSelection
        objectName: "livePlotSelection"
        session: explorer.session
        routeView: routePane
        trendSource: liveTrends
        spectrumView: liveSpectrumView
        host: explorer
        connectionTimer: pointConnectionTimer
        workspaceActive: explorer.workspaceActive && !workspaceController.shutdownSaved
        automaticOpening: explorer.automaticWorkspaceOpeningEnabled
        spectrumInput: explorer.spectrumInput
        pointSignalView: explorer.pointSignalView
        pointDeviceInfo: explorer.pointDeviceInfo
        hasScheme: mnemonicNavigation.hasScheme
        schemeNode: mnemonicNavigation.currentNode
        schemeShown: explorer.object3DActive && workspaceController.workspacePanelOpen("mnemonic")
        pointTableOpen: workspaceController.workspacePanelOpen("pointTable")
    }

    PointPlotMenu {
        id: pointPlotMenu
        objectName: "pointPlotMenu"
        selection: livePlotSelection

        onPlotRequested: (node, channelIndex) => explorer.addPointPlot(node, channelIndex)
        onSpectrumRequested: node => explorer.openLiveSpectrum(node)
    }

    // Its analysis, marker models and route controller are handed in by
    // bindMarkersWindow() until the window declares them (see "Later panes").
    MarkersWindow {
        id: markersWindow
        objectName: "markersWindow"
        routeModel: routeTreeModel
        kvrdAdapter: kvrdAdapter
        resultAdapter: resultAdapter
    }

    TrafficLightSettingsWindow {
        id: trafficLightSettingsWindow
        objectName: "trafficLightSettingsWindow"
        pointMeasurements: explorer.livePlotSelection
        kvrdAdapter: kvrdAdapter
        session: explorer.session
        recordsController: recordsController
        masterValuesAdapter: masterValuesAdapter

        onClassifierResultRequested: result => explorer.openClassifierResultInMainWindow(result)
        onRuleChanged: tag => explorer.handleRuleChanged()
    }

    // Hidden until the period toolbar is detached; its drags name "period",
    // which the workspace takes no drop for.
    PeriodResultsWindow {
        id: periodResultsWindow
        objectName: "periodResultsWindow"
        recordsController: recordsController

        onDockRequested: explorer.periodDetached = false
        onWindowDragUpdated: (globalX, globalY) => explorer.updateDockDropPreview("period", globalX, globalY)
        onWindowDragFinished: (globalX, globalY) => explorer.finishDockDrop("period", globalX, globalY)
    }

    // Selection chain timers -------------------------------------------------------

    Timer {
        id: nodeRecordsTimer
        interval: 40
        onTriggered: explorer.loadPendingNodeRecords()
    }

    Timer {
        id: previewVisibilityTimer
        interval: 40
        onTriggered: explorer.syncVisiblePreviews()
    }

    Timer {
        id: classifierResultOpenTimer
        interval: 48
        onTriggered: explorer.openPendingClassifierResult()
    }

    Timer {
        id: archiveOpenTimer
        interval: 50
        onTriggered: explorer.openPendingArchive()
    }

    // The archive's own load selects the named record once it has loaded.
    Connections {
        target: recordsController
        enabled: explorer.archiveSelectionUuid !== ""

        function onLoaded(visibleCount, sourceCount) { explorer.selectArchiveRecord() }
    }

    // The context is stored every 1.5 s while it may change.
    Timer {
        id: contextSaveTimer
        objectName: "contextSaveTimer"
        interval: 1500
        repeat: true
        running: explorer.workspaceReady && explorer.workspaceActive
        onTriggered: explorer.rememberContext()
    }

    Timer {
        id: contextRestoreTimer
        objectName: "contextRestoreTimer"
        interval: 80
        onTriggered: explorer.restoreContextNode()
    }

    // Re-selects the stored script plot once the graphs list it.
    Timer {
        id: restoreChartTimer
        objectName: "restoreChartTimer"

        property string title: ""
        property int attempts: 0

        interval: 100
        onTriggered: explorer.reselectScriptPlot()
    }

    // Restarted when the selected point wants a device other than the
    // connected one; the live point plots connect it.
    Timer {
        id: pointConnectionTimer
        objectName: "pointConnectionTimer"
        interval: 0
        onTriggered: explorer.connectRequestedPointDevice()
    }

    // Selection chain handlers -----------------------------------------------------

    Connections {
        target: kvrdAdapter
        function onRefreshed() { explorer.handleKvrdRefreshed() }
        function onSignalPreviewLoaded(requestId, sourceResult, points, metadata) {
            explorer.handleSignalPreviewLoaded(requestId, sourceResult, points, metadata)
        }
        function onSpectrumPreviewLoaded(requestId, sourceResult, points, metadata) {
            explorer.handleSpectrumPreviewLoaded(requestId, sourceResult, points, metadata)
        }
        function onPreviewFailed(previewType, requestId, message) {
            explorer.handlePreviewFailed(previewType, requestId, message)
        }
    }

    Connections {
        target: routeController
        function onNodeActivated(node) { explorer.handleNodeActivated(node) }
    }

    Connections {
        target: selectionController
        function onRecordSelected(record, index) { explorer.handleRecordSelected(record) }
    }

    Connections {
        target: analysisController
        function onSignalRangeRequestCancellationRequested() { explorer.cancelSignalRangeRequest() }
        function onSignalRangeRequested(startSample, sampleCount, pointLimit) {
            explorer.requestSignalRange(startSample, sampleCount, pointLimit)
        }
        function onSpectrumRangeRequested(minimumFrequency, maximumFrequency, pointLimit) {
            analysisController.spectrumLoading = false
            analysisController.updatePreviewStatus()
        }
        function onComparisonSpectrumRequested(rawResult, pointName, maximumFrequency) {
            explorer.requestComparisonSpectrum(rawResult, maximumFrequency)
        }
        function onSignalErrorChanged() {
            if (analysisController.signalError !== "")
                explorer.operationNotice("signal-error", "Не удалось загрузить сигнал", analysisController.signalError,
                                         "error")
        }
        function onSpectrumErrorChanged() {
            if (analysisController.spectrumError !== "")
                explorer.operationNotice("spectrum-error", "Не удалось загрузить спектр",
                                         analysisController.spectrumError, "error")
        }
    }

    Connections {
        target: recordsController
        function onLoaded(visibleCount, sourceCount) { explorer.handleRecordsLoaded() }
        function onLoadFailed(message) {
            explorer.pendingRecordContext = null
            explorer.operationNotice("archive-open", "Архив записей", message, "error")
        }
    }

    Connections {
        target: explorer.session
        ignoreUnknownSignals: true
        function onRecordCollectionChanged(pointUuid) { explorer.handleRecordCollectionChanged(pointUuid) }
        function onMemoryCachesCleared() { recordsController.clearNormalizedCache() }
        function onProjectAboutToChange() { explorer.handleProjectAboutToChange() }
        function onProjectChanged() { explorer.handleProjectChanged() }
    }

    Connections {
        target: mnemonicNavigation
        function onCurrentKeyChanged() { explorer.forwardNavigationKey() }
        function onNavigationRequested(node) {
            explorer.showObject3DWorkspace(node)
            explorer.activateMnemonicNode(node)
        }
        function onSelectionRequested(node) { explorer.activateMnemonicNode(node) }
        function onPointRequested(node) { explorer.activateMnemonicNode(node) }
    }

    Shortcut {
        id: defaultLayoutShortcut
        objectName: "restoreDefaultLayoutShortcut"
        sequence: "Ctrl+0"
        context: Qt.ApplicationShortcut
        enabled: explorer.workspaceActive
        onActivated: explorer.restoreDefaultPanelLayout()
    }

    Shortcut {
        id: escapeKey
        objectName: "restoreExpandedPanelShortcut"
        sequence: "Esc"
        context: Qt.ApplicationShortcut
        enabled: workspaceController.embeddedDragPanel !== ""
                 || (!!explorer.mainWorkspaceWindow && explorer.mainWorkspaceWindow.active
                     && explorer.maximizedPanel !== "")
        onActivated: explorer.restoreExpandedPanel()
    }

    Component {
        id: jsonViewerWindowComponent
        JsonViewerWindow {}
    }

    Component {
        id: recordSpectrumWindowComponent
        RecordSpectrumWindow {}
    }

    // A further trend window: a metric of its own and no lock button; it
    // opens further ones through its owner and goes for good when closed.
    Component {
        id: additionalTrendWindowComponent
        TrendWindow {
            id: additionalTrendWindow

            property var comparisonOwner: null

            independentMetricSelection: true
            panelLockButtonVisible: false

            onAdditionalWindowRequested: metricKey => {
                const owner = additionalTrendWindow.comparisonOwner
                if (owner)
                    owner.openAdditionalTrendWindow(metricKey)
            }
            onDockRequested: explorer.later(() => additionalTrendWindow.destroy()) // qmllint disable unqualified
        }
    }

    Component {
        id: recordSignalWindowComponent
        RecordSignalWindow {}
    }

    // Layout ----------------------------------------------------------------------

    Rectangle {
        objectName: "explorerBackground"
        anchors.fill: parent
        color: explorer.applicationStyle.backgroundColor
    }

    ColumnLayout {
        objectName: "explorerColumn"
        anchors.fill: parent
        anchors.margins: explorer.applicationStyle.outerMargin
        spacing: explorer.applicationStyle.panelSpacing

        Rectangle {
            id: mainHeaderPanel
            objectName: "mainHeaderPanel"

            readonly property real requiredHeight: panelControlsRow.implicitHeight + 2 * Theme.scaled(5)

            Layout.fillWidth: true
            Layout.preferredHeight: requiredHeight
            Layout.minimumHeight: requiredHeight
            Layout.maximumHeight: requiredHeight
            radius: explorer.applicationStyle.panelRadius
            color: explorer.applicationStyle.panelColor
            border.width: explorer.applicationStyle.borderWidth
            border.color: explorer.applicationStyle.borderColor

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.scaled(5)
                spacing: Theme.scaled(4)

                GridLayout {
                    id: panelControlsRow
                    objectName: "panelControlsRow"

                    readonly property bool stacked: columns === 1

                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    columnSpacing: Theme.scaled(8)
                    rowSpacing: 4
                    columns: explorer.periodDetached ? 2
                           : (width < panelToggles.implicitWidth + mainPeriodToolbar.minimumInlineWidth
                              + columnSpacing ? 1 : 2)

                    PanelToggleBar {
                        id: panelToggles
                        objectName: "panelToggles"
                        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                        densityMode: explorer.densityMode
                        buttonSize: !explorer.periodDetached ? mainPeriodToolbar.singleRowHeight
                                  : explorer.densityMode === "touch" ? Theme.metric("smallControlHeight", "touch")
                                  : Math.max(36, Theme.scaled(36))
                        messageCount: typeof applicationLog === "undefined" ? 0 // qmllint disable unqualified
                                                                            : applicationLog.unreadCount // qmllint disable unqualified
                        panelStates: explorer.panelToggleStates
                        onPanelToggled: panel => explorer.handlePanelToggled(panel)
                    }

                    RoutePeriodToolbarView {
                        id: mainPeriodToolbar
                        objectName: "mainPeriodToolbar"
                        visible: !explorer.periodDetached
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.preferredHeight: implicitHeight
                        layoutWidth: Math.max(0, panelControlsRow.width
                                                 - panelToggles.widthForButtonSize(singleRowHeight)
                                                 - panelControlsRow.columnSpacing)
                        recordsController: recordsController
                    }

                    Item {
                        objectName: "panelControlsSpacer"
                        visible: explorer.periodDetached
                        Layout.fillWidth: true
                    }
                }
            }
        }

        Item {
            id: workspaceArea
            objectName: "workspaceArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.minimumHeight: 0

            WorkspaceEdgeStrip {
                id: mainLeftStrip
                objectName: "mainLeftStrip"
                workspace: workspaceController
                edge: Qt.LeftEdge
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: implicitWidth
            }

            WorkspaceEdgeStrip {
                id: mainRightStrip
                objectName: "mainRightStrip"
                workspace: workspaceController
                edge: Qt.RightEdge
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: implicitWidth
            }

            WorkspaceEdgeStrip {
                id: mainTopStrip
                objectName: "mainTopStrip"
                workspace: workspaceController
                edge: Qt.TopEdge
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: mainLeftStrip.width
                anchors.rightMargin: mainRightStrip.width
                height: implicitHeight
            }

            WorkspaceEdgeStrip {
                id: mainBottomStrip
                objectName: "mainBottomStrip"
                workspace: workspaceController
                edge: Qt.BottomEdge
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: mainLeftStrip.width
                anchors.rightMargin: mainRightStrip.width
                height: implicitHeight
            }

            DockLayout {
                id: workspaceDockLayout
                objectName: "workspaceDockLayout"
                anchors.fill: parent
                anchors.topMargin: mainTopStrip.height
                anchors.bottomMargin: mainBottomStrip.height
                anchors.leftMargin: mainLeftStrip.width
                anchors.rightMargin: mainRightStrip.width
                panelActionProvider: explorer.tabActionsForPanel
                layoutTree: explorer.workspaceDockTree
                lockedPanels: ({})
                maximizedPanel: explorer.maximizedPanel
                collapsiblePanels: true
                collapseThreshold: Theme.scaled(64)
                panelMinimumWidths: explorer.panelMinimumWidths
                panelMinimumHeights: explorer.panelMinimumHeights
                minimumSplitRatio: 0.02
                tabDraggingEnabled: true

                onPanelDragStarted: (panel, globalX, globalY, offsetX, offsetY) => {
                    workspaceController.detachPanel(panel, globalX, globalY, offsetX, offsetY)
                }
                onPanelDragUpdated: (globalX, globalY) => workspaceController.updateEmbeddedDrag(globalX, globalY)
                onPanelDragFinished: (panel, globalX, globalY) => {
                    workspaceController.finishEmbeddedDrag(globalX, globalY)
                }
                onPanelDragCanceled: workspaceController.cancelEmbeddedDrag()
                onLayoutEdited: workspaceController.captureLayout()
                // The names are copied now: the layout may change its list
                // before the next turn.
                onCollapseRequested: (panels, edge) => {
                    const names = Array.isArray(panels) ? panels.map(entry => String(entry)) : []
                    const token = explorer.lifeToken
                    Qt.callLater(() => { // qmllint disable type
                        if (token.alive && !workspaceController.shutdownSaved)
                            workspaceController.collapsePanels(names, edge)
                    })
                }
            }
        }
    }

    // Panes -----------------------------------------------------------------------

    // Result panes ------------------------------------------------------------------

    RouteTreeView {
        id: routePane
        objectName: "routePane"

        readonly property bool sharedFrame: explorer.panelHasSharedFrame(routePane)

        parent: workspaceController.panelHost("route")
        anchors.fill: parent
        radius: sharedFrame ? 0 : explorer.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorer.applicationStyle.borderWidth
        border.color: explorer.applicationStyle.borderColor
        color: explorer.applicationStyle.panelColor
        titleBarVisible: !sharedFrame
        session: explorer.session
        routeModel: routeTreeModel
        routeController: routeController
        selectedNode: selectionController.selectedNode
        pointPlacementEnabled: explorer.pointPlacementEnabled
        locked: explorer.panelLocked("route")
        lockButtonVisible: true
        closeButtonVisible: true
        dragToDetachEnabled: true

        onPointMenuRequested: (node, anchor, x, y) => explorer.showPointPlotMenu(node, anchor, x, y)
        onObjectSettingsRequested: trafficLightSettingsWindow.openSettings()
        onCloseRequested: explorer.closeWorkspacePanel("route")
        onLockToggled: requested => explorer.setPanelLocked("route", requested)
        onMaximizeRequested: explorer.togglePanelMaximized("route")
        onDetachRequested: (globalX, globalY, offsetX, offsetY) => explorer.detachRoute(globalX, globalY, offsetX,
                                                                                       offsetY)
        // Declared by the view but not emitted yet.
        onObject3DRequested: explorer.showObject3DWorkspace()
        onNormalWorkspaceRequested: explorer.hideObject3DWorkspace()
    }

    RecordsBrowserView {
        id: recordsPane
        objectName: "recordsPane"

        readonly property bool sharedFrame: explorer.panelHasSharedFrame(recordsPane)

        parent: workspaceController.panelHost("records")
        anchors.fill: parent
        radius: sharedFrame ? 0 : explorer.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorer.applicationStyle.borderWidth
        border.color: explorer.applicationStyle.borderColor
        titleBarVisible: !sharedFrame
        session: explorer.session
        recordsController: recordsController
        recordsModel: recordsModel
        analysisController: analysisController
        masterValues: explorer.normalizedMasterValues
        showPeriodToolbar: false
        locked: explorer.panelLocked("records")
        lockButtonVisible: true
        closeButtonVisible: true
        dragToDetachEnabled: true

        onRecordSpectrumRequested: record => explorer.openRecordSpectrum(record)
        onRecordSignalRequested: record => explorer.openRecordSignal(record)
        onRecordJsonRequested: record => explorer.openRecordJson(record)
        onCloseRequested: explorer.closeWorkspacePanel("records")
        onLockToggled: requested => explorer.setPanelLocked("records", requested)
        onMaximizeRequested: explorer.togglePanelMaximized("records")
        onDetachRequested: (globalX, globalY, offsetX, offsetY) => explorer.detachRecords(globalX, globalY, offsetX,
                                                                                         offsetY)

        PointSelectionCover {
            objectName: "recordsCover"
            headerBottom: recordsPane.headerBottom
        }
    }

    SpectrumWorkspaceView {
        id: spectrumWorkspace
        objectName: "spectrumWorkspace"

        readonly property bool sharedFrame: explorer.panelHasSharedFrame(spectrumWorkspace)

        parent: workspaceController.panelHost("spectrum")
        anchors.fill: parent
        workspaceActive: explorer.workspaceActive
        framed: !sharedFrame
        titleBarVisible: !sharedFrame
        analysis: analysisController
        recordsController: recordsController
        resultAdapter: resultAdapter
        kvrdAdapter: kvrdAdapter
        transitioning: workspaceController.transitioning
        locked: explorer.panelLocked("spectrum")
        closeButtonVisible: true

        onCloseRequested: explorer.closeWorkspacePanel("spectrum")
        onLockToggled: requested => explorer.setPanelLocked("spectrum", requested)
        onMaximizeRequested: explorer.togglePanelMaximized("spectrum")
        onDetachRequested: (globalX, globalY, offsetX, offsetY) => explorer.detachSpectrum(globalX, globalY, offsetX,
                                                                                          offsetY)

        PointSelectionCover {
            objectName: "spectrumCover"
            headerBottom: spectrumWorkspace.headerBottom
            visible: !explorer.pointSelected && !spectrumWorkspace.externalPlotSource
        }
    }

    TrendsWorkspaceView {
        id: trendsPane
        objectName: "trendsPane"

        readonly property bool sharedFrame: explorer.panelHasSharedFrame(trendsPane)

        parent: workspaceController.panelHost("trends")
        anchors.fill: parent
        radius: sharedFrame ? 0 : explorer.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorer.applicationStyle.borderWidth
        border.color: explorer.applicationStyle.borderColor
        titleBarVisible: !sharedFrame
        liveController: liveTrends
        trendController: trendController
        locked: explorer.panelLocked("trends")
        lockButtonVisible: true
        closeButtonVisible: true
        dragToDetachEnabled: true

        onCloseRequested: explorer.closeWorkspacePanel("trends")
        onLockToggled: requested => explorer.setPanelLocked("trends", requested)
        onMaximizeRequested: explorer.togglePanelMaximized("trends")
        onDetachRequested: (globalX, globalY, offsetX, offsetY) => explorer.detachTrends(globalX, globalY, offsetX,
                                                                                        offsetY)
        // Declared by the view but not emitted yet.
        onAdditionalWindowRequested: metricKey => explorer.openAdditionalTrendWindow(metricKey)

        PointSelectionCover {
            objectName: "trendsCover"
            headerBottom: trendsPane.headerBottom
            visible: !explorer.pointSelected && (!liveTrends.series || liveTrends.series.length === 0)
        }
    }

    Rectangle {
        id: signalPane
        objectName: "signalPane"

        readonly property bool sharedFrame: explorer.panelHasSharedFrame(signalPane)

        parent: workspaceController.panelHost("signal")
        anchors.fill: parent
        color: "transparent"
        radius: 0
        border.width: 0

        // Up and Down step through the records; a step that does not happen
        // leaves the key to the items around.
        Keys.onUpPressed: event => { event.accepted = explorer.navigateRecord(-1) }
        Keys.onDownPressed: event => { event.accepted = explorer.navigateRecord(1) }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 0
            spacing: 0

            RecordSignalsView {
                id: embeddedSignalChart
                objectName: "embeddedSignalChart"

                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: signalPane.sharedFrame ? 0 : explorer.applicationStyle.panelRadius
                border.width: signalPane.sharedFrame ? 0 : explorer.applicationStyle.borderWidth
                titleBarVisible: !signalPane.sharedFrame
                kvrdAdapter: explorer.sharedKvrdAdapter
                analysisController: spectrumWorkspace.analysis
                points: explorer.pointSelected && !!spectrumWorkspace.analysis
                        ? spectrumWorkspace.analysis.signalPoints : []
                layoutTransitionActive: workspaceController.transitioning || !explorer.workspaceActive
                locked: explorer.panelLocked("signal")
                lockButtonVisible: true
                closeButtonVisible: true
                dragToDetachEnabled: true

                onRetryRequested: explorer.retrySignalPreview()
                onCloseRequested: explorer.closeWorkspacePanel("signal")
                onLockToggled: requested => explorer.setPanelLocked("signal", requested)
                onMaximizeRequested: explorer.togglePanelMaximized("signal")
                onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
                    explorer.detachSignal(globalX, globalY, offsetX, offsetY)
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

        readonly property bool sharedFrame: explorer.panelHasSharedFrame(markersPane)
        readonly property var frontPane: spectrumWorkspace.markerPane

        parent: workspaceController.panelHost("markers")
        anchors.fill: parent
        densityMode: explorer.densityMode
        color: explorer.applicationStyle.panelColor
        radius: sharedFrame ? 0 : explorer.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorer.applicationStyle.borderWidth
        border.color: explorer.applicationStyle.borderColor
        titleBarVisible: !sharedFrame
        analysisController: spectrumWorkspace.markerAnalysis
        signalAnalysisController: spectrumWorkspace.analysis
        bandModel: spectrumWorkspace.markerAnalysis ? spectrumWorkspace.markerAnalysis.bandModel : null
        harmonicModel: spectrumWorkspace.markerAnalysis ? spectrumWorkspace.markerAnalysis.harmonicModel : null
        signalBandModel: spectrumWorkspace.analysis && spectrumWorkspace.analysis.signalBandControllerObject
                         ? spectrumWorkspace.analysis.signalBandControllerObject.bandModel : null
        showPlotHarmonics: !(!!frontPane && frontPane.comparisonMode === true)
        locked: explorer.panelLocked("markers")
        lockButtonVisible: true
        closeButtonVisible: true
        dragToDetachEnabled: true

        onSettingsRequested: explorer.openMarkerSettings()
        onCloseRequested: explorer.closeWorkspacePanel("markers")
        onLockToggled: requested => explorer.setPanelLocked("markers", requested)
        onMaximizeRequested: explorer.togglePanelMaximized("markers")
        onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
            explorer.detachMarkersPanel(globalX, globalY, offsetX, offsetY)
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

        readonly property bool sharedFrame: explorer.panelHasSharedFrame(scopePane)
        // On screen: shown, with a visible window that is not minimised.
        readonly property bool panelShown: visible && !!Window.window && Window.window.visible === true
                                           && Window.window.visibility !== Window.Minimized
        readonly property alias titleBar: scopeTitleBar
        readonly property alias view: scopeView

        parent: workspaceController.panelHost("oscilloscope")
        anchors.fill: parent
        spacing: 2

        PanelTitleBar {
            id: scopeTitleBar
            objectName: "scopeTitleBar"
            Layout.fillWidth: true
            visible: !scopePane.sharedFrame
            densityMode: explorer.densityMode
            title: "Осциллограф"
            headerAction: scopeView.pauseButton
            locked: explorer.panelLocked("oscilloscope")
            lockButtonVisible: true
            closeButtonVisible: true
            dragToDetachEnabled: true
            onLockToggled: requested => explorer.setPanelLocked("oscilloscope", requested)
            onCloseRequested: explorer.closeWorkspacePanel("oscilloscope")
            onMaximizeRequested: explorer.togglePanelMaximized("oscilloscope")
            onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
                workspaceController.detachPanel("oscilloscope", globalX, globalY, offsetX, offsetY)
            }
        }

        PointSignalView {
            id: scopeView
            objectName: "scopeView"

            readonly property var previewChannels: {
                const list = explorer.pointDeviceInfo.previewChannels
                return list && list.length !== undefined ? list : []
            }

            Layout.fillWidth: true
            Layout.fillHeight: true
            controller: !!explorer.session ? explorer.session.recorder : null
            deviceUuid: explorer.pointSignalView && !explorer.isMissing(explorer.pointDeviceInfo.deviceUuid)
                        ? String(explorer.pointDeviceInfo.deviceUuid) : ""
            caption: {
                const info = explorer.pointDeviceInfo
                const alias = explorer.isMissing(info.deviceAlias) ? "" : String(info.deviceAlias)
                return alias !== "" ? alias : explorer.isMissing(info.deviceName) ? "" : String(info.deviceName)
            }
            hasChannels: previewChannels.length > 0
            assignedPorts: {
                const ports = []
                for (let i = 0; i < previewChannels.length; ++i)
                    ports.push(Number(previewChannels[i] ? previewChannels[i].port : NaN))
                return ports
            }
            selectPointHint: !explorer.pointSignalView
            separatePorts: livePlotSelection.windows
                           .filter(win => explorer.objectAlive(win) && String(win.deviceUuid) === scopeView.deviceUuid)
                           .map(win => Number(win.port))
            attemptError: livePlotSelection.errorDevice === deviceUuid ? livePlotSelection.connectionError : ""
        }
    }


    ColumnLayout {
        id: pointTablePane
        objectName: "pointTablePane"

        readonly property bool sharedFrame: explorer.panelHasSharedFrame(pointTablePane)
        // A workspace window, whose panelOnlyWindow tells a window of the
        // point table alone.
        readonly property var hostWindow: Window.window
        readonly property alias titleBar: pointTableTitleBar
        readonly property alias table: pointTable

        parent: workspaceController.panelHost("pointTable")
        anchors.fill: parent
        spacing: 2

        PanelTitleBar {
            id: pointTableTitleBar
            objectName: "pointTableTitleBar"
            Layout.fillWidth: true
            visible: !pointTablePane.sharedFrame
            densityMode: explorer.densityMode
            title: "Таблица показателей"
            locked: explorer.panelLocked("pointTable")
            lockButtonVisible: true
            closeButtonVisible: true
            // In a window of its own, the title bar moves that window.
            moveWindow: explorer.pointTableDetached && !!pointTablePane.hostWindow
                        && pointTablePane.hostWindow.panelOnlyWindow === true ? pointTablePane.hostWindow : null
            dragToDetachEnabled: moveWindow === null
            onLockToggled: requested => explorer.setPanelLocked("pointTable", requested)
            onCloseRequested: explorer.closeWorkspacePanel("pointTable")
            onMaximizeRequested: explorer.togglePanelMaximized("pointTable")
            onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
                workspaceController.detachPanel("pointTable", globalX, globalY, offsetX, offsetY)
            }
        }

        MnemonicMetricTable {
            id: pointTable
            objectName: "pointTable"
            Layout.fillWidth: true
            Layout.fillHeight: true
            measurements: livePlotSelection
            recorder: !!explorer.session ? explorer.session.recorder : null
            thresholds: !!explorer.session && !!explorer.session.pointThresholds ? explorer.session.pointThresholds
                                                                                 : ({})
            schemeName: {
                const node = mnemonicNavigation.currentNode
                if (!mnemonicNavigation.hasScheme || !node)
                    return ""
                const name = kvrdAdapter.nodeProperty(node, "name")
                return explorer.isMissing(name) ? "" : String(name)
            }
            onShowValuesToggled: enabled => explorer.setShowPointValues(enabled)
            onTrendRequested: (row, metric, unit, heading) => {
                liveTrends.open(row, metric, unit, heading)
                workspaceController.openWorkspacePanel("trends")
            }
        }
    }

    Rectangle {
        id: liveSpectrumPane
        objectName: "liveSpectrumPane"

        readonly property bool sharedFrame: explorer.panelHasSharedFrame(liveSpectrumPane)
        readonly property alias header: liveSpectrumHeader

        parent: workspaceController.panelHost("liveSpectrum")
        anchors.fill: parent
        radius: sharedFrame ? 0 : Theme.forDensity(explorer.densityMode).panelRadius
        color: Theme.forDensity(explorer.densityMode).chartBackgroundColor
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
            densityMode: explorer.densityMode
            title: "Спектроанализатор"
            helpTitle: title
            helpText: explorer.tabActionsForPanel("liveSpectrum").helpText
            headerAction: liveSpectrumView.pauseButton
            locked: explorer.panelLocked("liveSpectrum")
            onLockToggled: requested => explorer.setPanelLocked("liveSpectrum", requested)
            onCloseRequested: explorer.closeWorkspacePanel("liveSpectrum")
            onMaximizeRequested: explorer.togglePanelMaximized("liveSpectrum")
            onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
                workspaceController.detachPanel("liveSpectrum", globalX, globalY, offsetX, offsetY)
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
            measurements: livePlotSelection
            recorder: !!explorer.session ? explorer.session.recorder : null
        }
    }

    // The scheme of the mnemonic navigation's node. The node list shows the
    // children of a node without a scheme; with one, the scheme view (or its
    // fallback page without the 3D module) exists while the scheme is
    // initialised and shows while it is active.
    Rectangle {
        id: mnemonicPane
        objectName: "mnemonicPane"

        readonly property bool sharedFrame: explorer.panelHasSharedFrame(mnemonicPane)
        readonly property alias titleBar: mnemonicTitleBar
        readonly property alias nodeList: mnemonicNodeList
        readonly property alias schemeLoader: object3DWorkspaceLoader

        parent: workspaceController.panelHost("mnemonic")
        anchors.fill: parent
        color: explorer.applicationStyle.panelColor
        radius: sharedFrame ? 0 : explorer.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorer.applicationStyle.borderWidth
        border.color: explorer.applicationStyle.borderColor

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
                densityMode: explorer.densityMode
                title: "Мнемосхема"
                helpText: explorer.fixedHelpTexts.mnemonic || ""
                counterText: explorer.schemeNodeName(explorer.object3DSelectedNode)
                separatorVisible: false
                lockButtonVisible: true
                locked: explorer.panelLocked("mnemonic")
                closeButtonVisible: true
                dragToDetachEnabled: true
                onLockToggled: requested => explorer.setPanelLocked("mnemonic", requested)
                onCloseRequested: explorer.closeWorkspacePanel("mnemonic")
                onMaximizeRequested: explorer.togglePanelMaximized("mnemonic")
                onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
                    explorer.detachMnemonic(globalX, globalY, offsetX, offsetY)
                }
            }

            MnemonicNavigationBar {
                objectName: "mnemonicNavigationBar"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                navigation: mnemonicNavigation
            }

            MnemonicNodeList {
                id: mnemonicNodeList
                objectName: "mnemonicNodeList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !mnemonicNavigation.hasScheme
                navigation: mnemonicNavigation
                onPointMenuRequested: (node, anchor, x, y) => explorer.showPointPlotMenu(node, anchor, x, y)
            }

            // `active` is set by syncSchemeLoader only: a binding could let
            // the view go mid-build.
            Loader {
                id: object3DWorkspaceLoader
                objectName: "object3DWorkspaceLoader"

                readonly property bool wanted: explorer.object3DInitialized && mnemonicNavigation.hasScheme
                readonly property var loadedView: status === Loader.Ready ? item : null

                Layout.fillWidth: true
                Layout.fillHeight: true
                asynchronous: true
                active: false
                visible: explorer.object3DActive && mnemonicNavigation.hasScheme
                source: active ? explorer.schemeViewUrl() : ""

                onWantedChanged: explorer.syncSchemeLoader()
                onStatusChanged: explorer.syncSchemeLoader()
                onLoaded: explorer.handSchemeContext(item)
                Component.onCompleted: explorer.syncSchemeLoader()
            }
        }

        PanelBorder {
            border.width: mnemonicPane.border.width
            border.color: mnemonicPane.border.color
            radius: mnemonicPane.radius
        }

        // The loaded view's signals; those it lacks never arrive.
        Connections {
            target: object3DWorkspaceLoader.item
            ignoreUnknownSignals: true
            function onModelLoadingChanged() { explorer.scheduleModelReport() }
            function onModelUnavailableChanged() { explorer.scheduleModelReport() }
            function onModelVisualReadyChanged() { explorer.scheduleModelReport() }
            function onModelReadyChanged() { explorer.scheduleModelReport() }
            function onModelSceneVisibleChanged() { explorer.scheduleModelReport() }
            function onCloseRequested() { explorer.hideObject3DWorkspace() }
            function onPointRequested(pointNode) { explorer.later(() => explorer.activateMnemonicNode(pointNode)) }
            function onPointPlotRequested(node, channelIndex) {
                explorer.callMember(explorer, "addPointPlot", [node, channelIndex])
            }
            function onPointSpectrumRequested(node) { explorer.openLiveSpectrum(node) }
            function onNodeOpenRequested(node) { explorer.openSchemeNode(node) }
        }
    }

    MessagesPanel {
        id: messagesPane
        objectName: "messagesPane"

        readonly property bool sharedFrame: explorer.panelHasSharedFrame(messagesPane)

        parent: workspaceController.panelHost("messages")
        anchors.fill: parent
        controller: explorer.messagesController
        titleBarVisible: !sharedFrame
        radius: sharedFrame ? 0 : explorer.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorer.applicationStyle.borderWidth
        locked: explorer.panelLocked("messages")
        onLockToggled: requested => explorer.setPanelLocked("messages", requested)
        onCloseRequested: explorer.closeWorkspacePanel("messages")
        onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
            workspaceController.detachPanel("messages", globalX, globalY, offsetX, offsetY)
        }
        onMaximizeRequested: explorer.togglePanelMaximized("messages")
    }

    // Drop preview ----------------------------------------------------------------

    Rectangle {
        id: dockDropPreview
        objectName: "dockDropPreview"
        z: 10000
        visible: explorer.dockDropPreviewVisible
        x: explorer.dockDropX
        y: explorer.dockDropY
        width: explorer.dockDropWidth
        height: explorer.dockDropHeight
        radius: 8
        color: explorer.applicationStyle.dropTargetOverlayColor
        border.width: explorer.applicationStyle.focusBorderWidth
        border.color: explorer.applicationStyle.focusColor

        Text {
            objectName: "dockDropCaption"
            anchors.centerIn: parent
            width: Math.max(0, parent.width - 16)
            text: explorer.dockDropCaption
            textFormat: Text.PlainText
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Theme.controlTextColor
        }
    }

    // Detached workspace windows: a pool, one per panel name.

    PoolWindow {
        id: spectrumWindow
        objectName: "workspaceWindow_spectrum"
        dockPanelName: "spectrum"
        panelTitle: "Спектр"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: liveSpectrumWindow
        objectName: "workspaceWindow_liveSpectrum"
        dockPanelName: "liveSpectrum"
        panelTitle: "Спектроанализатор"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: trendWindow
        objectName: "workspaceWindow_trends"
        dockPanelName: "trends"
        panelTitle: "Мастер-значения"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: pointTableWindow
        objectName: "workspaceWindow_pointTable"
        dockPanelName: "pointTable"
        panelTitle: "Таблица показателей"
    }

    PoolWindow {
        id: oscilloscopeWindow
        objectName: "workspaceWindow_oscilloscope"
        dockPanelName: "oscilloscope"
        panelTitle: "Осциллограф"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: signalWindow
        objectName: "workspaceWindow_signal"
        dockPanelName: "signal"
        panelTitle: "Временной сигнал"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: markersPanelWindow
        objectName: "workspaceWindow_markers"
        dockPanelName: "markers"
        panelTitle: "Маркеры"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: mnemonicWindow
        objectName: "workspaceWindow_mnemonic"
        dockPanelName: "mnemonic"
        panelTitle: "Мнемосхема"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: messagesWindow
        objectName: "workspaceWindow_messages"
        dockPanelName: "messages"
        panelTitle: "Сообщения"
        width: 1000
        height: 550
        contentSpacing: 0
    }

    PoolWindow {
        id: routeWindow
        objectName: "workspaceWindow_route"
        dockPanelName: "route"
        panelTitle: "Маршрут"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: recordsWindow
        objectName: "workspaceWindow_records"
        dockPanelName: "records"
        panelTitle: "Записи точки"
        width: 1000
        height: 700
    }
}
