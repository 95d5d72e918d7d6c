import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support/record_summaries.js" as Records

// JsonViewerWindow saving through the program's real session into a test
// folder: the suffix rules, the written file's indentation and key order, a
// refused non-local location, and a target whose parent is a regular file,
// which opens the error dialog and leaves an earlier file as it was.
TestCase {
    id: testCase
    name: "JsonViewerSave"
    when: windowShown
    width: 400
    height: 300

    // Shadows the root-context fake for the viewers created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: viewerComponent
        JsonViewerWindow {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
    }

    function openViewer(record) {
        const w = createTemporaryObject(viewerComponent, testCase, { recordData: record })
        verify(w !== null)
        w.openRecord()
        tryCompare(w, "visible", true)
        return w
    }

    function errorDialog(w) {
        const look = list => {
            for (let i = 0; i < list.length; ++i) {
                if (list[i] && list[i].objectName === "jsonErrorDialog")
                    return list[i]
            }
            return null
        }
        return look(w.contentItem.data) || look(w.data)
    }

    function saveAs(w, value, path) {
        w.requestSave(value)
        w.saveToFile(TestFiles.url(path))
    }

    function test_suffix_rules_data() {
        return [
            { tag: "missing", name: "doc", written: "doc.json" },
            { tag: "upper case kept", name: "DOC.JSON", written: "DOC.JSON" },
            { tag: "other suffix", name: "doc.txt", written: "doc.txt.json" }
        ]
    }

    function test_suffix_rules(row) {
        const w = openViewer(Records.allTypes())
        const folder = TestFiles.folder + "/suffix-" + row.tag.replace(/ /g, "-")
        verify(TestFiles.write(folder + "/keep", ""))
        saveAs(w, w.currentDocument(), folder + "/" + row.name)
        compare(errorDialog(w).visible, false)
        verify(TestFiles.read(folder + "/" + row.written).isFile)
        if (row.written !== row.name)
            verify(!TestFiles.read(folder + "/" + row.name).exists)
    }

    // Four-space indentation, keys sorted at every level, one closing newline.
    function test_written_layout() {
        const w = openViewer(Records.allTypes())
        const path = TestFiles.folder + "/layout.json"
        saveAs(w, { zeta: 1, alpha: { b: [1, "x"], a: null }, mid: true }, path)
        compare(errorDialog(w).visible, false)
        compare(TestFiles.read(path).text,
                "{\n"
                + "    \"alpha\": {\n"
                + "        \"a\": null,\n"
                + "        \"b\": [\n"
                + "            1,\n"
                + "            \"x\"\n"
                + "        ]\n"
                + "    },\n"
                + "    \"mid\": true,\n"
                + "    \"zeta\": 1\n"
                + "}\n")
    }

    function test_refusals_keep_earlier_file() {
        const w = openViewer(Records.allTypes())
        const earlier = TestFiles.folder + "/earlier.json"
        saveAs(w, [1, 2], earlier)
        const before = TestFiles.read(earlier).text
        verify(before.length > 0)

        // A non-local location is refused with the session's text.
        w.requestSave({ other: true })
        w.saveToFile("https://127.0.0.1:9/earlier.json")
        tryCompare(errorDialog(w), "opened", true)
        compare(w.operationError, "Выберите локальный файл JSON.")
        errorDialog(w).close()
        tryCompare(errorDialog(w), "visible", false)

        // The parent of the target is a regular file: no folder can be made
        // there, whatever the user's rights.
        const blocker = TestFiles.folder + "/blocker"
        verify(TestFiles.write(blocker, "plain"))
        const target = blocker + "/earlier.json"
        saveAs(w, { other: true }, target)
        tryCompare(errorDialog(w), "opened", true)
        compare(w.operationError, "Не удалось открыть файл для записи: " + target)
        compare(TestFiles.read(blocker).text, "plain")
        compare(TestFiles.read(earlier).text, before)
    }
}
