import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The testing section on the program's own session: for the fixture's point
// "P0" a model is built from a written training CSV, a test runs on a second
// CSV, the archive gains the result's two files, the page shows the result,
// and the result reopened from the archive shows the same summary without a
// new run.
TestCase {
    id: testCase
    name: "ClassifierTestingSession"
    when: windowShown
    visible: true
    width: 1200
    height: 760

    RealProjectSession {
        id: realSession
    }

    Component {
        id: pageComponent
        ClassifierSettingsPage {
            width: 1200
            height: 760
        }
    }

    SignalSpy {
        id: buildSpy
        target: realSession
        signalName: "classifierBuildFinished"
    }

    SignalSpy {
        id: testSpy
        target: realSession
        signalName: "classifierTestFinished"
    }

    function init() {
        failOnWarning(/.?/)
        testTools.removeSetting("CustomWorkspace")
    }

    function csv(rows, seed) {
        let text = "time;vib;cur\n"
        for (let r = 0; r < rows; ++r)
            text += "t" + r + ";" + ((r * (7 + seed) + 13) % 23 + 3) + ";" + ((r * (7 + seed) + 26) % 23 + 5) + "\n"
        return text
    }

    function test_build_test_archive_reopen() {
        verify(realSession.openFixtureProject())
        const entry = realSession.hierarchy.filter(item => item.name === "P0")[0]
        verify(entry, "the fixture has P0")
        verify(realSession.selectNode(entry.uuid))
        const node = realSession.bridge.node
        verify(node)

        const page = createTemporaryObject(pageComponent, testCase, { session: realSession, selectedNode: node })
        tryVerify(() => page.message.length > 0 && !page.resettingModels)
        while (page.parametersModel.count < 2)
            page.addParameter()
        page.parametersModel.setProperty(0, "parameterName", "vib")
        page.parametersModel.setProperty(1, "parameterName", "cur")
        page.saveSettings()
        compare(page.messageIsError, false, page.message)
        tryCompare(page, "resettingModels", false)

        const stamp = Date.now()
        const training = TestFiles.folder + "/train-" + stamp + ".csv"
        const test = TestFiles.folder + "/test-" + stamp + ".csv"
        verify(TestFiles.write(training, csv(40, 0)))
        verify(TestFiles.write(test, csv(33, 3)))
        page.inspectCsv(String(TestFiles.url(training)))
        compare(page.csvMessageIsError, false, page.csvMessage)
        page.buildModel()
        buildSpy.wait(60000)
        tryCompare(page, "modelBuilding", false)
        compare(page.csvMessageIsError, false, page.csvMessage)
        verify(page.classifierModel.sample_count > 0)

        page.currentSection = 2
        page.inspectTestCsv(String(TestFiles.url(test)))
        compare(page.testMessageIsError, false, page.testMessage)
        compare(page.testMappingModel.get(0).columnName, "vib")
        compare(page.testMappingModel.get(1).columnName, "cur")
        page.resultTag = "Сквозная"
        const entriesBefore = page.historyEntries.length
        page.runModelTest()
        compare(page.testMessageIsError, false, page.testMessage)
        compare(page.testRunning, true)
        testSpy.wait(60000)
        tryCompare(page, "testRunning", false)
        compare(page.testMessageIsError, false, page.testMessage)
        compare(page.testProgress, 100)
        const result = page.testResult
        compare(result.sample_count, 33)
        verify(String(result.result_id).length > 0)
        compare(result.tag, "Сквозная")
        compare(page.historyEntries.length, entriesBefore + 1)
        compare(page.historyEntries[0].result_id, result.result_id, "newest first")

        const path = String(realSession.filePath)
        const folder = path.slice(0, path.lastIndexOf("/"))
        // "<project>.classifier-results/<object key>/<id>.json" and its meta
        // file; the point's object is "Pump".
        const base = path.slice(path.lastIndexOf("/") + 1).replace(/\.[^.]*$/, "")
        const owner = realSession.hierarchy.filter(item => item.name === "Pump")[0]
        verify(owner)
        const key = String(owner.uuid).replace(/[{}]/g, "").toLowerCase()
        const found = TestFiles.files(folder + "/" + base + ".classifier-results/" + key, result.result_id + "*")
        compare(found.sort(), [result.result_id + ".json", result.result_id + ".meta.json"])

        const summary = findChild(page, "classifierResultSummary")
        tryVerify(() => summary.visible)
        const count = findChild(page, "classifierResultCount").text
        const limit = findChild(page, "classifierResultClassLimit").text
        compare(count, "Всего точек: 33")

        page.testResult = ({})
        const box = page.testingSection.historyCombo
        tryVerify(() => box.enabled)
        const buildsBefore = testSpy.count
        box.activated(0)
        tryCompare(page, "historyMessage", "Открыта сохранённая предварительная проверка.")
        compare(page.testResult.result_id, result.result_id)
        tryVerify(() => summary.visible)
        compare(findChild(page, "classifierResultCount").text, count)
        compare(findChild(page, "classifierResultClassLimit").text, limit)
        compare(page.testRunning, false)
        compare(testSpy.count, buildsBefore, "no new run")
    }
}
