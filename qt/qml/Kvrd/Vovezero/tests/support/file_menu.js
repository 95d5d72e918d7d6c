// Not a library: it runs in the importing file's context, where the test
// tools are.

// The entry of `menu` whose text is `text`; fails the test without one.
function entry(testCase, menu, text) {
    for (let i = 0; i < menu.count; ++i) {
        const item = menu.itemAt(i)
        if (item && item.text === text)
            return item
    }
    testCase.fail("no entry " + text + " in " + menu.objectName)
    return null
}

// Clicks through the main window header's file menu along `path`, the last
// entry included, and waits until the menu has closed.
function choose(testCase, header, path) {
    testCase.mouseClick(testCase.findChild(header, "fileMenuButton"))
    let menu = testCase.findChild(header, "fileMenu")
    for (let i = 0; i < path.length; ++i) {
        testCase.tryCompare(menu, "opened", true)
        testCase.tryVerify(() => menu.contentItem.contentHeight > 0)
        const item = entry(testCase, menu, path[i])
        testCase.mouseClick(item)
        menu = item.subMenu
    }
    testCase.tryCompare(testCase.findChild(header, "fileMenu"), "visible", false)
}
