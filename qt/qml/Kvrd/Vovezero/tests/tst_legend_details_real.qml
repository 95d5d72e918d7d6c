import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The legend's details blocks over the real analysis controller, marker
// models and session with the results fixture: the primary record (its
// harmonics in the live model) and a compared record (its harmonics in the
// stored state); each box reaches the stored state of its own spectrum, and
// the rows follow the states the controller replaces.
TestCase {
    id: testCase

    name: "LegendDetailsReal"
    when: windowShown
    visible: true
    width: 640
    height: 700

    RealProjectSession {
        id: realSession
    }

    ResultAdapter {
        id: adapter
        masterValuesAdapter: masterValues
    }

    MasterValuesAdapter {
        id: masterValues
    }

    HarmonicMarkersModel {
        id: harmonicModel
    }

    BandMarkersModel {
        id: bandModel
    }

    AnalysisController {
        id: controller
        resultAdapter: adapter
        markerStore: realSession
        harmonicModel: harmonicModel
        bandModel: bandModel
    }

    SpectrumLegendOverlay {
        id: legend
        x: 10
        y: 10
        width: 300
        height: 660
        expanded: true
        analysisController: controller
    }

    SignalSpy {
        id: recordsSpy
        target: realSession.bridge
        signalName: "recordsReady"
    }

    function init() {
        failOnWarning(/.?/)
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

    function settle() {
        const timers = ["seriesRefreshTimer", "seriesGeometryTimer", "seriesCardsTimer"].map(name => findChild(legend, name))
        wait(0)
        tryVerify(() => timers.every(t => !t.running), 5000, "legend laid out")
    }

    function cardOf(key) {
        const slots = findChild(legend, "seriesCardControls")
        for (let i = 0; i < slots.count; ++i) {
            const card = slots.itemAt(i)
            if (card && card.slotActive && card.seriesKey === key)
                return card
        }
        fail("no card " + key)
        return null
    }

    function openDetails(key) {
        legend.setBranchExpanded(key, true)
        settle()
        const card = cardOf(key)
        tryCompare(card.detailsLoader, "status", Loader.Ready, 5000)
        const list = findChild(card.detailsLoader.item, "spectrumHarmonicList")
        tryVerify(() => !list.rowTimer.running && list.visibleRows.count === list.markers.length, 5000)
        return card
    }

    function storedHarmonics(key) {
        const states = realSession.markerStates("spectrum")
        verify(Object.prototype.hasOwnProperty.call(states, key), "a stored state of " + key)
        return states[key].harmonics.map(marker => marker.markerVisible !== false)
    }

    function rowStates(card) {
        const list = findChild(card.detailsLoader.item, "spectrumHarmonicList")
        const states = []
        for (let i = 0; i < list.markers.length; ++i)
            states.push(list.rowItemOf(i).checked)
        return states
    }

    function test_boxes_reach_their_spectrum() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        const rows = records.data.results
        compare(rows.length, 2)
        const first = adapter.normalize(rows[0], "P0", true, false)
        controller.setRecord(first)
        controller.useEmbeddedSpectrum(first.spectrumPoints)
        const details = realSession.bridge.loadComparisonDetails(rows[1])
        verify(details.ok, JSON.stringify(details))
        verify(controller.addComparisonResult(details.data.results !== undefined ? details.data.results[0]
                                                                                : details.data, "P0"))
        const primaryKey = controller.currentRecordKey
        const comparedKey = String(controller.comparisonSpectra[0].key)

        // Two harmonics on the primary spectrum, one on the compared one.
        harmonicModel.add(20, "#112233", false)
        harmonicModel.add(35, "#445566", false)
        controller.saveCurrentMarkers()
        verify(controller.activateMarkerSpectrum(comparedKey))
        harmonicModel.add(12, "#778899", false)
        controller.saveCurrentMarkers()
        verify(controller.activateMarkerSpectrum(primaryKey))
        compare(storedHarmonics(primaryKey), [true, true])
        compare(storedHarmonics(comparedKey), [true])

        settle()
        const primary = openDetails(primaryKey)
        const compared = openDetails(comparedKey)
        compare(primary.harmonicRows.length, 2)
        compare(compared.harmonicRows.length, 1)
        compare(compared.harmonicRows[0].markerName.length > 0, true)

        // The compared spectrum's row: its stored state, not the live model.
        const comparedList = findChild(compared.detailsLoader.item, "spectrumHarmonicList")
        mouseClick(comparedList.rowItemOf(0))
        compare(storedHarmonics(comparedKey), [false])
        compare(storedHarmonics(primaryKey), [true, true])
        tryVerify(() => rowStates(compared)[0] === false, 5000, "the row follows the replaced state")
        compare(rowStates(primary), [true, true])

        // The primary's harmonics group hides its live harmonics only.
        mouseClick(findChild(primary.detailsLoader.item, "spectrumHarmonicsGroup"))
        compare(harmonicModel.get(0).markerVisible, false)
        compare(harmonicModel.get(1).markerVisible, false)
        compare(storedHarmonics(primaryKey), [false, false])
        compare(storedHarmonics(comparedKey), [false])
        tryVerify(() => rowStates(primary).every(checked => !checked), 5000)
        compare(findChild(primary.detailsLoader.item, "spectrumHarmonicsGroup").checked, false)

        // The compared spectrum's tools group shows all its tools again.
        mouseClick(findChild(compared.detailsLoader.item, "spectrumToolsGroup"))
        compare(storedHarmonics(comparedKey), [true])
        tryVerify(() => rowStates(compared)[0] === true, 5000)
        compare(storedHarmonics(primaryKey), [false, false])

        // The base line and peak boxes follow what each result carries.
        for (const card of [primary, compared]) {
            const options = controller.spectrumToolOptions(card.seriesKey)
            compare(findChild(card.detailsLoader.item, "spectrumBaseVisibility").enabled, options.basePoints.length > 0)
            compare(findChild(card.detailsLoader.item, "spectrumPeaksVisibility").enabled, options.peakPoints.length > 0)
            compare(findChild(card.detailsLoader.item, "spectrumRestoreHarmonics").visible, options.canRestore)
        }
    }
}
