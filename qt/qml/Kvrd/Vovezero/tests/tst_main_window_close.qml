import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// Main's guards: the window close (one test per step), the answer of the
// save-before-close dialog, the project close and the save command, each
// with the notices it gives.
TestCase {
    id: testCase
    name: "MainWindowClose"
    when: windowShown

    Component {
        id: sessionComponent
        FakeMainSession {}
    }

    Component {
        id: logReader
        Instantiator {
            model: applicationLog // qmllint disable unqualified
            delegate: QtObject {
                required property string level
                required property string source
                required property string message
            }
        }
    }

    // A session with a project and none of the services.
    Component {
        id: sparseSession
        QtObject {
            property bool loaded: true
            property bool dirty: false
            property string title: "Насосная"
            property var editor: null
            signal classifierBuildProgress(int percent)
            signal classifierTestProgress(var requestId, int percent)
        }
    }

    // An editor that runs an exchange and cannot cancel it.
    Component {
        id: busyEditor
        QtObject {
            property bool exchangeBusy: true
        }
    }

    property var main: null
    property var session: null

    function init() {
        // Any warning fails, but the offscreen platform's notes that it can
        // neither raise a window nor pass its size hints on.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    // The window is gone before the next test starts: its destruction resets
    // the Theme's viewport scale.
    function cleanup() {
        if (main)
            main.destroy()
        wait(0)
        main = null
        session = null
    }

    function createMain() {
        session = createTemporaryObject(sessionComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: session,
                                         visibility: Window.Windowed,
                                         width: 1100,
                                         height: 720
                                     })
        verify(main)
        return main
    }

    function child(name) {
        const found = findChild(main, name)
        verify(found, "child " + name)
        return found
    }

    function openProject(dirty) {
        session.openFakeProject("Насосная", "/data/pump/pump.kvrd")
        session.dirty = dirty === true
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
    }

    function notices() {
        const controller = child("shellController")
        const list = []
        for (let i = 0; i < controller.notifications.count; ++i)
            list.push(controller.notifications.get(i))
        return list
    }

    function notice(key) {
        return notices().find(entry => entry.eventKey === key)
    }

    function dialog() {
        return child("saveBeforeCloseDialog")
    }

    // The window closes: it is hidden and the quit follows one turn later.
    function verifyClosed() {
        verify(!main.visible, "the window closed")
        compare(session.callsOf("quitApplication").length, 0, "the quit is deferred")
        tryVerify(() => session.callsOf("quitApplication").length === 1, 10000, "the quit follows")
    }

    function verifyRefused() {
        verify(main.visible, "the window stays")
        wait(50)
        compare(session.callsOf("quitApplication").length, 0)
    }

    // Window close guard ----------------------------------------------------------

    function test_close_without_services_data() {
        return [
            { tag: "dirty", dirty: true, busy: false, closes: false, dialog: true },
            { tag: "clean", dirty: false, busy: false, closes: true, dialog: false },
            { tag: "exchange without cancel", dirty: true, busy: true, closes: false, dialog: false }
        ]
    }

    // Missing services count as idle: the guard runs to its end without an
    // exception, which would let the close through unasked.
    function test_close_without_services(row) {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        const bare = createTemporaryObject(sparseSession, testCase, {
                                               dirty: row.dirty,
                                               editor: row.busy ? createTemporaryObject(busyEditor, testCase) : null
                                           })
        main = createTemporaryObject(component, null, { session: bare, visibility: Window.Windowed })
        verify(main)
        main.close()
        compare(main.visible, !row.closes)
        compare(dialog().visible, row.dialog)
        compare(notice("import-stopping") !== undefined, row.busy)
    }

    // Step 1: a locked project refuses the close without a word.
    function test_close_locked() {
        createMain()
        openProject(true)
        session.projectInteractionLocked = true
        const before = notices().length
        main.close()
        verifyRefused()
        compare(notices().length, before)
        verify(!dialog().visible)
        compare(session.callsOf("flushMarkers").length, 0)
    }

    // Steps 2 and 3: a device exchange is cancelled, a record shows the
    // recorder; both refuse with their notice.
    function test_close_busy_data() {
        return [
            { tag: "exchange", exchange: true, recording: false, key: "import-stopping", level: "info",
              title: "Получение данных завершается",
              message: "Уже полученные записи сохранены. Дождитесь отмены, затем закройте приложение." },
            { tag: "recording", exchange: false, recording: true, key: "recorder-active", level: "warning",
              title: "Запись выполняется", message: "Сначала остановите запись и дождитесь сохранения WAV." }
        ]
    }

    function test_close_busy(row) {
        createMain()
        openProject(true)
        session.editor.exchangeBusy = row.exchange
        session.recorder.recording = row.recording
        main.close()
        verifyRefused()
        const entry = notice(row.key)
        verify(entry, row.key)
        compare(entry.title, row.title)
        compare(entry.message, row.message)
        compare(entry.level, row.level)
        compare(session.callsOf("cancelDeviceExchange").length, row.exchange ? 1 : 0)
        compare(child("recorderWindow").visible, row.recording)
        verify(!dialog().visible)
    }

    // Step 4: a cancellable open is cancelled and the same request goes on; a
    // non-cancellable one refuses silently.
    function test_close_opening_data() {
        return [
            { tag: "cancellable", cancellable: true, closes: true },
            { tag: "not cancellable", cancellable: false, closes: false }
        ]
    }

    function test_close_opening(row) {
        createMain()
        session.opening = true
        session.openingCancellable = row.cancellable
        main.close()
        compare(session.callsOf("cancelOpening").length, row.cancellable ? 1 : 0)
        if (row.closes) {
            compare(session.opening, false)
            compare(session.callsOf("flushMarkers").length, 1)
            verifyClosed()
        } else {
            compare(session.callsOf("flushMarkers").length, 0)
            verifyRefused()
        }
    }

    // Step 5: unsaved changes open the dialog once; a second close neither
    // reopens it nor clears its text.
    function test_close_dirty() {
        createMain()
        openProject(true)
        main.close()
        verifyRefused()
        const question = dialog()
        verify(question.visible)
        compare(question.errorText, "")
        tryCompare(question, "opened", true)
        question.errorText = "Старый текст"
        let reopened = 0
        question.aboutToShow.connect(() => ++reopened)
        main.close()
        verifyRefused()
        compare(reopened, 0)
        compare(question.errorText, "Старый текст")
        compare(session.callsOf("flushMarkers").length, 0)
        compare(findChild(question.contentItem, "saveBeforeCloseQuestion").text,
                "Сохранить проект «Насосная» перед закрытием программы?")
        compare(question.closePolicy, Popup.CloseOnEscape)
    }

    // Step 6: markers that cannot be written stop the close of a clean project
    // and show their error in the dialog.
    function test_close_markers_failing() {
        createMain()
        openProject(false)
        session.markersWritable = false
        main.close()
        verifyRefused()
        compare(main.closeConfirmed, false)
        verify(dialog().visible)
        compare(dialog().errorText, "Нет доступа к файлу маркеров.")
        const label = findChild(dialog().contentItem, "saveBeforeCloseError")
        verify(label.visible)
        compare(String(label.color), String(Theme.warningColor))
        compare(label.text, "Нет доступа к файлу маркеров.")
        compare(session.callsOf("quitApplication").length, 0)
    }

    // Mended: "Не сохранять" to the marker error closes although the markers
    // fail again; the failure is logged.
    function test_close_markers_discarded() {
        createMain()
        openProject(false)
        session.markersWritable = false
        main.close()
        verify(dialog().visible)
        tryCompare(dialog(), "opened", true)
        mouseClick(findChild(dialog().footer, "closeWithoutSavingButton"))
        compare(session.callsOf("flushMarkers").length, 2)
        compare(session.callsOf("createSnapshot").length, 0, "nothing unsaved to keep")
        verifyClosed()
        const reader = createTemporaryObject(logReader, testCase)
        tryVerify(() => {
                      for (let i = 0; i < reader.count; ++i) {
                          const entry = reader.objectAt(i)
                          if (entry.source === "application" && entry.level === "error"
                              && entry.message.indexOf("Нет доступа к файлу маркеров.") >= 0)
                              return true
                      }
                      return false
                  }, 10000, "the marker failure is in the log")
    }

    // "Сохранить" to a marker error still needs the save to succeed.
    function test_close_markers_saved_fails() {
        createMain()
        openProject(false)
        session.markersWritable = false
        main.close()
        session.saveResult = false
        session.saveError = "Файлы проекта сохранены, но маркеры не сохранены: нет доступа"
        main.confirmProjectClose(true)
        verifyRefused()
        verify(dialog().visible)
        compare(dialog().errorText, "Файлы проекта сохранены, но маркеры не сохранены: нет доступа")
    }

    // A dirty project answered "Не сохранять" whose markers then fail shows
    // the marker error; only a second "Не сохранять" to it closes.
    function test_close_dirty_then_markers() {
        createMain()
        openProject(true)
        session.markersWritable = false
        main.close()
        compare(dialog().errorText, "")
        main.confirmProjectClose(false)
        verifyRefused()
        compare(session.callsOf("createSnapshot").length, 1)
        verify(dialog().visible)
        compare(dialog().errorText, "Нет доступа к файлу маркеров.")
        compare(main.closeConfirmed, false)
        main.confirmProjectClose(false)
        verifyClosed()
    }

    // Steps 7 and 8: the explorer is shut down, the window closes and the
    // quit is asked for one turn later.
    function test_close_accepted() {
        createMain()
        openProject(false)
        const explorer = main.explorer
        main.close()
        verify(explorer.dockingController.shutdownSaved, "preparePanelShutdown")
        compare(session.callsOf("flushMarkers").length, 1)
        verifyClosed()
    }

    function test_close_unsaved_scheme_data() {
        return [
            { tag: "builder", window: "diagnosticBuilderWindow", project: true },
            { tag: "standalone builder", window: "standaloneDiagnosticBuilderWindow", project: false }
        ]
    }

    // The quit asks no tool window: a builder with an unsaved scheme is shown
    // with its own question, and the window stays until that is answered;
    // the next close passes.
    function test_close_unsaved_scheme(row) {
        createMain()
        if (row.project)
            openProject(false)
        // As a user sees it: a window shown before the main window's first
        // frame is hidden again when that frame comes.
        testTools.waitForFrame(main.contentItem)
        const builder = child(row.window)
        builder.schemeDirty = true
        main.close()
        verifyRefused()
        verify(builder.visible, "the builder is shown")
        tryVerify(() => builder.closeDialog.opened, 5000, "the builder asks")
        compare(dialog().visible, false)
        builder.answerCloseDialog("discard")
        tryVerify(() => !builder.visible, 5000, "the builder closes on its answer")
        verify(main.visible)
        main.close()
        verifyClosed()
    }

    // confirmProjectClose ---------------------------------------------------------

    function test_confirm_data() {
        return [
            { tag: "save", save: true, saveResult: true, snapshot: true, closes: true, error: "", snapshots: 0 },
            { tag: "save fails", save: true, saveResult: false, snapshot: true, closes: false,
              error: "Не удалось записать файлы проекта.", snapshots: 0 },
            { tag: "discard", save: false, saveResult: true, snapshot: true, closes: true, error: "", snapshots: 1 },
            { tag: "discard, snapshot fails", save: false, saveResult: true, snapshot: false, closes: false,
              error: "Не удалось создать резервную копию: диск заполнен", snapshots: 1 }
        ]
    }

    function test_confirm(row) {
        createMain()
        openProject(true)
        main.close()
        verify(dialog().visible)
        session.saveResult = row.saveResult
        session.snapshotAllowed = row.snapshot
        main.confirmProjectClose(row.save)
        compare(session.callsOf("saveProject").length, row.save ? 1 : 0)
        compare(session.callsOf("createSnapshot").length, row.snapshots)
        if (row.closes) {
            compare(main.closeConfirmed, true)
            verifyClosed()
        } else {
            verifyRefused()
            compare(main.closeConfirmed, false)
            verify(dialog().visible)
            compare(dialog().errorText, row.error)
        }
    }

    // "Отмена" closes the dialog; the window stays.
    function test_confirm_cancel() {
        createMain()
        openProject(true)
        main.close()
        tryCompare(dialog(), "opened", true)
        mouseClick(findChild(dialog().footer, "cancelCloseButton"))
        tryCompare(dialog(), "visible", false)
        verifyRefused()
    }

    // requestProjectClose ---------------------------------------------------------

    function test_request_project_close_data() {
        return [
            { tag: "no project", project: false, exchange: false, recording: false, dirty: false,
              closes: 0, key: "", dialog: false },
            { tag: "exchange", project: true, exchange: true, recording: false, dirty: true, closes: 0,
              key: "import-active", title: "Получение данных выполняется",
              message: "Дождитесь завершения или отмените операцию перед закрытием проекта.", level: "info",
              dialog: false, maintenance: true },
            { tag: "recording", project: true, exchange: false, recording: true, dirty: true, closes: 0,
              key: "recorder-active", title: "Запись выполняется",
              message: "Сначала остановите запись и дождитесь сохранения WAV.", level: "warning", dialog: false,
              recorder: true },
            { tag: "dirty", project: true, exchange: false, recording: false, dirty: true, closes: 0, key: "",
              dialog: true },
            { tag: "clean", project: true, exchange: false, recording: false, dirty: false, closes: 1, key: "",
              dialog: false }
        ]
    }

    function test_request_project_close(row) {
        createMain()
        if (row.project)
            openProject(row.dirty)
        session.editor.exchangeBusy = row.exchange
        session.recorder.recording = row.recording
        const closeDialog = child("closeProjectDialog")
        closeDialog.errorText = "alt"
        main.requestProjectClose()
        compare(session.callsOf("closeProject").length, row.closes)
        compare(closeDialog.visible, row.dialog)
        compare(closeDialog.errorText, row.dialog ? "" : "alt")
        compare(child("maintenanceWindow").visible, row.maintenance === true)
        compare(child("recorderWindow").visible, row.recorder === true)
        if (row.key !== "") {
            const entry = notice(row.key)
            verify(entry, row.key)
            compare(entry.title, row.title)
            compare(entry.message, row.message)
            compare(entry.level, row.level)
        }
        verify(main.visible)
    }

    // saveCurrentProject ------------------------------------------------------------

    function test_save_data() {
        return [
            { tag: "saved with markers", ok: true, markers: true, title: "Проект сохранён",
              message: "Параметры, структура проекта и маркеры сохранены.", level: "success" },
            { tag: "saved without markers", ok: true, markers: false, title: "Проект сохранён",
              message: "Параметры и структура проекта сохранены. Сохранение маркеров отключено.", level: "success" },
            { tag: "failed", ok: false, markers: true, title: "Ошибка сохранения проекта",
              message: "Не удалось записать файлы проекта.", level: "error" }
        ]
    }

    function test_save(row) {
        createMain()
        openProject(true)
        session.saveResult = row.ok
        session.saveMarkersEnabled = row.markers
        main.saveCurrentProject()
        compare(session.callsOf("saveProject").length, 1)
        const entry = notice("project-save")
        verify(entry)
        compare(entry.title, row.title)
        compare(entry.message, row.message)
        compare(entry.level, row.level)
        compare(session.dirty, !row.ok)
        verify(session.loaded)
    }

    function test_save_ignored_data() {
        return [
            { tag: "no project", project: false, opening: false },
            { tag: "opening", project: true, opening: true }
        ]
    }

    function test_save_ignored(row) {
        createMain()
        if (row.project)
            openProject(true)
        session.opening = row.opening
        main.saveCurrentProject()
        compare(session.callsOf("saveProject").length, 0)
        compare(notice("project-save"), undefined)
    }
}
