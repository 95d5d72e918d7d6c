import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support/token.js" as Token

// The marker panels over the program's own analysis controller, marker models
// and session, on a record of the results fixture read through its bridge:
// edits in a harmonic row and in a band card reach the session's "spectrum"
// group and, after a flush, the project's marker file with colours as texts;
// the markers panel survives its controller and models going away and coming
// back while a tab shows.
TestCase {
    id: testCase
    name: "MarkerPanelsReal"
    when: windowShown
    visible: true
    width: 760
    height: 640

    RealProjectSession {
        id: realSession
    }

    MasterValuesAdapter {
        id: masterValues
    }

    ResultAdapter {
        id: adapter
        masterValuesAdapter: masterValues
    }

    Component {
        id: controllerComponent

        AnalysisController {}
    }

    Component {
        id: bandModelComponent

        BandMarkersModel {}
    }

    Component {
        id: harmonicModelComponent

        HarmonicMarkersModel {}
    }

    Component {
        id: harmonicHostComponent

        Flickable {
            id: host

            property alias panel: harmonicPanel

            width: 720
            height: 300
            contentWidth: width
            contentHeight: harmonicPanel.implicitHeight
            clip: true

            HarmonicAnalysisPanel {
                id: harmonicPanel

                width: host.width
                height: implicitHeight
                scrollViewport: host
            }
        }
    }

    Component {
        id: bandPanelComponent

        BandAnalysisPanel {
            width: 480
            height: implicitHeight
        }
    }

    Component {
        id: workspaceComponent

        AnalysisWorkspace {
            width: 740
            height: 600
        }
    }

    SignalSpy {
        id: recordsSpy
        target: realSession.bridge
        signalName: "recordsReady"
    }

    SignalSpy {
        id: spectrumSpy
        target: realSession.bridge
        signalName: "spectrumPreviewReady"
    }

    Item {
        id: focusSink
        x: 740
        y: 620
        width: 10
        height: 10
        activeFocusOnTab: true
    }

    property var controller: null

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        controller = null
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name + " found")
        return found
    }

    function replyOf(spy, id) {
        const find = () => {
            for (let i = 0; i < spy.count; ++i) {
                if (spy.signalArguments[i][0] === id)
                    return spy.signalArguments[i][1]
            }
            return null
        }
        tryVerify(() => find() !== null, 30000)
        return find()
    }

    // The first stored result of point "P0" with its spectrum preview, in a
    // fresh controller with the program's models and the session as the store.
    function openRecord() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        realSession.saveMarkersEnabled = true
        verify(realSession.saveMarkersEnabled)
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok, JSON.stringify(records))
        const row = records.data.results[0]
        controller = createTemporaryObject(controllerComponent, testCase, {
            resultAdapter: adapter,
            bandModel: createTemporaryObject(bandModelComponent, testCase),
            harmonicModel: createTemporaryObject(harmonicModelComponent, testCase),
            markerStore: realSession })
        controller.setRecord(adapter.normalize(row, "P0", true, false))
        const id = realSession.bridge.requestSpectrumPreview(row, { channel: 0, maxPoints: controller.spectrumPointBudget })
        const spectrum = replyOf(spectrumSpy, id)
        verify(spectrum.ok, JSON.stringify(spectrum))
        controller.applySpectrumPreview(spectrum.data.frequencies.map((x, i) => ({ x: x, y: spectrum.data.amplitudes[i] })),
                                        spectrum.data)
        verify(controller.hasSpectrum)
        return controller
    }

    function storedState() {
        const states = realSession.markerStates("spectrum")
        const key = controller.currentRecordKey
        verify(Object.prototype.hasOwnProperty.call(states, key), key + " in " + JSON.stringify(Object.keys(states)))
        return states[key]
    }

    // The project's marker file after a flush, parsed.
    function markerFile() {
        verify(realSession.flushMarkers())
        const path = String(realSession.filePath)
        const file = TestFiles.read(path.slice(0, path.lastIndexOf(".")) + ".markers.json")
        verify(file.exists, "marker file beside " + path)
        verify(file.text.indexOf("\"r\"") < 0, "no colour channels: " + file.text)
        return JSON.parse(file.text)
    }

    function typeInto(field, keys) {
        field.forceActiveFocus()
        field.selectAll()
        for (const ch of keys)
            keyClick(ch === " " ? Qt.Key_Space : ch)
        keyClick(Qt.Key_Return)
    }

    function pickColour(selector, index) {
        mouseClick(selector)
        const palette = part(selector, "palette")
        tryCompare(palette, "opened", true)
        const grid = palette.contentItem
        const choices = () => {
            const list = []
            for (let i = 0; i < grid.children.length; ++i) {
                if (grid.children[i].objectName === "colorChoice")
                    list.push(grid.children[i])
            }
            return list
        }
        tryVerify(() => choices().length > index && choices()[choices().length - 1].y > 0)
        mouseClick(choices()[index])
    }

    function test_harmonic_row_edits_reach_marker_file() {
        openRecord()
        const host = createTemporaryObject(harmonicHostComponent, testCase)
        const panel = host.panel
        panel.analysisController = controller
        panel.harmonicModel = controller.harmonicModel
        mouseClick(part(panel, "addHarmonicButton"))
        compare(controller.harmonicModel.count, 1)
        tryVerify(() => !part(panel, "rowRefresh").running)
        const row = () => {
            const repeater = part(panel, "harmonicRowRepeater")
            for (let i = 0; i < repeater.count; ++i) {
                const item = repeater.itemAt(i)
                if (item && findChild(item, "harmonicFrequencyField"))
                    return item
            }
            return null
        }
        tryVerify(() => row() !== null)

        typeInto(part(row(), "harmonicFrequencyField"), "37,5")
        typeInto(part(row(), "harmonicNameField"), "Shaft")
        pickColour(part(row(), "harmonicColorSelector"), 1)
        focusSink.forceActiveFocus()

        const harmonic = storedState().harmonics[0]
        compare(harmonic.frequency, 37.5)
        compare(harmonic.markerName, "Shaft")
        compare(harmonic.colorValue, "#ef4444")
        const stored = markerFile().states.spectrum[controller.currentRecordKey].harmonics[0]
        compare([stored.frequency, stored.markerName, stored.colorValue], [37.5, "Shaft", "#ef4444"])
    }

    function test_band_card_edits_reach_marker_file() {
        openRecord()
        verify(controller.addBandRange(100, 200) !== false)
        compare(controller.bandModel.count, 1)
        const panel = createTemporaryObject(bandPanelComponent, testCase, {
            analysisController: controller, bandModel: controller.bandModel })
        testTools.waitForFrame(panel)
        const list = part(panel, "bandList")
        list.forceLayout()
        const card = list.itemAtIndex(0)
        verify(card)

        typeInto(part(card, "leftFrequencyField"), "120")
        typeInto(part(card, "rightFrequencyField"), "180,5")
        pickColour(part(card, "bandColorSelector"), 1)
        focusSink.forceActiveFocus()

        const band = storedState().bands[0]
        compare([band.leftFrequency, band.rightFrequency], [120, 180.5])
        compare(band.colorValue, "#ef4444")
        compare(typeof band.colorValue, "string")
        const stored = markerFile().states.spectrum[controller.currentRecordKey].bands[0]
        compare([stored.leftFrequency, stored.rightFrequency, stored.colorValue], [120, 180.5, "#ef4444"])
    }

    // The host drops the controller or a model (a project closing, the panel
    // detached) while a tab shows, then gives it back.
    function test_workspace_survives_switch_data() {
        return [
            { tag: "controller on the harmonic tab", members: ["analysisController"], tab: "harmonicTab" },
            { tag: "band model on the band tab", members: ["bandModel"], tab: "bandTab" },
            { tag: "harmonic model on the harmonic tab", members: ["harmonicModel"], tab: "harmonicTab" },
            { tag: "all on the band tab", members: ["analysisController", "bandModel", "harmonicModel"],
              tab: "bandTab" }
        ]
    }

    function test_workspace_survives_switch(data) {
        openRecord()
        controller.addHarmonic(60, false)
        verify(controller.addBandRange(100, 200) !== false)
        const given = { analysisController: controller, bandModel: controller.bandModel,
                        harmonicModel: controller.harmonicModel }
        const workspace = createTemporaryObject(workspaceComponent, testCase, given)
        testTools.waitForFrame(workspace)
        const tabs = part(workspace, "markerTabs")
        verify(tabs.visible, "the tab bar, not the narrow drop-down")
        mouseClick(part(workspace, data.tab))
        const tabIndex = data.tab === "bandTab" ? 0 : 1
        compare(tabs.currentIndex, tabIndex)
        const harmonicPanel = part(workspace, "harmonicPanel")
        const bandList = part(part(workspace, "bandPanel"), "bandList")
        const shown = () => data.tab === "bandTab" ? bandList.count : harmonicPanel.markerRows.length
        tryVerify(() => shown() === 1)

        for (const name of data.members)
            workspace[name] = null
        if (data.members.length === 3)
            tryVerify(() => shown() === 0)
        testTools.waitForFrame(workspace)
        for (const name of data.members)
            workspace[name] = given[name]
        tryVerify(() => shown() === 1)
        compare(tabs.currentIndex, tabIndex)
        verify(part(workspace, "clearMarkersButton").enabled)
    }
}
