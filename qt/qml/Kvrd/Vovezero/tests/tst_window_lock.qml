import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// WindowLockButton and WindowGeometryLock: a click only asks for the new
// state, the button's fixed square, and a locked real window that springs
// back from moves and resizes yet keeps what its own fitting rules set.
TestCase {
    id: testCase
    name: "WindowLock"
    when: windowShown
    visible: true
    width: 400
    height: 300

    Component {
        id: buttonComponent
        WindowLockButton {
            x: 20
            y: 20
        }
    }

    // A row that tries to stretch the button and a height that squeezes it.
    Component {
        id: rowComponent
        RowLayout {
            property alias button: lockButton
            width: 300
            height: 80
            WindowLockButton {
                id: lockButton
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    Component {
        id: plainWindowComponent
        Window {
            id: plainWindow
            property alias lock: geometryLock
            width: 800
            height: 600
            WindowGeometryLock {
                id: geometryLock
                targetWindow: plainWindow
            }
        }
    }

    Component {
        id: responsiveComponent
        ResponsiveWindow {
            id: responsiveWindow
            property alias lock: geometryLock
            width: 800
            height: 600
            windowGeometry.scaleInitialSize: false
            WindowGeometryLock {
                id: geometryLock
                targetWindow: responsiveWindow
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: bareLockComponent
        WindowGeometryLock {}
    }

    SignalSpy {
        id: toggleSpy
        signalName: "lockToggled"
    }

    function init() {
        // The offscreen plug-in notes every minimum size change of a shown window.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support propagateSizeHints\(\))/)
        projectSession.reset() // qmllint disable unqualified
    }

    function cleanup() {
        Theme.uiScale = 1
        Theme.densityMode = "normal"
        Theme.setThemeMode("system")
        toggleSpy.clear()
        toggleSpy.target = null
        projectSession.reset() // qmllint disable unqualified
    }

    function geometryOf(window) {
        return { x: window.x, y: window.y, width: window.width, height: window.height }
    }

    function heldOf(lock) {
        return { x: lock.lockedX, y: lock.lockedY, width: lock.lockedWidth, height: lock.lockedHeight }
    }

    // The arguments of a spy's emission as a plain list.
    function argsOf(spy, index) {
        return Array.prototype.slice.call(spy.signalArguments[index])
    }

    // A shown window's platform reports its geometry changes one event-loop
    // turn after the write; the lock answers those reports.
    function expectHeld(window, geometry, label) {
        tryVerify(() => JSON.stringify(geometryOf(window)) === JSON.stringify(geometry), 10000,
                  (label || "") + " " + JSON.stringify(geometryOf(window)))
    }

    function showWindow(window) {
        window.show()
        tryCompare(window, "visible", true)
        // Until the platform has reported the window as shown.
        wait(20)
    }

    function expectButtonShows(button, locked) {
        const text = locked ? "Открепить панель" : "Закрепить в рабочем окне"
        compare(button.toolTipText, text)
        compare(button.Accessible.name, text)
        compare(button.Accessible.description, text)
        const icon = findChild(button, "lockIcon")
        compare(icon.source, locked ? Theme.lockClosedIconSource : Theme.lockOpenIconSource)
    }

    function test_click_only_asks_data() {
        return [{ tag: "unlocked", locked: false }, { tag: "locked", locked: true }]
    }

    function test_click_only_asks(row) {
        const button = createTemporaryObject(buttonComponent, testCase, { locked: row.locked })
        toggleSpy.target = button
        expectButtonShows(button, row.locked)
        mouseClick(button)
        mouseClick(button)
        compare(toggleSpy.count, 2)
        compare(argsOf(toggleSpy, 0), [!row.locked])
        compare(argsOf(toggleSpy, 1), [!row.locked])
        compare(button.locked, row.locked)
        expectButtonShows(button, row.locked)
        // The owner decides; the button then shows its state.
        button.locked = !row.locked
        expectButtonShows(button, !row.locked)
        mouseClick(button)
        compare(argsOf(toggleSpy, 2), [row.locked])
    }

    function test_content_data() {
        return [{ tag: "compact", density: "compact", side: 22, icon: 16, mode: "light" },
                { tag: "normal", density: "normal", side: 24, icon: 16, mode: "dark" },
                { tag: "touch", density: "touch", side: 36, icon: 24, mode: "light" }]
    }

    function test_content(row) {
        Theme.setThemeMode(row.mode)
        const button = createTemporaryObject(buttonComponent, testCase, { densityMode: row.density })
        compare([button.compactIcon, button.text], [true, ""])
        const icon = findChild(button, "lockIcon")
        compare(button.contentItem, icon)
        compare(icon.fillMode, Image.PreserveAspectFit)
        const pixels = row.icon * Screen.devicePixelRatio
        compare([icon.sourceSize.width, icon.sourceSize.height], [pixels, pixels])
        const padding = (row.side - row.icon) / 2
        compare([button.leftPadding, button.rightPadding, button.topPadding, button.bottomPadding],
                [padding, padding, padding, padding])
        compare([icon.width, icon.height], [row.icon, row.icon])
        verify(String(icon.source).endsWith(row.mode === "dark" ? "lock-open-dark.svg" : "lock-open.svg"))
        button.locked = true
        verify(String(icon.source).endsWith(row.mode === "dark" ? "lock-closed-dark.svg" : "lock-closed.svg"))
    }

    function test_fixed_square_data() {
        return test_content_data()
    }

    function test_fixed_square(row) {
        const layout = createTemporaryObject(rowComponent, testCase)
        const button = layout.button
        button.densityMode = row.density
        const s = row.side
        compare([button.implicitWidth, button.implicitHeight], [s, s])
        compare([button.Layout.minimumWidth, button.Layout.preferredWidth, button.Layout.maximumWidth], [s, s, s])
        compare([button.Layout.minimumHeight, button.Layout.preferredHeight, button.Layout.maximumHeight],
                [s, s, s])
        for (const size of [[300, 80], [8, 8], [600, 200]]) {
            layout.width = size[0]
            layout.height = size[1]
            testTools.waitForFrame(layout)
            compare([button.width, button.height], [s, s], String(size))
        }
        const free = createTemporaryObject(buttonComponent, testCase, { densityMode: row.density })
        compare([free.width, free.height], [s, s])
    }

    // A shown plain window at (100, 100) 800 x 600, locked.
    function lockedPlainWindow() {
        const window = createTemporaryObject(plainWindowComponent, null, { x: 100, y: 100 })
        showWindow(window)
        compare(geometryOf(window), { x: 100, y: 100, width: 800, height: 600 })
        compare(window.lock.geometryController, null)
        window.lock.locked = true
        compare(heldOf(window.lock), { x: 100, y: 100, width: 800, height: 600 })
        return window
    }

    function test_springs_back_data() {
        return [
            { tag: "moved", changes: { x: 150, y: 120 } },
            { tag: "resized", changes: { width: 900, height: 640 } },
            { tag: "narrowed only", changes: { width: 500 } },
            { tag: "moved and resized", changes: { y: 10, height: 300, x: 20, width: 1000 } }
        ]
    }

    // Also a plain window without windowGeometry is held.
    function test_springs_back(row) {
        const window = lockedPlainWindow()
        for (const name in row.changes) {
            window[name] = row.changes[name]
            expectHeld(window, { x: 100, y: 100, width: 800, height: 600 }, name)
        }
        compare(window.lock.correcting, false)
        // All at once, as one move and resize of the window system.
        for (const name in row.changes)
            window[name] = row.changes[name]
        expectHeld(window, { x: 100, y: 100, width: 800, height: 600 }, "at once")
        wait(20)
        compare(geometryOf(window), { x: 100, y: 100, width: 800, height: 600 })
    }

    function test_unlocking_writes_nothing() {
        const window = lockedPlainWindow()
        const spy = createTemporaryObject(spyComponent, testCase,
                                          { target: window, signalName: "xChanged" })
        window.lock.locked = false
        compare(spy.count, 0)
        window.x = 150
        window.width = 700
        wait(50)
        compare(geometryOf(window), { x: 150, y: 100, width: 700, height: 600 })
        compare(spy.count, 1)
        // Locking again holds where it now stands.
        window.lock.locked = true
        window.x = 400
        expectHeld(window, { x: 150, y: 100, width: 700, height: 600 })
    }

    // A lock that is locked from the start, or that gets its window while
    // locked, holds the window's geometry then rather than zeros.
    function test_locked_before_capture() {
        const window = createTemporaryObject(plainWindowComponent, null, { x: 100, y: 100, "lock.locked": true })
        compare(heldOf(window.lock), { x: 100, y: 100, width: 800, height: 600 })
        window.x = 300
        compare(geometryOf(window), { x: 100, y: 100, width: 800, height: 600 })

        const other = createTemporaryObject(plainWindowComponent, null, { x: 60, y: 70, width: 500, height: 400 })
        other.lock.targetWindow = null
        other.lock.locked = true
        other.lock.enforce()
        compare(heldOf(other.lock), { x: 0, y: 0, width: 0, height: 0 })
        other.lock.targetWindow = other
        compare(heldOf(other.lock), { x: 60, y: 70, width: 500, height: 400 })
        other.height = 100
        compare(geometryOf(other), { x: 60, y: 70, width: 500, height: 400 })
    }

    // While locked, the fitting rules of a ResponsiveWindow scale it by 1.25
    // about its centre and into the usable area; that becomes the held
    // geometry, to which a later move springs back.
    function test_fitting_rules_pass() {
        const window = createTemporaryObject(responsiveComponent, null)
        showWindow(window)
        tryCompare(window.windowGeometry, "initialized", true)
        const timer = findChild(window.windowGeometry, "screenTimer")
        tryVerify(() => !timer.running, 10000)
        window.x = 100
        window.y = 100
        tryVerify(() => !timer.running, 10000)
        compare(geometryOf(window), { x: 100, y: 100, width: 800, height: 600 })
        const lock = window.lock
        compare(lock.geometryController, window.windowGeometry)
        lock.locked = true

        Theme.uiScale = 1.25
        compare(geometryOf(window), { x: 8, y: 40, width: 1000, height: 750 })
        compare(heldOf(lock), { x: 8, y: 40, width: 1000, height: 750 })
        window.x = 300
        window.y = 200
        expectHeld(window, { x: 8, y: 40, width: 1000, height: 750 }, "moved")
        window.width = 1200
        expectHeld(window, { x: 8, y: 40, width: 1000, height: 750 }, "resized")
        // A stored geometry given back while locked is kept as well.
        window.windowGeometry.restore({ x: 208, y: 140, width: 900, height: 640,
                                        screen: { x: 8, y: 40, width: 1904, height: 1032, name: "Primary" } })
        compare(heldOf(lock), { x: 208, y: 140, width: 900, height: 640 })
        wait(50)
        compare(geometryOf(window), { x: 208, y: 140, width: 900, height: 640 })
        window.y = 500
        expectHeld(window, { x: 208, y: 140, width: 900, height: 640 }, "after the restore")
    }

    function test_without_window() {
        const lock = createTemporaryObject(bareLockComponent, testCase, { locked: true })
        compare([lock.visible, lock.width, lock.height], [false, 0, 0])
        compare(lock.geometryController, null)
        lock.capture()
        lock.enforce()
        compare(heldOf(lock), { x: 0, y: 0, width: 0, height: 0 })
        compare(lock.correcting, false)
    }
}
