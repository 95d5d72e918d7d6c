import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The object settings window over the program's own session and a fixture
// project: a rule saved, one metric deleted, the result's own thresholds
// restored, point thresholds and a single colour stored, each read back from
// the settings file beside the project; a refused save (a colour with
// transparency) leaves the file as it was. The input lock of a run lets the
// window take mouse input while an ordinary window receives nothing.
TestCase {
    id: testCase
    name: "ObjectSettingsSession"
    when: windowShown
    visible: true
    width: 200
    height: 100

    RealProjectSession {
        id: realSession
    }

    MasterValuesAdapter {
        id: masterValues
    }

    QtObject {
        id: adapter
        property var requests: []
        signal metricSampleReady(string requestId, var response)
        function requestMetricSample(targetNode, tag) {
            requests = requests.concat([tag])
            return "req" + requests.length
        }
        function cancelMetricSampleRequest() {}
        function currentNode() { return realSession.loaded && realSession.bridge ? realSession.bridge.node : null }
    }

    QtObject {
        id: records
        property var availableTags: ["T1"]
        property var currentNode: null
        property string resultTag: "T1"
    }

    QtObject {
        id: readings
        function appearanceForKey(key) {
            return key !== "" && key === testCase.pointUuid ? { deviceMobile: false, previewChannels: [{ unit: "м/с²" }] } : undefined
        }
        function metricUnit(metric, channelUnit) { return channelUnit }
    }

    Component {
        id: windowComponent
        TrafficLightSettingsWindow {
            session: realSession
            kvrdAdapter: adapter
            recordsController: records
            masterValuesAdapter: masterValues
            pointMeasurements: readings
        }
    }

    Component {
        id: otherComponent
        Window {
            property int clicks: 0
            property alias area: area
            x: 40
            y: 40
            width: 300
            height: 200
            visible: true
            MouseArea {
                id: area
                anchors.fill: parent
                onClicked: ++parent.Window.window.clicks
            }
        }
    }

    property string pointUuid: ""
    property string sidecar: ""

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
    }

    function cleanup() {
        realSession.setRunnerRunning(false)
    }

    function stored() {
        const file = TestFiles.read(sidecar)
        verify(file.exists, sidecar)
        return JSON.parse(file.text)
    }

    function child(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name)
        return found
    }

    function openProject() {
        verify(realSession.openFixtureProject(), "open: " + realSession.errorMessage)
        sidecar = realSession.filePath.replace(/\.kvrd$/, ".vovezero.json")
        const nodes = realSession.hierarchy
        for (let i = 0; i < nodes.length; ++i) {
            if (nodes[i].name === "P0")
                pointUuid = String(nodes[i].uuid)
        }
        verify(pointUuid !== "", "the fixture's point")
        verify(realSession.selectNode(pointUuid))
        verify(realSession.bridge.node)
    }

    function test_rules_and_thresholds_stored() {
        openProject()
        const w = createTemporaryObject(windowComponent, testCase)
        w.openSettings(1)
        tryCompare(w, "visible", true)
        adapter.metricSampleReady("req" + adapter.requests.length, { ok: true, data: { masterValueSample: {
            tag: "T1", resultJSON: { rms: 1.2, peak: 3 } } } })
        compare(w.metricOptions.length, 2)

        // Two rules saved.
        const selector = child(w, "trafficMetricSelector")
        const fields = ["trafficAbField", "trafficBcField", "trafficCdField"].map(name => child(w, name))
        for (let i = 0; i < 2; ++i) {
            selector.currentIndex = i
            w.selectMetric()
            fields[0].text = "1,5"
            fields[1].text = "2"
            fields[2].text = String(3 + i)
            w.saveRule()
            compare(w.messageIsError, false, w.message)
        }
        let document = stored()
        compare(document.trafficLightRules.T1.metrics.length, 2)
        compare(document.trafficLightRules.T1.metrics[1].cd, 4)
        compare(document.trafficLightRules.T1.metrics[0].ab, 1.5)

        // A refused save: a colour with transparency.
        const before = TestFiles.read(sidecar).text
        w.levelColors = { a: "#80112233" }
        w.saveRule()
        compare(w.messageIsError, true)
        compare(w.message, "Выберите непрозрачный цвет для уровня A.")
        compare(TestFiles.read(sidecar).text, before, "the file is unchanged")

        // One metric deleted.
        w.requestMetricDeletion()
        w.confirmMetricDeletion()
        compare(w.messageIsError, false, w.message)
        document = stored()
        compare(document.trafficLightRules.T1.metrics.length, 1)

        // The result's own thresholds restored: the tag's entry goes.
        w.restoreKvrd()
        compare(w.messageIsError, false, w.message)
        document = stored()
        compare(document.trafficLightRules === undefined || document.trafficLightRules.T1 === undefined, true,
                JSON.stringify(document.trafficLightRules))

        // Point thresholds, with a single colour.
        w.currentSettingsTab = 2
        const page = w.pointThresholdPage
        compare(page.point.key, pointUuid)
        findChild(page, "thresholdMetricSelector").currentIndex = page.metrics.indexOf("rms")
        findChild(page, "thresholdAbField").text = "0,5"
        findChild(page, "thresholdBcField").text = "1"
        findChild(page, "thresholdCdField").text = "2"
        page.levelColors = { b: "#A1B2C3" }
        page.save()
        compare(page.message, "Пороги сохранены.")
        document = stored()
        const key = pointUuid.replace(/[{}]/g, "").toLowerCase()
        compare(document.pointThresholds[key].rms, { ab: 0.5, bc: 1, cd: 2, colors: { b: "#a1b2c3" } })

        const kept = TestFiles.read(sidecar).text
        findChild(page, "thresholdAbField").text = "5"
        page.save()
        compare(page.failed, true)
        compare(page.message, realSession.errorMessage)
        compare(TestFiles.read(sidecar).text, kept)

        page.apply({})
        compare(page.message, "Пороги удалены.")
        document = stored()
        compare(document.pointThresholds === undefined || document.pointThresholds[key] === undefined, true)
    }

    function test_input_lock_passes_the_window() {
        const other = createTemporaryObject(otherComponent, testCase)
        const w = createTemporaryObject(windowComponent, testCase)
        w.openSettings(0)
        tryCompare(w, "visible", true)
        testTools.waitForFrame(w.contentItem)
        realSession.setRunnerRunning(true)
        compare(realSession.projectInteractionLocked, true)
        mouseClick(other.area)
        wait(20)
        compare(other.clicks, 0, "an ordinary window receives nothing")
        mouseClick(child(w, "pointThresholdTab"))
        compare(w.currentSettingsTab, 2, "the stop surface takes the click")
        // Keys reach only the stop button: typing in a field is dropped.
        w.currentSettingsTab = 1
        const field = child(w, "trafficAbField")
        field.forceActiveFocus()
        keyClick(Qt.Key_5)
        wait(20)
        compare(field.text, "")
        realSession.setRunnerRunning(false)
        tryCompare(realSession, "projectInteractionLocked", false)
        keyClick(Qt.Key_5)
        compare(field.text, "5")
    }
}
