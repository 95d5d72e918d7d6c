import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support/reach.js" as Reach
import "support/token.js" as Token

// The project properties page in the editor window over the session and
// editor fakes: what it shows of the project record, the values it hands to
// apply("project", …), the results of the service, the reset by a reload, and
// the page alone for its one- and two-column layouts.
TestCase {
    id: testCase
    name: "ProjectPropertiesPage"
    when: windowShown
    visible: true
    width: 200
    height: 100

    readonly property var session: projectSession // qmllint disable unqualified
    readonly property var editor: session.editor

    Component {
        id: windowComponent
        ProjectEditorWindow {}
    }

    Component {
        id: pageWindowComponent
        Window {
            property alias page: page
            width: 900
            height: 900
            visible: true
            color: Theme.backgroundColor
            ProjectPropertiesPage {
                id: page
                anchors.fill: parent
            }
        }
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function cleanup() {
        session.resetServices()
        session.resetNotices()
        session.reset()
        Theme.setThemeMode("system")
        Theme.uiScale = 1
    }

    function project(extra) {
        return Object.assign({ title: "Plant", filePath: "/data/plant/plant.kvrd", expandTreeOnStart: false,
                               vacuumOnStart: true, useSync: true, syncUrl: "https://sync.local" }, extra || {})
    }

    function useProject(record) {
        editor.replies.snapshot = record === null ? {} : { nodes: [], points: [], devices: [], deviceModels: [],
                                                           project: record }
    }

    // The editor window on its properties tab.
    function openPage(record) {
        useProject(record)
        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        const tabs = findChild(w.contentItem, "editorTabs")
        tabs.currentIndex = 4
        testTools.waitForFrame(w.contentItem)
        return w
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function fields(w) {
        return {
            title: part(w, "projectPropertiesTitle"),
            file: part(w, "projectPropertiesFile"),
            expand: part(w, "projectPropertiesExpandTree"),
            vacuum: part(w, "projectPropertiesVacuum"),
            sync: part(w, "projectPropertiesSync"),
            url: part(w, "projectPropertiesSyncUrl"),
            apply: part(w, "projectPropertiesApply")
        }
    }

    function test_shows_record_data() {
        return [
            { tag: "full record", record: project(), title: "Plant", file: "/data/plant/plant.kvrd", expand: false,
              vacuum: true, sync: true, url: "https://sync.local" },
            { tag: "no project", record: null, title: "", file: "", expand: true, vacuum: false, sync: false, url: "" },
            { tag: "without expandTreeOnStart", record: { title: "Plant", useSync: false }, title: "Plant", file: "",
              expand: true, vacuum: false, sync: false, url: "" }
        ]
    }

    function test_shows_record(data) {
        const w = openPage(data.record)
        const f = fields(w)
        compare(f.title.text, data.title)
        compare(f.file.text, data.file)
        verify(f.file.readOnly)
        compare(f.expand.checked, data.expand)
        compare(f.vacuum.checked, data.vacuum)
        compare(f.sync.checked, data.sync)
        compare(f.url.text, data.url)
        compare(f.url.enabled, data.sync)
        compare(part(w, "projectPropertiesSyncUrlLabel").enabled, data.sync)
        compare(Token.name(part(w, "projectPropertiesSyncUrlLabel").color),
                Token.name(data.sync ? Theme.textColor : Theme.disabledTextColor))
        verify(f.apply.enabled)
        compare(f.apply.text, "Применить")
        compare(part(w, "projectPropertiesHeading").text, "Основные параметры")
    }

    // Refusals keep the typed values; the service's text is the notice.
    function test_refused_apply_data() {
        return [
            { tag: "no project", record: null, typed: "", error: "Нет открытого проекта." },
            { tag: "blank title", record: project(), typed: "   ", error: "Введите название проекта." }
        ]
    }

    function test_refused_apply(data) {
        const w = openPage(data.record)
        const f = fields(w)
        f.title.text = data.typed
        editor.replies.apply = { success: false, error: data.error }
        const snapshots = editor.callsOf("snapshot").length
        mouseClick(f.apply)
        const calls = editor.callsOf("apply")
        compare(calls.length, 1)
        compare(calls[0].args[0], "project")
        compare(calls[0].args[1], "")
        compare(calls[0].args[2].title, data.typed)
        compare(calls[0].args[3], "")
        compare(w.messageText, data.error)
        compare(w.messageError, true)
        compare(editor.callsOf("snapshot").length, snapshots, "a refusal does not reload")
        compare(f.title.text, data.typed)
    }

    // The values go as typed and in order; the disabled address goes too; the
    // stored, trimmed values come back with the reload.
    function test_applied_values() {
        const w = openPage(project({ useSync: false, syncUrl: "" }))
        const f = fields(w)
        f.title.text = "  Новая станция  "
        verify(!f.url.enabled)
        f.url.text = " https://other.local "
        mouseClick(f.expand)
        editor.replies.apply = (kind, key, values) => {
            useProject(project({ title: values.title.trim(), expandTreeOnStart: values.expandTreeOnStart,
                                 useSync: false, syncUrl: values.syncUrl.trim() }))
            return { success: true, error: "" }
        }
        mouseClick(f.apply)
        const values = editor.callsOf("apply")[0].args[2]
        compare(Object.keys(values), ["title", "expandTreeOnStart", "vacuumOnStart", "useSync", "syncUrl"])
        compare(values, { title: "  Новая станция  ", expandTreeOnStart: true, vacuumOnStart: true, useSync: false,
                          syncUrl: " https://other.local " })
        compare(w.messageText, "Свойства проекта изменены")
        compare(w.messageError, false)
        compare(f.title.text, "Новая станция")
        compare(f.url.text, "https://other.local")
        compare(f.expand.checked, true)
    }

    // A success on another tab reloads and drops the unapplied title.
    function test_reload_resets_fields() {
        const w = openPage(project())
        const f = fields(w)
        f.title.text = "edited"
        mouseClick(f.sync)
        compare(f.sync.checked, false)
        verify(w.showResult({ success: true, error: "" }, "Точка сохранена"))
        compare(f.title.text, "Plant")
        compare(f.sync.checked, true)
    }

    // Below the threshold the labels stand above their controls across the
    // card; wider, they stand beside them again.
    function test_single_column() {
        const holder = createTemporaryObject(pageWindowComponent, testCase)
        const page = holder.page
        page.projectData = project()
        testTools.waitForFrame(holder.contentItem)
        const card = findChild(page, "projectPropertiesCard")
        const label = findChild(page, "projectPropertiesTitleLabel")
        const field = findChild(page, "projectPropertiesTitle")
        verify(!page.singleColumn)
        compare(card.width, Theme.scaled(720))
        compare(card.x, (page.availableWidth - card.width) / 2)
        verify(label.width <= Theme.scaled(300))
        verify(label.x < field.x)
        holder.width = Theme.scaled(480) + 2 * Theme.scaled(28) + 2 * Theme.scaled(20) - 1
        tryCompare(page, "singleColumn", true)
        testTools.waitForFrame(holder.contentItem)
        compare(label.x, field.x)
        verify(label.y + label.height <= field.y)
        compare(label.width, card.availableWidth)
        holder.width = 900
        tryCompare(page, "singleColumn", false)
        testTools.waitForFrame(holder.contentItem)
        verify(label.x < field.x)
    }

    // ---- sizes

    function test_apply_in_view_at_screen_sizes_data() {
        return [
            { tag: "100 %, 1100 x 720", scale: 1, width: 1100, height: 720, scrolls: false },
            { tag: "150 %, 1100 x 720", scale: 1.5, width: 1100, height: 720, scrolls: true },
            { tag: "100 %, 1366 x 768", scale: 1, width: 1366, height: 768, scrolls: false },
            { tag: "150 %, 1366 x 768", scale: 1.5, width: 1366, height: 768, scrolls: true },
            { tag: "150 %, 1920 x 1080", scale: 1.5, width: 1920, height: 1080, scrolls: false },
            { tag: "100 %, 1920 x 1080", scale: 1, width: 1920, height: 1080, scrolls: false }
        ]
    }

    // The editor as a screen of the given size leaves it, on the properties
    // tab chosen by a click: "Применить" stands whole in view at the foot of
    // the view wherever the fields are scrolled, and applies; the fields
    // scroll to their last one. Where the card fits, nothing scrolls and the
    // button closes the card.
    function test_apply_in_view_at_screen_sizes(data) {
        Theme.uiScale = data.scale
        session.scriptedArea = { x: 0, y: 0, width: data.width, height: data.height, name: "Primary" }
        useProject(project())
        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        tryVerify(() => w.width <= data.width && w.height <= data.height, 3000, w.width + " x " + w.height)
        testTools.waitForFrame(w.contentItem)
        const tabs = part(w, "editorTabs")
        mouseClick(tabs.itemAt(4))
        compare(tabs.currentIndex, 4)
        testTools.waitForFrame(w.contentItem)
        const size = " at " + data.scale * 100 + " % in a " + w.width + " x " + w.height + " window"
        const f = fields(w)
        const flick = part(w, "projectPropertiesPage").contentItem
        const card = part(w, "projectPropertiesCard")
        verify(Reach.wholeInView(f.apply, w), Reach.describe(f.apply, w) + size)
        compare(flick.contentHeight > flick.height + 0.5, data.scrolls, "the fields scroll" + size)
        if (!data.scrolls) {
            const bottom = f.apply.mapToItem(card, 0, f.apply.height).y
            fuzzyCompare(bottom, card.height - card.bottomPadding, 0.5)
        }
        flick.contentY = Math.max(0, flick.contentHeight - flick.height)
        testTools.waitForFrame(w.contentItem)
        for (const item of [f.url, f.apply])
            verify(Reach.wholeInView(item, w), Reach.describe(item, w) + " at the end" + size)
        // Halfway, the button still stands whole in view, over the fields.
        flick.contentY = Math.max(0, flick.contentHeight - flick.height) / 2
        testTools.waitForFrame(w.contentItem)
        verify(Reach.wholeInView(f.apply, w), Reach.describe(f.apply, w) + " halfway" + size)
        f.title.text = "Станция"
        editor.replies.apply = { success: true, error: "" }
        mouseClick(f.apply)
        compare(editor.callsOf("apply").length, 1)
        compare(editor.callsOf("apply")[0].args[2].title, "Станция")
    }

    // ---- look

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_columns_data() {
        return [
            { tag: "light, two columns", mode: "light", width: 900, single: false },
            { tag: "light, one column", mode: "light", width: 460, single: true },
            { tag: "dark, two columns", mode: "dark", width: 900, single: false },
            { tag: "dark, one column", mode: "dark", width: 460, single: true }
        ]
    }

    function test_look_columns(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const holder = createTemporaryObject(pageWindowComponent, testCase, { width: data.width })
        holder.page.projectData = project()
        testTools.waitForFrame(holder.contentItem, 5000)
        compare(holder.page.singleColumn, data.single)
        verify(holder.contentItem.GraphicsInfo.api !== GraphicsInfo.Software
               && holder.contentItem.GraphicsInfo.api !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(holder, "project-properties-" + data.mode + "-"
                                    + (data.single ? "one-column" : "two-columns") + ".png"))
        const card = findChild(holder.page, "projectPropertiesCard")
        const inside = card.mapToItem(holder.contentItem, card.width - 8, card.height - 8)
        verify(distance(testTools.grabbedPixel(inside.x, inside.y), Theme.panelColor) <= 8, "card")
        const outside = card.mapToItem(holder.contentItem, card.width / 2, card.height + 10)
        verify(distance(testTools.grabbedPixel(outside.x, outside.y), Theme.backgroundColor) <= 8, "page")
    }
}
