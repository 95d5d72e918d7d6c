.pragma library

// Asks the window for a frame of what it shows now and waits until that frame
// is on screen (at most five seconds); true when it came. TestCase's
// waitForRendering alone waits for the window's next frame, which a window
// with nothing to redraw never draws: it then sits out its whole timeout.
function drawn(testCase, window) {
    window.update()
    return testCase.waitForRendering(window.contentItem, 5000)
}
