import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The records panel over the real session, bridge, adapters and records
// controller with the results fixture: WAV recordings written by the system's
// own writer outside the project are imported one by one and as a folder
// (copied and linked), edited and deleted through the panel's functions; the
// files, their ".info" sidecars and the records the session lists are checked,
// and the list follows the session's record notices as the workspace makes it.
TestCase {
    id: testCase

    name: "RecordsBrowserReal"
    when: windowShown
    visible: true
    width: 760
    height: 760

    RealProjectSession {
        id: projectSession
    }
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
        width: 420
        height: 700
        session: projectSession
        recordsController: controller
        recordsModel: records
    }
    SignalSpy {
        id: loadedSpy
        target: controller
        signalName: "loaded"
    }

    // The explorer workspace reloads the list when the session announces a
    // change of the point's records.
    property var notices: []
    property bool following: false
    Connections {
        target: projectSession
        function onRecordCollectionChanged(pointUuid) {
            if (!testCase.following)
                return
            testCase.notices = testCase.notices.concat([pointUuid])
            controller.reload()
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function part(name) {
        return findChild(view, name)
    }

    function openedDialog(name) {
        const d = part(name)
        tryCompare(d, "opened", true, 5000)
        return d
    }

    function closed(d) {
        tryCompare(d, "visible", false, 5000)
    }

    function waitForList(count) {
        tryVerify(() => !controller.loading && records.count === count, 60000,
                  "rows " + records.count + ", expected " + count)
    }

    function rowOfFile(name) {
        for (let i = 0; i < records.count; ++i) {
            if (String(records.get(i).recordFileName).endsWith(name))
                return i
        }
        return -1
    }

    function metadataOf(name) {
        const index = rowOfFile(name)
        verify(index >= 0, name + " is listed")
        return projectSession.recordMetadata(controller.rawResultAt(index))
    }

    function test_operations() {
        const made = projectSession.openResultsFixture()
        verify(made.success, made.error)
        const pointUuid = made.points.P1
        verify(projectSession.selectNode(pointUuid))
        loadedSpy.clear()
        following = true
        verify(controller.load(projectSession.bridge.node, "", "", "T1", 5000, false))
        tryCompare(loadedSpy, "count", 1, 60000)
        compare(view.currentPointUuid(), pointUuid.replace(/[{}]/g, ""))
        const initial = records.count
        verify(initial >= made.records.P1.length, "rows " + initial)
        const projectFolder = made.path.substring(0, made.path.lastIndexOf("/"))
        const pointFolder = projectFolder + "/records/" + pointUuid + "/"
        compare(TestFiles.files(pointFolder, "*.wav").length, made.records.P1.length)

        // Recordings outside the project, each with its sidecar.
        const incoming = TestFiles.folder + "/incoming/"
        const one = projectSession.writeRecording(incoming + "one.wav", 2, 2)
        const two = projectSession.writeRecording(incoming + "two.wav", 1, 1)
        const batch = TestFiles.folder + "/batch"
        for (const name of ["a", "b", "sub/c"])
            verify(projectSession.writeRecording(batch + "/" + name + ".wav", 0.5, 1) !== "", name)
        verify(one !== "" && two !== "")
        verify(TestFiles.read(one + ".info").isFile)

        // One file copied, with a comment.
        verify(view.acceptImportFile(TestFiles.url(one)))
        let d = openedDialog("recordImportDialog")
        compare(findChild(d.contentItem, "recordFileName").text, "one.wav")
        compare(findChild(d.contentItem, "recordDetails").text, "Длительность: 2 с · Каналов: 2")
        findChild(d.contentItem, "importComment").text = "импорт"
        d.accept()
        compare(controller.statusMessage, "Запись импортирована · 1 шт.")
        closed(d)
        compare(notices[notices.length - 1], pointUuid.replace(/[{}]/g, ""))
        verify(TestFiles.read(pointFolder + "one.wav").isFile)
        verify(TestFiles.read(pointFolder + "one.wav.info").text.indexOf("импорт") >= 0)
        verify(TestFiles.read(one).isFile, "the source stays")
        waitForList(initial + 1)
        compare(metadataOf("one.wav").comment, "импорт")

        // One file as a link.
        verify(view.acceptImportFile(TestFiles.url(two)))
        d = openedDialog("recordImportDialog")
        findChild(d.contentItem, "importPlacement").currentIndex = 1
        d.accept()
        closed(d)
        verify(!TestFiles.read(pointFolder + "two.wav").exists, "a link copies nothing")
        waitForList(initial + 2)

        // A folder copied without its subfolders, then linked with them.
        view.acceptImportFolder(TestFiles.url(batch))
        d = openedDialog("recordFolderImportDialog")
        compare(findChild(d.contentItem, "importFolderText").text, batch)
        d.accept()
        compare(controller.statusMessage, "Записи импортированы · 2 шт.")
        closed(d)
        const copied = TestFiles.files(pointFolder, "*.wav")
        verify(copied.indexOf("a.wav") >= 0 && copied.indexOf("b.wav") >= 0, copied)
        verify(TestFiles.read(pointFolder + "a.wav.info").isFile)
        verify(!TestFiles.read(pointFolder + "c.wav").exists)
        waitForList(initial + 4)
        view.acceptImportFolder(TestFiles.url(batch))
        d = openedDialog("recordFolderImportDialog")
        findChild(d.contentItem, "folderPlacement").currentIndex = 1
        findChild(d.contentItem, "folderRecursive").checked = true
        d.accept()
        closed(d)
        verify(controller.statusMessage.startsWith("Записи импортированы · 1 шт."), controller.statusMessage)
        verify(!TestFiles.read(pointFolder + "c.wav").exists)
        waitForList(initial + 5)

        // Edit the comment and a channel of the copied file.
        view.editRecord(rowOfFile("one.wav"))
        d = openedDialog("recordEditDialog")
        compare(findChild(d.contentItem, "editComment").text, "импорт")
        findChild(d.contentItem, "editComment").text = "после ремонта"
        const list = findChild(d.contentItem, "channelsList")
        tryVerify(() => list.count === 2 && list.itemAtIndex(1) !== null, 5000)
        findChild(list.itemAtIndex(0), "channelName").text = "Вход А"
        findChild(list.itemAtIndex(1), "channelUnits").text = "мм/с"
        verify(d.acceptEnabled)
        d.accept()
        closed(d)
        verify(!part("recordErrorDialog").visible, view.recordOperationError)
        waitForList(initial + 5)
        const edited = metadataOf("one.wav")
        verify(edited.success, edited.error)
        compare(edited.comment, "после ремонта")
        compare(edited.channels[0].name, "Вход А")
        compare(edited.channels[1].units, "мм/с")
        verify(TestFiles.read(pointFolder + "one.wav.info").text.indexOf("после ремонта") >= 0)

        // Delete the local copy with its files, then the link without its files.
        view.confirmDeleteRecord(rowOfFile("one.wav"))
        d = openedDialog("recordDeleteDialog")
        verify(view.deletedRecordIsLocal)
        d.accept()
        closed(d)
        verify(!TestFiles.read(pointFolder + "one.wav").exists)
        verify(!TestFiles.read(pointFolder + "one.wav.info").exists)
        waitForList(initial + 4)
        view.confirmDeleteRecord(rowOfFile("two.wav"))
        d = openedDialog("recordDeleteDialog")
        verify(!view.deletedRecordIsLocal)
        d.accept()
        closed(d)
        verify(TestFiles.read(two).isFile, "a link's files stay")
        verify(TestFiles.read(two + ".info").isFile)
        waitForList(initial + 3)
        compare(rowOfFile("two.wav"), -1)
        verify(!part("recordErrorDialog").visible, view.recordOperationError)

        // Refresh of the point's list.
        verify(view.refreshPoint(), view.recordOperationError)
        verify(controller.statusMessage.startsWith("Список записей обновлён"), controller.statusMessage)

        // A copy into a point folder that is a file fails with the session's text.
        verify(projectSession.replaceFolderWithFile(pointFolder.slice(0, -1)))
        const three = projectSession.writeRecording(incoming + "three.wav", 0.5, 1)
        verify(view.acceptImportFile(TestFiles.url(three)))
        d = openedDialog("recordImportDialog")
        d.accept()
        const error = openedDialog("recordErrorDialog")
        compare(findChild(error.contentItem, "recordErrorText").text, "Не удалось создать папку записей точки.")
        verify(!controller.statusMessage.startsWith("Запись импортирована"), controller.statusMessage)
        error.close()
        closed(error)
    }
}
