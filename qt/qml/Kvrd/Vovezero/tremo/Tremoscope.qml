import QtQuick
import QtQuick.Controls.Basic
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
import "TremoscopeDocking.js" as TremoscopeDocking
import "TremoscopeContext.js" as TremoscopeContext
import "TremoscopeProjectEdit.js" as TremoscopeProjectEdit
import "TremoscopeRecords.js" as TremoscopeRecords
import "TremoscopeScheme.js" as TremoscopeScheme
import "TremoscopeRecordWindows.js" as TremoscopeRecordWindows
import "TremoscopeDiagnostics.js" as TremoscopeDiagnostics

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
// its current dock layout gives it (WorkspaceController.panelHost). The panes,
// the timers and handlers, the layout, the window kinds and the detached
// windows are parts beside this file (Tremoscope*.qml), its functions are
// scripts by concern (Tremoscope*.js); the root keeps their names.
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

    readonly property alias workspaceDockLayoutObject: explorerLayout.workspaceDockLayout
    readonly property alias routeWindowObject: toolWindows.routeWindow
    readonly property alias recordsWindowObject: toolWindows.recordsWindow
    readonly property alias spectrumWindowObject: toolWindows.spectrumWindow
    readonly property alias trendWindowObject: toolWindows.trendWindow
    readonly property alias signalWindowObject: toolWindows.signalWindow
    readonly property alias oscilloscopeWindowObject: toolWindows.oscilloscopeWindow
    readonly property alias liveSpectrumWindowObject: toolWindows.liveSpectrumWindow
    readonly property alias pointTableWindowObject: toolWindows.pointTableWindow
    readonly property alias markersPanelWindowObject: toolWindows.markersPanelWindow
    readonly property alias mnemonicWindowObject: toolWindows.mnemonicWindow
    readonly property alias messagesWindowObject: toolWindows.messagesWindow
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

    readonly property alias previewVisibilityTimerObject: explorerHandlers.previewVisibilityTimer
    readonly property alias nodeRecordsTimerObject: explorerHandlers.nodeRecordsTimer
    readonly property alias classifierResultOpenTimerObject: explorerHandlers.classifierResultOpenTimer
    readonly property alias archiveOpenTimerObject: explorerHandlers.archiveOpenTimer
    readonly property alias contextSaveTimerObject: explorerHandlers.contextSaveTimer
    readonly property alias contextRestoreTimerObject: explorerHandlers.contextRestoreTimer
    readonly property alias restoreChartTimerObject: explorerHandlers.restoreChartTimer
    // The timers under the names the explorer's functions use.
    readonly property alias previewVisibilityTimer: explorerHandlers.previewVisibilityTimer
    readonly property alias nodeRecordsTimer: explorerHandlers.nodeRecordsTimer
    readonly property alias classifierResultOpenTimer: explorerHandlers.classifierResultOpenTimer
    readonly property alias archiveOpenTimer: explorerHandlers.archiveOpenTimer
    readonly property alias contextRestoreTimer: explorerHandlers.contextRestoreTimer
    readonly property alias restoreChartTimer: explorerHandlers.restoreChartTimer
    readonly property alias pointConnectionTimer: explorerHandlers.pointConnectionTimer

    readonly property real markerPanelMinimumWidth: paneNumber(markersPane, "minimumPanelWidth")
    // Each panel's header at its least: the title whole beside its buttons
    // (and the route's filter buttons whole), with the pane's margins.
    readonly property var headerLeastWidths: TremoscopeDocking.headerLeastWidths()
    // The least sizes of the panels in the main layout: room for each one's
    // header, its first row or its chart with legible axes (the markers
    // panel's width is its own). A panel that cannot get them goes to the
    // edge strip; the key order is the order in which panels give way, so
    // the route, from which a point is chosen, stays longest.
    readonly property var panelMinimumWidths: ({
        markers: markerPanelMinimumWidth,
        trends: Math.max(Theme.scaled(260), headerLeastWidths.trends),
        pointTable: Math.max(Theme.scaled(240), headerLeastWidths.pointTable),
        mnemonic: Math.max(Theme.scaled(240), headerLeastWidths.mnemonic),
        messages: Math.max(Theme.scaled(300), headerLeastWidths.messages),
        oscilloscope: Math.max(Theme.scaled(420), headerLeastWidths.oscilloscope),
        liveSpectrum: Math.max(Theme.scaled(390), headerLeastWidths.liveSpectrum),
        signal: Math.max(Theme.scaled(420), headerLeastWidths.signal),
        spectrum: Math.max(Theme.scaled(390), headerLeastWidths.spectrum),
        records: Math.max(Theme.scaled(190), headerLeastWidths.records),
        route: Math.max(Theme.scaled(180), headerLeastWidths.route)
    })
    // No least height is above the layout's own: a panel asked for has room
    // at least alone, squeezed where the screen is lower than its content
    // (a high interface scale), rather than going straight back to its strip.
    readonly property real workspaceLayoutHeight: workspaceDockLayoutObject ? workspaceDockLayoutObject.height : 0
    function leastHeightWithinLayout(value) {
        return workspaceLayoutHeight > 0 ? Math.min(value, Math.floor(workspaceLayoutHeight)) : value
    }
    readonly property var panelMinimumHeights: ({
        markers: leastHeightWithinLayout(Theme.scaled(170)),
        // The trend chart with legible axes.
        trends: leastHeightWithinLayout(Math.max(Theme.scaled(140), trendsPane.leastHeight)),
        pointTable: leastHeightWithinLayout(Theme.scaled(120)),
        mnemonic: leastHeightWithinLayout(Theme.scaled(160)),
        // The toolbar and five whole rows, fewer where the layout is lower.
        messages: leastHeightWithinLayout(Math.max(Theme.scaled(120),
                                                   messagesPane.leastHeightWithin(workspaceLayoutHeight))),
        oscilloscope: leastHeightWithinLayout(Theme.scaled(250)),
        liveSpectrum: leastHeightWithinLayout(Theme.scaled(200)),
        // The first channel whole, with legible axes.
        signal: leastHeightWithinLayout(Math.max(Theme.scaled(250), embeddedSignalChart.leastHeight)),
        // The graphs panel's chart, or its cascade, with legible axes.
        spectrum: leastHeightWithinLayout(Math.max(Theme.scaled(200), spectrumWorkspace.leastHeight)),
        records: leastHeightWithinLayout(Theme.scaled(160)),
        route: leastHeightWithinLayout(Theme.scaled(150))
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

    readonly property alias mainHeader: explorerLayout.mainHeaderPanel
    readonly property alias controlsRow: explorerLayout.panelControlsRow
    readonly property alias toggleBar: explorerLayout.panelToggles
    readonly property alias periodToolbar: explorerLayout.mainPeriodToolbar
    readonly property alias leftStrip: explorerLayout.mainLeftStrip
    readonly property alias rightStrip: explorerLayout.mainRightStrip
    readonly property alias topStrip: explorerLayout.mainTopStrip
    readonly property alias bottomStrip: explorerLayout.mainBottomStrip
    readonly property alias dropPreview: dockDropPreview
    // The kinds of free-standing window under the names the explorer's functions use.
    readonly property alias jsonViewerWindowComponent: windowComponents.jsonViewerWindowComponent
    readonly property alias recordSpectrumWindowComponent: windowComponents.recordSpectrumWindowComponent
    readonly property alias additionalTrendWindowComponent: windowComponents.additionalTrendWindowComponent
    readonly property alias recordSignalWindowComponent: windowComponents.recordSignalWindowComponent
    readonly property alias restoreShortcut: defaultLayoutShortcut
    readonly property alias escapeShortcut: escapeKey
    // The panes under the names the explorer's functions use.
    readonly property alias routePane: explorerPanes.routePane
    readonly property alias recordsPane: explorerPanes.recordsPane
    readonly property alias spectrumWorkspace: explorerPanes.spectrumWorkspace
    readonly property alias trendsPane: explorerPanes.trendsPane
    readonly property alias signalPane: explorerPanes.signalPane
    readonly property alias embeddedSignalChart: explorerPanes.embeddedSignalChart
    readonly property alias markersPane: explorerPanes.markersPane
    readonly property alias scopePane: explorerPanes.scopePane
    readonly property alias pointTablePane: explorerPanes.pointTablePane
    readonly property alias liveSpectrumPane: explorerPanes.liveSpectrumPane
    readonly property alias liveSpectrumView: explorerPanes.liveSpectrumView
    readonly property alias mnemonicPane: explorerPanes.mnemonicPane
    readonly property alias object3DWorkspaceLoader: explorerPanes.object3DWorkspaceLoader
    readonly property alias messagesPane: explorerPanes.messagesPane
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

    function paneNumber(pane, member) { return TremoscopeDocking.paneNumber(pane, member) }
    function paneText(pane, member, fallback) { return TremoscopeDocking.paneText(pane, member, fallback) }

    function paneComponent(pane, member) {
        const value = pane ? pane[member] : null
        return value instanceof Component ? value : null
    }

    function headerActionFor(name) { return TremoscopeDocking.headerActionFor(name) }
    function tabActionsForPanel(panel) { return TremoscopeDocking.tabActionsForPanel(panel) }
    function panelHasSharedFrame(item) { return TremoscopeDocking.panelHasSharedFrame(item) }
    function panelLocked(name) { return TremoscopeDocking.panelLocked(name) }
    function setPanelLocked(name, locked) { return TremoscopeDocking.setPanelLocked(name, locked) }

    // Commands ------------------------------------------------------------------

    function detachRoute(x, y, offsetX, offsetY) { return TremoscopeDocking.detachRoute(x, y, offsetX, offsetY) }
    function detachRecords(x, y, offsetX, offsetY) { return TremoscopeDocking.detachRecords(x, y, offsetX, offsetY) }
    function detachSpectrum(x, y, offsetX, offsetY) { return TremoscopeDocking.detachSpectrum(x, y, offsetX, offsetY) }
    function detachTrends(x, y, offsetX, offsetY) { return TremoscopeDocking.detachTrends(x, y, offsetX, offsetY) }
    function detachSignal(x, y, offsetX, offsetY) { return TremoscopeDocking.detachSignal(x, y, offsetX, offsetY) }
    function detachMarkersPanel(x, y, offsetX, offsetY) { return TremoscopeDocking.detachMarkersPanel(x, y, offsetX, offsetY) }
    function detachMnemonic(x, y, offsetX, offsetY) { return TremoscopeDocking.detachMnemonic(x, y, offsetX, offsetY) }
    function setPanelDetached(panelName, detached) { return TremoscopeDocking.setPanelDetached(panelName, detached) }
    function panelDetached(panelName) { return TremoscopeDocking.panelDetached(panelName) }
    function workspacePanelOpen(panelName) { return TremoscopeDocking.workspacePanelOpen(panelName) }
    function openMessages() { return TremoscopeDocking.openMessages() }
    function openWorkspacePanel(panelName) { return TremoscopeDocking.openWorkspacePanel(panelName) }
    function closeWorkspacePanel(panelName) { return TremoscopeDocking.closeWorkspacePanel(panelName) }
    function toggleWorkspacePanel(panelName) { return TremoscopeDocking.toggleWorkspacePanel(panelName) }
    function showObject3DWorkspace(requestedNode, activatePanel) { return TremoscopeDocking.showObject3DWorkspace(requestedNode, activatePanel) }
    function hideObject3DWorkspace() { return TremoscopeDocking.hideObject3DWorkspace() }
    function openLiveSpectrum(node) { return TremoscopeDocking.openLiveSpectrum(node) }
    function handleDockWindowClosed(panelName) { return TremoscopeDocking.handleDockWindowClosed(panelName) }
    function restoreDockPanel(panelName) { return TremoscopeDocking.restoreDockPanel(panelName) }
    function dockWindow(panelName) { return TremoscopeDocking.dockWindow(panelName) }
    function updateDockDropPreview(name, globalX, globalY) { return TremoscopeDocking.updateDockDropPreview(name, globalX, globalY) }
    function finishDockDrop(name, globalX, globalY) { return TremoscopeDocking.finishDockDrop(name, globalX, globalY) }
    function restoreDefaultPanelLayout() { return TremoscopeDocking.restoreDefaultPanelLayout() }
    function togglePanelMaximized(panelName) { return TremoscopeDocking.togglePanelMaximized(panelName) }
    function restoreExpandedPanel(): bool { return TremoscopeDocking.restoreExpandedPanel() }
    function navigateRecord(direction): bool { return TremoscopeDocking.navigateRecord(direction) }
    function openMarkerSettings() { return TremoscopeDocking.openMarkerSettings() }
    function handlePanelToggled(panel) { return TremoscopeDocking.handlePanelToggled(panel) }
    function preparePanelShutdown() { return TremoscopeDocking.preparePanelShutdown() }

    // Workspace context ------------------------------------------------------------

    function callMember(target, name, args) { return TremoscopeContext.callMember(target, name, args) }
    function normalizedUuid(value): string { return TremoscopeContext.normalizedUuid(value) }
    function isRecord(value): bool { return TremoscopeContext.isRecord(value) }
    function contextText(context, name): string { return TremoscopeContext.contextText(context, name) }
    function openProjectPath(): string { return TremoscopeContext.openProjectPath() }
    function projectLoaded(): bool { return TremoscopeContext.projectLoaded() }
    function storedContext() { return TremoscopeContext.storedContext() }
    function storedContextNamesNode(): bool { return TremoscopeContext.storedContextNamesNode() }
    function contextLimit(value): int { return TremoscopeContext.contextLimit(value) }
    function contextTags(value) { return TremoscopeContext.contextTags(value) }
    function buildContext(node) { return TremoscopeContext.buildContext(node) }
    function rememberContext(): bool { return TremoscopeContext.rememberContext() }
    function beginContextRestore() { return TremoscopeContext.beginContextRestore() }
    function contextRow(context, uuid) { return TremoscopeContext.contextRow(context, uuid) }
    function restoreContextNode() { return TremoscopeContext.restoreContextNode() }
    function restoreExpansion(stored) { return TremoscopeContext.restoreExpansion(stored) }
    function restoreMnemonic(context, selectedRow) { return TremoscopeContext.restoreMnemonic(context, selectedRow) }
    function restorePendingRecordContext() { return TremoscopeContext.restorePendingRecordContext() }
    function reselectScriptPlot() { return TremoscopeContext.reselectScriptPlot() }

    // Set from the session's projectAboutToChange to its projectChanged: a
    // bridge detach in between belongs to a project replacement.
    property bool projectReplacing: false
    // While the editor has the bridge detached for an edit of the open
    // project: the selection and the mnemonic level by key and UUID, taken
    // before the route rows let go of their nodes; null otherwise.
    property var heldEditSelection: null

    function handleProjectAboutToChange() { return TremoscopeProjectEdit.handleProjectAboutToChange() }
    function handleProjectChanged() { return TremoscopeProjectEdit.handleProjectChanged() }
    function bridgeDetachedForEdit(): bool { return TremoscopeProjectEdit.bridgeDetachedForEdit() }
    function holdRouteForEdit() { return TremoscopeProjectEdit.holdRouteForEdit() }
    function heldRow(key, uuid) { return TremoscopeProjectEdit.heldRow(key, uuid) }
    function resumeAfterEdit() { return TremoscopeProjectEdit.resumeAfterEdit() }
    function syncRouteSelection() { return TremoscopeProjectEdit.syncRouteSelection() }
    function restoreHeldMnemonic(held) { return TremoscopeProjectEdit.restoreHeldMnemonic(held) }

    // Selection chain ---------------------------------------------------------------

    function isMissing(value) { return TremoscopeRecords.isMissing(value) }
    function sameRequest(storedId, answerId) { return TremoscopeRecords.sameRequest(storedId, answerId) }
    function kvrdRefreshKey(): string { return TremoscopeRecords.kvrdRefreshKey() }
    function refreshMasterValues(result) { return TremoscopeRecords.refreshMasterValues(result) }
    function activationOpensMnemonic(): bool { return TremoscopeRecords.activationOpensMnemonic() }
    function reopenPointWorkspace() { return TremoscopeRecords.reopenPointWorkspace() }
    function handleKvrdRefreshed() { return TremoscopeRecords.handleKvrdRefreshed() }
    function actOnBridgeNode(node) { return TremoscopeRecords.actOnBridgeNode(node) }
    function handleNodeActivated(node) { return TremoscopeRecords.handleNodeActivated(node) }
    function handleRecordSelected(record) { return TremoscopeRecords.handleRecordSelected(record) }
    function handleSignalPreviewLoaded(requestId, sourceResult, points, metadata) { return TremoscopeRecords.handleSignalPreviewLoaded(requestId, sourceResult, points, metadata) }
    function isMarkerPreview(requestId): bool { return TremoscopeRecords.isMarkerPreview(requestId) }
    function handleSpectrumPreviewLoaded(requestId, sourceResult, points, metadata) { return TremoscopeRecords.handleSpectrumPreviewLoaded(requestId, sourceResult, points, metadata) }
    function handlePreviewFailed(previewType, requestId, message) { return TremoscopeRecords.handlePreviewFailed(previewType, requestId, message) }
    function cancelSignalRangeRequest() { return TremoscopeRecords.cancelSignalRangeRequest() }
    function requestSignalRange(startSample, sampleCount, pointLimit) { return TremoscopeRecords.requestSignalRange(startSample, sampleCount, pointLimit) }
    function requestComparisonSpectrum(rawResult, maximumFrequency) { return TremoscopeRecords.requestComparisonSpectrum(rawResult, maximumFrequency) }
    function handleRecordsLoaded() { return TremoscopeRecords.handleRecordsLoaded() }
    function handleRuleChanged() { return TremoscopeRecords.handleRuleChanged() }
    function handleRecordCollectionChanged(pointUuid) { return TremoscopeRecords.handleRecordCollectionChanged(pointUuid) }

    // Node records and previews -------------------------------------------------

    function scheduleNodeRecords(node) { return TremoscopeRecords.scheduleNodeRecords(node) }
    function loadPendingNodeRecords() { return TremoscopeRecords.loadPendingNodeRecords() }
    function cancelActivePreviewRequests() { return TremoscopeRecords.cancelActivePreviewRequests() }
    function syncVisiblePreviews() { return TremoscopeRecords.syncVisiblePreviews() }
    function retrySignalPreview(): bool { return TremoscopeRecords.retrySignalPreview() }
    function previewBelongsToSelectedRecord(sourceResult): bool { return TremoscopeRecords.previewBelongsToSelectedRecord(sourceResult) }

    // Live point plots ------------------------------------------------------------

    function addPointPlot(node, channelIndex) { return TremoscopeScheme.addPointPlot(node, channelIndex) }
    function setShowPointValues(enabled) { return TremoscopeScheme.setShowPointValues(enabled) }

    // Mnemonic navigation and tool windows ------------------------------------

    function forwardNavigationKey() { return TremoscopeScheme.forwardNavigationKey() }
    function schemeNodeName(node): string { return TremoscopeScheme.schemeNodeName(node) }

    // The Loader builds in the background inside the explorer, and Qt 6.4
    // crashes when a Loader is let go mid-build (a ComboBox being made): a
    // build under way finishes before the view goes.
    function syncSchemeLoader() {
        const loader = object3DWorkspaceLoader
        if (object3DInitialized && mnemonicNavigation.hasScheme) {
            if (!loader.active)
                TremoscopeScheme.loadSchemeView(loader)
        } else if (loader.status !== Loader.Loading) {
            loader.active = false
        }
    }

    function handSchemeContext(item) { return TremoscopeScheme.handSchemeContext(item) }
    function followSchemeNode() { return TremoscopeScheme.followSchemeNode() }
    function openSchemeNode(node) { return TremoscopeScheme.openSchemeNode(node) }
    function reportModelState() { return TremoscopeScheme.reportModelState() }
    function scheduleModelReport() { return TremoscopeScheme.scheduleModelReport() }
    function activateMnemonicNode(node) { return TremoscopeScheme.activateMnemonicNode(node) }
    function openClassifierResultInMainWindow(result) { return TremoscopeScheme.openClassifierResultInMainWindow(result) }
    function openPendingClassifierResult() { return TremoscopeScheme.openPendingClassifierResult() }
    function nodeHasModel(node): bool { return TremoscopeScheme.nodeHasModel(node) }
    function openPointWorkspace(node, activateMnemonicPanel) { return TremoscopeScheme.openPointWorkspace(node, activateMnemonicPanel) }
    function connectRequestedPointDevice() { return TremoscopeScheme.connectRequestedPointDevice() }
    function showPointPlotMenu(node, anchor, x, y) { return TremoscopeScheme.showPointPlotMenu(node, anchor, x, y) }
    function schemeItem() { return TremoscopeScheme.schemeItem() }
    function bindMarkersWindow() { return TremoscopeScheme.bindMarkersWindow() }

    // Runs `f` on a later turn while the explorer still exists.
    function later(f) { return TremoscopeRecordWindows.later(f) }
    function nextRecordChartWindowPosition(windowWidth, windowHeight) { return TremoscopeRecordWindows.nextRecordChartWindowPosition(windowWidth, windowHeight) }
    function objectAlive(item): bool { return TremoscopeRecordWindows.objectAlive(item) }
    function rememberAuxiliaryWindow(window) { return TremoscopeRecordWindows.rememberAuxiliaryWindow(window) }
    function recordWithStoredSpectra(record) { return TremoscopeRecordWindows.recordWithStoredSpectra(record) }
    function openRecordSpectrum(record) { return TremoscopeRecordWindows.openRecordSpectrum(record) }
    function openRecordSignal(record) { return TremoscopeRecordWindows.openRecordSignal(record) }
    function openRecordJson(record) { return TremoscopeRecordWindows.openRecordJson(record) }
    function showCascadedWindow(window, open) { return TremoscopeRecordWindows.showCascadedWindow(window, open) }
    function showRecordWindow(window) { return TremoscopeRecordWindows.showRecordWindow(window) }

    // Standalone windows ------------------------------------------------------------

    function detachPeriod() { return TremoscopeRecordWindows.detachPeriod() }
    function togglePeriodWindow() { return TremoscopeRecordWindows.togglePeriodWindow() }
    function openAdditionalTrendWindow(metricKey) { return TremoscopeRecordWindows.openAdditionalTrendWindow(metricKey) }
    function comparisonRecord(series) { return TremoscopeRecordWindows.comparisonRecord(series) }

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

    function parseDiagnosticOption(value) { return TremoscopeDiagnostics.parseDiagnosticOption(value) }
    function diagnosticSignalList() { return TremoscopeDiagnostics.diagnosticSignalList() }
    function diagnosticSignalAt(list, index) { return TremoscopeDiagnostics.diagnosticSignalAt(list, index) }
    function diagnosticSignalCount(list): int { return TremoscopeDiagnostics.diagnosticSignalCount(list) }
    function diagnosticSignalText(entry, fields): string { return TremoscopeDiagnostics.diagnosticSignalText(entry, fields) }
    function buildDiagnosticChannelOptions() { return TremoscopeDiagnostics.buildDiagnosticChannelOptions() }
    function refreshDiagnosticResults(tag) { return TremoscopeDiagnostics.refreshDiagnosticResults(tag) }

    // Opens the current point's records once the workspace can show them;
    function openArchive(recordUuid) { return TremoscopeRecordWindows.openArchive(recordUuid) }
    function openPendingArchive() { return TremoscopeRecordWindows.openPendingArchive() }
    function selectArchiveRecord() { return TremoscopeRecordWindows.selectArchiveRecord() }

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

    // Later panes -------------------------------------------------------------------
    // - MarkersWindow takes its analysis, marker models and route controller
    //   through bindMarkersWindow() while it does not declare them; once it
    //   does, bind them in its declaration and delete bindMarkersWindow().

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
        routeView: explorer.routePane
        trendSource: liveTrends
        spectrumView: explorer.liveSpectrumView
        host: explorer
        connectionTimer: explorer.pointConnectionTimer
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

    // Selection chain timers and handlers --------------------------------------------

    TremoscopeHandlers {
        id: explorerHandlers
        host: explorer
        kvrdAdapter: kvrdAdapter
        routeController: routeController
        selectionController: selectionController
        analysisController: analysisController
        recordsController: recordsController
        mnemonicNavigation: mnemonicNavigation
    }

    Shortcut {
        id: defaultLayoutShortcut
        objectName: "restoreDefaultLayoutShortcut"
        sequence: "Ctrl+0"
        context: Qt.ApplicationShortcut
        enabled: explorer.workspaceActive
        onActivated: explorer.restoreDefaultPanelLayout()
    }

    // Whether Escape now brings a maximised panel back (or ends a drag).
    readonly property bool escapeRestoresPanel: escapeKey.enabled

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

    TremoscopeWindowComponents {
        id: windowComponents
        host: explorer
    }

    // Layout ----------------------------------------------------------------------

    TremoscopeLayout {
        id: explorerLayout
        anchors.fill: parent
        host: explorer
        workspaceController: workspaceController
        recordsController: recordsController
    }

    // Panes -----------------------------------------------------------------------

    TremoscopePanes {
        id: explorerPanes
        anchors.fill: parent
        host: explorer
        workspaceController: workspaceController
        routeTreeModel: routeTreeModel
        routeController: routeController
        selectionController: selectionController
        recordsController: recordsController
        recordsModel: recordsModel
        analysisController: analysisController
        resultAdapter: resultAdapter
        kvrdAdapter: kvrdAdapter
        trendController: trendController
        liveTrends: liveTrends
        livePlotSelection: livePlotSelection
        mnemonicNavigation: mnemonicNavigation
        trafficLightSettingsWindow: trafficLightSettingsWindow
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
            font.family: Theme.fontFamily
            font.pixelSize: explorer.applicationStyle.fontSizeBody
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Theme.controlTextColor
        }
    }

    // Detached workspace windows: a pool, one per panel name.
    TremoscopeToolWindows {
        id: toolWindows
        host: explorer
    }
}
