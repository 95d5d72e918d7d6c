import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The node form over the program's own session and editor: a catalogue pick
// filling the example project's rolling bearing, applied and read back from
// the snapshot; a picture and a 3D model attached into the project's media
// folder through the form, and the replace question answered both ways.
TestCase {
    id: testCase
    name: "EditorNodeFormSession"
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

    readonly property string dataFolder: String(Qt.resolvedUrl("data/scheme/")).replace(/^file:\/\//, "")

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function cleanup() {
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
        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        const ws = part(w, "projectStructureWorkspace")
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
        return { window: w, folder: folder }
    }

    function stored(key) {
        return Array.from(projectSession.editor.snapshot().nodes).find(n => n.key === key)
    }

    function click(w, item) {
        const flick = part(w, "nodePropertiesScroll").contentItem
        const at = item.mapToItem(flick.contentItem, 0, 0)
        flick.contentY = Math.max(0, Math.min(at.y - 20, flick.contentHeight - flick.height))
        mouseClick(item)
    }

    function test_catalogue_pick_applied() {
        const w = openWindow("form-pick").window
        w.selectNode(1)
        compare(w.selectedNode().name, "Пример подшипника качения")
        click(w, part(w, "catalogButton"))
        const dialog = w.catalogDialog
        tryCompare(dialog, "visible", true)
        compare(dialog.title, "Каталог подшипников")
        dialog.selectRow(0)
        const entry = dialog.catalogModel.entry(0)
        mouseClick(findChild(dialog.contentItem, "catalogSelectButton"))
        tryCompare(dialog, "visible", false)
        compare(part(w, "bearingModel").text, String(entry.name))
        click(w, part(w, "applyNodeButton"))
        compare(w.messageText, "Структура изменена", w.messageText)
        const node = stored("0/0")
        compare([node.rbVendor, node.rbModelName, node.rbOuterD, node.rbInnerD, node.rbRollerD, node.rbRollerCount,
                 node.rbAngle],
                [entry.vendor, entry.name, entry.outerD, entry.internalD, entry.rollerD, entry.rollcount, entry.angle])
        compare(part(w, "bearingOuter").text, String(entry.outerD))
    }

    function test_scheme_files() {
        const opened = openWindow("form-scheme")
        const w = opened.window
        const media = opened.folder + "/Plant/media"
        w.selectNode(0)
        const picture = TestFiles.url(dataFolder + "picture.png")
        verify(w.attachScheme(picture, false) === true, w.messageText)
        compare(w.messageText, "Файл мнемосхемы добавлен")
        compare(stored("0").model3DName, "picture.png")
        compare(part(w, "schemeFileName").text, "picture.png")
        verify(part(w, "schemePreview").visible)
        tryCompare(part(w, "schemePreview"), "status", Image.Ready)
        verify(TestFiles.read(media + "/picture.png").isFile)

        // A 3D model: no preview.
        w.selectNode(1)
        verify(w.attachScheme(TestFiles.url(dataFolder + "cube.glb"), false))
        compare(stored("0/0").model3DName, "cube.glb")
        verify(!part(w, "schemePreview").visible)

        // Another file of the same name asks first; "Отмена" keeps the stored file.
        const other = TestFiles.folder + "/other/picture.png"
        verify(TestFiles.write(other, "not the same picture"))
        const before = TestFiles.read(media + "/picture.png").size
        w.selectNode(1)
        verify(!w.attachScheme(TestFiles.url(other), false))
        const dialog = part(w, "nodePropertiesScroll").replaceSchemeDialog
        tryCompare(dialog, "opened", true)
        compare(dialog.fileName, "picture.png")
        mouseClick(dialog.standardButton(Dialog.Cancel))
        tryCompare(dialog, "visible", false)
        compare(stored("0/0").model3DName, "cube.glb")
        compare(TestFiles.read(media + "/picture.png").size, before)
        // "Да" replaces it and links it.
        verify(!w.attachScheme(TestFiles.url(other), false))
        tryCompare(dialog, "opened", true)
        mouseClick(dialog.standardButton(Dialog.Yes))
        tryCompare(dialog, "visible", false)
        compare(w.messageText, "Файл мнемосхемы добавлен")
        compare(stored("0/0").model3DName, "picture.png")
        compare(TestFiles.read(media + "/picture.png").text, "not the same picture")

        // "Убрать" unlinks; the file stays.
        click(w, part(w, "removeSchemeButton"))
        compare(w.messageText, "Мнемосхема отключена")
        compare(stored("0/0").model3DName, "")
        verify(TestFiles.read(media + "/picture.png").isFile)
    }
}
