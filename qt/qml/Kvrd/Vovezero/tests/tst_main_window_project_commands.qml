import QtQuick
import QtTest
import "support"

// Main's project commands, each with the notices it gives: the answer to the
// save-before-close dialog (save or discard), the project close and the save.
MainWindowCloseCase {
    id: testCase
    name: "MainWindowProjectCommands"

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
