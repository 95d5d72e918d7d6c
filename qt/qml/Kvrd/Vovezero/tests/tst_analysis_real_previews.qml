import QtQuick
import QtTest
import Kvrd.Charts 1.0
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The analysis controller over the results fixture with the real result
// adapter: real signal and spectrum previews of the session's bridge, handed
// on as a host does; the second record added for comparison from its
// comparison details, whose stored script spectrum serves at once; and a raw
// recording, which has no spectrum of its own, added through a preview.
TestCase {
    name: "AnalysisRealPreviews"

    RealProjectSession {
        id: realSession
    }

    AnalysisController {
        id: controller
        resultAdapter: adapter
    }

    ResultAdapter {
        id: adapter
        masterValuesAdapter: masterValues
    }

    MasterValuesAdapter {
        id: masterValues
    }

    KvrdAdapter {
        id: kvrdAdapter
        bridge: realSession.bridge
    }

    SignalSpy {
        id: signalLoadedSpy
        target: kvrdAdapter
        signalName: "signalPreviewLoaded"
    }
    SignalSpy {
        id: spectrumLoadedSpy
        target: kvrdAdapter
        signalName: "spectrumPreviewLoaded"
    }

    SignalSpy {
        id: recordsSpy
        target: realSession.bridge
        signalName: "recordsReady"
    }
    SignalSpy {
        id: signalSpy
        target: realSession.bridge
        signalName: "signalPreviewReady"
    }
    SignalSpy {
        id: spectrumSpy
        target: realSession.bridge
        signalName: "spectrumPreviewReady"
    }
    SignalSpy {
        id: requestedSpy
        target: controller
        signalName: "comparisonSpectrumRequested"
    }

    function init() {
        failOnWarning(/.?/)
    }

    // The reply of one request, waiting for it.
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

    // The host's conversions of the preview answers into points.
    function signalPoints(data) {
        return data.points.map(point => ({ x: point.time, y: point.value }))
    }
    function spectrumPoints(data) {
        return data.frequencies.map((frequency, i) => ({ x: frequency, y: data.amplitudes[i] }))
    }

    function spectrumOf(row) {
        const id = realSession.bridge.requestSpectrumPreview(row, { channel: 0, maxPoints: controller.spectrumPointBudget })
        const reply = replyOf(spectrumSpy, id)
        verify(reply.ok, JSON.stringify(reply))
        return reply.data
    }

    function test_real_previews_and_a_comparison() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const requestId = realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10)
        const records = replyOf(recordsSpy, requestId)
        verify(records.ok)
        const rows = records.data.results
        compare(rows.length, 2)

        const first = adapter.normalize(rows[0], "P0", true, false)
        controller.setRecord(first)
        // A normalised record carries its UUID, which names its markers.
        verify(first.recordUuid.length > 0)
        compare(controller.currentRecordKey, "record\u001f" + first.recordUuid)
        controller.beginPreviewLoading()
        const signalId = realSession.bridge.requestSignalPreview(rows[0], { channel: 0,
                                                                           maxPoints: controller.signalPointBudget })
        const signalReply = replyOf(signalSpy, signalId)
        verify(signalReply.ok, JSON.stringify(signalReply))
        controller.applySignalPreview(signalPoints(signalReply.data), signalReply.data)
        verify(controller.hasSignal)
        compare(controller.signalMetadata.sampleRate, 1000)
        compare(controller.signalMetadata.totalSamples, 2000)
        compare(controller.signalRangeCache.length, 1)
        compare(controller.statusMessage, "Загрузка спектра…")

        const spectrum = spectrumOf(rows[0])
        controller.applySpectrumPreview(spectrumPoints(spectrum), spectrum)
        verify(controller.hasSpectrum)
        compare(controller.spectrumPoints.length, spectrum.frequencies.length)
        compare(controller.spectrumMetadata.fullMaximumFrequency, 500)
        compare(controller.statusMessage, "Спектр и временной сигнал загружены")
        // The preview of the whole band covers every zoomed band.
        compare(controller.requestSpectrumRange(100, 101, 0), false)
        // The whole signal is cached: a window inside it at its density needs no request.
        verify(controller.restoreCachedSignalRange(0, 2, 0))

        const details = realSession.bridge.loadComparisonDetails(rows[1])
        verify(details.ok, JSON.stringify(details))
        const raw = details.data.results !== undefined ? details.data.results[0] : details.data
        verify(controller.addComparisonResult(raw, "P0"))
        // The full details carry the script's stored spectrum: no preview is asked for.
        compare(requestedSpy.count, 0)
        compare(adapter.errorMessage, "")
        compare(controller.comparisonSpectra.length, 1)
        const compared = controller.comparisonSpectra[0]
        compare(compared.color, String(Theme.comparisonColors[0]))
        compare(compared.key, adapter.normalize(raw, "P0", true, false).markerStorageKey)
        verify(compared.key !== controller.currentRecordKey)
        compare(compared.points.map(point => point.x), [0, 10, 20, 30, 40])
        compare(compared.points.map(point => point.y), [0.1, 0.4, 1.5, 0.4, 0.1])
        compare(controller.visibleSpectrumSeries().length, 2)

        // A recording without a result has no spectrum of its own: the host
        // answers the controller's request with a preview.
        const snapshots = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "none", 10))
        verify(snapshots.ok)
        // Not the recording of the primary result: that one shares its UUID,
        // hence its marker storage key, and is refused as the primary spectrum.
        const recording = snapshots.data.results.find(row => controller.recordKey(adapter.normalize(row, "P0", true, false))
                                                             !== controller.currentRecordKey)
        verify(recording.rawRecord)
        verify(controller.addComparisonResult(recording, "P0"))
        compare(requestedSpy.count, 1)
        const comparisonSpectrum = spectrumOf(requestedSpy.signalArguments[0][0])
        verify(controller.comparisonControllerObject.applyComparisonSpectrumPreview(
                   spectrumPoints(comparisonSpectrum), comparisonSpectrum))
        compare(controller.comparisonSpectra.length, 2)
        compare(controller.comparisonSpectra[1].points.length, comparisonSpectrum.frequencies.length)
        verify(controller.comparisonSpectra[1].color !== compared.color)
        compare(controller.visibleSpectrumSeries().length, 3)
    }

    function flat(points) {
        const values = []
        for (let i = 0; i < points.length; ++i)
            values.push(points[i].x, points[i].y)
        return values
    }

    function sameNumbers(actual, expected, what) {
        compare(actual.length, expected.length, what + ": length")
        for (let i = 0; i < expected.length; ++i)
            verify(Object.is(actual[i], expected[i]), what + " [" + i + "]: " + actual[i] + " for " + expected[i])
    }

    // The bridge's previews reach the host packed, the points its own
    // conversion of the reply gives, and the controller keeps them packed.
    function test_previews_arrive_packed() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        const row = records.data.results[0]
        controller.setRecord(adapter.normalize(row, "P0", true, false))

        kvrdAdapter.requestSignalPreview(row, controller.signalPointBudget)
        tryVerify(() => signalLoadedSpy.count === 1, 30000)
        const signal = signalLoadedSpy.signalArguments[0]
        verify(SeriesTools.isPacked(signal[2]), "the signal's points come packed")
        sameNumbers(flat(signal[2]), flat(kvrdAdapter.signalPreviewPoints(signal[3])), "signal points")
        controller.applySignalPreview(signal[2], signal[3])
        verify(SeriesTools.isPacked(controller.signalPoints))
        compare(controller.signalRangeCache.length, 1)

        kvrdAdapter.requestSpectrumPreview(row, controller.spectrumPointBudget)
        tryVerify(() => spectrumLoadedSpy.count === 1, 30000)
        const spectrum = spectrumLoadedSpy.signalArguments[0]
        verify(SeriesTools.isPacked(spectrum[2]), "the spectrum's points come packed")
        const converted = kvrdAdapter.spectrumPreviewPoints(spectrum[3])
        verify(converted.length > 100)
        sameNumbers(flat(spectrum[2]), flat(converted), "spectrum points")
        controller.applySpectrumPreview(spectrum[2], spectrum[3])
        verify(SeriesTools.isPacked(controller.spectrumPoints))
        sameNumbers(flat(controller.spectrumPoints), flat(controller.filterSpectrumPoints(converted)), "kept points")
        compare(controller.statusMessage, "Спектр и временной сигнал загружены")
    }
}
