import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Templates as T
import Qt.labs.settings
// LayoutPolisher.
import Kvrd.Vovezero

// The program's only root window, alive for the whole run. It applies and
// stores the density and the user scale and derives the viewport scale from
// its size; it hosts the application header and turns its requests into
// actions; it shows the welcome page without a project and loads the explorer
// asynchronously with one; it owns the tool windows, the about dialog, the
// opening and execution windows and the project dialogs; it guards closing
// the window and the project; it dims itself while a run locks the project;
// and it turns events of the session's services into notices.
//
// Everything of the program comes from the root context: `projectSession`,
// `applicationLog` and `applicationDisplayName`. Every service of the session
// is read null-tolerantly, so a missing one counts as idle and a guard never
// throws (an exception inside onClosing would let the close through).
ApplicationWindow {
    id: window

    // The project session of the root context (a test hands in its own).
    property var session: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
    readonly property var journal: typeof applicationLog === "undefined" ? null : applicationLog // qmllint disable unqualified
    readonly property string displayName: typeof applicationDisplayName === "undefined" // qmllint disable unqualified
                                          ? "" : String(applicationDisplayName) // qmllint disable unqualified

    readonly property bool projectLoaded: !!session && session.loaded === true
    readonly property bool projectOpening: !!session && session.opening === true
    readonly property bool projectDirty: !!session && session.dirty === true
    readonly property bool projectLocked: !!session && session.projectInteractionLocked === true
    readonly property string projectTitle: sessionText("title")
    // The loaded explorer, or null.
    readonly property var explorer: explorerLoader.item

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    readonly property alias windowGeometry: adaptiveGeometry
    readonly property QtObject workspaceDockController: explorer ? explorer.dockingController : null
    property bool replacingProject: false
    property bool closeConfirmed: false
    property bool messagesOpeningRequested: false
    property string recoveryNoticeProject: ""

    // Appearance ---------------------------------------------------------------

    // Validates, stores and applies the density and the user scale. The two
    // values are also written through at once, so that they survive a run that
    // ends before the settings' own delayed write.
    function applyAppearance(density, scale) {
        const mode = density === "compact" || density === "touch" ? density : "normal"
        let value = Number(scale)
        if (!Number.isFinite(value))
            value = 1
        value = Math.max(0.9, Math.min(1.5, value))
        appearanceSettings.densityMode = mode
        appearanceSettings.uiScale = value
        setThemeScales(mode, value, Theme.viewportScale)
        appearanceSettings.setValue("densityMode", mode)
        appearanceSettings.setValue("uiScale", value)
        appearanceSettings.sync()
    }

    // The interface shrinks with a window below 1100 × 720, down to 0.82, and
    // never grows beyond the user scale.
    function updateViewportScale() {
        const widthRatio = width > 0 ? width / 1100 : 1
        const heightRatio = height > 0 ? height / 720 : 1
        const scale = Math.max(0.82, Math.min(1, Math.min(widthRatio, heightRatio)))
        setThemeScales(Theme.densityMode, Theme.uiScale, scale)
    }

    // The only writer of the theme's scales. A change resizes the items of
    // every window, hidden ones too: their layouts first drop the children
    // removed since their last frame.
    function setThemeScales(density, uiScale, viewportScale) {
        if (density === Theme.densityMode && uiScale === Theme.uiScale && viewportScale === Theme.viewportScale)
            return
        LayoutPolisher.polishHiddenWindows()
        Theme.densityMode = density
        Theme.uiScale = uiScale
        Theme.viewportScale = viewportScale
    }

    // Session access -------------------------------------------------------------

    function sessionText(name) {
        if (!session)
            return ""
        const value = session[name]
        return value === undefined || value === null ? "" : String(value)
    }

    function service(name) {
        if (!session)
            return null
        const value = session[name]
        return value === undefined ? null : value
    }

    function exchangeBusy() {
        const editor = service("editor")
        return !!editor && editor.exchangeBusy === true
    }

    function recording() {
        const recorder = service("recorder")
        return !!recorder && recorder.recording === true
    }

    function notify(key, title, message, level, details) {
        shellController.notify(key, title, message, level, details)
    }

    function logEvent(level, message) {
        if (journal && typeof journal.writeEvent === "function")
            journal.writeEvent(level, "application", message)
    }

    // Shows, raises and activates a window as the user left it (maximised
    // stays maximised); an independent one first drops the transient parent
    // that its declaration inside this window gives it.
    function present(target, independent) {
        if (independent && target.transientParent !== null)
            target.transientParent = null
        target.presentKeepingState()
    }

    // Qt 6.4 crashes when a Loader is let go while it still builds (a ComboBox
    // being made): an explorer build under way is finished at once, over the
    // project still open, so that the replacement lets a built explorer go.
    function finishExplorerBuild() {
        if (explorerLoader.status !== Loader.Loading)
            return
        explorerLoader.asynchronous = false
        explorerLoader.asynchronous = true
    }

    // Commands -------------------------------------------------------------------

    function restoreExpandedPanel(): bool {
        return projectLoaded && !!explorer ? explorer.restoreExpandedPanel() === true : false
    }

    function openDiagnosticBuilder() {
        present(diagnosticBuilderWindow, true)
    }

    function openStandaloneDiagnosticBuilder() {
        present(standaloneDiagnosticBuilderWindow, true)
    }

    function openDiagnosticRunner() {
        present(diagnosticRunnerWindow, true)
    }

    function openProjectEditor() {
        if (!projectLoaded)
            return
        present(projectEditorWindow, true)
    }

    function openRecorder() {
        if (!projectLoaded)
            return
        present(recorderWindow, true)
    }

    function openMessages() {
        if (projectLoaded && !replacingProject) {
            if (explorer)
                explorer.openMessages()
            else
                messagesOpeningRequested = true
            return
        }
        present(messagesWindow, true)
    }

    // Closes the project unless an exchange or a record runs; unsaved changes
    // ask first.
    function requestProjectClose() {
        if (!projectLoaded)
            return
        if (exchangeBusy()) {
            present(maintenanceWindow, true)
            notify("import-active", "Получение данных выполняется",
                   "Дождитесь завершения или отмените операцию перед закрытием проекта.", "info")
            return
        }
        if (recording()) {
            openRecorder()
            notify("recorder-active", "Запись выполняется", "Сначала остановите запись и дождитесь сохранения WAV.",
                   "warning")
            return
        }
        if (projectDirty) {
            closeProjectDialog.errorText = ""
            closeProjectDialog.open()
            return
        }
        session.closeProject()
    }

    function saveCurrentProject() {
        if (!projectLoaded || projectOpening)
            return
        // An edit that the editor's forms hold unapplied refuses the save;
        // the editor comes forward on that form.
        const failure = projectEditorWindow.saveChecked(session)
        const ok = failure === null
        const message = !ok ? failure
                            : session.saveMarkersEnabled === true
                              ? "Параметры, структура проекта и маркеры сохранены."
                              : "Параметры и структура проекта сохранены. Сохранение маркеров отключено."
        notify("project-save", ok ? "Проект сохранён" : "Ошибка сохранения проекта", message, ok ? "success" : "error")
    }

    // The answer of the save-before-close dialog. Leaving without saving first
    // keeps a recovery snapshot of a dirty project. An answer "Не сохранять"
    // to a dialog that shows a marker error lets the next close pass although
    // the markers still cannot be written: otherwise the window could never be
    // closed while the marker storage fails.
    function confirmProjectClose(save) {
        if (save) {
            const failure = projectEditorWindow.saveChecked(session)
            if (failure !== null) {
                saveBeforeCloseDialog.errorText = failure
                return
            }
        }
        if (!save && projectDirty) {
            const maintenance = service("maintenance")
            if (!maintenance || maintenance.createSnapshot() !== true) {
                saveBeforeCloseDialog.errorText = maintenance ? String(maintenance.message) : ""
                return
            }
        }
        closeGuard.markerFailureAccepted = !save && closeGuard.markerErrorShown
        saveBeforeCloseDialog.close()
        closeConfirmed = true
        window.close()
    }

    // The builder window that holds an unsaved scheme, or null.
    function unsavedBuilder() {
        for (const builder of [diagnosticBuilderWindow, standaloneDiagnosticBuilderWindow]) {
            if (builder.hasUnsavedSchemeChanges === true)
                return builder
        }
        return null
    }

    // Steps 1 to 7 of the close guard, with the builders' unsaved schemes
    // before step 5; true lets the window close.
    function closeAllowed() {
        if (projectLocked)
            return false
        if (exchangeBusy()) {
            const editor = service("editor")
            if (typeof editor.cancelDeviceExchange === "function")
                editor.cancelDeviceExchange()
            notify("import-stopping", "Получение данных завершается",
                   "Уже полученные записи сохранены. Дождитесь отмены, затем закройте приложение.", "info")
            return false
        }
        if (recording()) {
            openRecorder()
            notify("recorder-active", "Запись выполняется", "Сначала остановите запись и дождитесь сохранения WAV.",
                   "warning")
            return false
        }
        if (projectOpening) {
            if (session.openingCancellable !== true)
                return false
            session.cancelOpening()
        }
        // The quit ends the program without asking the tool windows: a builder
        // with an unsaved scheme asks its own question first, and the exit is
        // asked for again once it has been answered.
        const builder = unsavedBuilder()
        if (builder) {
            present(builder, true)
            builder.close()
            return false
        }
        if (projectLoaded && projectDirty && !closeConfirmed) {
            if (!saveBeforeCloseDialog.visible) {
                closeGuard.markerErrorShown = false
                saveBeforeCloseDialog.errorText = ""
                saveBeforeCloseDialog.open()
            }
            return false
        }
        if (session && typeof session.flushMarkers === "function" && session.flushMarkers() !== true) {
            const error = sessionText("markerStorageError")
            if (!closeGuard.markerFailureAccepted) {
                closeConfirmed = false
                closeGuard.markerErrorShown = true
                saveBeforeCloseDialog.errorText = error
                saveBeforeCloseDialog.open()
                return false
            }
            logEvent("error", "Программа закрыта без записи состояний маркеров: " + error)
        }
        if (explorer)
            explorer.preparePanelShutdown()
        return true
    }

    function quitApplication() {
        if (session && typeof session.quitApplication === "function")
            session.quitApplication()
    }

    function diagnosticBatchCompleted(tag) {
        if (explorer)
            explorer.refreshDiagnosticResults(tag)
        const runner = service("diagnosticRunner")
        const saved = runner ? Number(runner.savedCount) : 0
        const skipped = runner ? Number(runner.skippedCount) : 0
        const failed = runner ? Number(runner.saveFailedCount) : 0
        const summary = "Тег «" + tag + "»: сохранено " + saved + ", пропущено " + skipped + ", ошибок сохранения "
                        + failed + "."
        const details = failed > 0 ? summary + "\n" + (runner ? String(runner.errorMessage) : "") : summary
        shellController.notificationSequence += 1
        notify("diagnostic-batch-" + shellController.notificationSequence,
               failed > 0 ? "Ошибка сохранения диагностики" : "Диагностика завершена", summary,
               failed > 0 ? "error" : skipped > 0 ? "warning" : "success", details)
    }

    visible: true
    visibility: Window.Maximized
    width: 1100
    height: 720
    minimumWidth: Theme.scaled(640)
    minimumHeight: Theme.scaled(440)
    title: projectLoaded ? projectTitle + (projectDirty ? " *" : "") + " – " + displayName : displayName
    color: applicationStyle.backgroundColor
    font.family: applicationStyle.fontFamily
    font.pixelSize: applicationStyle.fontSizeBody
    palette: Theme.controlPalette

    Component.onCompleted: {
        applyAppearance(appearanceSettings.densityMode, appearanceSettings.uiScale)
        updateViewportScale()
    }
    // A window that goes while its explorer is still being built finishes
    // the build first: the engine lets a build of a context being destroyed
    // go without removing what it has made, which stayed behind with its
    // windows and crashed when the engine went.
    Component.onDestruction: {
        window.finishExplorerBuild()
        setThemeScales(Theme.densityMode, Theme.uiScale, 1)
    }

    onWidthChanged: updateViewportScale()
    onHeightChanged: updateViewportScale()

    onActiveChanged: {
        const controller = explorer ? explorer.dockingController : null
        if (active && controller)
            controller.noteWorkspaceActive("")
    }

    onClosing: function (close) {
        let allowed = false
        try {
            allowed = window.closeAllowed()
        } finally {
            closeGuard.markerFailureAccepted = false
        }
        close.accepted = allowed
        if (allowed)
            Qt.callLater(window.quitApplication)
    }

    header: AppShellHeader {
        id: mainShellHeader

        objectName: "mainShellHeader"
        visible: true
        height: visible ? implicitHeight : 0
        enabled: !window.projectOpening
        densityMode: Theme.densityMode
        uiScale: Theme.uiScale
        effectiveScale: Theme.effectiveScale
        projectLoaded: window.projectLoaded
        projectTitle: window.projectTitle
        recentProjects: window.session && window.session.recentProjects ? window.session.recentProjects : []
        unreadCount: window.journal ? window.journal.unreadCount : 0

        onDensityModeRequested: function (mode) {
            window.applyAppearance(mode, Theme.uiScale)
        }
        onUiScaleRequested: function (scale) {
            window.applyAppearance(Theme.densityMode, scale)
        }
        onDiagnosticBuilderRequested: window.openDiagnosticBuilder()
        onStandaloneDiagnosticBuilderRequested: window.openStandaloneDiagnosticBuilder()
        onDiagnosticRequested: window.openDiagnosticRunner()
        onProjectEditorRequested: window.openProjectEditor()
        onRecorderRequested: window.openRecorder()
        onNotificationsRequested: window.openMessages()
        onAboutRequested: aboutDialog.open()
        onMaintenanceRequested: window.present(maintenanceWindow, true)
        onExitRequested: window.close()
        onOpenProjectRequested: projectDialog.open()
        onNewProjectRequested: newProjectDialog.open()
        onOpenProjectInNewWindowRequested: newWindowProjectDialog.open()
        onRecentProjectRequested: function (path) {
            if (window.session)
                window.session.requestOpenPath(path)
        }
        onClearRecentProjectsRequested: {
            if (window.session)
                window.session.clearRecentProjects()
        }
        onCloseProjectRequested: window.requestProjectClose()
        onSaveProjectRequested: window.saveCurrentProject()
        onShowProjectDirectoryRequested: {
            if (window.session)
                window.session.showProjectDirectory()
        }
    }

    // The close guard's memory of the marker error: the dialog shows one, and
    // the user has answered "Не сохранять" to it (for the next guard run only).
    QtObject {
        id: closeGuard
        property bool markerErrorShown: false
        property bool markerFailureAccepted: false
    }

    Settings {
        id: appearanceSettings
        category: "Appearance"
        property string densityMode: "normal"
        property real uiScale: 1
    }

    AdaptiveWindowGeometry {
        id: adaptiveGeometry
        objectName: "adaptiveGeometry"
        targetWindow: window
        referenceWidth: 1100
        referenceHeight: 720
    }

    // Over the window the user works in: the diagnostics runner while it is
    // shown (a run it starts keeps it, and the builder under it, in front;
    // under a window manager the transient parent is raised with the
    // execution window and keeps the focus after it), else the main window.
    ProjectExecutionWindow {
        objectName: "projectExecutionWindow"
        session: window.session
        transientParent: diagnosticRunnerWindow.visible ? diagnosticRunnerWindow : window // qmllint disable type
    }

    // Blocks every click and wheel turn while a run locks the project, above
    // every popup of the window; keys are held back by the session's filter.
    Rectangle {
        objectName: "classifierMainDimmer"
        parent: T.Overlay.overlay
        anchors.fill: parent
        z: 10000
        color: "#66000000"
        visible: window.projectLocked

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: function (wheel) {
                wheel.accepted = true
            }
        }
    }

    SaveBeforeCloseDialog {
        id: saveBeforeCloseDialog
        projectTitle: window.projectTitle
        onAnswered: function (save) {
            window.confirmProjectClose(save)
        }
    }

    // A route-node drag over a part of the window without a drop target of its
    // own shows the copy cursor, and its drop is refused.
    DropArea {
        objectName: "routeNodeDropArea"
        anchors.fill: parent
        z: -1
        enabled: !!window.explorer && window.explorer.pointPlacementEnabled === true
        keys: ["application/x-kvrd-vovezero-route-node"]
        onEntered: function (drag) {
            drag.accept(Qt.CopyAction)
        }
        onPositionChanged: function (drag) {
            drag.accept(Qt.CopyAction)
        }
        onDropped: function (drop) {
            drop.accepted = false
        }
    }

    MaintenanceWindow {
        id: maintenanceWindow
        objectName: "maintenanceWindow"
    }

    Connections {
        target: window.service("maintenance")
        ignoreUnknownSignals: true

        function onChanged() {
            const maintenance = window.service("maintenance")
            const file = window.sessionText("filePath")
            if (!window.projectLoaded || window.projectDirty || !maintenance || maintenance.draftAvailable !== true
                    || window.recoveryNoticeProject === file)
                return
            window.recoveryNoticeProject = file
            window.notify("project-recovery", "Доступен черновик проекта",
                          "Несохранённые изменения можно восстановить: Файл → Фоновые операции, копии и кэш → Восстановление.",
                          "warning")
        }
    }

    AboutDialog {
        id: aboutDialog
        objectName: "aboutDialog"
        parent: T.Overlay.overlay
    }

    ProjectOpeningWindow {
        transientParent: window
        session: window.session
    }

    ProjectEditorWindow {
        id: projectEditorWindow
        objectName: "projectEditorWindow"
    }

    RecorderWindow {
        id: recorderWindow
        objectName: "recorderWindow"
        controller: window.service("recorder")
    }

    CloseProjectDialog {
        id: closeProjectDialog
        session: window.session
        editorWindow: projectEditorWindow
        onProjectClosed: projectEditorWindow.hide()
    }

    NewProjectDialog {
        id: newProjectDialog
        editor: window.service("editor")
        onFolderRequested: projectFolderDialog.open()
        onProjectCreated: function (path) {
            window.notify("project-created", "Проект создан", path, "success")
            window.openProjectEditor()
        }
    }

    AppFolderDialog {
        id: projectFolderDialog
        objectName: "projectFolderDialog"
        session: window.session
        title: "Выберите папку для проектов"
        onAccepted: newProjectDialog.selectedFolder = selectedFolder
    }

    DiagnosticBuilderWindow {
        id: diagnosticBuilderWindow
        objectName: "diagnosticBuilderWindow"
        transientParent: null
        flags: Qt.Window
        projectTitle: window.projectTitle
        projectLoaded: window.projectLoaded
        channelOptions: window.explorer && window.explorer.diagnosticChannelOptions
                        ? window.explorer.diagnosticChannelOptions : []
        onDiagnosticRunRequested: {
            diagnosticRunnerWindow.proposeScript(diagnosticBuilderWindow.editingFileName)
            window.openDiagnosticRunner()
        }
    }

    DiagnosticBuilderWindow {
        id: standaloneDiagnosticBuilderWindow
        objectName: "standaloneDiagnosticBuilderWindow"
        transientParent: null
        flags: Qt.Window
        projectTitle: ""
        projectLoaded: false
        channelOptions: []
    }

    DiagnosticRunnerWindow {
        id: diagnosticRunnerWindow
        objectName: "diagnosticRunnerWindow"
        transientParent: null
        flags: Qt.Window
        runner: window.service("diagnosticRunner")
        session: window.session
        onBatchCompleted: function (tag) {
            window.diagnosticBatchCompleted(tag)
        }
    }

    Connections {
        target: window.session
        ignoreUnknownSignals: true

        function onProjectAboutToChange() {
            projectEditorWindow.hide()
            recorderWindow.hide()
            // A parked messages request is the leaving project's: dropped
            // before its explorer build is finished, which would deliver it.
            window.messagesOpeningRequested = false
            window.finishExplorerBuild()
            if (window.explorer)
                window.explorer.preparePanelShutdown()
            window.replacingProject = true
        }

        function onProjectChanged() {
            window.replacingProject = false
        }

        function onMarkerStorageErrorChanged() {
            const error = window.sessionText("markerStorageError")
            if (error !== "")
                window.notify("marker-storage", "Сохранение маркеров", error, "error")
        }
    }

    Connections {
        target: window.service("recorder")
        // The recorder of a build without records lacks the signal.
        ignoreUnknownSignals: true

        function onRecordFinished(pointUuid, path) {
            const recorder = window.service("recorder")
            const warning = recorder && recorder.recordWarning ? String(recorder.recordWarning) : ""
            const file = String(path)
            window.notify("record-" + pointUuid + "-" + Date.now(),
                          warning !== "" ? "Запись сохранена с предупреждением" : "Запись сохранена", file,
                          warning !== "" ? "warning" : "success", warning !== "" ? warning + "\n" + file : file)
        }
    }

    AppFileDialog {
        id: projectDialog
        objectName: "projectDialog"
        session: window.session
        title: "Открыть проект"
        nameFilters: ["Проекты KVRd (*.kvrd)"]
        fileMode: FileDialog.OpenFile
        onAccepted: {
            if (window.session)
                window.session.requestOpenProject(selectedFile)
        }
    }

    AppFileDialog {
        id: newWindowProjectDialog
        objectName: "newWindowProjectDialog"
        session: window.session
        title: "Открыть проект в новом окне"
        nameFilters: ["Проекты KVRd (*.kvrd)"]
        fileMode: FileDialog.OpenFile
        onAccepted: {
            if (window.session && window.session.openProjectInNewWindow(selectedFile) !== true)
                window.notify("project-new-window", "Не удалось открыть проект", window.sessionText("errorMessage"),
                              "error")
        }
    }

    Shortcut {
        objectName: "openProjectShortcut"
        sequence: StandardKey.Open // qmllint disable unqualified
        enabled: !window.projectOpening
        onActivated: projectDialog.open()
    }

    Shortcut {
        objectName: "newProjectShortcut"
        sequence: StandardKey.New // qmllint disable unqualified
        enabled: !window.projectLoaded && !window.projectOpening
        onActivated: newProjectDialog.open()
    }

    Shortcut {
        objectName: "newWindowProjectShortcut"
        sequence: "Ctrl+Shift+O"
        enabled: !window.projectOpening
        onActivated: newWindowProjectDialog.open()
    }

    Shortcut {
        objectName: "saveProjectShortcut"
        sequence: StandardKey.Save // qmllint disable unqualified
        enabled: window.projectLoaded && !window.projectOpening
        onActivated: window.saveCurrentProject()
    }

    ShellController {
        id: shellController
        objectName: "shellController"
        session: window.session
        journal: window.journal
    }

    ResponsiveWindow {
        id: messagesWindow

        objectName: "messagesWindow"
        title: "Сообщения – " + window.displayName
        width: 1000
        height: 600
        minimumWidth: Theme.scaled(400)
        minimumHeight: Theme.scaled(300)
        visible: false
        transientParent: null
        color: Theme.backgroundColor

        onClosing: function (close) {
            close.accepted = false
            messagesWindow.hide()
        }

        MessagesPanel {
            objectName: "messagesWindowPanel"
            anchors.fill: parent
            anchors.margins: 8
            controller: shellController
            dockable: false
            onCloseRequested: messagesWindow.hide()
        }
    }

    // The linter of Qt 6.4 does not see the window's ids from inside a
    // Component (hence the marks).
    // qmllint disable unqualified
    Component {
        id: explorerComponent

        Tremoscope {
            objectName: "tremoscope"
            appShellHeader: mainShellHeader
            messagesController: shellController
            workspaceActive: !window.replacingProject
            automaticWorkspaceOpeningEnabled: !projectEditorWindow.visible
            onOperationNotice: function (key, title, message, level) {
                if (window.projectLoaded)
                    window.notify(window.sessionText("filePath") + ":" + key, title, message, level)
            }
        }
    }
    // qmllint enable unqualified

    Loader {
        id: explorerLoader

        objectName: "explorerLoader"
        anchors.fill: parent
        sourceComponent: explorerComponent
        asynchronous: true
        active: window.projectLoaded && !window.replacingProject
        onLoaded: {
            if (!window.messagesOpeningRequested)
                return
            window.messagesOpeningRequested = false
            window.explorer.openMessages()
        }
    }

    PanelStateOverlay {
        objectName: "workspacePreparationOverlay"
        anchors.fill: parent
        state: window.projectLoaded && explorerLoader.status === Loader.Loading ? "loading" : "hidden"
        title: window.displayName
        message: "Подготовка рабочего пространства…"
    }

    WelcomePage {
        id: welcomeScroll

        anchors.fill: parent
        visible: !window.projectLoaded
        applicationStyle: window.applicationStyle
        errorText: window.sessionText("errorMessage")
        onOpenProjectRequested: projectDialog.open()
        onNewProjectRequested: newProjectDialog.open()
        onDiagnosticBuilderRequested: window.openDiagnosticBuilder()
    }
}
