import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// AdaptiveWindowGeometry and ResponsiveWindow on real offscreen windows on the
// two test screens: first size and screen, fitting into the usable area,
// re-fits after screen and area changes, the interface scale, and capture and
// restore of stored geometries. The areas come from the session fake:
// "Primary" {8, 40, 1904, 1032}, "Secondary" {1928, 40, 1264, 752}.
TestCase {
    id: testCase
    name: "AdaptiveWindowGeometry"

    readonly property var primaryArea: ({ x: 8, y: 40, width: 1904, height: 1032, name: "Primary" })
    readonly property var secondaryArea: ({ x: 1928, y: 40, width: 1264, height: 752, name: "Secondary" })

    Component {
        id: ownerComponent
        Window {
            width: 300
            height: 200
        }
    }

    Component {
        id: responsiveComponent
        ResponsiveWindow {
            width: 800
            height: 600
        }
    }

    Component {
        id: plainComponent
        Window {
            id: plainWindow
            readonly property alias adaptiveGeometry: adaptive
            width: 800
            height: 600
            AdaptiveWindowGeometry {
                id: adaptive
                targetWindow: plainWindow
            }
        }
    }

    Component {
        id: detachedComponent
        AdaptiveWindowGeometry {}
    }

    // A label outside every secondary window: it holds the application's font.
    Label {
        id: applicationFontLabel
    }

    Component { id: editorWindowComponent; ProjectEditorWindow {} }

    // Secondary windows as their openers make them before any data arrives.
    Component { id: builderWindowComponent; DiagnosticBuilderWindow {} }
    Component { id: runnerWindowComponent; DiagnosticRunnerWindow {} }
    Component { id: executionWindowComponent; ProjectExecutionWindow { session: null } }
    Component {
        id: pointSignalWindowComponent
        PointSignalWindow { deviceUuid: "dev"; port: 1; channelName: "A1"; caption: "Точка" }
    }
    Component { id: jsonViewerWindowComponent; JsonViewerWindow {} }
    Component { id: trafficLightWindowComponent; TrafficLightSettingsWindow {} }
    Component { id: recorderWindowComponent; RecorderWindow {} }
    Component {
        id: boundMinimumComponent
        ResponsiveWindow {
            width: 800
            height: 600
            minimumWidth: Theme.scaled(900)
            minimumHeight: Theme.scaled(600)
        }
    }

    function init() {
        // Every warning fails, except the offscreen plug-in's note at each
        // minimum size change of a shown window.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support propagateSizeHints\(\))/)
        projectSession.reset()
    }

    function cleanup() {
        Theme.uiScale = 1
        Theme.densityMode = "normal"
        Theme.viewportScale = 1
        projectSession.reset()
    }

    function geometryOf(window) {
        return { x: window.x, y: window.y, width: window.width, height: window.height }
    }

    function owner(screenIndex) {
        const screen = Qt.application.screens[screenIndex]
        const window = createTemporaryObject(ownerComponent, null,
                                             { screen: screen, x: screen.virtualX + 50, y: screen.virtualY + 60 })
        window.show()
        tryCompare(window, "visible", true)
        compare(window.screen.name, screen.name)
        return window
    }

    // A ResponsiveWindow (800 x 600 unless `properties` say otherwise), not shown.
    function responsive(properties) {
        const window = createTemporaryObject(responsiveComponent, null, properties || {})
        verify(window)
        return window
    }

    function timerOf(window) {
        return findChild(window.windowGeometry, "screenTimer")
    }

    // Waits until no re-fit is pending.
    function settle(window) {
        wait(10)
        tryVerify(() => !timerOf(window).running, 10000)
    }

    function showSettled(window) {
        window.show()
        tryCompare(window, "visible", true)
        settle(window)
    }

    // A window of its own size (952 x 516) centred on the primary area.
    function placedOnPrimary() {
        const window = responsive({ width: 952, height: 516, "windowGeometry.scaleInitialSize": false })
        showSettled(window)
        compare(geometryOf(window), { x: 484, y: 298, width: 952, height: 516 })
        return window
    }

    function test_responsive_window() {
        const window = responsive()
        const geometry = window.windowGeometry
        compare(geometry.targetWindow, window)
        compare(geometry.followInterfaceScale, true)
        compare([geometry.scaleInitialSize, geometry.scaleHeight, geometry.deferChanges], [true, true, false])
        compare(geometry.ready, true)
        compare([geometry.referenceWidth, geometry.referenceHeight], [800, 600])
        compare(window.contentItem.palette.window, Theme.controlPalette.window)
        compare(window.contentItem.palette.buttonText, Theme.controlPalette.buttonText)
        compare([geometry.visible, geometry.width, geometry.height], [false, 0, 0])
    }

    // Every text of Qt Quick Controls and every popup under `object` (its
    // items and the popups they declare) that holds the application's own
    // font (its size and family), which no interface scale changes. `counts`
    // counts the texts looked at.
    function applicationFontTexts(object, found, counts) {
        const appFont = applicationFontLabel.font
        const f = object.font
        const isControlText = f !== undefined && object.topInset !== undefined && typeof object.text === "string"
        const isPopup = f !== undefined && object.closePolicy !== undefined
        if (isControlText || isPopup) {
            if (isControlText)
                counts.texts += 1
            if (f.pixelSize === appFont.pixelSize && f.family === appFont.family)
                found.push((object.objectName || String(object)) + (isControlText ? " \"" + object.text + "\"" : ""))
        }
        // A closed popup resolves its items' fonts only when it opens; they
        // follow its own.
        if (isPopup)
            return found
        const data = object.data
        if (data !== undefined)
            for (let i = 0; i < data.length; ++i)
                if (data[i] && data[i] !== object)
                    applicationFontTexts(data[i], found, counts)
        return found
    }

    function test_hidden_window_laid_out_anew_when_shown_data() {
        return [
            { tag: "scale raised while hidden", scales: [1.4, 1.5], densities: ["normal", "normal"] },
            { tag: "density changed while hidden", scales: [1.5, 1.5], densities: ["compact", "normal"] }
        ]
    }

    // A window hidden while the scale or the density changes comes back at
    // the same size with its buttons at their new widths, not cut to the old.
    function test_hidden_window_laid_out_anew_when_shown(data) {
        ignoreWarning("This plugin does not support raise()")
        Theme.uiScale = data.scales[0]
        Theme.densityMode = data.densities[0]
        const w = createTemporaryObject(editorWindowComponent, testCase)
        verify(w !== null)
        w.presentKeepingState()
        tryCompare(w, "visible", true)
        testTools.waitForFrame(w.contentItem)
        w.close()
        tryCompare(w, "visible", false)
        Theme.uiScale = data.scales[1]
        Theme.densityMode = data.densities[1]
        ignoreWarning("This plugin does not support raise()")
        w.presentKeepingState()
        tryCompare(w, "visible", true)
        testTools.waitForFrame(w.contentItem)
        for (const name of ["addGroupButton", "addObjectButton", "newQuickPointButton", "attachPointsButton",
                            "importBranchButton", "exportBranchButton"]) {
            const button = findChild(w.contentItem, name)
            verify(button !== null, name)
            tryVerify(() => button.width >= button.implicitWidth - 0.5, 3000,
                      name + " " + button.width + " wide of " + button.implicitWidth)
        }
    }

    function test_secondary_window_texts_follow_the_interface_scale_data() {
        // [name, component, the window raises itself on showing, the dialog
        // that notes a binding loop when it is made at 150 %]
        const windows = [
            ["diagnostic builder", builderWindowComponent, false, "DiagnosticBuilderUnsavedDialog"],
            ["diagnostic runner", runnerWindowComponent, false, ""],
            ["project execution", executionWindowComponent, true, ""],
            ["point signal", pointSignalWindowComponent, false, ""],
            ["JSON viewer", jsonViewerWindowComponent, false, ""],
            ["traffic light settings", trafficLightWindowComponent, false, "AppDialog"]
        ]
        const rows = []
        for (const w of windows)
            for (const scale of [1, 1.5])
                rows.push({ tag: w[0] + " " + (scale * 100) + " %", component: w[1], scale: scale,
                            raises: w[2], dialogLoop: scale > 1 ? w[3] : "" })
        return rows
    }

    // A secondary window is a plain Window, which hands its Controls texts the
    // application's font (12 px at every scale). Its content and its popups
    // carry a font of the interface scale instead; none keeps the
    // application's.
    function test_secondary_window_texts_follow_the_interface_scale(row) {
        Theme.uiScale = row.scale
        if (row.raises)
            ignoreWarning("This plugin does not support raise()")
        if (row.dialogLoop !== "")
            ignoreWarning(new RegExp("QML " + row.dialogLoop + ": Binding loop detected for property \"implicitHeight\"$"))
        const window = createTemporaryObject(row.component, testCase)
        verify(window !== null)
        window.show()
        verify(waitForRendering(window.contentItem))
        const counts = { texts: 0 }
        // The content item's data hold the window's own items and popups.
        compare(applicationFontTexts(window.contentItem, [], counts), [])
        verify(counts.texts > 0, "texts looked at")
        window.close()
    }

    function test_completion_data() {
        return [
            { tag: "reference from the window's size", size: [700, 500], reference: [0, 0], expected: [700, 500] },
            { tag: "window without a size", size: [0, 0], reference: [0, 0], expected: [1000, 700] },
            { tag: "negative reference replaced", size: [640, 0], reference: [-1, -1], expected: [640, 700] },
            { tag: "reference given", size: [700, 500], reference: [1100, 720], expected: [1100, 720] }
        ]
    }

    function test_completion(row) {
        const window = createTemporaryObject(ownerComponent, null,
                                             { width: row.size[0], height: row.size[1],
                                               minimumWidth: 120, minimumHeight: 90 })
        Theme.uiScale = 1.25
        const geometry = createTemporaryObject(detachedComponent, testCase,
                                               { targetWindow: window, referenceWidth: row.reference[0],
                                                 referenceHeight: row.reference[1] })
        compare(geometry.ready, true)
        compare([geometry.referenceWidth, geometry.referenceHeight], row.expected)
        compare([geometry.baseMinimumWidth, geometry.baseMinimumHeight], [120, 90])
        compare(geometry.lastInterfaceScale, 1.25)
        compare(geometry.initialized, false)
    }

    function test_without_a_window_nothing_happens() {
        const geometry = createTemporaryObject(detachedComponent, testCase)
        compare(geometry.ready, false)
        geometry.prepare(false)
        geometry.restore({ x: 1, y: 2, width: 300, height: 200, screen: primaryArea })
        geometry.applyInterfaceScale()
        compare(geometry.capture(), null)
        compare(geometry.initialized, false)
        compare(projectSession.calls.length, 0)
    }

    // The first showing takes the reference size (times the interface scale)
    // scaled to the area of the owner's screen, centred there; without an
    // owner, the screen under the window.
    function test_first_showing_data() {
        return [
            { tag: "owner on the primary screen", owner: 0, scale: 1, screen: "Primary",
              geometry: { x: 564, y: 259, width: 793, height: 595 } },
            { tag: "owner on the secondary screen", owner: 1, scale: 1, screen: "Secondary",
              geometry: { x: 2297, y: 199, width: 527, height: 434 } },
            { tag: "no owner, window on the secondary screen", owner: -1, x: 2000, scale: 1, screen: "Secondary",
              geometry: { x: 2297, y: 199, width: 527, height: 434 } },
            { tag: "interface scale 1.25", owner: 0, scale: 1.25, screen: "Primary",
              geometry: { x: 464, y: 184, width: 992, height: 744 } }
        ]
    }

    function test_first_showing(row) {
        Theme.uiScale = row.scale
        const properties = row.owner >= 0 ? { transientParent: owner(row.owner) } : { x: row.x, y: 100 }
        const window = responsive(properties)
        compare(window.windowGeometry.initialized, false)
        showSettled(window)
        compare(geometryOf(window), row.geometry)
        compare(window.screen.name, row.screen)
        compare(window.windowGeometry.initialized, true)
        compare(window.windowGeometry.previousArea.name, row.screen)
        const first = projectSession.callsOf("availableWindowGeometry")[0]
        compare(first.args[1], true, "the first fitting prefers the owner's screen")
    }

    // Own minimum 1500 x 500 on the secondary area (1264 wide): the capped
    // minimum is written, the base minimum kept, and it returns on the larger
    // primary area. Only changes that apply does not make reach the base.
    function test_minimum_larger_than_the_area() {
        const window = responsive({ transientParent: owner(1), width: 1600, height: 600,
                                    minimumWidth: 1500, minimumHeight: 500 })
        const geometry = window.windowGeometry
        showSettled(window)
        compare(window.screen.name, "Secondary")
        compare(window.width, 1264)
        compare(window.minimumWidth, 1264)
        compare(window.minimumHeight, 500)
        compare([geometry.baseMinimumWidth, geometry.baseMinimumHeight], [1500, 500])

        window.x = 100
        tryCompare(window, "minimumWidth", 1500)
        settle(window)
        compare(window.screen.name, "Primary")
        compare(window.width, 1904)
        compare(geometry.baseMinimumWidth, 1500)

        window.minimumHeight = 550
        compare(geometry.baseMinimumHeight, 550)
    }

    function test_minimum_follows_the_scale_data() {
        return [
            { tag: "recorder", component: recorderWindowComponent, minimum: [980, 660] },
            { tag: "diagnostic runner", component: runnerWindowComponent, minimum: [760, 620] },
            { tag: "own binding", component: boundMinimumComponent, minimum: [900, 600] }
        ]
    }

    // A window whose scaled minimum is larger than the secondary area
    // (1264 x 752) at 150 % is held to the area there; its own minimum comes
    // back with every later scale and on the larger primary area.
    function test_minimum_follows_the_scale(row) {
        const minimumAt = () => [Math.min(Theme.scaled(row.minimum[0]), window.screen.name === "Secondary" ? 1264 : 1904),
                                 Math.min(Theme.scaled(row.minimum[1]), window.screen.name === "Secondary" ? 752 : 1032)]
        Theme.uiScale = 1.5
        const window = createTemporaryObject(row.component, null, { transientParent: owner(1) })
        verify(window !== null)
        showSettled(window)
        compare(window.screen.name, "Secondary")
        compare([window.minimumWidth, window.minimumHeight], minimumAt())

        Theme.uiScale = 1
        compare([window.minimumWidth, window.minimumHeight], row.minimum)
        Theme.uiScale = 1.5
        compare([window.minimumWidth, window.minimumHeight], minimumAt())

        window.x = 100
        settle(window)
        compare(window.screen.name, "Primary")
        compare([window.minimumWidth, window.minimumHeight], [Theme.scaled(row.minimum[0]), Theme.scaled(row.minimum[1])])
        // The window shrinks by the ratio, not held at the minimum of 150 %.
        const before = [window.width, window.height]
        Theme.uiScale = 1
        compare([window.minimumWidth, window.minimumHeight], row.minimum)
        fuzzyCompare(window.width, Math.max(row.minimum[0], before[0] / 1.5), 1)
        fuzzyCompare(window.height, Math.max(row.minimum[1], before[1] / 1.5), 1)
    }

    // Moved by the user to the other screen: the size is carried in
    // proportion, the position stays where it was put.
    function test_move_to_the_other_screen() {
        const window = placedOnPrimary()
        projectSession.reset()
        window.x = 2220
        tryCompare(window, "width", 632)
        compare(geometryOf(window), { x: 2220, y: 298, width: 632, height: 376 })
        compare(window.screen.name, "Secondary")
        compare(window.windowGeometry.previousArea.name, "Secondary")
        compare(projectSession.callsOf("availableWindowGeometry").map(call => call.args[1]), [false])
    }

    // Re-fits as the screen notifications give them, with scripted areas.
    function test_refit_on_area_change_data() {
        return [
            { tag: "same screen, smaller area: moved and sized in proportion",
              area: { x: 8, y: 40, width: 952, height: 516, name: "Primary" },
              geometry: { x: 246, y: 169, width: 476, height: 258 } },
            { tag: "another screen's area: sized in proportion, position kept",
              area: { x: 8, y: 40, width: 952, height: 516, name: "Elsewhere" },
              geometry: { x: 484, y: 298, width: 476, height: 258 } },
            { tag: "equal area of another screen: fitted in place",
              area: { x: 8, y: 40, width: 1904, height: 1032, name: "Elsewhere" },
              geometry: { x: 484, y: 298, width: 952, height: 516 } },
            { tag: "no screen: unchanged", area: {}, geometry: { x: 484, y: 298, width: 952, height: 516 } },
            { tag: "invalid area: unchanged", area: { x: 8, y: 40, width: 0, height: 516, name: "Primary" },
              geometry: { x: 484, y: 298, width: 952, height: 516 } }
        ]
    }

    function test_refit_on_area_change(row) {
        const window = placedOnPrimary()
        const before = window.windowGeometry.previousArea
        projectSession.scriptedArea = row.area
        window.windowGeometry.prepare(true)
        compare(geometryOf(window), row.geometry)
        const valid = row.area.width > 0
        compare(window.windowGeometry.previousArea, valid ? row.area : before)
    }

    // Five screen notifications in a row give one re-fit after the timer.
    function test_burst_of_screen_notifications() {
        const window = placedOnPrimary()
        const screenInfo = findChild(window.windowGeometry, "screenConnections").target
        verify(screenInfo)
        projectSession.reset()
        projectSession.scriptedArea = { x: 8, y: 40, width: 952, height: 516, name: "Primary" }
        const notifications = ["widthChanged", "heightChanged", "desktopGeometryChanged", "widthChanged",
                               "desktopGeometryChanged"]
        for (const signal of notifications) {
            screenInfo[signal]()
            wait(1)
            verify(timerOf(window).running)
        }
        compare(projectSession.calls.length, 0)
        compare(window.width, 952)
        tryCompare(window, "width", 476, 10000)
        wait(200)
        compare(projectSession.calls.length, 1)
        compare(projectSession.calls[0].args[1], false)
        compare(geometryOf(window), { x: 246, y: 169, width: 476, height: 258 })
    }

    function test_defer_changes() {
        const window = placedOnPrimary()
        const geometry = window.windowGeometry
        geometry.deferChanges = true
        projectSession.scriptedArea = { x: 8, y: 40, width: 952, height: 516, name: "Primary" }
        geometry.prepare(true)
        Theme.uiScale = 1.5
        compare(geometryOf(window), { x: 484, y: 298, width: 952, height: 516 })
        compare(timerOf(window).running, false)
        geometry.deferChanges = false
        compare(timerOf(window).running, true)
        tryCompare(window, "width", 476)
        compare(geometryOf(window), { x: 246, y: 169, width: 476, height: 258 })
    }

    // First shown maximised: fitted first when back to Windowed, with its
    // first size at the position it has. (The offscreen plug-in keeps no
    // normal geometry for a window created maximised: it comes back at the
    // screen's corner, and is pulled inside the area.)
    function test_maximised_at_first_showing() {
        const window = responsive({ x: 300, y: 200 })
        const geometry = window.windowGeometry
        window.showMaximized()
        tryCompare(window, "visible", true)
        compare(window.visibility, Window.Maximized)
        settle(window)
        compare(geometry.initialized, false)
        compare(geometry.previousArea, primaryArea)
        verify(window.width > 1800, "maximised fills the screen")

        window.showNormal()
        tryCompare(window, "visibility", Window.Windowed)
        settle(window)
        compare(geometry.initialized, true)
        compare(geometryOf(window), { x: 8, y: 40, width: 793, height: 595 })
    }

    // A visible 800 x 600 window at (100, 100) on the primary screen.
    function scaledWindow() {
        const window = responsive({ "windowGeometry.scaleInitialSize": false })
        showSettled(window)
        window.x = 100
        window.y = 100
        settle(window)
        compare(geometryOf(window), { x: 100, y: 100, width: 800, height: 600 })
        return window
    }

    function test_interface_scale_grows_about_the_centre() {
        const window = scaledWindow()
        // {0, 25, 1000, 750} before fitting; the area begins at (8, 40).
        Theme.uiScale = 1.25
        compare(geometryOf(window), { x: 8, y: 40, width: 1000, height: 750 })
        compare(window.windowGeometry.lastInterfaceScale, 1.25)
        Theme.viewportScale = 0.8
        compare(geometryOf(window), { x: 108, y: 115, width: 800, height: 600 })
        compare(window.minimumWidth, 0, "the minimum size is not scaled")
    }

    // Changes the window cannot follow are consumed: the next change is
    // measured from them, never from the scale before.
    function test_interface_scale_changes_not_followed_data() {
        return [
            { tag: "under 0.1 %", scale: 1.0009, geometry: { x: 100, y: 100, width: 800, height: 600 } },
            { tag: "while hidden", scale: 1.25, hide: true, geometry: { x: 100, y: 100, width: 800, height: 600 } },
            { tag: "while maximised", scale: 1.25, maximise: true, geometry: { x: 100, y: 100, width: 800, height: 600 } },
            { tag: "while changes are deferred", scale: 1.25, defer: true,
              geometry: { x: 100, y: 100, width: 800, height: 600 } },
            { tag: "not following", scale: 1.25, notFollowing: true,
              geometry: { x: 100, y: 100, width: 800, height: 600 } }
        ]
    }

    function test_interface_scale_changes_not_followed(row) {
        const window = scaledWindow()
        const geometry = window.windowGeometry
        if (row.hide)
            window.hide()
        if (row.maximise) {
            window.showMaximized()
            tryCompare(window, "visibility", Window.Maximized)
        }
        if (row.defer)
            geometry.deferChanges = true
        if (row.notFollowing)
            geometry.followInterfaceScale = false
        Theme.uiScale = row.scale
        compare(geometry.lastInterfaceScale, row.scale)
        if (row.hide)
            showSettled(window)
        if (row.maximise) {
            window.showNormal()
            tryCompare(window, "visibility", Window.Windowed)
            settle(window)
        }
        if (row.defer) {
            geometry.deferChanges = false
            settle(window)
        }
        geometry.followInterfaceScale = true
        compare(geometryOf(window), row.geometry)
        // The next change grows the window by its own ratio only.
        Theme.uiScale = row.scale * 1.2
        compare(geometryOf(window), { x: 20, y: 40, width: 960, height: 720 })
    }

    function test_plain_window_does_not_follow_the_scale() {
        const window = createTemporaryObject(plainComponent, null)
        window.show()
        tryVerify(() => window.adaptiveGeometry.initialized)
        const before = geometryOf(window)
        compare(before, { x: 564, y: 259, width: 793, height: 595 })
        Theme.uiScale = 1.5
        compare(geometryOf(window), before)
        compare(window.adaptiveGeometry.lastInterfaceScale, 1.5)
    }

    // Captured on one screen, moved to the other, restored where it was.
    function test_capture_and_restore_round_trip() {
        const window = responsive({ transientParent: owner(1) })
        showSettled(window)
        window.x = 2000
        window.y = 90
        settle(window)
        const stored = JSON.parse(JSON.stringify(window.windowGeometry.capture()))
        compare(stored, { x: 2000, y: 90, width: 527, height: 434, screen: secondaryArea })

        window.x = 400
        tryVerify(() => window.windowGeometry.previousArea.name === "Primary")
        settle(window)
        compare(window.screen.name, "Primary")
        projectSession.reset()
        window.windowGeometry.restore(stored)
        compare(geometryOf(window), { x: 2000, y: 90, width: 527, height: 434 })
        const call = projectSession.callsOf("availableWindowGeometry")[0]
        compare([call.args[1], call.args[2]], [true, "Secondary"])
        settle(window)
        compare(window.screen.name, "Secondary")
        compare(geometryOf(window), { x: 2000, y: 90, width: 527, height: 434 })
    }

    function test_capture_without_a_screen() {
        const window = placedOnPrimary()
        projectSession.scriptedArea = {}
        compare(window.windowGeometry.capture(), { x: 484, y: 298, width: 952, height: 516, screen: {} })
    }

    // A stored screen that no longer exists: the owner's screen, else the
    // screen under the window, at the same relative place and size.
    function test_restore_on_a_vanished_screen_data() {
        return [
            { tag: "owner on the secondary screen", owner: 1,
              geometry: { x: 2244, y: 228, width: 632, height: 376 }, screen: "Secondary" },
            { tag: "no owner, window on the primary screen", owner: -1,
              geometry: { x: 484, y: 298, width: 952, height: 516 }, screen: "Primary" }
        ]
    }

    function test_restore_on_a_vanished_screen(row) {
        const window = responsive(row.owner >= 0 ? { transientParent: owner(row.owner) } : { x: 100, y: 100 })
        const geometry = window.windowGeometry
        geometry.restore({ x: 480, y: 260, width: 960, height: 520,
                           screen: { x: 0, y: 0, width: 1920, height: 1040, name: "Gone" } })
        compare(geometry.initialized, true)
        compare(geometryOf(window), row.geometry)
        compare(geometry.previousArea.name, row.screen)
        showSettled(window)
        compare(geometryOf(window), row.geometry)
    }

    // Stored records damaged by hand: restore never throws and takes the
    // fallbacks. The window has the minimum size 0 unless `minimum` is given.
    function test_restore_damaged_record_data() {
        const unchanged = { x: 484, y: 298, width: 952, height: 516 }
        return [
            { tag: "null", stored: null, geometry: unchanged },
            { tag: "empty object", stored: {}, name: "", geometry: { x: 640, y: 336, width: 640, height: 440 } },
            { tag: "empty object, minimum size", stored: {}, minimum: [300, 200], name: "",
              geometry: { x: 810, y: 456, width: 300, height: 200 } },
            { tag: "a text", stored: "x=1", name: "", geometry: { x: 640, y: 336, width: 640, height: 440 } },
            { tag: "position not numbers", name: "Primary",
              stored: { x: "left", y: null, width: 500, height: 300, screen: primaryArea },
              geometry: { x: 710, y: 406, width: 500, height: 300 } },
            { tag: "size infinite and negative", name: "Primary",
              stored: { x: 100, y: 100, width: Infinity, height: -5, screen: primaryArea },
              geometry: { x: 100, y: 100, width: 640, height: 440 } },
            { tag: "size missing, minimum size", minimum: [300, 200], name: "Primary",
              stored: { x: 100, y: 100, screen: primaryArea }, geometry: { x: 100, y: 100, width: 300, height: 200 } },
            { tag: "empty screen", name: "", stored: { x: 100, y: 100, width: 500, height: 300, screen: {} },
              geometry: { x: 100, y: 100, width: 500, height: 300 } },
            { tag: "screen as a text", name: "",
              stored: { x: 100, y: 100, width: 500, height: 300, screen: "Secondary" },
              geometry: { x: 100, y: 100, width: 500, height: 300 } },
            { tag: "screen name a number", name: "2",
              stored: { x: 100, y: 100, width: 500, height: 300,
                        screen: { x: 8, y: 40, width: 1904, height: 1032, name: 2 } },
              geometry: { x: 100, y: 100, width: 500, height: 300 } },
            { tag: "screen name an object", name: "",
              stored: JSON.parse('{"x": 100, "y": 100, "width": 500, "height": 300, "screen": '
                                 + '{"x": 8, "y": 40, "width": 1904, "height": 1032, "name": {"toString": 1}}}'),
              geometry: { x: 100, y: 100, width: 500, height: 300 } },
            { tag: "screen of no size", name: "Secondary",
              stored: { x: 100, y: 100, width: 500, height: 300,
                        screen: { x: 1928, y: 40, width: 0, height: 0, name: "Secondary" } },
              geometry: { x: 1928, y: 100, width: 500, height: 300 } },
            { tag: "geometry far outside", name: "Primary",
              stored: { x: -1e9, y: 1e9, width: 1e9, height: 300, screen: primaryArea },
              geometry: { x: 8, y: 772, width: 1904, height: 300 } }
        ]
    }

    function test_restore_damaged_record(row) {
        const window = placedOnPrimary()
        if (row.minimum) {
            window.minimumWidth = row.minimum[0]
            window.minimumHeight = row.minimum[1]
        }
        projectSession.reset()
        window.windowGeometry.restore(row.stored)
        compare(geometryOf(window), row.geometry)
        const calls = projectSession.callsOf("availableWindowGeometry")
        if (row.name === undefined) {
            compare(calls.length, 0)
        } else {
            compare(calls.length, 1)
            compare(calls[0].args[2], row.name)
        }
    }
}
