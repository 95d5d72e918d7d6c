import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// hw plug-ins: Rivulet

// The project editor's forms over the program's own session, editor and
// recorder, driven by clicks and keys: a new group, object, point or device
// applied twice is created once and then edited; while the recorder holds a
// device (a stream device fed by the simulator on 127.0.0.1) the forms take no
// input, the window says why and offers the recorder's own disconnect; and
// "Сохранить проект" writes nothing while a form holds an edit not yet applied.
TestCase {
    id: testCase
    name: "ProjectEditorFormsSession"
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
        id: streamComponent

        LiveStreamFixture {
            channels: 2
            rate: 1000
            frequencies: [50, 120]
        }
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function cleanup() {
        projectSession.recorder.disconnectDevice()
        if (projectSession.loaded)
            projectSession.closeProject()
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function openWindow(name) {
        const folder = TestFiles.folder + "/" + name
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        const w = createTemporaryObject(windowComponent, testCase, { width: 1400, height: 900 })
        w.show()
        tryCompare(w, "visible", true)
        const ws = part(w, "projectStructureWorkspace")
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
        return w
    }

    function showTab(w, index) {
        mouseClick(part(w, "editorTabs").itemAt(index))
        tryCompare(part(w, "editorTabs"), "currentIndex", index)
        if (index === 1)
            tryVerify(() => findChild(w.contentItem, "pointPropertiesScroll") !== null)
        else if (index === 2)
            tryVerify(() => findChild(w.contentItem, "deviceFormPanel") !== null)
        verify(testTools.waitForFrame(w.contentItem))
    }

    // Scrolls every flickable around the item until it lies whole in view.
    function bringIntoView(w, item) {
        for (let p = item.parent; p; p = p.parent) {
            if (p.contentItem === undefined || p.contentY === undefined || p.contentHeight === undefined)
                continue
            const top = item.mapToItem(p.contentItem, 0, 0).y
            if (top < p.contentY || top + item.height > p.contentY + p.height)
                p.contentY = Math.max(0, Math.min(Math.max(0, p.contentHeight - p.height), top - 8))
        }
        verify(testTools.waitForFrame(w.contentItem))
    }

    function click(w, name) {
        const item = part(w, name)
        tryVerify(() => item.visible && item.enabled, 3000, name + " clickable")
        bringIntoView(w, item)
        mouseClick(item)
        return item
    }

    // Clicks the field, selects its text and types `text` key by key.
    function typeInto(w, name, text) {
        const field = part(w, name)
        bringIntoView(w, field)
        mouseClick(field)
        keyClick(Qt.Key_A, Qt.ControlModifier)
        for (const ch of text)
            keyClick(ch)
        return field
    }

    // The records of a snapshot list whose text under `key` is `value`.
    function named(list, key, value) {
        return Array.from(projectSession.editor.snapshot()[list]).filter(r => String(r[key]) === value)
    }

    function test_second_apply_edits_what_the_first_made_data() {
        return [
            { tag: "object", tab: 0, start: "addObjectButton", field: "nodeName", apply: "applyNodeButton",
              list: "nodes", key: "name", index: "selectedNodeIndex" },
            { tag: "group", tab: 0, start: "addGroupButton", field: "nodeName", apply: "applyNodeButton",
              list: "nodes", key: "name", index: "selectedNodeIndex" },
            { tag: "point", tab: 1, start: "addPointButton", field: "pointLabel", apply: "applyPointButton",
              list: "points", key: "label", index: "selectedPointIndex" },
            { tag: "mobile device", tab: 2, start: "addDeviceButton", field: "deviceAlias",
              apply: "applyDeviceButton", list: "devices", key: "alias", index: "selectedDeviceIndex",
              check: "mobileDevice" }
        ]
    }

    // After "Применить" the form edits what it created: a second "Применить"
    // changes that item, it makes no other one.
    function test_second_apply_edits_what_the_first_made(row) {
        const w = openWindow("twice-" + row.tag.replace(" ", "-"))
        showTab(w, row.tab)
        const before = Array.from(projectSession.editor.snapshot()[row.list]).length
        click(w, row.start)
        compare(w[row.index], -1, "a creation form")
        if (row.check)
            click(w, row.check)
        typeInto(w, row.field, "Unit A")
        click(w, row.apply)
        verify(!w.messageError, w.messageText)
        compare(named(row.list, row.key, "Unit A").length, 1)

        typeInto(w, row.field, "Unit B")
        click(w, row.apply)
        verify(!w.messageError, w.messageText)
        compare(Array.from(projectSession.editor.snapshot()[row.list]).length, before + 1, "one item made")
        compare(named(row.list, row.key, "Unit A").length, 0)
        compare(named(row.list, row.key, "Unit B").length, 1)
        verify(w[row.index] >= 0, "the form shows the item it made")
        compare(String(w[row.list][w[row.index]][row.key]), "Unit B")
    }

    // While the recorder holds a device the editor refuses every change: the
    // point form says so before anything is typed, takes no input, and offers
    // the recorder's disconnect; once released, an edit not yet applied keeps
    // "Сохранить проект" from writing, and after "Применить" the save holds it.
    function test_forms_locked_while_the_recorder_holds_a_device() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const w = openWindow("locked")
        const recorder = projectSession.recorder
        const device = recorder.addStreamDevice(stream.identifier)
        verify(device !== "", recorder.errorMessage)
        verify(projectSession.dirty)
        showTab(w, 1)
        click(w, "pointRow0")
        const label = part(w, "pointLabel")
        const stored = String(w.points[0].label)
        compare(label.text, stored)
        const notice = part(w, "editLockNotice")
        verify(!notice.visible)

        verify(recorder.configureRoute("empty", device, device), recorder.errorMessage)
        verify(recorder.connectDevice(device), recorder.errorMessage)
        tryVerify(() => recorder.busy, 5000)
        tryVerify(() => notice.visible, 5000, "the window says why the project cannot be edited")
        compare(part(w, "editLockText").text, "Перед редактированием проекта отключите устройство рекордера.")
        verify(!label.enabled, "the point form takes no input")
        verify(!part(w, "applyPointButton").enabled)
        mouseClick(label)
        keyClick("X")
        compare(label.text, stored, "nothing typed")

        tryVerify(() => recorder.connected, 20000, "connected: " + recorder.connectionStatus)
        click(w, "editLockDisconnectButton")
        tryVerify(() => !recorder.busy, 20000)
        tryVerify(() => !notice.visible, 5000)
        tryVerify(() => label.enabled, 5000)

        // An edit not applied: the save writes nothing and says why.
        typeInto(w, "pointLabel", "Bearing 7")
        const path = projectSession.filePath
        const onDisk = TestFiles.read(path).text
        click(w, "editorSaveButton")
        verify(w.messageError)
        compare(w.messageText, "Изменения в форме «Параметры точки» не применены: примените или отмените их, "
                + "затем сохраните проект.")
        verify(projectSession.dirty, "nothing saved")
        compare(TestFiles.read(path).text, onDisk)
        compare(label.text, "Bearing 7", "the edit stays in the form")

        click(w, "applyPointButton")
        compare(w.messageText, "Точка сохранена")
        click(w, "editorSaveButton")
        compare(w.messageText, "Проект сохранён")
        verify(!projectSession.dirty)
        // The project read again from its file holds the edit.
        projectSession.closeProject()
        verify(projectSession.openProject(TestFiles.url(path)), projectSession.errorMessage)
        tryVerify(() => projectSession.loaded && !projectSession.opening, 20000, projectSession.errorMessage)
        compare(named("points", "label", "Bearing 7").length, 1)
    }
}
