import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The explorer's record windows and archive opening over the scripted bridge:
// the cascade of record windows, their registration, activity and lifetime,
// the missing-spectrum notice; the archive opening with its record selection,
// and the deferred openers' timers across suspend, resume and shutdown; and
// the look of two script spectra opened in cascade. The 50 ms timer is read as
// a property; where its steps matter it is stopped and fired by hand.
ExplorerHooksFixture {
    id: testCase
    name: "ExplorerHooks"

    // A script spectrum of four lines' worth of points.
    function scriptSpectrum() {
        return [{ title: "Спектр вибрации", series: [{ name: "Канал 1", data: [1, 2, 1, 3], resolution: 5 }] }]
    }

    // Opens one record window of the kind and answers it.
    function openWindow(kind) {
        const before = explorer.auxiliaryWindows.slice()
        if (kind === "spectrum")
            explorer.openRecordSpectrum(record("s", scriptSpectrum()))
        else if (kind === "signal")
            explorer.openRecordSignal(record("g"))
        else
            explorer.openRecordJson(record("j"))
        const made = explorer.auxiliaryWindows[explorer.auxiliaryWindows.length - 1]
        verify(made && before.indexOf(made) < 0, kind + " registered")
        return made
    }

    // Record windows ----------------------------------------------------------

    function test_cascade_position_data() {
        return [
            { tag: "first: centred", sequence: 0, offset: 0 },
            { tag: "second", sequence: 1, offset: 28 },
            { tag: "eighth", sequence: 7, offset: 196 },
            { tag: "ninth starts over", sequence: 8, offset: 0 },
            { tag: "tenth", sequence: 9, offset: 28 },
            { tag: "wider than the desktop: 20 at the least", sequence: 3, width: 9000, height: 7000, clamped: true }
        ]
    }

    function test_cascade_position(row) {
        const w = row.width === undefined ? 1050 : row.width
        const h = row.height === undefined ? 620 : row.height
        const centre = explorer.mapToGlobal(explorer.width / 2, explorer.height / 2)
        explorer.recordChartWindowSequence = row.sequence
        const place = explorer.nextRecordChartWindowPosition(w, h)
        compare(explorer.recordChartWindowSequence, row.sequence + 1)
        if (row.clamped) {
            compare(place.x, 20)
            compare(place.y, 20)
            return
        }
        compare(place.x, Math.round(centre.x - w / 2) + row.offset)
        compare(place.y, Math.round(centre.y - h / 2) + row.offset)
    }

    // The kinds share one sequence: ten windows of changing kinds, each
    // centred plus 28 per step, the ninth back at the centre.
    function test_windows_share_the_cascade() {
        const centre = explorer.mapToGlobal(explorer.width / 2, explorer.height / 2)
        const kinds = ["json", "signal", "spectrum"]
        const sizes = { json: [980, 700], signal: [1050, 620], spectrum: [1180, 700] }
        for (let i = 0; i < 10; ++i) {
            const kind = kinds[i % 3]
            const w = openWindow(kind)
            compare([w.width, w.height], sizes[kind], kind + " size")
            const step = 28 * (i % 8)
            compare(w.x, Math.round(centre.x - w.width / 2) + step, "x of window " + (i + 1))
            compare(w.y, Math.round(centre.y - w.height / 2) + step, "y of window " + (i + 1))
        }
        compare(explorer.recordChartWindowSequence, 10)
    }

    function test_record_window_data() {
        return [
            { tag: "spectrum", kind: "spectrum", follows: true },
            { tag: "signal", kind: "signal", follows: true },
            { tag: "JSON", kind: "json", follows: false }
        ]
    }

    // Shown with the record, bound to the explorer's activity where the
    // window has it, and gone one turn after it is closed.
    function test_record_window(row) {
        const start = testTools.windowCount()
        const w = openWindow(row.kind)
        tryVerify(() => w.visible, 5000)
        compare(testTools.windowCount(), start + 1)
        verify(w.recordData, "the record is handed in")
        if (row.kind === "spectrum") {
            compare(w.recordData.spectrumPoints.length, 4, "the script's spectrum, not the record")
            verify(w.kvrdAdapter === explorer.sharedKvrdAdapter && w.resultAdapter === explorer.sharedResultAdapter)
        } else if (row.kind === "signal") {
            compare(w.recordData.key, "key-g")
            verify(w.kvrdAdapter === explorer.sharedKvrdAdapter && w.resultAdapter === explorer.sharedResultAdapter)
        }
        if (row.follows) {
            explorer.workspaceActive = false
            compare(w.workspaceActive, false)
            explorer.workspaceActive = true
            compare(w.workspaceActive, true)
        }
        w.close()
        tryVerify(() => !explorer.objectAlive(w), 5000, "freed after closing")
        compare(testTools.windowCount(), start)
    }

    // Opening and closing each kind many times leaves no window behind.
    function test_record_windows_freed() {
        const start = testTools.windowCount()
        for (const kind of ["spectrum", "signal", "json"]) {
            const opened = []
            for (let i = 0; i < 50; ++i) {
                const w = openWindow(kind)
                opened.push(w)
                w.close()
            }
            tryVerify(() => opened.every(w => !explorer.objectAlive(w)), 5000, kind + " windows freed")
            compare(testTools.windowCount(), start, "none of them on screen")
        }
        // The destroyed entries go with the next remembered window.
        const w = openWindow("json")
        compare(explorer.auxiliaryWindows.length, 1)
        w.close()
        tryVerify(() => !explorer.objectAlive(w), 5000)
        compare(testTools.windowCount(), start)
    }

    function test_record_windows_follow_the_activity() {
        const spectrum = openWindow("spectrum")
        const signal = openWindow("signal")
        const json = openWindow("json")
        tryVerify(() => spectrum.visible && signal.visible && json.visible, 5000)
        json.showMinimized()
        tryCompare(json, "visibility", Window.Minimized)
        explorer.workspaceActive = false
        verify(!spectrum.visible && !signal.visible && !json.visible)
        compare(explorer.suspendedAuxiliaryWindows.length, 3)
        explorer.workspaceActive = true
        tryVerify(() => spectrum.visible && signal.visible, 5000)
        tryCompare(json, "visibility", Window.Minimized)
    }

    function test_record_without_script_spectrum_data() {
        return [
            { tag: "no plots", plots: undefined },
            { tag: "a plot that is no spectrum", plots: [{ title: "Тренд", series: [{ data: [1, 2, 3] }] }] },
            { tag: "a spectrum with one point", plots: [{ title: "Спектр", series: [{ data: [1] }] }] }
        ]
    }

    function test_record_without_script_spectrum(row) {
        const start = testTools.windowCount()
        explorer.openRecordSpectrum(record("m", row.plots))
        compare(noticeSpy.count, 1)
        compare(lastNotice(), ["quick-spectrum-missing", "Спектр отсутствует",
                               "В выбранной записи нет спектра, сохранённого диагностическим скриптом", "error"])
        compare(explorer.auxiliaryWindows.length, 0)
        compare(explorer.recordChartWindowSequence, 0, "no place taken")
        compare(testTools.windowCount(), start)
    }

    function test_missing_record_opens_nothing() {
        const start = testTools.windowCount()
        explorer.openRecordSpectrum(null)
        explorer.openRecordSignal(undefined)
        explorer.openRecordJson(null)
        compare(noticeSpy.count, 0)
        compare(explorer.auxiliaryWindows.length, 0)
        compare(testTools.windowCount(), start)
    }

    // Archive ---------------------------------------------------------------------

    // Runs the archive step by hand; true when it started its timer again.
    function fireArchiveTimer() {
        const timer = explorer.archiveOpenTimerObject
        timer.stop()
        timer.triggered()
        const again = timer.running
        timer.stop()
        return again
    }

    // Makes the node the bridge's current one and lets its records load.
    function makeCurrent(node) {
        kvrd.node = node
        tryVerify(() => explorer.lastKvrdRefreshKey.indexOf(node ? plainUuid(node.uuid) : "") >= 0, 5000)
        tryVerify(() => !explorer.nodeRecordsTimerObject.running && !find("recordsController").loading, 5000)
    }

    function plainUuid(uuid) {
        return String(uuid).replace(/[{}]/g, "")
    }

    function test_archive_selection_data() {
        return [
            { tag: "braces and case ignored", uuid: "r-1", selected: "{R-1}" },
            { tag: "with braces, upper case", uuid: "{R-2}", selected: "{R-2}" },
            { tag: "not listed: the load's own selection", uuid: "{R-9}", selected: "{R-0}" }
        ]
    }

    // With a UUID the node's records load anew (no tag, no restored tag
    // filters, the initial count) in the records and signal panels; once
    // loaded, the named record is selected when listed.
    function test_archive_selection(row) {
        answerRecords()
        makeCurrent(points[0])
        const records = find("recordsController")
        records.setPreferredResultTag("A")
        explorer.closeWorkspacePanel("records")
        explorer.closeWorkspacePanel("signal")
        settle()
        const loads = recordsRequests().length
        explorer.openArchive(row.uuid)
        compare(explorer.archiveOpenTimerObject.interval, 50)
        verify(explorer.archiveOpenPending)
        compare(explorer.archiveRecordUuid, row.uuid)
        verify(!fireArchiveTimer(), "opened in one run")
        verify(!explorer.archiveOpenPending)
        compare(explorer.archiveRecordUuid, "")
        compare(records.preferredResultTag, "")
        verify(!explorer.nodeRecordsTimerObject.running)
        compare(explorer.pendingRecordsNode, null)
        tryVerify(() => explorer.workspacePanelOpen("records") && explorer.workspacePanelOpen("signal"), 5000)
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        const request = recordsRequests()[loads]
        verify(request.args[0] === points[0])
        compare(request.args[1], "")
        compare(request.args[2], records.initialLoadLimit)
        tryVerify(() => !records.loading && find("recordsModel").count === 3, 5000)
        const selection = find("selectionController")
        tryVerify(() => !!selection.selectedRecord, 5000)
        compare(selection.selectedRecord.recordUuid, row.selected)
        compare(find("recordsModel").get(records.selectedIndex).recordUuid, row.selected)
        compare(explorer.archiveSelectionUuid, "")
        // A later load of the node keeps its own selection.
        verify(records.select(0))
        records.reload()
        tryVerify(() => !records.loading, 5000)
        compare(records.selectedIndex, 0)
    }

    // Without a UUID the node's records are only scheduled.
    function test_archive_without_a_uuid() {
        answerRecords()
        makeCurrent(points[1])
        explorer.closeWorkspacePanel("records")
        explorer.closeWorkspacePanel("signal")
        settle()
        explorer.openArchive(undefined)
        compare(explorer.archiveRecordUuid, "")
        verify(!fireArchiveTimer())
        // Read at once: the 40 ms delay can pass while the panel opens.
        const pendingNode = explorer.pendingRecordsNode
        const scheduled = explorer.nodeRecordsTimerObject.running
        tryVerify(() => explorer.workspacePanelOpen("records"), 5000)
        verify(!explorer.workspacePanelOpen("signal"))
        verify(pendingNode === points[1])
        verify(scheduled)
        compare(explorer.archiveSelectionUuid, "")
    }

    // Without a current node the records panel opens and nothing loads.
    function test_archive_without_a_node() {
        makeCurrent(null)
        const loads = recordsRequests().length
        explorer.openArchive("{R-1}")
        verify(!fireArchiveTimer())
        verify(!explorer.archiveOpenPending)
        compare(explorer.archiveRecordUuid, "")
        compare(explorer.archiveSelectionUuid, "")
        verify(!explorer.nodeRecordsTimerObject.running)
        wait(100)
        compare(recordsRequests().length, loads)
    }

    // Suspended, the timer stops and the opening waits; the resume starts it
    // again; a transition puts it off.
    function test_archive_waits_for_the_workspace() {
        makeCurrent(points[0])
        explorer.openArchive("{R-1}")
        explorer.workspaceActive = false
        verify(!explorer.archiveOpenTimerObject.running, "stopped by the suspension")
        verify(!fireArchiveTimer())
        verify(explorer.archiveOpenPending, "inactive: kept")
        explorer.workspaceActive = true
        verify(explorer.archiveOpenTimerObject.running, "restarted by the resume")
        explorer.dockingController.transitioning = true
        verify(fireArchiveTimer(), "put off during a transition")
        verify(explorer.archiveOpenPending)
        explorer.dockingController.transitioning = false
        verify(!fireArchiveTimer())
        verify(!explorer.archiveOpenPending)
    }

    // Shutdown stops both deferred openers and drops the pending result; a
    // late firing does nothing.
    function test_shutdown_stops_the_openers() {
        makeCurrent(points[0])
        explorer.openArchive("{R-1}")
        explorer.openClassifierResultInMainWindow(savedCheck())
        verify(explorer.archiveOpenTimerObject.running && explorer.classifierResultOpenTimerObject.running)
        explorer.preparePanelShutdown()
        verify(!explorer.archiveOpenTimerObject.running)
        verify(!explorer.classifierResultOpenTimerObject.running)
        compare(explorer.pendingClassifierResult, null)
        const loads = recordsRequests().length
        verify(!fireArchiveTimer())
        verify(explorer.archiveOpenPending, "nothing opens after the shutdown")
        explorer.workspaceActive = false
        explorer.workspaceActive = true
        verify(!explorer.archiveOpenTimerObject.running, "no resume after the shutdown")
        wait(100)
        compare(recordsRequests().length, loads)
    }

    // Look ----------------------------------------------------------------------

    function test_look_record_spectrum_windows_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    // Any grabbed pixel of the item's area within 8 of the colour.
    function drawsColour(item, colour) {
        for (let y = 2; y < item.height - 2; y += 2) {
            for (let x = 2; x < item.width - 2; x += 2) {
                const p = item.mapToItem(null, x, y)
                if (distance(testTools.grabbedPixel(p.x, p.y), colour) <= 8)
                    return true
            }
        }
        return false
    }

    // Two script spectra opened from the explorer, the second 28 further
    // on; each draws its spectrum on the Theme's window fill.
    function test_look_record_spectrum_windows(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        try {
            const first = openWindow("spectrum")
            const second = openWindow("spectrum")
            compare([second.x - first.x, second.y - first.y], [28, 28])
            for (const [index, w] of [first, second].entries()) {
                tryCompare(w.spectrumChart, "renderReady", true, 5000)
                testTools.waitForFrame(w.contentItem, 5000)
                verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software,
                       "the look check needs OpenGL, not the software renderer")
                verify(testTools.grabWindow(w, "explorer-record-spectrum-" + (index + 1) + "-" + row.mode + ".png"))
                const fill = testTools.grabbedPixel(4, 4)
                verify(distance(fill, Theme.backgroundColor) <= 8, "window fill " + fill)
                verify(drawsColour(w.spectrumChart, w.localAnalysis.primarySpectrumColor), "the spectrum line")
            }
        } finally {
            Theme.setThemeMode("light")
        }
    }
}
