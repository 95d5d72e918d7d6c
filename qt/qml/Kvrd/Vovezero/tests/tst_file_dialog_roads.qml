import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// Every file dialog of the program as a user drives it, in the window that
// holds it, over the program's own session: the dialog opened by its own
// button or menu entry, a folder other than the one it opens in entered by
// double clicks on its rows, the file's row clicked or a name typed key by
// key, the accept button clicked; then the program's own result: the project
// open, the import dialog showing the recording, the picture attached, the
// CSV read, the file written under the typed name, the branch imported.
TestCase {
    id: testCase
    name: "FileDialogRoads"
    when: windowShown
    width: 200
    height: 100

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    FileDialogUser {
        id: user
        testCase: testCase
    }

    readonly property var log: applicationLog // qmllint disable unqualified

    Component {
        id: mainSessionComponent
        FakeMainSession {}
    }

    Component {
        id: editorComponent
        ProjectEditorWindow {}
    }

    Component {
        id: builderComponent
        DiagnosticBuilderWindow {}
    }

    Component {
        id: viewerComponent
        JsonViewerWindow {}
    }

    Component {
        id: classifierComponent
        Window {
            property alias page: page
            width: 1200
            height: 760
            visible: true
            color: Theme.backgroundColor
            ClassifierSettingsPage {
                id: page
                anchors.fill: parent
                session: projectSession
            }
        }
    }

    Component {
        id: messagesComponent
        Window {
            property alias panel: panel
            width: 900
            height: 600
            visible: true
            MessagesPanel {
                id: panel
                anchors.fill: parent
                journal: testCase.log
            }
        }
    }

    Component {
        id: recordsComponent
        Window {
            property alias view: view
            property alias controller: controller
            width: 700
            height: 720
            visible: true
            KvrdAdapter {
                id: adapter
                bridge: projectSession.bridge
            }
            MasterValuesAdapter {
                id: masterValues
            }
            ResultAdapter {
                id: results
                masterValuesAdapter: masterValues
            }
            RecordsModel {
                id: records
            }
            SelectionController {
                id: selection
            }
            RecordsController {
                id: controller
                kvrdAdapter: adapter
                resultAdapter: results
                model: records
                selectionController: selection
                session: projectSession
            }
            RecordsBrowserView {
                id: view
                anchors.fill: parent
                session: projectSession
                recordsController: controller
                recordsModel: records
            }
        }
    }

    property int serial: 0

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("CustomWorkspace")
    }

    function cleanup() {
        if (projectSession.loaded)
            projectSession.closeProject()
        tryCompare(projectSession, "opening", false, 60000)
        Theme.setThemeMode("system")
    }

    // A folder of its own for each case.
    function caseFolder() {
        serial += 1
        const folder = TestFiles.folder + "/road-" + serial
        verify(TestFiles.write(folder + "/keep", ""))
        return folder
    }

    function part(root, name) {
        const found = findChild(root, name)
        verify(found, name + " found")
        return found
    }

    // A control of a page that lays itself out on a later turn, once shown.
    function shownPart(root, name) {
        let found = null
        tryVerify(() => (found = findChild(root, name)) !== null && found.visible && found.width > 0
                  && found.height > 0, 10000, name + " shown")
        verify(testTools.waitForFrame(found))
        return found
    }

    function folderOf(path) {
        return path.substring(0, path.lastIndexOf("/"))
    }

    // A project made by the editor (the W460 example), open.
    function makeProject(folder) {
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        return String(made.path)
    }

    function showWindow(component, properties) {
        const w = createTemporaryObject(component, testCase, properties || {})
        verify(w)
        w.show()
        tryCompare(w, "visible", true)
        verify(testTools.waitForFrame(w.contentItem))
        return w
    }

    function editorWindow(tab) {
        const w = showWindow(editorComponent)
        part(w.contentItem, "editorTabs").currentIndex = tab
        const ws = part(w.contentItem, tab === 3 ? "deviceExchangeWorkspace" : "projectStructureWorkspace")
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
        verify(testTools.waitForFrame(w.contentItem))
        return w
    }

    // Clicks an item of a page that scrolls, scrolled into view first.
    function clickInForm(w, item) {
        const flick = part(w.contentItem, "nodePropertiesScroll").contentItem
        const at = item.mapToItem(flick.contentItem, 0, 0)
        flick.contentY = Math.max(0, Math.min(at.y - 20, flick.contentHeight - flick.height))
        mouseClick(item)
    }

    function mainWindow(session) {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const w = createTemporaryObject(component, null, { session: session, visibility: Window.Windowed,
                                                           width: 1100, height: 720 })
        verify(w)
        tryCompare(w, "visible", true)
        verify(testTools.waitForFrame(w.contentItem))
        return w
    }

    function fileMenuEntry(main, text) {
        const header = part(main, "mainShellHeader")
        mouseClick(part(header, "fileMenuButton"))
        const menu = part(header, "fileMenu")
        tryCompare(menu, "opened", true)
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.text === text) {
                mouseClick(item)
                return
            }
        }
        fail("no entry " + text)
    }

    // Each road: `prepare(folder)` makes the fixture and the window and
    // answers { dialog, open(), path (the folders down from where the dialog
    // opens), file (a row to click), name (a name to type) or keep (the name
    // the dialog offers, taken as it is), check() }. Without a project the
    // dialog opens in the folder used last, the case's folder.
    function test_road_data() {
        return [
            { tag: "main window: Файл → Открыть проект…", prepare: folder => {
                const project = makeProject(folder + "/projects")
                projectSession.closeProject()
                FileDialogSupport.lastFolder = TestFiles.url(folder)
                const main = mainWindow(projectSession)
                return {
                    dialog: part(main, "projectDialog"),
                    open: () => fileMenuEntry(main, "Открыть проект…    Ctrl+O"),
                    path: "projects/Plant", file: "Plant.kvrd",
                    check: () => {
                        tryVerify(() => projectSession.loaded, 60000, "the project open: " + projectSession.errorMessage)
                        compare(String(projectSession.filePath), project)
                        compare(main.sessionText("errorMessage"), "")
                    }
                }
            } },
            { tag: "welcome page: Открыть проект", prepare: folder => {
                const project = makeProject(folder + "/projects")
                projectSession.closeProject()
                FileDialogSupport.lastFolder = TestFiles.url(folder)
                const main = mainWindow(projectSession)
                return {
                    dialog: part(main, "projectDialog"),
                    open: () => mouseClick(part(main, "openProjectButton")),
                    path: "projects/Plant", file: "Plant.kvrd",
                    check: () => {
                        tryVerify(() => projectSession.loaded, 60000, "the project open: " + projectSession.errorMessage)
                        compare(String(projectSession.filePath), project)
                    }
                }
            } },
            { tag: "main window: Файл → Открыть проект в новом окне…", prepare: folder => {
                const path = folder + "/other/Pump.kvrd"
                verify(TestFiles.write(path, "{}"))
                FileDialogSupport.lastFolder = TestFiles.url(folder)
                const session = createTemporaryObject(mainSessionComponent, testCase, { existingFiles: [path] })
                const main = mainWindow(session)
                return {
                    dialog: part(main, "newWindowProjectDialog"),
                    open: () => fileMenuEntry(main, "Открыть проект в новом окне…    Ctrl+Shift+O"),
                    path: "other", file: "Pump.kvrd",
                    check: () => {
                        const calls = session.callsOf("openProjectInNewWindow")
                        compare(calls.length, 1)
                        compare(String(calls[0].args[0]), String(TestFiles.url(path)))
                        compare(session.callsOf("startDetached").length, 1)
                    }
                }
            } },
            { tag: "builder: Открыть…", prepare: folder => {
                FileDialogSupport.lastFolder = TestFiles.url(folder)
                const w = showWindow(builderComponent, { projectLoaded: false })
                const script = folder + "/scripts/saved/level.js"
                verify(TestFiles.write(script, builderScript()))
                return {
                    dialog: part(w, "schemeFileDialog"),
                    open: () => mouseClick(part(w.contentItem, "openSchemeButton")),
                    path: "scripts/saved", file: "level.js",
                    check: () => {
                        compare(w.editingFileName, "level.js", w.statusMessage)
                        compare(w.pipelineModel.count, 3)
                        verify(w.schemeActive)
                    }
                }
            } },
            { tag: "records: Импорт WAV…", prepare: folder => {
                // A point of the example project chosen, as the route tree does.
                const project = makeProject(folder)
                const point = projectSession.editor.snapshot().points[0]
                verify(point)
                verify(projectSession.selectNode(point.uuid))
                const wav = projectSession.writeRecording(folderOf(project) + "/incoming/day/one.wav", 1, 2)
                verify(wav !== "")
                const w = showWindow(recordsComponent)
                verify(w.controller.load(projectSession.bridge.node, "", "", "", 5000, false))
                tryVerify(() => !w.controller.loading && w.controller.pointNodeSelected, 30000)
                return {
                    dialog: part(w.view, "recordsImportFileDialog"),
                    open: () => mouseClick(shownPart(w.view, "recordsImportFile")),
                    path: "incoming/day", file: "one.wav",
                    check: () => {
                        const d = part(w.view, "recordImportDialog")
                        tryCompare(d, "opened", true, 5000)
                        compare(findChild(d.contentItem, "recordFileName").text, "one.wav")
                        compare(String(w.view.importFileUrl), String(TestFiles.url(wav)))
                        d.close()
                    }
                }
            } },
            { tag: "node form: the scheme picture", prepare: folder => {
                const project = makeProject(folder)
                const picture = folderOf(project) + "/pictures/hall/plan.png"
                verify(TestFiles.writePicture(picture, 40, 30))
                const w = editorWindow(0)
                w.selectNode(0)
                return {
                    dialog: part(w.contentItem, "structurePage").nodeForm.schemeFileDialog,
                    open: () => clickInForm(w, part(w.contentItem, "chooseSchemeButton")),
                    path: "pictures/hall", file: "plan.png",
                    check: () => {
                        compare(w.messageText, "Файл мнемосхемы добавлен")
                        compare(part(w.contentItem, "schemeFileName").text, "plan.png")
                        verify(TestFiles.read(folderOf(project) + "/media/plan.png").isFile)
                    }
                }
            } },
            { tag: "classifier: the training CSV", prepare: folder => {
                const csv = folder + "/data/train/train.csv"
                verify(TestFiles.write(csv, classifierCsv(40)))
                FileDialogSupport.lastFolder = TestFiles.url(folder)
                const w = showWindow(classifierComponent)
                w.page.currentSection = 1
                return {
                    dialog: w.page.trainingSection.csvDialog,
                    open: () => mouseClick(shownPart(w.page, "classifierChooseCsv")),
                    path: "data/train", file: "train.csv",
                    check: () => {
                        compare(w.page.csvMessageIsError, false, w.page.csvMessage)
                        compare(w.page.csvFilePath, csv)
                        compare(w.page.csvRowCount, 40)
                    }
                }
            } },
            { tag: "classifier: the test CSV", prepare: folder => {
                const csv = folder + "/data/test/test.csv"
                verify(TestFiles.write(csv, classifierCsv(33)))
                FileDialogSupport.lastFolder = TestFiles.url(folder)
                const w = showWindow(classifierComponent)
                w.page.currentSection = 2
                return {
                    dialog: w.page.testingSection.testDialog,
                    open: () => mouseClick(shownPart(w.page, "classifierChooseTestCsv")),
                    path: "data/test", file: "test.csv",
                    check: () => {
                        compare(w.page.testFilePath, csv, w.page.testMessage)
                    }
                }
            } },
            { tag: "classifier: the live training CSV named", prepare: folder => {
                verify(TestFiles.write(folder + "/live/keep", ""))
                FileDialogSupport.lastFolder = TestFiles.url(folder)
                const w = showWindow(classifierComponent)
                w.page.currentSection = 1
                // The user picks the live source first.
                const source = shownPart(w.page, "classifierTrainingSourceMode")
                mouseClick(source)
                tryCompare(source.popup, "opened", true)
                let entry = null
                tryVerify(() => (entry = source.popup.contentItem.itemAtIndex(1)) !== null && entry.height > 0)
                mouseClick(entry)
                tryCompare(source.popup, "visible", false)
                return {
                    dialog: w.page.trainingSection.liveFileDialog,
                    open: () => mouseClick(shownPart(w.page, "classifierLiveFileButton")),
                    path: "live", name: "capture",
                    window: w, shows: () => part(w.page, "classifierLiveFile"), colour: Theme.textColor,
                    check: () => {
                        // The field holds the chosen file's URL as text.
                        const url = String(TestFiles.url(folder + "/live/capture.csv"))
                        compare(w.page.liveFileText, url)
                        compare(part(w.page, "classifierLiveFile").text, url)
                    }
                }
            } },
            { tag: "JSON viewer: Сохранить JSON…", prepare: folder => {
                verify(TestFiles.write(folder + "/export/json/keep", ""))
                FileDialogSupport.lastFolder = TestFiles.url(folder)
                const w = showWindow(viewerComponent, { recordData: { uuid: "r1", fileName: "one.wav" } })
                w.openRecord()
                return {
                    dialog: part(w.contentItem, "jsonSaveDialog"),
                    open: () => mouseClick(part(w.contentItem, "jsonSaveButton")),
                    path: "export/json", name: "record #1",
                    check: () => {
                        const written = TestFiles.read(folder + "/export/json/record #1.json")
                        verify(written.isFile, w.operationError)
                        compare(JSON.parse(written.text), JSON.parse(JSON.stringify(w.currentDocument())))
                        // A save that succeeds shows nothing.
                        compare(part(w.contentItem, "jsonErrorDialog").visible, false)
                        compare(w.operationError, "")
                    }
                }
            } },
            { tag: "JSON viewer: Сохранить JSON… over a file that is there", prepare: folder => {
                const target = folder + "/export/json/record.json"
                verify(TestFiles.write(target, "старое\n"))
                FileDialogSupport.lastFolder = TestFiles.url(folder)
                const w = showWindow(viewerComponent, { recordData: { uuid: "r1", fileName: "one.wav" } })
                w.openRecord()
                return {
                    dialog: part(w.contentItem, "jsonSaveDialog"),
                    open: () => mouseClick(part(w.contentItem, "jsonSaveButton")),
                    path: "export/json", file: "record.json",
                    // "Нет" first: the file stays; then "Да".
                    replace: () => compare(TestFiles.read(target).text, "старое\n"),
                    check: () => {
                        const written = TestFiles.read(target)
                        compare(JSON.parse(written.text), JSON.parse(JSON.stringify(w.currentDocument())))
                        compare(part(w.contentItem, "jsonErrorDialog").visible, false)
                        compare(w.operationError, "")
                    }
                }
            } },
            { tag: "messages: Сохранить…", prepare: folder => {
                verify(TestFiles.write(folder + "/logs/saved/keep", ""))
                FileDialogSupport.lastFolder = TestFiles.url(folder)
                log.writeEvent("info", "test", "Строка для сохранения")
                const w = showWindow(messagesComponent)
                tryVerify(() => log.count > 0, 5000)
                return {
                    dialog: part(w.panel, "exportDialog"),
                    open: () => mouseClick(part(w.panel, "saveLog")),
                    path: "logs/saved", name: "journal",
                    check: () => {
                        tryCompare(log, "exporting", false, 10000)
                        const written = TestFiles.read(folder + "/logs/saved/journal.txt")
                        verify(written.isFile)
                        verify(written.text.indexOf("Строка для сохранения") >= 0, written.text)
                    }
                }
            } },
            { tag: "editor exchange: Экспорт CSV…", prepare: folder => {
                const project = makeProject(folder)
                const editor = projectSession.editor
                const device = JSON.parse(JSON.stringify(editor.snapshot().devices[0]))
                device.isMobile = true
                const applied = editor.apply("device", device.uuid, device, "")
                verify(applied.success, applied.error)
                verify(TestFiles.write(folderOf(project) + "/exports/routes/keep", ""))
                const w = editorWindow(3)
                const page = part(w.contentItem, "deviceExchangeWorkspace")
                return {
                    dialog: page.csvDialog,
                    open: () => mouseClick(part(w.contentItem, "exchangeCsvButton")),
                    path: "exports/routes", name: "route-out",
                    check: () => {
                        compare(w.messageError, false, w.messageText)
                        verify(TestFiles.readWindows1251(folderOf(project) + "/exports/routes/route-out.csv").exists,
                               w.messageText)
                    }
                }
            } },
            { tag: "editor exchange: Экспорт CSV… under the name it offers", prepare: folder => {
                const project = makeProject(folder)
                const editor = projectSession.editor
                const device = JSON.parse(JSON.stringify(editor.snapshot().devices[0]))
                device.isMobile = true
                const applied = editor.apply("device", device.uuid, device, "")
                verify(applied.success, applied.error)
                const w = editorWindow(3)
                const page = part(w.contentItem, "deviceExchangeWorkspace")
                return {
                    dialog: page.csvDialog,
                    open: () => mouseClick(part(w.contentItem, "exchangeCsvButton")),
                    path: "", keep: "Plant_route.csv",
                    check: () => {
                        compare(w.messageError, false, w.messageText)
                        verify(TestFiles.readWindows1251(folderOf(project) + "/Plant_route.csv").exists, w.messageText)
                    }
                }
            } },
            { tag: "editor structure: Экспорт ветки…", prepare: folder => {
                const project = makeProject(folder)
                verify(TestFiles.write(folderOf(project) + "/branches/out/keep", ""))
                const w = editorWindow(0)
                w.selectNode(0)
                return {
                    dialog: part(w.contentItem, "structurePage").exportBranchDialog,
                    open: () => mouseClick(part(w.contentItem, "exportBranchButton")),
                    path: "branches/out", name: "branch",
                    check: () => {
                        compare(w.messageText, "Ветка экспортирована", w.messageText)
                        verify(TestFiles.read(folderOf(project) + "/branches/out/branch.json").isFile)
                    }
                }
            } },
            { tag: "editor structure: Импорт ветки…", prepare: folder => {
                const project = makeProject(folder)
                const branch = folderOf(project) + "/branches/in/branch.json"
                verify(TestFiles.write(branch.replace("branch.json", "keep"), ""))
                const exported = projectSession.editor.exportBranch("0", TestFiles.url(branch))
                verify(exported.success, exported.error)
                const before = projectSession.editor.snapshot().nodes.length
                const w = editorWindow(0)
                return {
                    dialog: part(w.contentItem, "structurePage").importBranchDialog,
                    open: () => mouseClick(part(w.contentItem, "importBranchButton")),
                    path: "branches/in", file: "branch.json",
                    check: () => {
                        compare(w.messageText, "Ветка импортирована", w.messageText)
                        verify(projectSession.editor.snapshot().nodes.length > before)
                    }
                }
            } }
        ]
    }

    function test_road(row) {
        drive(row.prepare(caseFolder()))
    }

    function drive(road) {
        road.open()
        const shown = user.popup(road.dialog)
        user.walk(shown, road.path)
        if (road.file !== undefined)
            user.pick(shown, road.file)
        else if (road.name !== undefined)
            user.typeName(shown, road.name)
        else
            compare(user.nameField(shown).text, road.keep)
        user.accept(shown)
        tryCompare(road.dialog, "visible", false)
        if (road.replace !== undefined)
            answerReplace(road)
        road.check()
    }

    // The question a save over a file that is there asks: "Нет" hands
    // nothing over and opens the dialog again with the name, whose accept
    // button asks again; "Да" hands the file over.
    function answerReplace(road) {
        const question = user.replaceQuestion(road.dialog)
        mouseClick(question.footer.standardButton(T.Dialog.No))
        tryCompare(question, "visible", false)
        const shown = user.popup(road.dialog)
        compare(user.nameField(shown).text, road.file)
        road.replace()
        user.accept(shown)
        tryCompare(road.dialog, "visible", false)
        tryCompare(question, "opened", true)
        mouseClick(question.footer.standardButton(T.Dialog.Yes))
        tryCompare(question, "visible", false)
    }

    function test_look_outcome_texts_data() {
        const roads = test_road_data().filter(row => row.tag === "classifier: the live training CSV named")
        compare(roads.length, 1)
        const rows = []
        for (const mode of ["light", "dark"]) {
            for (const road of roads)
                rows.push({ tag: mode + " " + road.tag, mode: mode, prepare: road.prepare })
        }
        return rows
    }

    // The live capture's file field with the chosen file's URL after its
    // road, in both themes: the text within its item, in its colour.
    function test_look_outcome_texts(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const road = row.prepare(caseFolder())
        const w = road.window
        // A window of the X server is not active until it asks.
        w.requestActivate()
        tryCompare(w, "active", true)
        drive(road)
        const item = road.shows()
        verify(item.visible)
        verify(testTools.waitForFrame(w.contentItem))
        wait(100)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        const name = row.tag.replace(/[^A-Za-z]+/g, "-").replace(/^-|-$/g, "")
        verify(testTools.grabWindow(w, "outcome-" + name + ".png"))
        const at = item.mapToItem(w.contentItem, 0, 0)
        let best = 255
        for (let y = Math.ceil(at.y) + 1; y < at.y + item.height - 1; ++y) {
            for (let x = Math.ceil(at.x) + 1; x < at.x + Math.min(item.width, 240); ++x) {
                const c = testTools.grabbedPixel(x, y), e = Qt.color(road.colour)
                best = Math.min(best, Math.round(255 * Math.max(Math.abs(c.r - e.r), Math.abs(c.g - e.g),
                                                                Math.abs(c.b - e.b))))
            }
        }
        verify(best <= 40, "text in its colour: " + best)
    }

    function classifierCsv(rows) {
        let text = "time;vib;cur\n"
        for (let r = 0; r < rows; ++r)
            text += "t" + r + ";" + ((r * 7 + 13) % 23 + 3) + ";" + ((r * 7 + 26) % 23 + 5) + "\n"
        return text
    }

    // A script with a three-block scheme between the builder's markers.
    function builderScript() {
        const block = (id, type, inputs, extra) => Object.assign({ id: id, type: type, title: "", comment: "",
                                                                     parameters: {}, inputs: inputs || {},
                                                                     nodeX: 40, nodeY: 40 }, extra || {})
        const model = { schemaVersion: 8, blocks: [block("block_1", "analogInput"),
                                             block("block_2", "rms", { source: "block_1" }),
                                             block("block_3", "diagnosticOutput", { value: "block_2" },
                                                   { parameters: { name: "СКЗ" } })] }
        return "\"use strict\";\n\n/* KVRD_BUILDER_MODEL\n" + JSON.stringify(model, null, 2)
                + "\nKVRD_BUILDER_MODEL_END */\n\n// код\n"
    }
}
