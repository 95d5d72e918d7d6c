import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The spectrum legend over the real analysis controller with the results
// fixture: a primary record and two compared records; visibility, colour, the
// dragged order and removal reach the controller, and the lists it replaces
// come back into the cards.
TestCase {
    id: testCase

    name: "SpectrumLegendReal"
    when: windowShown
    visible: true
    width: 640
    height: 600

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

    AnalysisController {
        id: controller
        resultAdapter: adapter
        markerStore: realSession
    }

    SpectrumLegendOverlay {
        id: legend
        x: 10
        y: 10
        width: 300
        height: 500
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
        const column = findChild(legend, "spectrumLegendColumn")
        wait(0)
        tryVerify(() => !isPolishScheduled(column) && timers.every(t => !t.running), 5000, "legend laid out")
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

    function pendingKeys() {
        return legend.pendingSeriesItems.map(item => item.key)
    }

    function compared(raw, point) {
        const details = realSession.bridge.loadComparisonDetails(raw)
        verify(details.ok, JSON.stringify(details))
        const result = details.data.results !== undefined ? details.data.results[0] : details.data
        verify(controller.addComparisonResult(result, point))
    }

    function test_two_compared_records() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        const rows = records.data.results
        compare(rows.length, 2)
        const second = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T2", 10))
        verify(second.ok)
        verify(second.data.results.length > 0)

        controller.setRecord(adapter.normalize(rows[0], "P0", true, false))
        compared(rows[1], "P0")
        compared(second.data.results[0], "P0")
        compare(controller.comparisonSpectra.length, 2)
        settle()
        compare(legend.seriesCount, 3)
        const primaryKey = controller.currentRecordKey
        verify(pendingKeys().indexOf(primaryKey) >= 0)
        const keys = controller.comparisonSpectra.map(entry => String(entry.key))
        for (const key of keys)
            verify(pendingKeys().indexOf(key) >= 0, key)

        // Visibility through the card's box; the replaced list unchecks it.
        mouseClick(findChild(cardOf(keys[0]), "seriesVisibilityToggle"))
        compare(controller.comparisonSpectra[0].visible, false)
        settle()
        compare(findChild(cardOf(keys[0]), "seriesVisibilityToggle").checked, false)
        compare(legend.checkedSeriesCount, 2)

        // A colour picked on the card.
        findChild(cardOf(keys[1]), "seriesColorSelector").colorSelected("#dc2626")
        verify(Qt.colorEqual(controller.comparisonSpectra[1].color, "#dc2626"))
        settle()
        verify(Qt.colorEqual(findChild(cardOf(keys[1]), "seriesColorSelector").selectedColor, "#dc2626"))

        // The first card dragged below the last.
        const before = pendingKeys()
        const block = findChild(cardOf(before[0]), "seriesLabelBlock")
        const list = legend.seriesList
        const last = legend.seriesGeometry.rows[before.length - 1]
        const target = last.rowY + last.rowHeight - 2
        mousePress(block, 20, 10)
        const start = block.mapToItem(list, 20, 10)
        for (let i = 1; i <= 6; ++i) {
            const local = list.mapToItem(block, 20, start.y + (target - start.y) * i / 6)
            mouseMove(block, local.x, local.y, -1, Qt.LeftButton)
        }
        const drop = list.mapToItem(block, 20, target)
        mouseRelease(block, drop.x, drop.y)
        const expected = before.slice(1).concat([before[0]])
        compare(controller.comparisonOrder.map(key => String(key)), expected)
        settle()
        compare(pendingKeys(), expected)

        // Removal of a compared record.
        mouseClick(findChild(cardOf(keys[0]), "seriesRemoveButton"))
        compare(controller.comparisonSpectra.map(entry => String(entry.key)), [keys[1]])
        settle()
        compare(legend.seriesCount, 2)
        compare(pendingKeys().indexOf(keys[0]), -1)
        cardOf(keys[1])
    }
}
