import QtQuick
import Kvrd.Charts 1.0 // qmllint disable import
import QtQuick.Controls.Basic
import QtQuick.Window
// Qt 6.4 calls this import unused, but this folder needs it at run time.
import "../style"
import "../charts"

// The graphs panel: one tab strip with the script plot tabs and the
// comparison sessions, each session a comparison pane in the panel's deck or
// in a window of its own. Sessions, the active tab and the display settings
// of script plots persist per project in the graphs-panel state, saved 700 ms
// after the last change and once at shutdown. A state document that is
// rejected at start turns saving off for the panel's life, so the file on
// disk stays as it was.
Rectangle {
    id: view

    required property var analysis
    required property var resultAdapter
    required property var kvrdAdapter
    property var recordsController: null
    property bool workspaceActive: true
    property bool transitioning: false
    property bool framed: true
    property bool titleBarVisible: true
    property bool locked: true
    property bool closeButtonVisible: false

    readonly property string panelHelpTitle: "Управление графиками"
    readonly property string panelHelpText: {
        if (activeId === "script" && graphPane)
            return textOf(graphPane.helpText)
        if (activePane)
            return textOf(activePane.helpText)
        return "Выберите вкладку графика. ЛКМ по вкладке переключает график, ПКМ открывает его в отдельном окне."
               + "\n\nПеретащите записи на график для сравнения. Режимы сравнения: наложение, изометрия и мультиось."
    }
    readonly property real headerBottom: titleBarVisible ? titleBar.y + titleBar.height : 0
    readonly property var applicationStyle: Theme.forDensity(Theme.densityMode)
    // The least height at which the shown chart stays legible: the title bar
    // and tabs above the deck, the shown pane's least height (the empty
    // chart's without a pane) and the error line under it. The explorer keeps
    // at least this for the panel. The title bar's room counts while a tab
    // group's bar stands for it, as the panels' least heights do.
    readonly property real leastHeight: {
        const pane = activeId === "script" ? graphPane : activePane
        const chart = pane ? null : emptyChart.item
        const least = pane && pane.leastHeight > 0 ? pane.leastHeight // qmllint disable type
                    : chart && chart.leastHeight > 0 ? chart.leastHeight : 0 // qmllint disable type
        const titleRoom = titleBarVisible ? 0 : titleBar.y + titleBar.height + Theme.scaled(5) - Theme.scaled(8)
        return Math.ceil(deck.y + titleRoom + least
                         + (errorLine.visible ? errorLine.implicitHeight + Theme.scaled(5) : 0))
    }
    readonly property alias chartHost: deck
    readonly property var markerAnalysis: markerPane ? markerPane.markerAnalysis : analysis

    // The project session that stores the state document; tests may hand
    // another one.
    property var stateStore: typeof projectSession !== "undefined" ? projectSession : null // qmllint disable unqualified
    // Factories of panes and session windows, called with the panel first;
    // null uses makePane and makeWindow. Tests hand ones that fail.
    property var paneFactory: null
    property var windowFactory: null
    property var plotWindowFactory: null

    property var sessions: []
    readonly property var panelSessions: sessions.filter(entry => entry.window === null)
    property string activeId: ""
    property var activePane: null
    property var markerPane: null
    property int nextId: 1
    property bool restoring: true
    property bool workspaceReady: false
    property bool shuttingDown: false
    property bool storageWritable: true
    property string storageError: ""
    // Documents handed to the project session.
    property int saveCount: 0
    property var plotWindows: []
    property var suspendedWindows: []

    // Script plot state.
    property var graphPane: null
    property string graphPaneViewKey: ""
    property var scriptPlots: []
    property int activeScriptIndex: -1
    property var scriptPlotSource: null
    property var externalPlotSource: null
    property int scriptPlotRevision: 0
    property var pendingScriptPlot: null
    property string plotRequestId: ""
    property var pendingPlotRequest: null
    property var pausedPlotDetails: null
    property bool scriptPlotsRefreshPending: false
    property var scriptPlotViews: Object.create(null)

    readonly property alias saveTimer: saveTimer
    readonly property alias scriptPlotTimer: scriptPlotTimer
    readonly property alias titleBar: titleBar
    readonly property alias tabStrip: strip
    readonly property alias tabScrollBar: stripScrollBar
    readonly property alias errorLine: errorLine
    readonly property alias emptyLabel: emptyLabel
    readonly property alias loadingLabel: loadingLabel
    readonly property alias emptyChart: emptyChart
    readonly property string emptyPlotMessage: {
        if (externalPlotSource)
            return "В результате CSV-проверки нет сохранённых графиков"
        if (recordsController && recordsController.detailsLoading === true)
            return "Загрузка выбранной записи…"
        const record = analysis ? analysis.selectedRecord : null
        if (!record)
            return "Запись не выбрана"
        if (record.diagnosticResultAvailable === false) {
            if (!recordsController)
                return "Результат диагностики не загружен"
            const tags = recordsController.selectedResultTags
            if (!tags || tags.length === 0)
                return textOf(recordsController.diagnosticTagPrompt)
            return textOf(recordsController.missingDiagnosticResultMessage)
        }
        return "В результате диагностики нет сохранённых графиков"
    }
    readonly property real frameBorderWidth: framed ? Theme.borderWidth : 0
    readonly property real frameRadius: framed ? applicationStyle.panelRadius : 0

    signal lockToggled(bool locked)
    signal detachRequested(real globalX, real globalY, real pressOffsetX, real pressOffsetY)
    signal maximizeRequested()
    signal closeRequested()

    color: applicationStyle.chartBackgroundColor
    radius: frameRadius
    border.width: frameBorderWidth
    border.color: Theme.borderColor

    onWorkspaceActiveChanged: syncWorkspaceActivity()
    Component.onCompleted: restoreState()
    Component.onDestruction: {
        if (analysis && typeof analysis.unregisterSpectrumDropTarget === "function")
            analysis.unregisterSpectrumDropTarget(view)
    }

    Timer {
        id: saveTimer
        interval: 700
        repeat: false
        onTriggered: view.save()
    }

    Timer {
        id: scriptPlotTimer
        interval: 1
        repeat: false
        onTriggered: view.prepareSelectedScriptPlot()
    }

    Connections {
        target: view.analysis
        ignoreUnknownSignals: true

        function onSelectedRecordChanged() {
            view.selectedRecordChanged()
        }
    }

    Connections {
        target: view.kvrdAdapter
        ignoreUnknownSignals: true

        function onPlotDetailsReady(requestId, response) {
            view.acceptPlotDetails(requestId, response)
        }
    }

    Component {
        id: paneComponent

        SpectrumComparisonPane {
            anchors.fill: parent
        }
    }

    // The components and delegates read the panel by id; the linter of Qt
    // 6.4 counts that as unqualified.
    // qmllint disable unqualified
    Component {
        id: sessionWindowComponent

        ResponsiveWindow {
            id: sessionWindow

            property string sessionId: ""
            property bool returnToWorkspaceOnClose: false
            readonly property alias contentHost: contentHost

            width: 1000
            height: 650
            minimumWidth: Theme.scaled(480)
            minimumHeight: Theme.scaled(320)
            color: Theme.backgroundColor

            onActiveChanged: {
                if (active)
                    view.sessionWindowActivated(sessionWindow)
            }
            onXChanged: view.scheduleSave()
            onYChanged: view.scheduleSave()
            onWidthChanged: view.scheduleSave()
            onHeightChanged: view.scheduleSave()
            onClosing: close => {
                close.accepted = false
                view.sessionWindowClosing(sessionWindow)
            }

            Item {
                id: contentHost
                objectName: "comparisonWindowContent"
                anchors.fill: parent
                anchors.margins: 10
                clip: true
            }
        }
    }

    Component {
        id: plotWindowComponent

        ResponsiveWindow {
            id: plotWindow

            required property var plotState
            property string viewKey: ""
            readonly property alias pane: plotPane

            width: 1000
            height: 650
            minimumWidth: Theme.scaled(480)
            minimumHeight: Theme.scaled(320)
            color: Theme.backgroundColor

            onActiveChanged: {
                if (active)
                    view.markerPane = plotPane
            }
            onClosing: close => {
                close.accepted = false
                view.plotWindowClosing(plotWindow)
            }
            Component.onCompleted: view.plotWindows = view.plotWindows.concat([plotWindow])
            Component.onDestruction: view.plotWindows = view.plotWindows.filter(entry => entry !== plotWindow)

            SpectrumComparisonPane {
                id: plotPane
                objectName: "plotWindowPane"
                anchors.fill: parent
                anchors.margins: 10
                workspace: view
                initialState: plotWindow.plotState
                comparisonMode: false
                onViewSettingsChanged: view.plotWindowViewChanged(plotWindow)
            }
        }
    }
    // qmllint enable unqualified

    PanelTitleBar {
        id: titleBar
        objectName: "graphsPanelHeader"
        x: Theme.scaled(5)
        y: Theme.scaled(5)
        width: view.width - 2 * Theme.scaled(5)
        height: view.applicationStyle.titleBarHeight
        visible: view.titleBarVisible
        title: view.externalPlotSource ? "CSV-проверка · " + view.textOf(view.externalPlotSource.tag) : "Графики"
        helpTitle: view.panelHelpTitle
        helpText: view.panelHelpText
        locked: view.locked
        lockButtonVisible: true
        closeButtonVisible: view.closeButtonVisible
        dragToDetachEnabled: true
        onLockToggled: locked => view.lockToggled(locked)
        onDetachRequested: (globalX, globalY, pressOffsetX, pressOffsetY) => view.detachRequested(globalX, globalY,
                                                                                                  pressOffsetX,
                                                                                                  pressOffsetY)
        onMaximizeRequested: view.maximizeRequested()
        onCloseRequested: view.closeRequested()
    }

    Flickable {
        id: strip
        objectName: "graphsTabStrip"

        readonly property bool overflowing: contentWidth > width

        x: Theme.scaled(5)
        y: view.titleBarVisible ? titleBar.y + titleBar.height + Theme.scaled(5) : Theme.scaled(8)
        width: Math.max(0, view.width - 2 * Theme.scaled(5))
        height: view.applicationStyle.titleBarHeight
        contentWidth: tabRow.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: tabRow
            height: strip.height
            spacing: view.applicationStyle.controlSpacing

            // qmllint disable unqualified
            Repeater {
                model: view.scriptPlots

                delegate: SpectrumTab {
                    required property var modelData
                    required property int index

                    height: tabRow.height
                    text: view.textOf(modelData ? modelData.title : "")
                    checked: view.activeId === "script" && view.activeScriptIndex === index
                    Accessible.description: "ЛКМ – выбрать график, ПКМ – открыть в отдельном окне"
                    onClicked: view.selectScript(index)
                    onRightClicked: view.openScriptPlotWindow(index)
                }
            }

            PanelCloseButton {
                objectName: "closeClassifierButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: view.externalPlotSource !== null
                toolTipText: "Закрыть CSV-проверку"
                Accessible.description: "Закрыть CSV-проверку"
                onClicked: view.closeClassifierResult()
            }

            Repeater {
                id: sessionTabs
                objectName: "sessionTabs"
                model: view.panelSessions

                delegate: Row {
                    id: group

                    required property var modelData
                    readonly property string sessionId: modelData.id
                    readonly property alias tab: sessionTab
                    readonly property alias closeButton: sessionClose

                    height: tabRow.height

                    SpectrumTab {
                        id: sessionTab
                        objectName: "sessionTab"

                        readonly property string sessionId: group.sessionId

                        height: group.height
                        text: view.textOf(group.modelData.title)
                        checked: view.activeId === sessionId
                        Accessible.description: "ЛКМ – выбрать график, ПКМ – открыть в отдельном окне"
                        onClicked: view.select(sessionId)
                        onRightClicked: view.openSessionWindow(sessionId)

                        // Only the drag under way is read; a drop's own data may
                        // come from another application.
                        DropArea {
                            objectName: "sessionTabDropArea"
                            anchors.fill: parent
                            keys: ["tremo-spectrum-record"]
                            onDropped: drop => {
                                if (view.dropOnSession(sessionTab.sessionId))
                                    drop.acceptProposedAction()
                            }
                        }

                        function acceptsGlobalComparisonDrop(globalX, globalY) {
                            const win = sessionTab.Window.window
                            if (!sessionTab.visible || !win || !win.visible || win.visibility === Window.Minimized)
                                return false
                            const local = sessionTab.mapFromGlobal(Number(globalX), Number(globalY))
                            if (!(local.x >= 0 && local.x < sessionTab.width && local.y >= 0
                                  && local.y < sessionTab.height))
                                return false
                            const inStrip = strip.mapFromGlobal(Number(globalX), Number(globalY))
                            return inStrip.x >= 0 && inStrip.x < strip.width
                        }

                        function acceptPendingComparisonDrop() {
                            return view.dropOnSession(sessionId)
                        }

                        Component.onCompleted: view.registerDropTarget(sessionTab)
                        Component.onDestruction: view.unregisterDropTarget(sessionTab)
                    }

                    PanelCloseButton {
                        id: sessionClose
                        objectName: "sessionCloseButton"
                        anchors.verticalCenter: parent.verticalCenter
                        toolTipText: "Удалить " + view.textOf(group.modelData.title)
                        Accessible.description: "Закрыть вкладку сравнения"
                        onClicked: view.removeSession(group.sessionId)
                    }
                }
            }
        }
    }

    // qmllint enable unqualified

    AppScrollBar {
        id: stripScrollBar
        objectName: "graphsTabScrollBar"
        orientation: Qt.Horizontal
        x: strip.x
        y: strip.y + strip.height + 6
        width: strip.width
        height: Theme.scrollBarSize
        policy: ScrollBar.AsNeeded
        visible: strip.overflowing
        size: strip.visibleArea.widthRatio
        position: strip.visibleArea.xPosition
        onPositionChanged: {
            if (pressed || active)
                strip.contentX = position * strip.contentWidth
        }
    }

    Item {
        id: deck
        objectName: "graphsDeck"
        x: 0
        y: strip.y + strip.height + (stripScrollBar.visible ? Theme.scrollBarSize + 12 : 6)
        width: view.width
        height: Math.max(0, (errorLine.visible ? errorLine.y : view.height) - y)
    }

    // The deck with nothing to show: a disabled chart with every feature
    // off, and why it is empty; or the label of a running plot load.
    // Built only while shown. Qt 6.4 crashes when a Loader is let go while
    // it still builds a ComboBox (the incubator destroys the half-made
    // control); a Loader inside the explorer, which is itself built in the
    // background, builds in the background too, and `visible` follows the
    // pane's: a build under way is finished before the chart goes.
    Loader {
        id: emptyChart
        objectName: "graphsEmptyChart"
        parent: deck
        anchors.fill: parent
        visible: view.activeId === "" && view.scriptPlots.length === 0
        active: false
        asynchronous: false
        enabled: false

        function syncActive() {
            if (visible)
                active = true
            else if (status !== Loader.Loading)
                active = false
        }

        onVisibleChanged: syncActive()
        onStatusChanged: syncActive()
        Component.onCompleted: syncActive()

        sourceComponent: SpectrumChart {
            enabled: false
            points: []
            title: ""
            xAxisTitle: ""
            yAxisTitle: ""
            previewStateEnabled: false
            comparisonSpectraEnabled: false
            harmonicMarkersEnabled: false
            markersEnabled: false
            cursorEnabled: false
            spectrumLegendEnabled: false
            helpButtonVisible: false
            lockButtonVisible: false
        }
    }

    Text {
        id: emptyLabel
        objectName: "graphsEmptyLabel"
        parent: deck
        z: 1
        anchors.centerIn: parent
        width: Math.max(0, deck.width - 32)
        visible: emptyChart.visible && view.plotRequestId.length === 0
        text: view.emptyPlotMessage
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.secondaryTextColor
        font.family: Theme.fontFamily
        font.pixelSize: view.applicationStyle.fontSizeControl
    }

    Text {
        id: loadingLabel
        objectName: "graphsLoadingLabel"
        parent: deck
        z: 1
        anchors.centerIn: parent
        width: Math.max(0, deck.width - 32)
        visible: view.plotRequestId.length > 0
        text: "Загрузка выбранного графика…"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.secondaryTextColor
        font.family: Theme.fontFamily
        font.pixelSize: view.applicationStyle.fontSizeControl
        font.bold: true
    }

    Text {
        id: errorLine
        objectName: "graphsErrorLine"
        x: Theme.scaled(8)
        width: view.width - 2 * Theme.scaled(8)
        y: view.height - implicitHeight - Theme.scaled(5)
        visible: view.storageError.length > 0
        text: view.storageError
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.errorColor
        font.family: Theme.fontFamily
        font.pixelSize: view.applicationStyle.fontSizeCaption
    }

    PanelBorder {
        objectName: "graphsPanelBorder"
        border.width: view.frameBorderWidth
        border.color: Theme.borderColor
        radius: view.frameRadius
    }

    // ---- helpers ----

    function isObject(value) {
        return value !== null && value !== undefined && typeof value === "object"
    }

    function isPlainObject(value) {
        return isObject(value) && !Array.isArray(value)
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function sessionById(id) {
        for (let i = 0; i < sessions.length; ++i) {
            if (sessions[i].id === id)
                return sessions[i]
        }
        return null
    }

    function registerDropTarget(target) {
        if (analysis && typeof analysis.registerSpectrumDropTarget === "function")
            analysis.registerSpectrumDropTarget(target)
    }

    function unregisterDropTarget(target) {
        if (analysis && typeof analysis.unregisterSpectrumDropTarget === "function")
            analysis.unregisterSpectrumDropTarget(target)
    }

    // ---- tabs and sessions ----

    function select(id) {
        const target = textOf(id)
        if (target !== "script") {
            scriptPlotTimer.stop()
            pendingScriptPlot = null
            cancelPlotLoad()
        }
        activeId = target
        let shown = null
        for (let i = 0; i < sessions.length; ++i) {
            const entry = sessions[i]
            if (entry.window !== null)
                continue
            entry.pane.visible = entry.id === target
            if (entry.id === target)
                shown = entry.pane
        }
        activePane = shown
        if (graphPane)
            graphPane.visible = target === "script"
        markerPane = target === "script" ? graphPane : activePane
        scheduleSave()
    }

    // The primary record of a new session: the record without its stored
    // result and signal, with the points the calling pane shows.
    function baseSnapshot(record, points) {
        const list = points ? Array.prototype.slice.call(points) : [] // qmllint disable type
        if (!isObject(record) || list.length < 2)
            return null
        const copy = {}
        const names = Object.keys(record)
        for (let i = 0; i < names.length; ++i) {
            const name = names[i]
            if (name !== "rawResult" && name !== "signalPoints" && name !== "__proto__")
                copy[name] = record[name]
        }
        copy.spectrumPoints = list
        return copy
    }

    function createComparison(record, points, records) {
        const resolved = resolvePlotRecords(records, record)
        if (!resolved || resolved.length === 0)
            return false
        // Keys come from results: a prototype-free set.
        const seen = Object.create(null)
        seen[textOf(analysis.recordKey(record))] = true
        const kept = []
        for (let i = 0; i < resolved.length; ++i) {
            const item = resolved[i]
            if (!isObject(item))
                continue
            const embedded = item.spectrumPoints !== undefined
            let light = null
            try {
                light = embedded ? item : resultAdapter.normalizeSummary(item.rawResult, item.pointName)
            } catch (error) {
                light = null
            }
            if (!isObject(light))
                continue
            const key = textOf(analysis.recordKey(light))
            if (key.length === 0 || seen[key] === true)
                continue
            let full = null
            try {
                full = embedded ? item : resultAdapter.normalize(item.rawResult, item.pointName, true, false)
            } catch (error) {
                full = null
            }
            if (!isObject(full))
                continue
            seen[key] = true
            kept.push(full)
        }
        if (kept.length === 0) {
            analysis.statusMessage = "Нельзя сравнить спектр с самим собой"
            return false
        }
        const base = baseSnapshot(record, points)
        if (base === null) {
            analysis.statusMessage = "Дождитесь загрузки исходного спектра"
            return false
        }
        if (sessions.length === 0)
            nextId = 1
        const entry = addSession({ id: "comparison-" + nextId, title: "Сравнение " + nextId, separate: false,
                                   state: { records: [base] } })
        if (entry === null)
            return false
        ++nextId
        entry.pane.addRecords(kept)
        select(entry.id)
        scheduleSave()
        return true
    }

    function makePane(parentItem, properties) {
        return paneComponent.createObject(parentItem, properties)
    }

    function makeWindow(properties) {
        return sessionWindowComponent.createObject(view, properties)
    }

    function createWindow(title) {
        let win = null
        try {
            const factory = windowFactory
            win = typeof factory === "function" ? factory(view, { title: title }) : makeWindow({ title: title })
        } catch (error) {
            win = null
        }
        return win ? win : null
    }

    function addSession(saved) {
        if (!isPlainObject(saved))
            return null
        const id = textOf(saved.id)
        const title = textOf(saved.title)
        let win = null
        if (saved.separate === true) {
            win = createWindow(title)
            if (win === null) {
                storageError = "Не удалось создать окно сравнения"
                return null
            }
        }
        let pane = null
        try {
            const properties = {
                workspace: view,
                initialState: isPlainObject(saved.state) ? saved.state : { records: [] },
                visible: win !== null
            }
            const host = win !== null ? win.contentHost : deck
            const factory = paneFactory
            pane = typeof factory === "function" ? factory(view, host, properties) : makePane(host, properties)
        } catch (error) {
            pane = null
        }
        if (!pane) {
            if (win !== null)
                win.destroy()
            storageError = "Не удалось создать сравнение"
            return null
        }
        pane.changed.connect(view.scheduleSave)
        pane.emptyRequested.connect(() => view.removeSession(id))
        const entry = { id: id, title: title, pane: pane, window: win,
                        returnToWorkspaceOnClose: saved.returnToWorkspaceOnClose === true }
        sessions = sessions.concat([entry])
        if (win !== null) {
            win.sessionId = id
            win.returnToWorkspaceOnClose = entry.returnToWorkspaceOnClose
            if (isPlainObject(saved.geometry))
                win.windowGeometry.restore(saved.geometry)
            ensureWindowVisible(win)
            showPlotWindow(win)
        }
        return entry
    }

    function removeSession(id) {
        const entry = sessionById(id)
        if (entry === null)
            return
        sessions = sessions.filter(other => other !== entry)
        if (sessions.length === 0)
            nextId = 1
        entry.pane.shutdown()
        if (markerPane === entry.pane)
            markerPane = null
        if (activePane === entry.pane)
            activePane = null
        entry.pane.visible = false
        entry.pane.destroy()
        if (entry.window !== null) {
            suspendedWindows = suspendedWindows.filter(kept => kept.window !== entry.window)
            entry.window.hide()
            entry.window.destroy()
        }
        if (activeId === id) {
            if (scriptPlots.length > 0)
                selectScript(0)
            else
                select("")
        }
        scheduleSave()
    }

    function ensureWindowVisible(win) {
        if (stateStore && typeof stateStore.ensurePanelWindowVisible === "function")
            stateStore.ensurePanelWindowVisible(win)
    }

    function raiseWindow(win) {
        if (!workspaceActive)
            return
        win.raise()
        win.requestActivate()
    }

    function openSessionWindow(id) {
        const entry = sessionById(id)
        if (entry === null)
            return false
        if (entry.window !== null) {
            showPlotWindow(entry.window)
            raiseWindow(entry.window)
            return true
        }
        const win = createWindow(entry.title)
        if (win === null) {
            storageError = "Не удалось создать отдельное окно графика"
            return false
        }
        win.sessionId = id
        win.returnToWorkspaceOnClose = true
        entry.window = win
        entry.returnToWorkspaceOnClose = true
        entry.pane.parent = win.contentHost
        entry.pane.visible = true
        sessions = sessions.slice()
        if (activeId === id)
            selectWorkspaceFallback(id)
        else
            scheduleSave()
        ensureWindowVisible(win)
        showPlotWindow(win)
        raiseWindow(win)
        return true
    }

    function restoreSessionToWorkspace(id) {
        const entry = sessionById(id)
        if (entry === null || entry.window === null)
            return false
        const win = entry.window
        entry.window = null
        entry.returnToWorkspaceOnClose = false
        entry.pane.parent = deck
        entry.pane.visible = false
        sessions = sessions.slice()
        suspendedWindows = suspendedWindows.filter(kept => kept.window !== win)
        win.returnToWorkspaceOnClose = false
        win.hide()
        // destroy() takes effect on a later event-loop turn.
        win.destroy()
        select(id)
        scheduleSave()
        return true
    }

    function selectWorkspaceFallback(excludedId) {
        if (scriptPlots.length > 0) {
            selectScript(activeScriptIndex >= 0 && activeScriptIndex < scriptPlots.length ? activeScriptIndex : 0)
            return
        }
        for (let i = 0; i < sessions.length; ++i) {
            if (sessions[i].window === null && sessions[i].id !== excludedId) {
                select(sessions[i].id)
                return
            }
        }
        select("")
    }

    function sessionWindowActivated(win) {
        for (let i = 0; i < sessions.length; ++i) {
            if (sessions[i].window === win) {
                markerPane = sessions[i].pane
                return
            }
        }
    }

    function sessionWindowClosing(win) {
        if (shuttingDown)
            return
        if (win.returnToWorkspaceOnClose === true)
            restoreSessionToWorkspace(win.sessionId)
        else
            removeSession(win.sessionId)
    }

    // ---- drops ----

    // The records of the drag under way.
    function pendingItems() {
        const many = analysis.pendingComparisonResults
        if (many && many.length > 0)
            return Array.prototype.slice.call(many) // qmllint disable type
        return [{ rawResult: analysis.pendingComparisonResult, pointName: analysis.pendingComparisonPointName }]
    }

    function takePendingItems() {
        const items = pendingItems()
        if (typeof analysis.cancelComparisonDrag === "function")
            analysis.cancelComparisonDrag()
        return items
    }

    function dropOnSession(id) {
        const entry = sessionById(id)
        if (entry === null)
            return false
        return entry.pane.acceptRecords(takePendingItems()) === true
    }

    function activeComparisonDropPane() {
        return activeId === "script" ? graphPane : activePane
    }

    function acceptsGlobalComparisonDrop(globalX, globalY) {
        const pane = activeComparisonDropPane()
        const win = view.Window.window
        if (!view.visible || !pane || !pane.visible || deck.width <= 0 || deck.height <= 0 || !win || !win.visible
                || win.visibility === Window.Minimized)
            return false
        const local = deck.mapFromGlobal(Number(globalX), Number(globalY))
        return local.x >= 0 && local.x <= deck.width && local.y >= 0 && local.y <= deck.height
    }

    function acceptPendingComparisonDrop() {
        const pane = activeComparisonDropPane()
        if (!pane || typeof pane.acceptRecords !== "function")
            return false
        return pane.acceptRecords(takePendingItems()) === true
    }

    // ---- windows and suspension ----

    function showPlotWindow(win) {
        if (!workspaceActive) {
            suspendedWindows = suspendedWindows.concat([{ window: win, visibility: Window.Windowed }])
            return
        }
        // A window created inside an item takes that item's window as its
        // transient parent; these windows stand on their own.
        win.transientParent = null
        if (typeof win.showKeepingState === "function")
            win.showKeepingState()
        else
            win.show()
    }

    function syncWorkspaceActivity() {
        if (!workspaceReady || shuttingDown)
            return
        const panes = []
        const windows = []
        if (graphPane)
            panes.push(graphPane) // qmllint disable type
        for (let i = 0; i < sessions.length; ++i) {
            panes.push(sessions[i].pane)
            if (sessions[i].window !== null)
                windows.push(sessions[i].window)
        }
        for (let j = 0; j < plotWindows.length; ++j) {
            if (plotWindows[j].pane)
                panes.push(plotWindows[j].pane)
            windows.push(plotWindows[j])
        }
        for (let k = 0; k < panes.length; ++k) {
            if (workspaceActive)
                panes[k].resume()
            else
                panes[k].shutdown()
        }
        if (!workspaceActive) {
            scriptPlotTimer.stop()
            const kept = suspendedWindows.slice()
            for (let m = 0; m < windows.length; ++m) {
                if (windows[m].visible) {
                    kept.push({ window: windows[m], visibility: windows[m].visibility })
                    windows[m].hide()
                }
            }
            suspendedWindows = kept
            return
        }
        const listed = suspendedWindows
        suspendedWindows = []
        for (let n = 0; n < listed.length; ++n) {
            const win = listed[n].window
            if (!win)
                continue
            win.transientParent = null
            win.visibility = listed[n].visibility
        }
        if (scriptPlotsRefreshPending) {
            scriptPlotsRefreshPending = false
            externalPlotSource = null
            select("")
            activeScriptIndex = -1
            refreshScriptPlots()
        }
        if (pausedPlotDetails !== null) {
            const paused = pausedPlotDetails
            pausedPlotDetails = null
            acceptPlotDetails(paused.requestId, paused.response)
        }
        if (pendingScriptPlot !== null)
            scriptPlotTimer.restart()
    }

    // ---- the state document ----

    function scheduleSave() {
        if (restoring || shuttingDown || !storageWritable)
            return
        saveTimer.restart()
    }

    function stateDocument() {
        const comparisons = []
        for (let i = 0; i < sessions.length; ++i) {
            const entry = sessions[i]
            comparisons.push({
                id: entry.id,
                title: entry.title,
                separate: entry.window !== null,
                state: entry.pane.snapshot(),
                returnToWorkspaceOnClose: entry.returnToWorkspaceOnClose === true,
                geometry: entry.window !== null ? entry.window.windowGeometry.capture() : null
            })
        }
        // Plain objects for the session; view keys are JSON texts, never "__proto__".
        const views = {}
        const keys = Object.keys(scriptPlotViews)
        for (let j = 0; j < keys.length; ++j) {
            const entry = scriptPlotViews[keys[j]]
            const visibility = {}
            const series = isObject(entry) ? Object.keys(entry.seriesVisibility) : []
            for (let k = 0; k < series.length; ++k) {
                if (series[k] !== "__proto__")
                    visibility[series[k]] = entry.seriesVisibility[series[k]] === true
            }
            views[keys[j]] = { mode: isObject(entry) ? textOf(entry.mode) : "overlay", seriesVisibility: visibility }
        }
        return { version: 1, nextId: nextId, activeId: activeId, comparisons: comparisons, scriptPlotViews: views }
    }

    function save() {
        saveTimer.stop()
        if (restoring || !storageWritable)
            return
        rememberScriptPlotView(graphPane, graphPaneViewKey)
        const document = stateDocument()
        let saved = false
        ++saveCount
        try {
            saved = !!stateStore && stateStore.saveSpectrumWorkspaceState(document) === true
        } catch (error) {
            saved = false
        }
        storageError = saved ? "" : textOf(stateStore ? stateStore.errorMessage : "")
    }

    // The reason to reject a document, or "" when it can be restored.
    function stateRejection(state) {
        const formatError = "Не удалось прочитать формат сравнений. Исходный файл сохранён."
        if (state.error !== undefined)
            return textOf(state.error).length > 0 ? textOf(state.error) : formatError
        if (state.version !== undefined && state.version !== 1)
            return formatError
        if (state.comparisons === undefined)
            return ""
        if (!Array.isArray(state.comparisons))
            return formatError
        const ids = Object.create(null)
        for (let i = 0; i < state.comparisons.length; ++i) {
            const entry = state.comparisons[i]
            if (!isPlainObject(entry) || typeof entry.id !== "string" || entry.id.length === 0 || ids[entry.id] === true)
                return formatError
            ids[entry.id] = true
            const records = isPlainObject(entry.state) ? entry.state.records : undefined
            if (!Array.isArray(records) || records.length === 0)
                return formatError
            for (let j = 0; j < records.length; ++j) {
                if (!isPlainObject(records[j]) || !Array.isArray(records[j].spectrumPoints))
                    return formatError
            }
        }
        return ""
    }

    function readState() {
        try {
            const stored = stateStore ? stateStore.spectrumWorkspaceState() : null
            const copy = stored === null || stored === undefined ? {} : JSON.parse(JSON.stringify(stored))
            return isPlainObject(copy) ? copy : {}
        } catch (error) {
            return {}
        }
    }

    function restoreState() {
        registerDropTarget(view)
        const state = readState()
        const rejection = stateRejection(state)
        if (rejection.length > 0) {
            storageWritable = false
            storageError = rejection
            select("")
        } else {
            if (isPlainObject(state.scriptPlotViews)) {
                const keys = Object.keys(state.scriptPlotViews)
                const views = Object.create(null)
                for (let i = Math.max(0, keys.length - 128); i < keys.length; ++i)
                    views[keys[i]] = normalizedPlotView(state.scriptPlotViews[keys[i]])
                scriptPlotViews = views
            }
            const stored = Number(state.nextId)
            nextId = Math.max(1, isFinite(stored) ? Math.floor(stored) : 1)
            const comparisons = Array.isArray(state.comparisons) ? state.comparisons : []
            for (let j = 0; j < comparisons.length; ++j) {
                if (addSession(comparisons[j]) === null)
                    storageWritable = false
            }
            if (sessions.length === 0)
                nextId = 1
            const active = sessionById(textOf(state.activeId))
            select(active !== null && active.window === null ? active.id : "")
        }
        refreshScriptPlots()
        restoring = false
        workspaceReady = true
        if (!workspaceActive)
            syncWorkspaceActivity()
    }

    function shutdown() {
        if (shuttingDown)
            return
        save()
        shuttingDown = true
        saveTimer.stop()
        scriptPlotTimer.stop()
        pendingScriptPlot = null
        cancelPlotLoad()
        if (graphPane)
            graphPane.shutdown()
        for (let i = 0; i < sessions.length; ++i) {
            sessions[i].pane.shutdown()
            if (sessions[i].window !== null)
                sessions[i].window.hide()
        }
    }

    // ---- script plots ----

    function hasOwn(map, key) {
        return isObject(map) && Object.prototype.hasOwnProperty.call(map, key) // qmllint disable type
    }

    function listOf(value) {
        if (Array.isArray(value) || SeriesTools.isPacked(value)) // qmllint disable unqualified
            return value
        if (!isObject(value) || typeof value.length !== "number")
            return []
        return Array.prototype.slice.call(value) // qmllint disable type
    }

    function firstText(values, fallback) {
        for (let i = 0; i < values.length; ++i) {
            const text = textOf(values[i])
            if (text.length > 0)
                return text
        }
        return fallback
    }

    // A job is current while the plot list and its source are those it was made for.
    function jobCurrent(job) {
        return isObject(job) && job.revision === scriptPlotRevision && job.source === scriptPlotSource
    }

    function selectedRecordChanged() {
        if (shuttingDown)
            return
        if (!workspaceActive) {
            scriptPlotsRefreshPending = true
            return
        }
        externalPlotSource = null
        select("")
        activeScriptIndex = -1
        refreshScriptPlots()
    }

    function destroyGraphPane() {
        const pane = graphPane
        if (markerPane === pane && pane)
            markerPane = null
        graphPane = null
        graphPaneViewKey = ""
        if (pane) {
            pane.shutdown()
            pane.visible = false
            pane.destroy()
        }
    }

    function refreshScriptPlots() {
        if (!workspaceActive) {
            scriptPlotsRefreshPending = true
            return
        }
        rememberScriptPlotView(graphPane, graphPaneViewKey)
        scriptPlotTimer.stop()
        pendingScriptPlot = null
        cancelPlotLoad()
        ++scriptPlotRevision
        destroyGraphPane()
        scriptPlotSource = externalPlotSource ? externalPlotSource : analysis ? analysis.selectedRecord : null
        let plots = []
        if (isObject(scriptPlotSource) && resultAdapter) {
            try {
                plots = listOf(resultAdapter.plotDescriptors(scriptPlotSource.rawResult))
            } catch (error) {
                plots = []
            }
        }
        scriptPlots = plots
        if (activeId === "" || activeId === "script") {
            if (scriptPlots.length > 0)
                selectScript(0)
            else
                select("")
        }
    }

    function selectScript(index) {
        if (index === activeScriptIndex && graphPane) {
            select("script")
            return true
        }
        if (activeId === "script" && index === activeScriptIndex
                && (graphPane || (isObject(pendingScriptPlot) && pendingScriptPlot.index === index)
                    || (isObject(pendingPlotRequest) && pendingPlotRequest.index === index)))
            return true
        cancelPlotLoad()
        rememberScriptPlotView(graphPane, graphPaneViewKey)
        activeScriptIndex = index
        destroyGraphPane()
        if (!isObject(scriptPlots[index]) || shuttingDown)
            return false
        select("script")
        pendingScriptPlot = { revision: scriptPlotRevision, index: index, source: scriptPlotSource }
        // The old pane is gone now; the new one is built a tick later.
        scriptPlotTimer.restart()
        return true
    }

    function prepareSelectedScriptPlot() {
        if (!workspaceActive)
            return
        const job = pendingScriptPlot
        pendingScriptPlot = null
        if (!job || shuttingDown || !jobCurrent(job) || job.index !== activeScriptIndex || activeId !== "script")
            return
        const descriptor = scriptPlots[job.index]
        if (isObject(descriptor) && descriptor.lazy === true) {
            requestLazyPlot(job, false)
            return
        }
        let plot = null
        try {
            plot = resultAdapter.preparePlot(descriptor)
        } catch (error) {
            plot = null
        }
        if (!isObject(plot)) {
            storageError = "Для выбранного графика недостаточно конечных значений. Корреляция постоянных данных не определена."
            return
        }
        storageError = ""
        displayPreparedScriptPlot(job, plot)
    }

    function requestLazyPlot(job, openWindow) {
        const descriptor = isObject(job) ? scriptPlots[job.index] : null
        if (!isObject(job) || !isObject(job.source) || !isObject(job.source.rawResult) || !isObject(descriptor))
            return false
        cancelPlotLoad()
        let id = ""
        try {
            id = textOf(kvrdAdapter.requestPlotDetails(job.source.rawResult, Number(descriptor.plotIndex)))
        } catch (error) {
            id = ""
        }
        if (id.length === 0) {
            storageError = "Не удалось начать загрузку графика"
            return false
        }
        pendingPlotRequest = { revision: job.revision, index: job.index, source: job.source,
                               openWindow: openWindow === true }
        plotRequestId = id
        return true
    }

    function cancelPlotLoad() {
        if (kvrdAdapter && typeof kvrdAdapter.cancelPlotDetailsRequest === "function")
            kvrdAdapter.cancelPlotDetailsRequest()
        plotRequestId = ""
        pendingPlotRequest = null
        pausedPlotDetails = null
    }

    function acceptPlotDetails(requestId, response) {
        if (plotRequestId.length === 0 || textOf(requestId) !== plotRequestId)
            return
        if (!workspaceActive) {
            pausedPlotDetails = { requestId: requestId, response: response }
            return
        }
        const job = pendingPlotRequest
        plotRequestId = ""
        pendingPlotRequest = null
        if (!job || shuttingDown || !jobCurrent(job))
            return
        if (!isObject(response) || response.ok !== true || !isObject(response.data) || !response.data.plot) {
            const reason = isObject(response) ? textOf(response.errorMessage) : ""
            storageError = "Ошибка загрузки графика: " + (reason.length > 0 ? reason : "нет данных")
            return
        }
        const plot = preparedPlotFromPayload(response.data.plot)
        if (!isObject(plot)) {
            storageError = "График не содержит корректных данных"
            return
        }
        storageError = ""
        if (job.openWindow)
            openPreparedPlotWindow(job, plot, null)
        else
            displayPreparedScriptPlot(job, plot)
    }

    // The stored plot read as the only element of a result's plot list.
    function preparedPlotFromPayload(value) {
        try {
            const descriptors = listOf(resultAdapter.plotDescriptors({ debugJSON: { plots: [value] } }))
            const plot = descriptors.length > 0 ? resultAdapter.preparePlot(descriptors[0]) : null
            return isObject(plot) ? plot : null
        } catch (error) {
            return null
        }
    }

    function plotRecord(sourceRecord, plot, seriesIndex) {
        return resultAdapter.spectrumPlotRecord(sourceRecord, plot, seriesIndex, analysis.recordKey(sourceRecord))
    }

    function plotRecords(source, plot) {
        const lines = listOf(plot.series).length > 0 ? listOf(plot.series) : [{ points: plot.points, name: plot.title }]
        const records = []
        for (let i = 0; i < lines.length; ++i) {
            let record = null
            try {
                record = plotRecord(source, plot, i)
            } catch (error) {
                record = null
            }
            if (isObject(record))
                records.push(record)
        }
        return records
    }

    function displayPreparedScriptPlot(job, plot) {
        if (!isObject(job) || !isObject(plot) || shuttingDown || !jobCurrent(job) || job.index !== activeScriptIndex
                || activeId !== "script")
            return false
        const records = plotRecords(job.source, plot)
        if (records.length === 0)
            return false
        destroyGraphPane()
        const key = scriptPlotViewKey(job.index)
        const state = scriptPlotState(job.index, records)
        let pane = null
        try {
            pane = paneComponent.createObject(deck, { workspace: view, initialState: state, comparisonMode: false,
                                                      visible: true })
        } catch (error) {
            pane = null
        }
        if (!pane)
            return false
        pane.viewSettingsChanged.connect(() => {
            view.rememberScriptPlotView(pane, key)
            view.scheduleSave()
        })
        graphPane = pane
        graphPaneViewKey = key
        select("script")
        return true
    }

    function scriptPlotViewKey(index) {
        const descriptor = scriptPlots[index]
        if (!isObject(descriptor))
            return ""
        return JSON.stringify([index, textOf(descriptor.title)])
    }

    function scriptPlotView(index) {
        const key = scriptPlotViewKey(index)
        return normalizedPlotView(key.length > 0 && hasOwn(scriptPlotViews, key) ? scriptPlotViews[key] : null)
    }

    function scriptPlotState(index, records) {
        const view = scriptPlotView(index)
        const copies = []
        for (let i = 0; i < records.length; ++i) {
            const copy = {}
            const names = Object.keys(records[i])
            for (let j = 0; j < names.length; ++j)
                copy[names[j]] = records[i][names[j]]
            const series = textOf(copy.plotSeriesIndex)
            if (hasOwn(view.seriesVisibility, series))
                copy.comparisonVisible = view.seriesVisibility[series]
            copies.push(copy)
        }
        return {
            mode: view.mode,
            seriesVisibility: view.seriesVisibility,
            records: copies,
            primaryColor: copies.length > 0 ? textOf(copies[0].comparisonColor) : "",
            primaryVisible: copies.length > 0 ? copies[0].comparisonVisible !== false : true
        }
    }

    function normalizedPlotView(state) {
        const source = isPlainObject(state) ? state : {}
        let mode = source.mode !== undefined && source.mode !== null ? textOf(source.mode)
                                                                      : source.cascade === true ? "isometry"
                                                                                                : "overlay"
        if (["overlay", "isometry", "multiAxis"].indexOf(mode) < 0)
            mode = "overlay"
        // Keys come from stored results: a prototype-free map.
        const visibility = Object.create(null)
        if (isPlainObject(source.seriesVisibility)) {
            const names = Object.keys(source.seriesVisibility)
            for (let i = 0; i < names.length; ++i) {
                if (typeof source.seriesVisibility[names[i]] === "boolean")
                    visibility[names[i]] = source.seriesVisibility[names[i]]
            }
        }
        return { mode: mode, seriesVisibility: visibility }
    }

    // The newest entry last; the oldest go beyond 128.
    function rememberScriptPlotView(pane, key) {
        if (!pane || pane.initialized !== true || textOf(key).length === 0)
            return
        const views = Object.create(null)
        const keys = Object.keys(scriptPlotViews)
        for (let i = 0; i < keys.length; ++i) {
            if (keys[i] !== key)
                views[keys[i]] = scriptPlotViews[keys[i]]
        }
        views[key] = pane.viewSettings()
        const all = Object.keys(views)
        for (let j = 0; j < all.length - 128; ++j)
            delete views[all[j]]
        scriptPlotViews = views
    }

    // ---- plot windows ----

    function openScriptPlotWindow(index) {
        if (!isObject(scriptPlots[index]) || !isObject(scriptPlotSource) || shuttingDown)
            return false
        const revision = scriptPlotRevision
        const source = scriptPlotSource
        Qt.callLater(() => view.createScriptPlotWindow(index, revision, source))
        return true
    }

    function createScriptPlotWindow(index, revision, source) {
        const descriptor = scriptPlots[index]
        if (shuttingDown || revision !== scriptPlotRevision || source !== scriptPlotSource || !isObject(descriptor))
            return false
        const job = { revision: revision, index: index, source: source }
        if (graphPane && index === activeScriptIndex && graphPaneViewKey === scriptPlotViewKey(index))
            return openPreparedPlotWindow(job, null, graphPane.snapshot())
        if (descriptor.lazy === true)
            return requestLazyPlot(job, true)
        let plot = null
        try {
            plot = resultAdapter.preparePlot(descriptor)
        } catch (error) {
            plot = null
        }
        return isObject(plot) && openPreparedPlotWindow(job, plot, null)
    }

    function openPreparedPlotWindow(job, plot, state) {
        if (shuttingDown || !jobCurrent(job))
            return false
        let windowState = state
        if (!isObject(windowState)) {
            const records = isObject(plot) ? plotRecords(job.source, plot) : []
            if (records.length === 0)
                return false
            windowState = scriptPlotState(job.index, records)
        }
        const descriptor = scriptPlots[job.index]
        const title = firstText([isObject(plot) ? plot.title : "", isObject(descriptor) ? descriptor.title : ""],
                                "График")
        return openPlotWindow(title, windowState, scriptPlotViewKey(job.index))
    }

    function makePlotWindow(properties) {
        return plotWindowComponent.createObject(view, properties)
    }

    function openPlotWindow(title, state, viewKey) {
        let win = null
        try {
            const factory = plotWindowFactory
            const properties = { title: title, plotState: state, viewKey: viewKey }
            win = typeof factory === "function" ? factory(view, properties) : makePlotWindow(properties)
        } catch (error) {
            win = null
        }
        if (!win) {
            storageError = "Не удалось создать отдельное окно графика"
            return false
        }
        ensureWindowVisible(win)
        showPlotWindow(win)
        raiseWindow(win)
        return true
    }

    function openSpectrumSeriesWindow(record, title, color) {
        if (!isObject(record) || listOf(record.spectrumPoints).length < 2 || shuttingDown)
            return false
        const colour = textOf(color)
        return openPlotWindow(firstText([title, record.pointName], "График"), {
            records: [record],
            primaryColor: colour.length > 0 ? colour : String(Theme.accentColor),
            primaryVisible: true
        }, "")
    }

    function plotWindowViewChanged(win) {
        rememberScriptPlotView(win.pane, win.viewKey)
        if (graphPane && win.viewKey.length > 0 && graphPaneViewKey === win.viewKey)
            graphPane.restoreViewSettings(win.pane.viewSettings())
        scheduleSave()
    }

    function plotWindowClosing(win) {
        win.pane.shutdown()
        if (markerPane === win.pane)
            markerPane = activeId === "script" ? graphPane : activePane
        win.hide()
        // destroy() takes effect on a later event-loop turn.
        win.destroy()
    }

    // ---- the classifier CSV check ----

    function openClassifierResult(saved) {
        let record = null
        try {
            record = resultAdapter.classifierResultRecord(saved)
        } catch (error) {
            record = null
        }
        if (!isObject(record) || shuttingDown)
            return false
        externalPlotSource = record
        activeScriptIndex = -1
        refreshScriptPlots()
        if (scriptPlots.length === 0) {
            closeClassifierResult()
            storageError = "В сохранённой проверке отсутствуют данные графиков"
            return false
        }
        storageError = ""
        selectScript(0)
        return true
    }

    function closeClassifierResult() {
        externalPlotSource = null
        activeScriptIndex = -1
        refreshScriptPlots()
        if (scriptPlots.length > 0)
            selectScript(0)
        else
            select("")
    }

    // Dropped records adapt to the plot the target shows: each becomes the
    // same plot of its own result. Records that carry points pass unchanged;
    // one without that plot is left out with a status text.
    function resolvePlotRecords(records, targetRecord) {
        const list = listOf(records)
        if (!isObject(targetRecord) || targetRecord.plotTitle === undefined || targetRecord.plotTitle === null)
            return list
        const title = textOf(targetRecord.plotTitle)
        const kept = []
        for (let i = 0; i < list.length; ++i) {
            const record = list[i]
            if (!isObject(record))
                continue
            if (record.spectrumPoints !== undefined) {
                kept.push(record)
                continue
            }
            let made = null
            try {
                const descriptors = listOf(resultAdapter.plotDescriptors(record.rawResult))
                const descriptor = descriptors.find(entry => isObject(entry) && textOf(entry.title) === title)
                let plot = null
                if (isObject(descriptor) && descriptor.lazy === true) {
                    if (kvrdAdapter && typeof kvrdAdapter.loadPlotDetails === "function") {
                        const reply = kvrdAdapter.loadPlotDetails(record.rawResult, Number(descriptor.plotIndex))
                        if (isObject(reply) && reply.ok === true && isObject(reply.data) && reply.data.plot)
                            plot = preparedPlotFromPayload(reply.data.plot)
                    }
                } else if (isObject(descriptor)) {
                    plot = resultAdapter.preparePlot(descriptor)
                }
                if (isObject(plot)) {
                    const normalised = resultAdapter.normalize(record.rawResult, record.pointName, false, false)
                    if (isObject(normalised))
                        made = plotRecord(normalised, plot, targetRecord.plotSeriesIndex || 0)
                }
            } catch (error) {
                made = null
            }
            if (isObject(made))
                kept.push(made)
            else
                analysis.statusMessage = "В перетаскиваемой записи нет графика «" + title + "»"
        }
        return kept
    }
}
