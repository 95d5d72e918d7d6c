import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// Analysis controllers on the program's own session over the results
// fixture: a marker edited in one appears in the other, the marker file
// beside the project holds the stored states and brings them back on
// reopening, and a marker file that cannot be read keeps the states in
// memory with the session's error shown.
TestCase {
    id: testCase
    name: "MarkerStoreSession"

    RealProjectSession {
        id: realSession
    }

    Component {
        id: harmonicComponent
        HarmonicMarkersModel {}
    }

    Component {
        id: bandComponent
        BandMarkersModel {}
    }

    Component {
        id: analysisComponent
        AnalysisController {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function makeAnalysis() {
        return createTemporaryObject(analysisComponent, testCase, {
            bandModel: createTemporaryObject(bandComponent, testCase),
            harmonicModel: createTemporaryObject(harmonicComponent, testCase),
            markerStore: realSession
        })
    }

    function markerFile(projectPath) {
        const slash = projectPath.lastIndexOf("/")
        const dot = projectPath.lastIndexOf(".")
        return (dot > slash ? projectPath.substring(0, dot) : projectPath) + ".markers.json"
    }

    function record(key) {
        const points = []
        for (let i = 0; i <= 100; ++i)
            points.push({ x: i, y: i === 30 ? 4 : 0.1 })
        return { key: key, spectrumPoints: points }
    }

    function entry(map, key) {
        return Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined
    }

    function test_markers_through_the_session() {
        const first = makeAnalysis()
        const second = makeAnalysis()
        const fixture = realSession.openResultsFixture()
        verify(fixture.success, fixture.error)
        compare(first.markerStoreProjectPath, realSession.filePath)
        compare(first.markerStorageError, "")
        realSession.saveMarkersEnabled = true
        compare(first.saveMarkersEnabled, true)

        first.setRecord(record("r1"))
        first.harmonicModel.add(30, "#112233", false)
        first.saveCurrentMarkers()
        const shared = entry(second.analysisByRecord, "key\u001fr1")
        verify(shared !== undefined)
        compare(shared.harmonics.map(marker => marker.frequency), [30])
        compare(shared.harmonics[0].harmonicOrders, [{ order: 1 }])
        second.setRecord(record("r1"))
        compare(second.harmonicModel.count, 1)
        compare(second.harmonicModel.get(0).colorValue, "#112233")

        // Bands on the time signal travel through the "signal" group.
        first.signalBandController.bandsByRecord = Object.assign(Object.create(null), {
            "key\u001fr1": [{ leftFrequency: 0.5, rightFrequency: 1 }] })

        verify(realSession.flushMarkers())
        const path = markerFile(realSession.filePath)
        const file = TestFiles.read(path)
        verify(file.exists && file.isFile, path)
        const stored = JSON.parse(file.text)
        compare(stored.version, 1)
        compare(stored.enabled, true)
        compare(stored.states.spectrum["key\u001fr1"].harmonics[0].frequency, 30)
        compare(stored.states.spectrum["key\u001fr1"].tools, {})
        compare(stored.states.signal["key\u001fr1"], { bands: [{ leftFrequency: 0.5, rightFrequency: 1 }] })

        // Reopening reads the file again.
        const projectPath = realSession.filePath
        realSession.closeProject()
        compare(realSession.filePath, "")
        compare(Object.keys(first.analysisByRecord), [])
        compare(first.harmonicModel.count, 0)
        verify(realSession.openProject(TestFiles.url(projectPath)), realSession.errorMessage)
        compare(entry(first.analysisByRecord, "key\u001fr1").harmonics[0].frequency, 30)
        compare(first.harmonicModel.count, 1)
        compare(entry(second.signalBandController.bandsByRecord, "key\u001fr1").length, 1)
    }

    function test_unreadable_marker_file_keeps_states_in_memory() {
        const fixture = realSession.openResultsFixture()
        verify(fixture.success, fixture.error)
        const projectPath = realSession.filePath
        const path = markerFile(projectPath)
        realSession.closeProject()
        verify(!TestFiles.read(path).exists)
        verify(TestFiles.write(path + "/inside.txt", "x"))
        verify(realSession.openProject(TestFiles.url(projectPath)), realSession.errorMessage)
        const analysis = makeAnalysis()
        verify(analysis.markerStorageError.length > 0)
        compare(analysis.markerStorageError, realSession.markerStorageError)
        compare(analysis.saveMarkersEnabled, false)
        realSession.saveMarkersEnabled = true
        compare(analysis.saveMarkersEnabled, false)

        analysis.setRecord(record("r2"))
        analysis.harmonicModel.add(30, "#112233", false)
        analysis.saveCurrentMarkers()
        compare(realSession.markerStates("spectrum")["key\u001fr2"].harmonics.length, 1)
        verify(!TestFiles.read(path).isFile)
    }
}
