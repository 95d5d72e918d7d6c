// Not a library: it runs in the importing file's context, where the test
// tools are.

// Asks the window for a frame of what it shows now and waits until that frame
// is on screen (at most five seconds); true when it came.
function drawn(testCase, window) {
    window.update()
    return testTools.waitForFrame(window.contentItem, 5000)
}
