import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// Main's window close guard, one test per step, with the notices it gives:
// the save-before-close dialog it opens, its cancel, and the marker errors it
// shows there.
MainWindowCloseCase {
    id: testCase
    name: "MainWindowClose"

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

    function test_dialog_buttons_whole_data() {
        const rows = []
        for (const look of [{ name: "100 %", scale: 1 }, { name: "150 %", scale: 1.5 }]) {
            rows.push({ tag: "leaving, " + look.name, scale: look.scale, dialog: "saveBeforeCloseDialog",
                        buttons: ["saveAndCloseButton", "closeWithoutSavingButton", "cancelCloseButton"],
                        open: () => main.close() })
            rows.push({ tag: "closing the project, " + look.name, scale: look.scale, dialog: "closeProjectDialog",
                        buttons: ["saveProjectButton", "discardProjectButton", "keepProjectButton"],
                        open: () => main.requestProjectClose() })
        }
        return rows
    }

    // The three equal buttons of the questions on leaving and on closing the
    // project show their whole texts; at 100 % the dialog keeps its 520 px.
    // At 150 % "Не сохранять" read "Не сохра…".
    function test_dialog_buttons_whole(row) {
        createMain(1400, 900)
        openProject(true)
        child("mainShellHeader").uiScaleRequested(row.scale)
        compare(Theme.uiScale, row.scale)
        row.open()
        const question = child(row.dialog)
        tryCompare(question, "opened", true)
        if (row.scale === 1)
            compare(question.width, 520)
        const widths = []
        for (const name of row.buttons) {
            const button = findChild(question.footer, name)
            verify(button !== null, name)
            tryVerify(() => button.contentItem.implicitWidth <= button.contentItem.width + 0.5, 3000,
                      button.text + ": " + button.contentItem.width + " of " + button.contentItem.implicitWidth)
            widths.push(button.width)
        }
        verify(Math.max(...widths) - Math.min(...widths) <= 1, "equal widths: " + widths)
        question.close()
        tryCompare(question, "visible", false)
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
}
