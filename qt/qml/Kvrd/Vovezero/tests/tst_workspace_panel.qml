import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// WorkspacePanel, the frame of a customizable workspace's panel: the shared
// frame of a tab group, header tools inline and stacked, a body held at its
// panel's minimum size with scroll bars (none when the content scrolls
// itself), host texts shown as plain text, the panel's window closing into
// the dock; WorkspaceScrollPanel's least content width and its footer. The
// look check draws headers with and without stacked tools, a tab group, a
// drop preview with its label and an edge strip, light and dark.
TestCase {
    id: testCase
    name: "WorkspacePanel"
    when: windowShown
    visible: true
    width: 1000
    height: 600

    Component {
        id: hostComponent
        WorkspaceTestHost {}
    }

    // The host's tools of panel 0, outside the workspace (not a panel).
    Component {
        id: toolsComponent
        Rectangle {
            objectName: "tools"
            implicitWidth: 150
            implicitHeight: 24
            color: "#808080"
        }
    }

    property Item tools: null

    Component {
        id: scrollComponent
        WorkspaceScrollPanel {
            id: view
            property alias column: column
            width: 200
            height: 150
            Column {
                id: column
                width: parent.width
                Rectangle {
                    width: parent.width
                    height: 600
                }
            }
        }
    }

    // A form of `formHeight` with its command row in the footer.
    Component {
        id: footerComponent
        WorkspaceScrollPanel {
            id: form
            property real formHeight: 100
            width: 200
            height: 300
            padding: 12
            minimumContentWidth: 100
            Rectangle {
                objectName: "formContent"
                width: parent.width
                height: form.formHeight
            }
            footer: Rectangle {
                objectName: "formButtons"
                implicitHeight: 30
            }
        }
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
        testTools.removeSetting("CustomWorkspace")
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function settle(ws) {
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
    }

    function makeHost(props) {
        tools = createTemporaryObject(toolsComponent, testCase)
        const p = props || {}
        if (p.panelHeaderTools === undefined)
            p.panelHeaderTools = [tools]
        const ws = createTemporaryObject(hostComponent, testCase, p)
        verify(ws)
        settle(ws)
        return ws
    }

    function frame(ws, key) {
        const f = ws.frameFor(key)
        verify(f, key + " has a frame")
        return f
    }

    function pane(name) {
        return { type: "panel", panel: name }
    }

    function test_shared_frame_in_tab_group() {
        testTools.setSetting("CustomWorkspace/Test/stateJson", JSON.stringify({
            version: 2,
            tree: { type: "split", orientation: 1, ratio: 0.5,
                    first: { type: "tabs", panels: ["panel0", "panel1"], activePanel: "panel0" }, second: pane("panel2") }
        }))
        const ws = makeHost()
        const f = frame(ws, "panel0")
        verify(f.sharedFrame)
        compare(findChild(ws, "dockTab_panel0").text, "Параметры")
        compare(findChild(ws, "dockTab_panel1").text, "График")
        verify(!f.headerItem.visible)
        compare([f.border.width, f.radius], [0, 0])
        const host = f.headerToolsItem
        verify(host.visible)
        compare(testCase.tools.parent, host)
        compare(host.y, 6)
        compare(host.x, f.width - 13 - 150)
        compare(f.bodyItem.y, 6 + 24 + 6)
        // A single docked panel has no frame line either; a floating one has.
        const single = frame(ws, "panel2")
        verify(!single.sharedFrame)
        compare(single.border.width, 0)
        verify(single.headerItem.visible)
        compare(single.bodyItem.y, single.headerItem.height)
        ws.detachPanel("panel2", 300, 300)
        settle(ws)
        tryCompare(single.floatingWindow, "visible", true)
        compare(single.border.width, Theme.borderWidth)
        compare(single.radius, Theme.forDensity(Theme.densityMode).panelRadius)
        compare(single.border.color, Theme.subtleBorderColor)
    }

    function test_header_tools_data() {
        return [
            { tag: "inline", weights: [700, 100, 100], stacked: false },
            { tag: "stacked", weights: [100, 700, 100], stacked: true }
        ]
    }

    function test_header_tools(row) {
        const ws = makeHost({ initialWeights: row.weights })
        const f = frame(ws, "panel0")
        compare(f.stackedTools, row.stacked)
        compare(f.stackedTools, f.width < 150 + 220)
        const header = f.headerItem
        const rowItem = f.headerRowItem
        const host = f.headerToolsItem
        compare(rowItem.height, Math.max(Theme.metric("titleBarHeight", Theme.densityMode), row.stacked ? 0 : 24))
        compare(header.height, rowItem.height + 4 + (row.stacked ? 24 + 6 : 0))
        compare(f.bodyItem.y, header.y + header.height)
        compare(host.height, 24)
        if (row.stacked) {
            compare(host.x, 13)
            compare(host.y, header.y + rowItem.height + 4)
            compare(host.width, Math.min(150, Math.max(0, f.width - 26)))
            compare(rowItem.anchors.rightMargin, 12)
        } else {
            compare(host.x, f.width - 13 - 150)
            compare(host.y, header.y + 2 + (rowItem.height - 24) / 2)
            compare(rowItem.anchors.rightMargin, 12 + 150 + 8)
        }
        compare(testCase.tools.width, Math.min(150, host.width))
    }

    function test_body_minimum_size_data() {
        return [
            { tag: "minimum width", widths: [430], heights: [], owns: [], width: 430, hBar: true, vBar: false },
            { tag: "minimum height", widths: [], heights: [900], owns: [], height: 900, hBar: false, vBar: true },
            { tag: "content scrolls itself", widths: [430], heights: [900], owns: [true], hBar: false, vBar: false }
        ]
    }

    function test_body_minimum_size(row) {
        const ws = makeHost({ width: 900, panelMinimumWidths: row.widths, panelMinimumHeights: row.heights,
                              panelOwnsScrolling: row.owns })
        const f = frame(ws, "panel0")
        const body = f.bodyItem
        verify(body.width < 430 && body.height < 900)
        compare(body.contentWidth, row.width || body.width)
        compare(body.contentHeight, row.height || body.height)
        compare(ws.items[0].width, body.contentWidth)
        compare(ws.items[0].height, body.contentHeight)
        compare(f.horizontalBar.visible, row.hBar)
        compare(f.verticalBar.visible, row.vBar)
        compare(body.interactive, !row.owns.length)
        if (row.hBar) {
            body.contentX = 50
            compare(body.contentX, 50)
        }
    }

    function test_host_texts_are_plain() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        const ws = makeHost({
            panelTitles: [markup, "<b>Вторая</b>", "Третья"],
            panelCounters: [markup, 12],
            panelHelpTexts: ["", "Справка по графику"]
        })
        const f0 = frame(ws, "panel0")
        const f1 = frame(ws, "panel1")
        compare(f0.titleItem.text, markup)
        compare(f0.titleItem.textFormat, Text.PlainText)
        compare(f0.counterItem.text, markup)
        compare(f0.counterItem.textFormat, Text.PlainText)
        verify(!f0.helpButton.visible)
        compare(f1.counterItem.text, "12")
        verify(f1.helpButton.visible)
        compare(f1.helpButton.helpTitle, "<b>Вторая</b>")
        compare(f1.helpButton.helpText, "Справка по графику")
        verify(!f0.iconItem.visible)
        compare(f0.floatingWindow.title, markup)
        // The strip's tab and the tab group show the title too.
        ws.collapsePanels(["panel0"], 2)
        settle(ws)
        compare(findChild(ws, "edgeStripTab_panel0").text, markup)
        wait(300)
        compare(probe.connections, 0)
    }

    function test_icon() {
        const ws = makeHost({ panelIcons: [Theme.settingsIconSource] })
        const icon = frame(ws, "panel0").iconItem
        verify(icon.visible)
        compare([icon.width, icon.height], [16, 16])
        compare(icon.sourceSize.width, 16 * Screen.devicePixelRatio)
        compare(frame(ws, "panel0").titleItem.x, 16 + 8)
        verify(!frame(ws, "panel1").iconItem.visible)
        compare(frame(ws, "panel1").titleItem.x, 0)
    }

    function test_window_close_docks_and_moves_save() {
        const ws = makeHost()
        const f = frame(ws, "panel1")
        ws.detachPanel("panel1", 300, 300)
        settle(ws)
        const win = f.floatingWindow
        tryCompare(win, "visible", true)
        compare(win.minimumWidth, 280)
        compare(win.minimumHeight, 220)
        compare(win.color, Theme.backgroundColor)
        ws.saveTimer.stop()
        win.x += 30
        tryCompare(ws.saveTimer, "running", true)
        win.close()
        settle(ws)
        verify(!win.visible)
        compare(ws.floatingPanels.panel1, false)
        compare(f.parent, ws.layoutObject.slotForPanel("panel1"))
        verify(ws.savedGeometries.panel1 !== undefined)
        compare(ws.savedGeometries.panel1.x, win.x)
    }

    function test_floating_double_click_maximises_window() {
        const ws = makeHost()
        const f = frame(ws, "panel1")
        ws.detachPanel("panel1", 300, 300)
        settle(ws)
        const win = f.floatingWindow
        tryCompare(win, "visible", true)
        testTools.waitForFrame(win.contentItem)
        mouseDoubleClickSequence(f.dragArea, 30, 8)
        tryCompare(win, "visibility", Window.Maximized)
        compare(ws.layoutObject.maximizedPanel, "")
        mouseDoubleClickSequence(f.dragArea, 30, 8)
        tryCompare(win, "visibility", Window.Windowed)
    }

    function test_tool_tip_text() {
        const ws = makeHost()
        const area = frame(ws, "panel0").dragArea
        const tip = frame(ws, "panel0").headerToolTip
        compare(tip.text, "Параметры – перетащить; к краю – свернуть; ПКМ – действия")
        verify(!tip.active)
        mouseMove(area, 30, 8)
        tryCompare(tip, "active", true)
        mousePress(area, 30, 8)
        verify(!tip.active)
        mouseRelease(area, 30, 8)
    }

    function test_scroll_panel_data() {
        return [
            { tag: "default minimum", minimum: undefined, width: 320, hBar: true },
            { tag: "no minimum", minimum: 0, width: 0, hBar: false }
        ]
    }

    function test_scroll_panel(row) {
        const props = row.minimum === undefined ? {} : { minimumContentWidth: row.minimum }
        const view = createTemporaryObject(scrollComponent, testCase, props)
        verify(view)
        compare(view.minimumContentWidth, row.minimum === undefined ? 320 : 0)
        const expected = row.width > 0 ? row.width : view.availableWidth
        compare(view.contentWidth, expected)
        compare(view.column.width, expected)
        compare(view.rightPadding, view.verticalBar.implicitWidth + 6)
        compare(view.bottomPadding, view.horizontalBar.implicitHeight + 4)
        tryCompare(view.verticalBar, "visible", true)
        compare(view.horizontalBar.visible, row.hBar)
        compare(view.verticalBar.x, view.width - view.verticalBar.width)
        compare(view.verticalBar.height, view.availableHeight)
        compare(view.horizontalBar.y, view.height - view.horizontalBar.height)
        compare(view.horizontalBar.width, view.availableWidth)
        const flick = view.contentItem
        flick.contentY = 100
        compare(flick.contentY, 100)
        if (row.hBar) {
            flick.contentX = 60
            compare(flick.contentX, 60)
        }
    }

    // A footer follows a short form and stays in view under a long one, in
    // either case below the content and the horizontal bar, as wide as the
    // content area; a hidden footer gives its room back.
    function test_scroll_panel_footer_data() {
        return [
            { tag: "short form", formHeight: 100, width: 200, footerY: 12 + 100 + 4 + 10 + 10 },
            { tag: "long form", formHeight: 900, width: 200, footerY: 300 - 12 - 30 },
            { tag: "long form, narrow", formHeight: 900, width: 90, footerY: 300 - 12 - 30 }
        ]
    }

    function test_scroll_panel_footer(row) {
        const view = createTemporaryObject(footerComponent, testCase, { formHeight: row.formHeight, width: row.width })
        verify(view)
        const footer = view.footer
        compare(footer.parent, view)
        compare(footer.x, view.leftPadding)
        compare(footer.width, view.availableWidth)
        compare(footer.y, row.footerY)
        compare(view.bottomPadding, view.horizontalBar.implicitHeight + 4 + 10 + 30 + 12)
        verify(footer.y + footer.height <= view.height)
        verify(view.horizontalBar.y >= view.topPadding + Math.min(view.contentHeight, view.availableHeight))
        verify(view.horizontalBar.y + view.horizontalBar.height <= footer.y,
               "the bar " + view.horizontalBar.y + " above the footer " + footer.y)
        compare(view.horizontalBar.visible, row.width < 100 + 12 + view.rightPadding)
        if (row.formHeight > view.height) {
            const flick = view.contentItem
            flick.contentY = flick.contentHeight - flick.height
            compare(footer.y, row.footerY)
            const content = findChild(view, "formContent")
            const bottom = content.mapToItem(view, 0, content.height).y
            compare(bottom, view.height - view.bottomPadding)
        }
        footer.visible = false
        compare(view.bottomPadding, view.horizontalBar.implicitHeight + 4)
        compare(view.horizontalBar.y, view.height - view.horizontalBar.height)
    }

    // Look check (Xvfb) -----------------------------------------------------------------------------

    component LookTools: Rectangle {
        implicitWidth: 120
        implicitHeight: 22
        radius: 3
        color: Theme.controlColor
        border.color: Theme.controlBorderColor
        border.width: 1
    }

    component LookPanel: Rectangle {
        property string caption: ""
        color: Theme.panelColor
        Text {
            x: 10
            y: 10
            text: parent.caption
            textFormat: Text.PlainText
            color: Theme.secondaryTextColor
        }
    }

    Component {
        id: lookComponent
        Window {
            id: lookWindow
            property alias workspace: lookWorkspace
            readonly property int graphicsApi: lookWorkspace.GraphicsInfo.api
            width: 1000
            height: 560
            color: Theme.backgroundColor
            title: "Customizable workspace"

            CustomizableWorkspace {
                id: lookWorkspace
                anchors.fill: parent
                anchors.margins: 10
                settingsKey: "Look"
                panelTitles: ["Параметры", "Узкая", "Журнал", "История", "Свёрнутая"]
                panelCounters: ["3 из 12"]
                panelHelpTexts: ["Справка"]
                panelHeaderTools: [wideTools, narrowTools]

                LookPanel { caption: "Содержимое 0" }
                LookPanel { caption: "Содержимое 1" }
                LookPanel { caption: "Содержимое 2" }
                LookPanel { caption: "Содержимое 3" }
                LookPanel { caption: "Содержимое 4" }
            }
            LookTools {
                id: wideTools
            }
            LookTools {
                id: narrowTools
            }
        }
    }

    function test_look_workspace_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Largest channel difference in 1/255 steps.
    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function blend(top, alpha, under) {
        const a = Qt.color(top), b = Qt.color(under)
        return Qt.rgba(a.r * alpha + b.r * (1 - alpha), a.g * alpha + b.g * (1 - alpha), a.b * alpha + b.b * (1 - alpha), 1)
    }

    function expectAt(win, item, x, y, colour, label) {
        const p = item.mapToItem(win.contentItem, Math.floor(x), Math.floor(y))
        const actual = testTools.grabbedPixel(p.x, p.y)
        verify(distance(actual, colour) <= 3, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    function test_look_workspace(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        testTools.setSetting("CustomWorkspace/Look/stateJson", JSON.stringify({
            version: 2,
            tree: { type: "split", orientation: 1, ratio: 0.9,
                    first: { type: "split", orientation: 1, ratio: 0.5, first: pane("panel0"),
                             second: { type: "split", orientation: 1, ratio: 0.35, first: pane("panel1"),
                                       second: { type: "tabs", panels: ["panel2", "panel3"], activePanel: "panel2" } } },
                    second: pane("panel4") },
            hidden: { panel4: true },
            edges: { panel4: 2 }
        }))
        const win = createTemporaryObject(lookComponent, null)
        verify(win)
        win.show()
        win.requestActivate()
        tryCompare(win, "active", true)
        verify(win.graphicsApi !== GraphicsInfo.Software && win.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        const ws = win.workspace
        settle(ws)
        const wide = frame(ws, "panel0")
        const narrow = frame(ws, "panel1")
        verify(!wide.stackedTools)
        verify(narrow.stackedTools)
        verify(frame(ws, "panel2").sharedFrame)
        const group = findChild(ws.layoutObject, "dockTabs")
        verify(group)
        // A drop preview with its label over the tab group.
        const g = group.mapToGlobal(group.width / 2, group.height / 2)
        ws.updateDrag("panel1", g.x, g.y)
        verify(ws.dropPreviewItem.visible)
        wait(300)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(testTools.grabWindow(win, "customizable-workspace-" + row.mode + ".png"))
        const preview = ws.dropPreviewItem
        expectAt(win, preview, preview.width / 2, 0.5, Theme.accentColor, "preview border")
        expectAt(win, preview, 6, preview.height - 6, blend(Theme.selectionSurfaceColor, 0.8, Theme.panelColor), "preview fill")
        compare(findChild(preview, "dropPreviewLabel").text, "Добавить как вкладку")
        expectAt(win, wide.headerItem, wide.headerItem.width - 4, 2, Theme.panelColor, "header fill")
        const strip = findChild(ws, "leftStrip")
        expectAt(win, strip, strip.width / 2, strip.height - 3, Theme.backgroundColor, "strip background")
        ws.cancelDrag()
    }
}
