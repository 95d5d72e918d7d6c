import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The explorer's workspace context restore over the scripted bridge and the
// fake session's context store: what a restore takes from a stored record
// (also a malformed one), the stored record and script plot it seeks, and the
// notices of a stale node or record. Timers are read as properties and left to
// fire.
ExplorerContextFixture {
    id: testCase
    name: "ExplorerContextRestore"

    // Until the selected record's previews are answered and no visibility
    // check is due: the restore's node change cancels a preview still under
    // way, and the explorer reports that as a signal error.
    function settlePreviews() {
        tryVerify(() => !explorer.previewVisibilityTimerObject.running
                  && explorer.activeSignalPreviewRequestId === null
                  && explorer.activeSpectrumPreviewRequestId === null, 5000)
    }

    function noticeKeys() {
        const keys = []
        for (let i = 0; i < noticeSpy.count; ++i)
            keys.push(noticeSpy.signalArguments[i][0])
        return keys
    }

    // Restores `stored` in an explorer whose route already lists the points
    // (the second point is shown), and waits for the records stage.
    function restore(stored) {
        openExplorer()
        choosePoint(1)
        settlePreviews()
        session.storedContext = stored
        const loads = recordsRequests().length
        explorer.beginContextRestore()
        const timer = explorer.contextRestoreTimerObject
        compare(timer.interval, 80)
        verify(explorer.restoringWorkspaceContext === timer.running)
        tryVerify(() => !explorer.restoringWorkspaceContext, 5000)
        verify(!explorer.restoringDiagnosticContext)
        return loads
    }

    // Restoring -------------------------------------------------------------

    function test_restore_limit_data() {
        return [
            { tag: "absent", limit: undefined, count: 250 },
            { tag: "zero", limit: 0, count: 250 },
            { tag: "small", limit: 10, count: 250 },
            { tag: "inside", limit: 900, count: 900 },
            { tag: "large", limit: 100000, count: 50000 },
            { tag: "text", limit: "900", count: 250 }
        ]
    }

    function test_restore_limit(row) {
        const stored = context({ limit: row.limit })
        if (row.limit === undefined)
            delete stored.limit
        const loads = restore(stored)
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        const request = recordsRequests()[loads]
        verify(request.args[0] === points[0], "the stored node")
        compare(request.args[2], row.count)
        verify(find("selectionController").selectedNode === points[0])
    }

    // The node is found by UUID when its key changed; the filters follow
    // the stored ones without malformed entries.
    function test_restore_node_and_filters() {
        const tags = [{ tag: "A", fromText: "1", toText: "2" }, { fromText: "x" }, { tag: 5 }, "B"]
        for (let i = 0; i < 60; ++i)
            tags.push({ tag: "T" + i, fromText: "", toText: "" })
        restore(context({ nodeKey: "moved/elsewhere", nodeUuid: p1Uuid.toUpperCase(), dateFrom: "2024-05-01",
                          dateTo: "2024-05-31", tag: "A", tags: tags }))
        verify(find("selectionController").selectedNode === points[0])
        const records = find("recordsController")
        compare(records.dateFrom, "2024-05-01")
        compare(records.dateTo, "2024-05-31")
        compare(records.resultTag, "A")
        const kept = records.selectedTagFilters
        compare(kept.length, 50)
        compare(kept[0].tag, "A")
        compare(kept[1].tag, "T0")
        compare(kept[49].tag, "T48")
        compare(noticeSpy.count, 0)
    }

    // Exactly the rows the list names (same key and UUID) are expanded.
    function test_restore_expansion() {
        openExplorer()
        choosePoint(1)
        const model = find("routeTreeModel")
        const objectRow = model.allRows.find(row => row.sourceNode === objectNode)
        verify(objectRow, "the object's row")
        const uuid = objectUuid.replace(/[{}]/g, "").toLowerCase()
        const others = model.allRows.filter(row => row !== objectRow)
        verify(others.length > 0)
        for (const row of others)
            row.expanded = true
        const expanded = [{ key: String(others[0].key), uuid: "another" }, { key: String(objectRow.key), uuid: uuid }]
        session.storedContext = context({ expanded: expanded })
        explorer.beginContextRestore()
        tryVerify(() => !explorer.restoringWorkspaceContext, 5000)
        verify(objectRow.expanded, "named with its UUID")
        verify(others.every(row => row.expanded === false), "a key with another UUID and unnamed rows close")
    }

    // A record of wrong types counts as absent for those members; the
    // restore always finishes.
    function test_malformed_context_data() {
        return [
            { tag: "not an object", stored: [1, 2], restoring: false },
            { tag: "text", stored: "context", restoring: false },
            { tag: "number uuid", stored: { nodeUuid: 12 }, restoring: false },
            { tag: "wrong members", stored: { nodeUuid: "3f2a9d10-55aa-4b6e-9c01-7d8e9fa0b1c2", tags: { tag: "A" },
                                               dateFrom: 5, expanded: "all", limit: null, mnemonicKey: [] },
              restoring: true }
        ]
    }

    function test_malformed_context(row) {
        openExplorer()
        choosePoint(1)
        session.storedContext = row.stored
        explorer.beginContextRestore()
        compare(explorer.restoringWorkspaceContext, row.restoring)
        tryVerify(() => !explorer.restoringWorkspaceContext && !explorer.restoringDiagnosticContext, 5000)
        if (row.restoring) {
            verify(find("selectionController").selectedNode === points[0])
            compare(find("recordsController").selectedTagFilters, [])
            compare(find("recordsController").dateFrom, "")
        } else {
            verify(find("selectionController").selectedNode === points[1])
        }
    }

    function test_stale_node() {
        restore(context({ nodeUuid: "00000000-0000-0000-0000-000000000000" }))
        compare(noticeKeys(), ["context-unavailable"])
        compare(noticeSpy.signalArguments[0][1], "Рабочий контекст изменился")
        verify(find("selectionController").selectedNode === points[1], "the selection stays")
    }

    function test_stale_record() {
        const loads = restore(context({ recordKey: "gone", metric: "rms" }))
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        tryVerify(() => explorer.pendingRecordContext === null, 5000)
        compare(noticeKeys(), ["record-context-unavailable"])
        compare(noticeSpy.signalArguments[0][2], "Прежняя запись недоступна с сохранёнными фильтрами.")
    }

    function test_stored_record_is_selected() {
        openExplorer()
        choosePoint(0)
        const records = find("recordsController")
        verify(records.select(1))
        const key = find("selectionController").selectedRecordKey
        verify(key !== "")
        verify(explorer.rememberContext())
        const stored = session.contextSaves[session.contextSaves.length - 1]
        compare(stored.recordKey, key)
        choosePoint(1)
        session.storedContext = stored
        explorer.beginContextRestore()
        tryVerify(() => find("selectionController").selectedRecordKey === key, 5000)
        compare(records.selectedIndex, 1)
        compare(noticeKeys().indexOf("record-context-unavailable"), -1, noticeKeys().join())
    }

    // Sought every 100 ms; a title never listed is given up after 100 tries.
    function test_script_plot_given_up() {
        openExplorer()
        const timer = explorer.restoreChartTimerObject
        compare(timer.interval, 100)
        explorer.pendingRecordContext = context({ scriptTitle: "Никогда" })
        explorer.restorePendingRecordContext()
        verify(timer.running)
        for (let i = 0; i < 99; ++i)
            explorer.reselectScriptPlot()
        compare(timer.attempts, 99)
        compare(timer.title, "Никогда")
        explorer.reselectScriptPlot()
        compare(timer.attempts, 100)
        compare(timer.title, "")
    }

    // The first stage is run at once here, so that later activations do not
    // move the scheme before it is read.
    function test_mnemonic_key_of_another_node() {
        openExplorer()
        choosePoint(1)
        const navigation = find("mnemonicNavigation")
        const key = navigation.keyForNode(points[1])
        verify(key !== "")
        navigation.currentKey = ""
        explorer.object3DActive = false
        session.storedContext = context({ mnemonicKey: key, mnemonicUuid: p1Uuid, mnemonicActive: true })
        explorer.beginContextRestore()
        explorer.contextRestoreTimerObject.stop()
        explorer.restoreContextNode()
        verify(!explorer.restoringWorkspaceContext)
        verify(find("selectionController").selectedNode === points[0], "the node is restored")
        compare(navigation.currentKey, "", "the scheme is left alone")
        verify(!explorer.object3DActive)
    }
}
