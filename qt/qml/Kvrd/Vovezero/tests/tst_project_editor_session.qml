import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The editor window over the program's own session and editor: a project
// made by the editor, its properties edited on the page and saved, and the
// saved file read back by a second session.
TestCase {
    id: testCase
    name: "ProjectEditorSession"
    when: windowShown
    visible: true
    width: 200
    height: 100

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: windowComponent
        ProjectEditorWindow {}
    }

    Component {
        id: sessionComponent
        RealProjectSession {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function test_properties_saved_and_reopened() {
        const folder = TestFiles.folder + "/editor-session"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        verify(projectSession.loaded)
        const path = projectSession.filePath

        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        part(w, "editorTabs").currentIndex = 4
        testTools.waitForFrame(w.contentItem)
        compare(part(w, "projectPropertiesTitle").text, "Plant")
        compare(part(w, "projectPropertiesFile").text, path)

        part(w, "projectPropertiesTitle").text = "  Насосная  "
        const vacuum = part(w, "projectPropertiesVacuum")
        const sync = part(w, "projectPropertiesSync")
        const before = { vacuum: vacuum.checked, sync: sync.checked }
        mouseClick(vacuum)
        mouseClick(sync)
        part(w, "projectPropertiesSyncUrl").text = " https://sync.local "
        mouseClick(part(w, "projectPropertiesApply"))
        compare(w.messageText, "Свойства проекта изменены")
        compare(w.messageError, false)
        compare(part(w, "projectPropertiesTitle").text, "Насосная")
        compare(part(w, "projectPropertiesSyncUrl").text, "https://sync.local")
        verify(projectSession.dirty)
        compare(w.title, "Редактор проекта – Насосная *")

        const save = part(w, "editorSaveButton")
        verify(save.enabled)
        mouseClick(save)
        compare(w.messageText, "Проект сохранён", projectSession.errorMessage)
        verify(!projectSession.dirty)
        verify(!save.enabled)
        compare(w.title, "Редактор проекта – Насосная")

        const other = createTemporaryObject(sessionComponent, testCase)
        verify(other.openProject(TestFiles.url(path)), other.errorMessage)
        tryVerify(() => other.loaded, 30000)
        const record = other.editor.snapshot().project
        compare(record.title, "Насосная")
        compare(record.vacuumOnStart, !before.vacuum)
        compare(record.useSync, !before.sync)
        compare(record.syncUrl, "https://sync.local")
        other.closeProject()
        projectSession.closeProject()
    }
}
