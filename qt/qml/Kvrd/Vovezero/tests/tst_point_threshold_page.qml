import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// PointThresholdPage over a session fake that stores and validates like the
// real one and a live-readings stub: the point list filter and paths, point
// selection, the metric order under two locales, the units text, the save
// condition, save and delete with their messages, a single-colour edit,
// refusals in the danger colour, markup shown as text, and the look.
TestCase {
    id: testCase
    name: "PointThresholdPage"
    when: windowShown
    visible: true
    width: 700
    height: 600

    readonly property string p1: "1b4e28ba-2fa1-11d2-883f-0016d3cca427"
    readonly property var metricNames: ({
        mean: "Среднее", median: "Медиана", rms: "СКЗ", stddev: "СКО", variance: "Дисперсия", crest: "Пик-фактор",
        kurtosis: "Эксцесс", minimum: "Минимум", maximum: "Максимум", frequency: "Частота", period: "Период",
        offset: "Смещение", peak: "Пик", range: "Размах"
    })

    Component {
        id: sessionComponent
        QtObject {
            property var hierarchy: []
            property var pointThresholds: ({})
            property string errorMessage: ""
            property string refusal: ""
            property var calls: []
            readonly property FakeRecorderController recorder: FakeRecorderController {}

            function setPointThresholds(pointKey, metric, limits) {
                calls = calls.concat([[pointKey, metric, limits]])
                const fail = text => { errorMessage = text; return false }
                if (refusal !== "")
                    return fail(refusal)
                if (pointKey === "" || recorder.mnemonicMetricNames[metric] === undefined)
                    return fail("Выберите точку и показатель.")
                const all = JSON.parse(JSON.stringify(pointThresholds))
                if (Object.keys(limits).length === 0) {
                    if (all[pointKey]) {
                        delete all[pointKey][metric]
                        if (Object.keys(all[pointKey]).length === 0)
                            delete all[pointKey]
                    }
                } else {
                    if (![limits.ab, limits.bc, limits.cd].every(v => typeof v === "number" && isFinite(v)))
                        return fail("Введите все три числовые границы.")
                    if (!(limits.ab < limits.bc && limits.bc < limits.cd))
                        return fail("Границы должны возрастать от A/B к C/D.")
                    const record = { ab: limits.ab, bc: limits.bc, cd: limits.cd }
                    const colors = {}
                    for (const level in limits.colors || {}) {
                        if (!/^#[0-9a-fA-F]{6}$/.test(limits.colors[level]))
                            return fail("Выберите непрозрачный цвет для уровня " + level.toUpperCase() + ".")
                        colors[level] = limits.colors[level].toLowerCase()
                    }
                    if (Object.keys(colors).length > 0)
                        record.colors = colors
                    all[pointKey] = all[pointKey] || {}
                    all[pointKey][metric] = record
                }
                pointThresholds = all
                return true
            }
        }
    }

    Component {
        id: measurementsComponent
        QtObject {
            property var appearances: ({})
            function appearanceForKey(key) { return appearances[key] }
            function metricUnit(metric, channelUnit) {
                if (metric === "frequency")
                    return "Гц"
                if (metric === "crest" || metric === "kurtosis")
                    return ""
                if (metric === "variance")
                    return "(" + channelUnit + ")²"
                return channelUnit
            }
        }
    }

    Component {
        id: pageComponent
        PointThresholdPage {
            width: 640
            height: 520
        }
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    property var session: null
    property var readings: null
    property var page: null
    property string savedLocale: ""

    function hierarchy() {
        return [
            { name: "Цех", uuid: "g1", depth: 0 },
            { name: "Насос", uuid: "o1", depth: 1 },
            { name: "P1", uuid: p1, depth: 2 },
            { name: "P2", uuid: "p2", depth: 2 },
            { name: "P3", uuid: "p3", depth: 2 },
            { name: "Мотор", uuid: "o2", depth: 1 },
            { name: "P4", uuid: "p4", depth: 2 },
            { name: "P4 again", uuid: "p4", depth: 0 }
        ]
    }

    function appearances() {
        const map = {}
        map[p1] = { deviceMobile: false, previewChannels: [{ unit: "м/с²" }, { unit: "мм/с" }, { unit: "м/с²" }] }
        map.p2 = { deviceMobile: true, previewChannels: [{ unit: "м/с²" }] }
        map.p3 = { deviceMobile: false, previewChannels: [] }
        map.p4 = { deviceMobile: false, previewChannels: [{ unit: "В" }] }
        map.o2 = { deviceMobile: false }
        return map
    }

    function makePage() {
        page = createTemporaryObject(pageComponent, testCase, { session: session, measurements: readings })
        verify(page)
    }

    function init() {
        failOnWarning(/.?/)
        session = createTemporaryObject(sessionComponent, testCase)
        session.recorder.mnemonicMetricNames = metricNames
        session.hierarchy = hierarchy()
        readings = createTemporaryObject(measurementsComponent, testCase)
        readings.appearances = appearances()
        makePage()
    }

    function cleanup() {
        Theme.setThemeMode("system")
        if (savedLocale !== "") {
            testTools.setDefaultLocale(savedLocale)
            savedLocale = ""
        }
        page = null
    }

    function child(name) {
        const found = findChild(page, name)
        verify(found, name)
        return found
    }

    function setFields(ab, bc, cd) {
        child("thresholdAbField").text = ab
        child("thresholdBcField").text = bc
        child("thresholdCdField").text = cd
    }

    function selectMetric(key) {
        child("thresholdMetricSelector").currentIndex = page.metrics.indexOf(key)
        compare(page.metric, key)
    }

    function test_point_list() {
        compare(page.points.map(p => p.key), [p1, "p4"], "mobile, channel-less and repeated nodes left out")
        compare(page.points.map(p => p.name), ["Цех / Насос / P1", "Цех / Мотор / P4"])
        compare(child("thresholdPointSelector").count, 2)
        compare(child("thresholdPointSelector").enabled, true)
        readings.appearances = {}
        compare(page.points.length, 0, "rebuilt when the readings change")
    }

    function test_no_points() {
        session.hierarchy = []
        page.selectPoint(null)
        compare(page.point, null)
        const selector = child("thresholdPointSelector")
        compare(selector.enabled, false)
        compare(selector.displayText, "Нет точек с назначенными каналами")
        for (const name of ["thresholdMetricSelector", "thresholdAbField", "thresholdColorPicker",
                            "saveThresholdsButton", "deleteThresholdsButton"])
            compare(child(name).enabled, false, name)
    }

    function test_select_point_data() {
        return [
            { tag: "braces and upper case", uuid: "{" + p1.toUpperCase() + "}", index: 0 },
            { tag: "second point", uuid: "p4", index: 1 },
            { tag: "a group", uuid: "g1", index: 0 },
            { tag: "no node", uuid: null, index: 0 }
        ]
    }

    function test_select_point(data) {
        child("thresholdPointSelector").currentIndex = 1 - data.index
        page.selectPoint(data.uuid === null ? null : { uuid: data.uuid })
        compare(child("thresholdPointSelector").currentIndex, data.index)
    }

    function test_metric_order_data() {
        return [{ tag: "C", locale: "C" }, { tag: "ru_RU", locale: "ru_RU" }]
    }

    function test_metric_order(data) {
        savedLocale = testTools.setDefaultLocale(data.locale)
        makePage()
        compare(page.metrics, ["variance", "maximum", "median", "minimum", "period", "peak", "crest", "range", "rms",
                               "stddev", "offset", "mean", "frequency", "kurtosis"])
        compare(child("thresholdMetricSelector").model[0], "Дисперсия")
    }

    function test_units_data() {
        return [
            { tag: "channel units once", point: 0, metric: "rms", units: "м/с², мм/с" },
            { tag: "frequency", point: 0, metric: "frequency", units: "Гц" },
            { tag: "none", point: 0, metric: "crest", units: "" },
            { tag: "variance", point: 1, metric: "variance", units: "(В)²" }
        ]
    }

    function test_units(data) {
        child("thresholdPointSelector").currentIndex = data.point
        selectMetric(data.metric)
        compare(page.units, data.units)
        compare(child("thresholdAbField").placeholderText, data.units)
        const hint = "Уровень меняется, когда значение превышает границу. Границы задаются по возрастанию."
        compare(child("thresholdHint").text, data.units === "" ? hint : hint + " Единицы: " + data.units + ".")
    }

    function test_save_condition_data() {
        return [
            { tag: "two fields", values: ["1", "2", ""], ordered: false },
            { tag: "equal boundaries", values: ["2", "2", "3"], ordered: false },
            { tag: "descending", values: ["3", "2", "1"], ordered: false },
            { tag: "comma", values: ["1,5", "2", "3"], ordered: true },
            { tag: "exponent and sign", values: ["-1e0", "0", "3"], ordered: true },
            { tag: "not a number", values: ["x", "2", "3"], ordered: false }
        ]
    }

    function test_save_condition(data) {
        page.selectPoint({ uuid: p1 })
        selectMetric("rms")
        setFields(data.values[0], data.values[1], data.values[2])
        compare(page.ordered, data.ordered)
        compare(child("saveThresholdsButton").enabled, data.ordered)
        compare(child("thresholdCdField").numericAcceptableInput, true, "an empty field is acceptable")
    }

    function test_save_reload_and_delete() {
        page.selectPoint({ uuid: p1 })
        selectMetric("rms")
        compare(page.rule, undefined)
        compare(child("deleteThresholdsButton").enabled, false)
        setFields("1,5", "2", "3")
        mouseClick(child("saveThresholdsButton"))
        compare(session.pointThresholds, { [p1]: { rms: { ab: 1.5, bc: 2, cd: 3 } } })
        compare(child("thresholdAbField").text, "1.5", "reloaded from the stored record")
        compare(page.message, "Пороги сохранены.")
        compare(page.failed, false)
        compare(child("thresholdStatus").visible, true)
        compare(child("thresholdStatus").color, Theme.secondaryTextColor)
        compare(child("deleteThresholdsButton").enabled, true)

        // Another metric shows its own (empty) record; the first loads back.
        selectMetric("peak")
        compare(child("thresholdAbField").text, "")
        compare(page.message, "")
        selectMetric("rms")
        compare(child("thresholdCdField").text, "3")

        mouseClick(child("deleteThresholdsButton"))
        compare(session.pointThresholds, {}, "the point leaves the map with its last metric")
        compare(page.message, "Пороги удалены.")
        compare(child("deleteThresholdsButton").enabled, false)
        compare(child("thresholdAbField").text, "")
    }

    function test_single_colour_edit() {
        page.selectPoint({ uuid: p1 })
        selectMetric("rms")
        setFields("1", "2", "3")
        const picker = child("thresholdColorPicker")
        mouseClick(findChild(picker, "thresholdColorB"))
        tryCompare(picker.dialog, "opened", true)
        picker.dialog.setColor("#112233")
        picker.dialog.accept()
        compare(page.levelColors, { b: "#112233" })
        compare(session.pointThresholds, {}, "stored only by saving")
        mouseClick(child("saveThresholdsButton"))
        compare(session.pointThresholds[p1].rms.colors, { b: "#112233" })
        compare(String(findChild(findChild(picker, "thresholdColorA"), "thresholdSwatch").color),
                Theme.thresholdLevelColors.a)
    }

    function test_refusals_data() {
        return [
            { tag: "transparent colour", colors: { a: "#80112233" }, refusal: "",
              message: "Выберите непрозрачный цвет для уровня A." },
            { tag: "sidecar write", colors: {}, refusal: "Не удалось записать файл настроек.",
              message: "Не удалось записать файл настроек." }
        ]
    }

    function test_refusals(data) {
        session.pointThresholds = { [p1]: { rms: { ab: 1, bc: 2, cd: 3 } } }
        page.selectPoint({ uuid: p1 })
        selectMetric("rms")
        setFields("4", "5", "6")
        page.levelColors = data.colors
        session.refusal = data.refusal
        mouseClick(child("saveThresholdsButton"))
        compare(page.failed, true)
        compare(page.message, data.message)
        compare(child("thresholdStatus").color, Theme.dangerTextColor)
        compare(session.pointThresholds, { [p1]: { rms: { ab: 1, bc: 2, cd: 3 } } })
        compare(child("thresholdAbField").text, "4", "the fields are kept")
        compare(page.levelColors, data.colors)
    }

    function test_markup_shown_as_text() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        const tree = hierarchy()
        tree[1].name = markup
        session.hierarchy = tree
        session.recorder.mnemonicMetricNames = { rms: markup }
        session.refusal = markup
        page.selectPoint({ uuid: p1 })
        child("thresholdMetricSelector").currentIndex = 0
        setFields("1", "2", "3")
        mouseClick(child("saveThresholdsButton"))
        testTools.waitForFrame(page)
        compare(child("thresholdPointSelector").displayText, "Цех / " + markup + " / P1")
        compare(child("thresholdMetricSelector").displayText, markup)
        compare(child("thresholdStatus").text, markup)
        compare(child("thresholdStatus").textFormat, Text.PlainText)
        wait(50)
        compare(probe.connections, 0, "no request for the image")
    }

    Component {
        id: lookComponent

        Window {
            property alias page: lookPage
            required property var pageSession
            required property var pageReadings
            readonly property int graphicsApi: lookPage.GraphicsInfo.api

            width: 680
            height: 520
            visible: true
            color: Theme.backgroundColor
            title: "Point thresholds"

            PointThresholdPage {
                id: lookPage

                anchors.fill: parent
                session: pageSession
                measurements: pageReadings
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_page_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_page(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        session.pointThresholds = { [p1]: { rms: { ab: 1.5, bc: 2.5, cd: 4, colors: { d: "#7c3aed" } } } }
        const window = createTemporaryObject(lookComponent, testCase, { pageSession: session, pageReadings: readings })
        window.page.selectPoint({ uuid: p1 })
        findChild(window.page, "thresholdMetricSelector").currentIndex = window.page.metrics.indexOf("rms")
        compare(findChild(window.page, "saveThresholdsButton").enabled, true)
        // Let the buttons' colour transitions end.
        wait(600)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "point-thresholds-" + data.mode + ".png"))
        const expected = { A: Theme.thresholdLevelColors.a, B: Theme.thresholdLevelColors.b,
                           C: Theme.thresholdLevelColors.c, D: "#7c3aed" }
        const picker = findChild(window.page, "thresholdColorPicker")
        for (const letter of ["A", "B", "C", "D"]) {
            const dot = findChild(findChild(picker, "thresholdColor" + letter), "thresholdSwatch")
            const p = dot.mapToItem(window.contentItem, dot.width / 2, dot.height / 2)
            const pixel = testTools.grabbedPixel(p.x, p.y)
            verify(distance(pixel, expected[letter]) <= 8, letter + " " + pixel)
        }
    }
}
