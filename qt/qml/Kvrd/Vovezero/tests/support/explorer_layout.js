// Not a library: it runs in the importing file's context, where the test
// tools are.

// Waits until the explorer's layout rests with every panel placed: no
// transition, rebuild or least-size check under way, the last check found
// every shown panel at its least size, and a frame later still so with no
// panel moved. An idle moment alone is no rest: a check that finds a panel
// without room asks for its collapse on a later turn, and a frame's layout
// pass can start another check (a strip that appeared narrows the layout, a
// pane learns its least size at its new width).
function settle(testCase, explorer) {
    const c = explorer.dockingController
    const layout = explorer.workspaceDockLayoutObject
    let held = false
    const onHeld = () => {
        held = true
    }
    const onCollapse = () => {
        held = false
    }
    const idle = () => c.stateLoaded && !c.transitioning && !layout.rebuilding && !layout.minimumWidthTimer.running
            && layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
    const geometry = () => JSON.stringify(layout.collectPanels(layout.layoutTree).map(name => {
        const slot = layout.registeredSlot(name)
        return [name, slot.width, slot.height]
    }))
    layout.leastSizesHeld.connect(onHeld)
    layout.collapseRequested.connect(onCollapse)
    try {
        // A layout already at rest gives its outcome at one more check.
        layout.scheduleMinimumWidthCheck()
        for (let frames = 0;; ++frames) {
            testCase.tryVerify(() => held && idle(), 20000, "the layout settles")
            const before = geometry()
            testCase.verify(testTools.waitForFrame(explorer, 5000), "a frame of the layout")
            if (held && idle() && geometry() === before)
                return
            testCase.verify(frames < 100, "the layout still moves after 100 frames")
        }
    } finally {
        layout.leastSizesHeld.disconnect(onHeld)
        layout.collapseRequested.disconnect(onCollapse)
    }
}
