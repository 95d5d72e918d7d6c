import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The range editor and an overlay over the real diagnostic runner of the real
// session, on the results fixture (2 s recordings at 1000 Hz): what reaches
// the project's ranges file, what a second session reads back, and the
// runner's refusals.
TestCase {
    id: testCase

    name: "SignalRangeEditorReal"
    when: windowShown
    visible: true
    width: 800
    height: 600

    RealProjectSession {
        id: realSession
    }

    SignalSpy {
        id: recordsSpy
        target: realSession.bridge
        signalName: "recordsReady"
    }

    Component {
        id: sessionComponent
        RealProjectSession {}
    }

    Component {
        id: editorComponent
        SignalRangeEditor {}
    }

    // 500 px of plot for the whole 2 s: 250 px a second.
    Component {
        id: chartComponent
        Item {
            property real plotLeft: 0
            property real plotTop: 0
            property real plotWidth: 500
            property real plotHeight: 200
            property var points: [{ x: 0, y: 0 }, { x: 2, y: 0 }]
            property bool layoutTransitionActive: false
            function frequencyToPixel(value) {
                return value * 250
            }
            function pixelToFrequency(pixel) {
                return pixel / 250
            }
            width: 500
            height: 200
        }
    }

    Component {
        id: overlayComponent
        SignalRangeOverlay {}
    }

    function init() {
        failOnWarning(/.*/)
    }

    function replyOf(spy, id) {
        tryVerify(() => {
            for (let i = 0; i < spy.count; ++i) {
                if (spy.signalArguments[i][0] === id)
                    return true
            }
            return false
        }, 30000)
        for (let i = 0; i < spy.count; ++i) {
            if (spy.signalArguments[i][0] === id)
                return spy.signalArguments[i][1]
        }
        return null
    }

    // A fresh fixture and the raw result of P0's first recording.
    function openFixture() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        const path = String(made.path)
        return { made: made, record: records.data.results[0],
                 rangesPath: path.substring(0, path.lastIndexOf("/")) + "/Plant_vovezero_signal_ranges.json" }
    }

    function makeEditor(runner, record) {
        return createTemporaryObject(editorComponent, testCase, { runner: runner, record: record, duration: 2,
                                                                  sampleRate: 1000 })
    }

    function recordKey(record) {
        return String(record.recordUUID).replace(/[{}]/g, "").toLowerCase()
    }

    function dragAcross(overlay, fromX, toX) {
        mousePress(overlay, fromX, 50)
        mouseMove(overlay, (fromX + toX) / 2, 50)
        mouseMove(overlay, toX, 50)
        mouseRelease(overlay, toX, 50)
    }

    function test_ranges_file() {
        const fixture = openFixture()
        const editor = makeEditor(realSession.diagnosticRunner, fixture.record)
        compare(editor.errorMessage, "")
        compare(editor.summary, "Для диагностики: вся запись")
        const chart = createTemporaryObject(chartComponent, testCase)
        const overlay = createTemporaryObject(overlayComponent, chart, { chart: chart, editor: editor })
        editor.drawing = true
        dragAcross(overlay, 300, 400)
        compare(editor.errorMessage, "")
        dragAcross(overlay, 50, 150)
        compare(editor.errorMessage, "")
        // The stored change comes back through the runner's signal.
        compare(editor.ranges.length, 2)
        compare(editor.summary, "Для диагностики: 2 диапазон(ов)")
        const file = TestFiles.read(fixture.rangesPath)
        verify(file.isFile)
        const stored = JSON.parse(file.text)
        compare(stored.version, 1)
        const selection = stored.records[recordKey(fixture.record)]
        compare(selection.enabled, true)
        compare(selection.ranges.map(range => [range.from, range.to, range.enabled]),
                [[1.2, 1.6, true], [0.2, 0.6, true]], "in the order added")
        // A second session opening the project reads them back.
        const other = createTemporaryObject(sessionComponent, testCase)
        verify(other.openProject(TestFiles.url(fixture.made.path)), other.errorMessage)
        const again = makeEditor(other.diagnosticRunner, fixture.record)
        compare(again.ranges.map(range => [range.from, range.to]), [[1.2, 1.6], [0.2, 0.6]])
        compare(again.errorMessage, "")
        other.closeProject()

        // The runner's limit: 256 ranges are stored, 257 are refused.
        const many = []
        for (let i = 0; i < 257; ++i)
            many.push({ from: i * 0.005, to: i * 0.005 + 0.004, enabled: true })
        verify(!editor.save(many, true))
        compare(editor.errorMessage, "Допустимо не более 256 диапазонов сигнала.")
        compare(editor.ranges.length, 2)
        verify(editor.save(many.slice(0, 256), true), editor.errorMessage)
        compare(editor.errorMessage, "")
        compare(editor.ranges.length, 256)
        // The runner checks what the editor leaves to it: a blank row field stores 0.
        verify(!editor.updateRange(0, 0.5, 0, true))
        verify(editor.errorMessage !== "")
    }

    // A broken ranges file is shown and never overwritten; a path that is a
    // folder cannot be read and blocks saving.
    function test_unreadable_ranges_file() {
        const fixture = openFixture()
        const broken = "{\"version\": 1, \"records\": <b>broken</b>"
        verify(TestFiles.write(fixture.rangesPath, broken))
        const other = createTemporaryObject(sessionComponent, testCase)
        verify(other.openProject(TestFiles.url(fixture.made.path)), other.errorMessage)
        const editor = makeEditor(other.diagnosticRunner, fixture.record)
        compare(editor.errorMessage, "Файл диапазонов диагностики повреждён или имеет неизвестный формат.")
        verify(!editor.addRange(0.2, 0.6))
        compare(editor.errorMessage, "Файл диапазонов диагностики повреждён или имеет неизвестный формат.")
        compare(TestFiles.read(fixture.rangesPath).text, broken)
        other.closeProject()

        const second = openFixture()
        // The system's recorder makes the folder in place of the file.
        verify(realSession.writeRecording(second.rangesPath + "/inside.wav", 0.1, 1) !== "")
        const third = createTemporaryObject(sessionComponent, testCase)
        verify(third.openProject(TestFiles.url(second.made.path)), third.errorMessage)
        const blocked = makeEditor(third.diagnosticRunner, second.record)
        verify(blocked.errorMessage.startsWith("Не удалось прочитать диапазоны диагностики: "), blocked.errorMessage)
        verify(!blocked.addRange(0.2, 0.6))
        verify(blocked.errorMessage.startsWith("Не удалось прочитать диапазоны диагностики: "), blocked.errorMessage)
        third.closeProject()
    }

    // Records the runner cannot key or that have no ranges.
    function test_records_without_ranges() {
        const fixture = openFixture()
        const withoutId = JSON.parse(JSON.stringify(fixture.record))
        for (const name of ["recordUUID", "recordUuid", "uuid", "_id"])
            delete withoutId[name]
        const editor = makeEditor(realSession.diagnosticRunner, withoutId)
        verify(editor.editable)
        verify(!editor.addRange(0.2, 0.6))
        compare(editor.errorMessage, "Выберите сохранённую запись проекта.")
        const classifier = Object.assign({ classifierResult: true }, fixture.record)
        const other = makeEditor(realSession.diagnosticRunner, classifier)
        verify(!other.available)
        verify(!other.addRange(0.2, 0.6))
        compare(other.selection.enabled, false)
        verify(!TestFiles.read(fixture.rangesPath).exists)
    }
}
