import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// DockWindowMoveTracker on a real (hidden) window: the reporting timeline at
// the default intervals, a host's finish, begin without a window or during a
// drag, and the coalescing of a burst of window moves.
TestCase {
    id: testCase
    name: "DockWindowMoveTracker"

    Component {
        id: windowComponent
        Window {
            x: 400
            y: 280
            width: 300
            height: 200
        }
    }

    Component {
        id: trackerComponent
        DockWindowMoveTracker {
            // Every report, oldest first, as {kind, x, y, at} with `at` in ms
            // since the tracker was made; `current` is the pointer position
            // the window implied when the report came.
            property var reports: []
            property double createdAt: Date.now()

            function record(kind, x, y) {
                reports = reports.concat([{ kind: kind, x: x, y: y, at: Date.now() - createdAt,
                                            current: [currentGlobalX(), currentGlobalY()] }])
            }

            function positions(kind) {
                return reports.filter(r => r.kind === kind).map(r => [r.x, r.y])
            }

            onDragUpdated: (globalX, globalY) => record("update", globalX, globalY)
            onDragFinished: (globalX, globalY) => record("finish", globalX, globalY)
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function tracker(properties) {
        const window = createTemporaryObject(windowComponent, null)
        return createTemporaryObject(trackerComponent, testCase,
                                     Object.assign({ targetWindow: window }, properties || {}))
    }

    function moveWindow(t, x, y) {
        t.targetWindow.x = x
        t.targetWindow.y = y
    }

    function test_defaults() {
        const t = tracker()
        compare([t.settleInterval, t.updateInterval], [900, 16])
        compare([t.active, t.movedSinceBegin, t.updatePending], [false, false, false])
        compare([findChild(t, "updateTimer").repeat, findChild(t, "settleTimer").repeat], [false, false])
    }

    // Window at (400, 280): begin(500, 300) reports at once; moves to
    // (410, 290) and 5 ms later to (420, 300) give one report of (520, 320)
    // one interval after the first move, and 900 ms after the last move the
    // drag finishes there. A loaded machine may stall between the two moves;
    // such an attempt is repeated.
    function test_timeline() {
        for (let attempt = 0; attempt < 5; ++attempt) {
            const t = tracker()
            t.begin(500, 300)
            compare([t.pointerOffsetX, t.pointerOffsetY], [100, 20])
            compare(t.active, true)
            compare(t.positions("update"), [[500, 300]])
            const firstMove = Date.now() - t.createdAt
            moveWindow(t, 410, 290)
            compare(t.movedSinceBegin, true)
            compare([t.updatePending, t.pendingGlobalX, t.pendingGlobalY], [true, 510, 310])
            wait(5)
            moveWindow(t, 420, 300)
            const lastMove = Date.now() - t.createdAt
            if (lastMove - firstMove >= 12 || t.reports.length !== 1) {
                t.destroy()
                continue
            }
            tryVerify(() => t.reports.length === 2, 10000)
            compare(t.positions("update"), [[500, 300], [520, 320]])
            verify(t.reports[1].at - firstMove >= 15, "after one interval: " + (t.reports[1].at - firstMove))
            compare(t.updatePending, false)
            tryVerify(() => t.reports.length === 3, 10000)
            compare(t.reports[2].kind, "finish")
            compare([t.reports[2].x, t.reports[2].y], [520, 320])
            // Coarse timers may fire up to 5 % early.
            verify(t.reports[2].at - lastMove >= 850, "settled after the last move: " + (t.reports[2].at - lastMove))
            compare(t.active, false)
            return
        }
        fail("no attempt kept the two moves within 12 ms")
    }

    // Later moves do not push the report back: with a 300 ms interval, moves
    // every 100 ms are still reported, where an interval restarted by each
    // move would never end; the report holds the latest position.
    function test_interval_not_restarted() {
        const t = tracker({ updateInterval: 300, settleInterval: 5000 })
        t.begin(500, 300)
        const firstMove = Date.now() - t.createdAt
        let moves = 0
        while (t.reports.length < 2 && moves < 100) {
            ++moves
            moveWindow(t, 400 + moves, 290 + moves)
            wait(100)
        }
        compare(t.reports.length, 2, "reported while the moves went on")
        verify(t.reports[1].at - firstMove >= 285, "reported " + (t.reports[1].at - firstMove) + " ms after the first move")
        compare([t.reports[1].x, t.reports[1].y], t.reports[1].current)
        t.finish(0, 0)
    }

    // A host's finish before the settle time ends the drag once: a position
    // still pending is dropped, and the timers and later finishes do nothing.
    function test_finish_once() {
        const t = tracker({ settleInterval: 60, updateInterval: 30 })
        t.begin(500, 300)
        moveWindow(t, 430, 310)
        t.pointerMoved(700, 700)
        compare([t.pendingGlobalX, t.pendingGlobalY], [700, 700])
        t.finish(600, 400)
        compare(t.active, false)
        compare(t.updatePending, false)
        t.finish(610, 410)
        wait(150)
        compare(t.reports.map(r => [r.kind, r.x, r.y]), [["update", 500, 300], ["finish", 600, 400]])
        // After the drag neither window moves nor pointer reports are taken.
        moveWindow(t, 100, 100)
        t.pointerMoved(1, 1)
        compare(t.updatePending, false)
        wait(150)
        compare(t.reports.length, 2)
    }

    function test_without_window() {
        const t = createTemporaryObject(trackerComponent, testCase, { settleInterval: 20, updateInterval: 5 })
        t.begin(500, 300)
        compare([t.active, t.pointerOffsetX, t.pointerOffsetY], [false, 0, 0])
        t.pointerMoved(510, 310)
        t.geometryChanged()
        t.finish(520, 320)
        compare([t.currentGlobalX(), t.currentGlobalY()], [0, 0])
        wait(60)
        compare(t.reports, [])
    }

    // A begin while tracking starts afresh without a finish for the earlier
    // drag; its pending position and its settle timer are gone.
    function test_begin_restarts() {
        const t = tracker({ settleInterval: 80, updateInterval: 40 })
        t.begin(500, 300)
        moveWindow(t, 450, 330)
        verify(t.updatePending)
        moveWindow(t, 400, 280)
        t.begin(410, 290)
        compare([t.pointerOffsetX, t.pointerOffsetY], [10, 10])
        compare([t.active, t.movedSinceBegin, t.updatePending], [true, false, false])
        wait(200)
        // Without a window move the new drag ends only by finish.
        compare(t.reports.map(r => [r.kind, r.x, r.y]), [["update", 500, 300], ["update", 410, 290]])
        compare(t.active, true)
        t.finish(410, 290)
        compare(t.positions("finish"), [[410, 290]])
    }

    // Pointer reports and window moves share the one pending position.
    function test_pointer_and_window_share() {
        const t = tracker({ settleInterval: 5000, updateInterval: 40 })
        t.begin(500, 300)
        t.pointerMoved(505, 305)
        moveWindow(t, 420, 300)
        t.pointerMoved(530, 330)
        tryVerify(() => t.reports.length === 2)
        compare(t.positions("update"), [[500, 300], [530, 330]])
        moveWindow(t, 440, 310)
        tryVerify(() => t.reports.length === 3)
        compare(t.positions("update")[2], [540, 330])
        t.finish(540, 330)
    }

    // 50 moves in about 100 ms: reports at least one interval apart, each the
    // position the window stood at when it came, and the last one the end.
    function test_burst_is_coalesced() {
        const t = tracker()
        t.begin(500, 300)
        const started = Date.now()
        for (let i = 1; i <= 50; ++i) {
            moveWindow(t, 400 + i, 280 + 2 * i)
            wait(2)
        }
        const elapsed = Date.now() - started
        tryVerify(() => !t.updatePending, 10000)
        const updates = t.reports.filter(r => r.kind === "update").slice(1)
        verify(updates.length >= 1)
        verify(updates.length <= Math.floor(elapsed / 16) + 1, updates.length + " reports in " + elapsed + " ms")
        for (let i = 0; i < updates.length; ++i) {
            compare([updates[i].x, updates[i].y], updates[i].current, "report " + i + " is the latest")
            if (i > 0)
                verify(updates[i].at - updates[i - 1].at >= 15, "gap " + (updates[i].at - updates[i - 1].at))
        }
        compare([updates[updates.length - 1].x, updates[updates.length - 1].y], [550, 400])
        t.finish(550, 400)
    }
}
