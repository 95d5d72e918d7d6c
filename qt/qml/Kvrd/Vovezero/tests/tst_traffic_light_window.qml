import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/reach.js" as Reach

// TrafficLightSettingsWindow over a rule-keeping session fake, a bridge
// adapter stub with request ids and the real master-value adapter: tag
// choice and the asynchronous sample (late and foreign replies ignored),
// placeholders of saved rules, field marks, save, delete, restore and clear
// with their messages, refusals keeping fields and rules, the test overlay
// with its stop button, markup shown as text, and the look in light and dark.
TestCase {
    id: testCase
    name: "TrafficLightWindow"
    when: windowShown
    visible: true
    width: 200
    height: 100

    // A session that keeps traffic-light rules as the real one stores them;
    // `refusal` is answered instead of storing when set.
    Component {
        id: sessionComponent
        FakeClassifierSession {
            property var trafficLightRules: ({})
            property bool trafficLightKvrdFallbackEnabled: true
            property var refusal: null

            function same(a, b) { return JSON.stringify(a || []) === JSON.stringify(b || []) }
            function listOf(entry) {
                if (!entry || entry.disabled === true)
                    return []
                if (Array.isArray(entry.metrics))
                    return entry.metrics.slice()
                return entry.metricKey ? [entry] : []
            }
            function store(tag, entry) {
                const rules = JSON.parse(JSON.stringify(trafficLightRules))
                if (entry === undefined)
                    delete rules[tag]
                else
                    rules[tag] = entry
                trafficLightRules = rules
                return { success: true, error: "" }
            }
            function saveTrafficLightRule(tag, rule) {
                answers.log("saveTrafficLightRule", [tag, JSON.parse(JSON.stringify(rule))])
                if (refusal)
                    return refusal
                const list = listOf(trafficLightRules[tag])
                const copy = JSON.parse(JSON.stringify(rule))
                const at = list.findIndex(r => r.metricKey === rule.metricKey && same(r.address, rule.address))
                if (at >= 0)
                    list[at] = copy
                else
                    list.push(copy)
                return store(tag, { metrics: list })
            }
            function deleteTrafficLightMetric(tag, metricKey, address) {
                answers.log("deleteTrafficLightMetric", [tag, metricKey, address])
                if (refusal)
                    return refusal
                const list = listOf(trafficLightRules[tag]).filter(r => !(r.metricKey === metricKey
                                                                          && same(r.address, address)))
                return store(tag, list.length > 0 ? { metrics: list } : { disabled: true })
            }
            function removeTrafficLightRule(tag) {
                answers.log("removeTrafficLightRule", [tag])
                if (refusal)
                    return refusal
                return store(tag, trafficLightKvrdFallbackEnabled ? undefined : { useKvrd: true })
            }
            function clearTrafficLightRule(tag) {
                answers.log("clearTrafficLightRule", [tag])
                if (refusal)
                    return refusal
                return store(tag, { disabled: true })
            }
        }
    }

    Component {
        id: adapterComponent
        QtObject {
            property var node: ({ uuid: "{1b4e28ba-2fa1-11d2-883f-0016d3cca427}", name: "P0" })
            property var requests: []
            property int cancels: 0
            property bool refuse: false
            signal metricSampleReady(string requestId, var response)
            function requestMetricSample(targetNode, tag) {
                if (refuse)
                    return ""
                const id = "req" + (requests.length + 1)
                requests = requests.concat([{ id: id, tag: tag, node: targetNode }])
                return id
            }
            function cancelMetricSampleRequest() { ++cancels }
            function currentNode() { return node }
            function reply(index, sample) {
                metricSampleReady(requests[index].id, { ok: true, data: { masterValueSample: sample } })
            }
        }
    }

    Component {
        id: recordsComponent
        QtObject {
            property var availableTags: []
            property var currentNode: null
            property string resultTag: ""
        }
    }

    Component {
        id: masterComponent
        MasterValuesAdapter {}
    }

    Component {
        id: windowComponent
        TrafficLightSettingsWindow {}
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    SignalSpy {
        id: ruleSpy
        signalName: "ruleChanged"
    }

    property var session: null
    property var adapter: null
    property var records: null
    property var win: null

    // A sample of the tag with a defined master value "rms" and a plain
    // numeric value "peak".
    function sample(tag, json) {
        return {
            tag: tag,
            masterValueModel: [{ key: "rms", name: "СКЗ", unit: "мм/с", address: ["rms"] }],
            resultJSON: json === undefined ? { rms: 1.2, peak: 4 } : json
        }
    }

    // A sample without definitions and without numeric values.
    function bareSample(tag) {
        return { tag: tag, resultJSON: { note: "текст", items: [1, 2] } }
    }

    function rule(key, extra) {
        const r = { metricKey: key, metricName: "Правило " + key, unit: "", address: [key], ab: 1, bc: 2, cd: 3 }
        for (const name in extra || {})
            r[name] = extra[name]
        return r
    }

    function init() {
        // The offscreen plug-in notes each minimum size change of a shown window.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)(?!This plugin does not support propagateSizeHints\(\)$)/)
        session = createTemporaryObject(sessionComponent, testCase)
        adapter = createTemporaryObject(adapterComponent, testCase)
        records = createTemporaryObject(recordsComponent, testCase)
        records.availableTags = ["T1", "T2"]
        win = createTemporaryObject(windowComponent, testCase, {
            session: session, kvrdAdapter: adapter, recordsController: records,
            masterValuesAdapter: createTemporaryObject(masterComponent, testCase)
        })
        ruleSpy.target = win
        ruleSpy.clear()
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        projectSession.scriptedArea = undefined
        if (win)
            win.hide()
        ruleSpy.target = null
        win = null
    }

    function child(name) {
        const found = findChild(win.contentItem, name)
        verify(found, name)
        return found
    }

    function field(name) { return child("traffic" + name + "Field") }

    // Opens on the traffic-light tab of the tag and answers its sample; the
    // page is laid out in the window's first frame, before a user can click.
    function openWith(tag, json) {
        records.resultTag = tag
        win.openSettings(1)
        tryCompare(win, "visible", true)
        compare(win.metricsLoading, true)
        adapter.reply(adapter.requests.length - 1, sample(tag, json))
        compare(win.metricsLoading, false)
        verify(testTools.waitForFrame(win.contentItem))
    }

    function setFields(ab, bc, cd) {
        field("Ab").text = ab
        field("Bc").text = bc
        field("Cd").text = cd
    }

    function test_no_tags() {
        records.availableTags = []
        win.openSettings()
        tryCompare(win, "visible", true)
        compare(win.currentSettingsTab, 0)
        compare(child("trafficTagSelector").displayText, "Выберите тег")
        compare(win.message, "Выберите тег диагностики.")
        compare(adapter.requests.length, 0, "no request without a tag")
        for (const name of ["saveRuleButton", "deleteTrafficLightMetricButton", "restoreKvrdButton", "clearTagButton"])
            compare(child(name).enabled, false, name)
        compare(child("standardColorsButton").enabled, true)
    }

    function test_opening_tab_and_tag_data() {
        return [
            { tag: "no argument", tab: undefined, expected: 0, resultTag: "T2", selected: "T2" },
            { tag: "clamped high", tab: 7, expected: 2, resultTag: "", selected: "T1" },
            { tag: "clamped low", tab: -3, expected: 0, resultTag: "other", selected: "T1" }
        ]
    }

    function test_opening_tab_and_tag(data) {
        records.resultTag = data.resultTag
        win.openSettings(data.tab)
        compare(win.currentSettingsTab, data.expected)
        compare(child("settingsTabs").currentIndex, data.expected)
        compare(win.selectedTag, data.selected)
        compare(adapter.requests[0].tag, data.selected)
        compare(adapter.requests[0].node, adapter.node, "the adapter's node without a records node")
        compare(win.message, "Загрузка показателей…")
        child("settingsTabs").currentIndex = 1
        compare(win.currentSettingsTab, 1, "the tab bar writes back")
    }

    function test_sample_candidates_and_messages() {
        openWith("T1")
        compare(win.metricOptions.map(o => o.displayName), ["СКЗ (мм/с)", "peak"])
        compare(win.metricOptions[0].key, "rms")
        compare(child("trafficMetricSelector").currentIndex, -1, "nothing preselected without rules")
        compare(win.message, "Локальной настройки нет. Для расчёта используются настройки KVRd.")

        // Answer of another tag, then a sample without values.
        win.openSettings(1)
        adapter.reply(1, sample("T2"))
        compare(win.metricOptions.length, 0)
        compare(win.message, "Для выбранного тега результаты не найдены.")
        win.openSettings(1)
        adapter.metricSampleReady("req3", { ok: true, data: { masterValueSample: bareSample("T1") } })
        compare(win.message, "В результате нет числовых или логических показателей.")
        win.openSettings(1)
        adapter.metricSampleReady("req4", { ok: false, errorMessage: "<b>нет базы</b>" })
        compare(win.message, "Не удалось загрузить показатели: <b>нет базы</b>")
        compare(win.messageIsError, true)
        compare(child("trafficStatus").textFormat, Text.PlainText)
        adapter.refuse = true
        win.openSettings(1)
        compare(win.metricsLoading, false)
        compare(win.message, "Не удалось начать загрузку показателей.")
        compare(win.messageIsError, true)
    }

    function test_placeholders_for_saved_rules() {
        session.trafficLightRules = { T1: { metrics: [rule("m1", { ab: 0.5, bc: 1.25, cd: 9 }), rule("m2")] } }
        records.resultTag = "T1"
        win.openSettings(1)
        adapter.metricSampleReady("req1", { ok: true, data: { masterValueSample: bareSample("T1") } })
        compare(win.metricOptions.map(o => o.displayName),
                ["Правило m1 (нет в загруженном результате)", "Правило m2 (нет в загруженном результате)"])
        verify(isNaN(win.metricOptions[0].value))
        compare(child("trafficMetricSelector").currentIndex, 0)
        compare([field("Ab").text, field("Bc").text, field("Cd").text], ["0.5", "1.25", "9"])
        compare(win.message, "В результате нет числовых или логических показателей.")
        compare(child("deleteTrafficLightMetricButton").enabled, true, "a placeholder stays deletable")
    }

    function test_rule_of_sample_candidate_preselected() {
        session.trafficLightRules = { T1: { metrics: [rule("gone"), { metricKey: "json:[\"peak\"]", address: ["peak"],
                                                                    ab: 1, warning: 2, alarm: 4, bc: "x" }] } }
        openWith("T1")
        compare(win.metricOptions.length, 3, "two candidates and one placeholder")
        compare(win.selectedMetric.name, "peak", "the first candidate with a rule")
        compare([field("Ab").text, field("Bc").text, field("Cd").text], ["1", "2", "4"], "older fields")
        compare(win.message, "Показатель настроен. Правил для тега: 2")
        // A candidate without a rule while rules exist.
        child("trafficMetricSelector").currentIndex = 0
        win.selectMetric()
        compare(field("Ab").text, "")
        compare(win.levelColors, {})
        compare(win.message, "Задайте пороги нового показателя. Сохранённые правила (2) продолжат действовать.")
    }

    function test_malformed_colours_saved_as_four_levels() {
        session.trafficLightRules = { T1: { metrics: [rule("rms", { address: ["rms"],
                                                                   colors: { a: "red", b: "#12AB56", c: "#12345" } })] } }
        openWith("T1")
        const defaults = Theme.thresholdLevelColors
        compare(win.levelColors, { a: defaults.a, b: "#12AB56", c: defaults.c, d: defaults.d })
        mouseClick(child("saveRuleButton"))
        compare(session.trafficLightRules.T1.metrics[0].colors, { a: defaults.a, b: "#12AB56", c: defaults.c,
                                                                  d: defaults.d })
        win.levelColors = {}
        mouseClick(child("standardColorsButton"))
        compare(win.levelColors, { a: defaults.a, b: defaults.b, c: defaults.c, d: defaults.d })
        verify(/^#[0-9a-f]{6}$/.test(win.levelColors.a), "lower case")
    }

    function test_field_marks_data() {
        return [
            { tag: "comma", values: ["1,5", "2", "3"], marks: [false, false, false], save: true },
            { tag: "equal A/B and B/C", values: ["2", "2", "3"], marks: [true, true, false], save: false },
            { tag: "equal B/C and C/D", values: ["1", "3", "3"], marks: [false, true, true], save: false },
            { tag: "one empty", values: ["1", "", "3"], marks: [false, false, false], save: false },
            { tag: "bad text", values: ["1", "-", "3"], marks: [false, true, false], save: false }
        ]
    }

    function test_field_marks(data) {
        openWith("T1")
        child("trafficMetricSelector").currentIndex = 0
        setFields(data.values[0], data.values[1], data.values[2])
        compare([field("Ab").invalidInput, field("Bc").invalidInput, field("Cd").invalidInput], data.marks)
        compare(child("saveRuleButton").enabled, data.save)
        if (data.tag === "comma")
            compare(win.abValue, 1.5)
    }

    function test_save_new_rule_on_disabled_tag() {
        session.trafficLightRules = { T1: { disabled: true } }
        openWith("T1")
        compare(win.message, "Светофор не настроен. Задайте пороги или восстановите настройки KVRd.")
        compare(child("clearTagButton").enabled, false)
        compare(child("restoreKvrdButton").enabled, true)
        child("trafficMetricSelector").currentIndex = 0
        win.selectMetric()
        setFields("1,5", "2", "3")
        win.levelColors = { b: "#112233" }
        mouseClick(child("saveRuleButton"))
        compare(session.trafficLightRules.T1, { metrics: [{ metricKey: "rms", metricName: "СКЗ", unit: "мм/с",
                                                            address: ["rms"], ab: 1.5, bc: 2, cd: 3,
                                                            colors: { b: "#112233" } }] })
        compare(win.message, "Показатель сохранён. Правил для тега: 1. Светофор пересчитывается по всем "
                + "настроенным показателям.")
        compare(ruleSpy.count, 1)
        compare(ruleSpy.signalArguments[0][0], "T1")
        compare(child("deleteTrafficLightMetricButton").enabled, true)
    }

    function test_delete_last_rule() {
        session.trafficLightRules = { T1: { metrics: [rule("rms", { address: ["rms"] })] } }
        openWith("T1")
        mouseClick(child("deleteTrafficLightMetricButton"))
        const dialog = findChild(win.contentItem, "deleteTrafficLightMetricDialog")
        tryCompare(dialog, "opened", true)
        compare(win.pendingMetricDeletion.name, "Правило rms")
        compare(findChild(dialog.contentItem, "deleteTrafficLightMetricText").text,
                "Удалить правило «Правило rms» для тега «T1»? Остальные правила сохранятся. Это последнее правило: "
                + "светофор тега станет серым.")
        dialog.accept()
        compare(win.pendingMetricDeletion, null)
        compare(session.trafficLightRules.T1, { disabled: true })
        compare(win.message, "Правило «Правило rms» удалено. Осталось правил: 0.")
        compare(ruleSpy.count, 1)
        compare(child("clearTagButton").enabled, false)
        compare(child("restoreKvrdButton").enabled, true)
        compare(win.metricsLoading, true, "the tag is refreshed")
    }

    function test_delete_cancelled_or_moved() {
        session.trafficLightRules = { T1: { metrics: [rule("rms", { address: ["rms"] }), rule("m2")] } }
        openWith("T1")
        win.requestMetricDeletion()
        const dialog = findChild(win.contentItem, "deleteTrafficLightMetricDialog")
        tryCompare(dialog, "opened", true)
        verify(findChild(dialog.contentItem, "deleteTrafficLightMetricText").text.indexOf("последнее") < 0)
        dialog.reject()
        compare(win.pendingMetricDeletion, null)
        // The selection moved away before the confirmation: nothing deleted.
        win.requestMetricDeletion()
        child("trafficMetricSelector").currentIndex = 1
        dialog.accept()
        compare(session.answers.calls.filter(c => c.name === "deleteTrafficLightMetric").length, 0)
        compare(ruleSpy.count, 0)
    }

    function test_restore_data() {
        return [
            { tag: "fallback on", fallback: true, entry: undefined },
            { tag: "fallback off", fallback: false, entry: { useKvrd: true } }
        ]
    }

    function test_restore(data) {
        session.trafficLightKvrdFallbackEnabled = data.fallback
        session.trafficLightRules = { T1: { metrics: [rule("rms")] }, T2: { disabled: true } }
        openWith("T1")
        mouseClick(child("restoreKvrdButton"))
        compare(session.trafficLightRules.T1, data.entry)
        compare(session.trafficLightRules.T2, { disabled: true }, "other tags untouched")
        compare(win.message, "Восстановлены настройки KVRd. Превышения пересчитываются.")
        compare(ruleSpy.count, 1)
        compare(child("restoreKvrdButton").enabled, false, "nothing left to restore")
        compare(child("clearTagButton").enabled, true, "the result's own thresholds are in force")
    }

    function test_clear_tag() {
        session.trafficLightRules = { T1: { metrics: [rule("rms")] } }
        openWith("T1")
        mouseClick(child("clearTagButton"))
        const dialog = findChild(win.contentItem, "clearTrafficLightTagDialog")
        tryCompare(dialog, "opened", true)
        compare(win.pendingClearTag, "T1")
        dialog.accept()
        compare(session.trafficLightRules.T1, { disabled: true })
        compare(win.message, "Настройки тега «T1» удалены. Поля и светофор очищены.")
        compare(ruleSpy.count, 1)
    }

    function test_refusals_keep_fields_and_rules_data() {
        return [
            { tag: "save", action: "saveRule", error: "Уровни должны возрастать: A/B < B/C < C/D.",
              fallback: "Ошибка сохранения" },
            { tag: "delete", action: "delete", error: "Правило уже удалено.", fallback: "Ошибка удаления" },
            { tag: "restore", action: "restoreKvrd", error: "Запись не удалась.", fallback: "Ошибка удаления" },
            { tag: "clear", action: "clear", error: "Запись не удалась.", fallback: "Ошибка удаления" }
        ]
    }

    function test_refusals_keep_fields_and_rules(data) {
        const stored = { T1: { metrics: [rule("rms", { address: ["rms"] })] } }
        session.trafficLightRules = stored
        openWith("T1")
        setFields("1", "5", "7")
        for (const refusal of [{ success: false, error: data.error }, { success: false }]) {
            session.refusal = refusal
            if (data.action === "delete") {
                win.requestMetricDeletion()
                win.confirmMetricDeletion()
            } else if (data.action === "clear") {
                win.requestClearTag()
                win.confirmClearTag()
            } else {
                win[data.action]()
            }
            compare(win.message, refusal.error ? data.error : data.fallback)
            compare(win.messageIsError, true)
            compare([field("Ab").text, field("Bc").text, field("Cd").text], ["1", "5", "7"])
            compare(session.trafficLightRules, stored)
        }
        compare(ruleSpy.count, 0, "ruleChanged only after a success")
        compare(adapter.requests.length, 1, "no refresh after a refusal")
    }

    function test_late_reply_ignored_on_tag_change() {
        session.trafficLightRules = { T2: { metrics: [rule("rms", { address: ["rms"], ab: 7, bc: 8, cd: 9 })] } }
        records.resultTag = "T1"
        win.openSettings(1)
        const selector = child("trafficTagSelector")
        selector.currentIndex = 1
        selector.activated(1)
        compare(adapter.cancels, 1)
        compare(adapter.requests.length, 2)
        compare(adapter.requests[1].tag, "T2")
        adapter.reply(0, sample("T1"))
        compare(win.metricsLoading, true, "the late reply is ignored")
        compare(win.metricOptions.length, 0)
        adapter.reply(1, sample("T2"))
        compare(win.metricsLoading, false)
        compare(win.selectedMetric.key, "rms")
        compare(field("Cd").text, "9")
        adapter.reply(1, sample("T2", {}))
        compare(win.metricOptions.length, 2, "a repeated reply changes nothing")
    }

    function test_hiding_during_request() {
        win.openSettings(1)
        compare(win.metricsLoading, true)
        win.hide()
        tryCompare(win, "metricsLoading", false)
        compare(win.metricRequestId, "")
        compare(adapter.cancels, 1)
        adapter.reply(0, sample("T1"))
        compare(win.metricOptions.length, 0)
        win.openSettings(1)
        compare(adapter.requests.length, 2, "a fresh request on reopening")
        session.projectAboutToChange()
        compare(adapter.cancels, 2)
        tryCompare(win, "visible", false)
    }

    function test_classifier_result_forwarded() {
        const spy = createTemporaryObject(signalSpyComponent, testCase, { target: win,
                                                                         signalName: "classifierResultRequested" })
        win.classifierPage.openResultRequested({ id: "r7" })
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], { id: "r7" })
        compare(win.pointThresholdPage.session, session)
        win.openSettings(0)
        compare(win.classifierPage.selectedNode, adapter.node)
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }

    // Puts the page into a running foreground test of its own request.
    function startTest() {
        const page = win.classifierPage
        page.testRequestId = "7"
        page.testRequestSession = session
        page.testRunning = true
        page.testProgress = 42
        page.testMessage = "Выполняется проверка модели…"
        session.classifierTestInteractiveRunning = true
    }

    function test_overlay_blocks_and_stops() {
        win.openSettings(1)
        testTools.waitForFrame(win.contentItem)
        startTest()
        const overlay = findChild(win.contentItem, "classifierTestOverlay")
        compare(overlay.visible, true)
        compare(child("settingsContent").enabled, false)
        const stop = findChild(overlay, "projectExecutionStopButton")
        tryCompare(stop, "activeFocus", true)
        compare(findChild(overlay, "classifierTestMessage").text, "Выполняется проверка модели… 42 %")
        compare(findChild(overlay, "classifierTestRemaining").text, "Оценка времени…")
        win.classifierPage.testRemainingSeconds = 30
        compare(findChild(overlay, "classifierTestRemaining").text, "Осталось примерно: меньше минуты")
        win.close()
        compare(win.visible, true, "no closing during a test")

        keyClick(Qt.Key_Return)
        const cancels = () => session.answers.calls.filter(c => c.name === "cancelClassifierTest").length
        compare(cancels(), 1)
        compare(win.classifierPage.testStopping, true)
        compare(findChild(overlay, "classifierTestTitle").text, "Остановка проверки")
        compare(stop.text, "Остановка…")
        compare(stop.enabled, false)
        win.classifierPage.testStopping = false
        mouseClick(stop)
        compare(cancels(), 2)

        session.classifierTestInteractiveRunning = false
        compare(overlay.visible, false)
        compare(child("settingsContent").enabled, true)
        win.close()
        tryCompare(win, "visible", false)
    }

    function test_markup_shown_as_text() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        records.availableTags = [markup]
        session.trafficLightRules = {}
        session.trafficLightRules[markup] = { metrics: [rule("m1", { metricName: markup })] }
        records.resultTag = markup
        win.openSettings(1)
        adapter.reply(0, sample(markup, { value: { [markup]: 2 } }))
        testTools.waitForFrame(win.contentItem)
        compare(win.selectedMetric.name, markup)
        compare(child("trafficMetricSelector").displayText, markup + " (нет в загруженном результате)")
        win.requestClearTag()
        const dialog = findChild(win.contentItem, "clearTrafficLightTagDialog")
        tryCompare(dialog, "opened", true)
        testTools.waitForFrame(win.contentItem)
        dialog.accept()
        compare(win.message, "Настройки тега «" + markup + "» удалены. Поля и светофор очищены.")
        testTools.waitForFrame(win.contentItem)
        wait(50)
        compare(probe.connections, 0, "no request for the image")
    }

    // ---- room

    function wheelUntil(view, down, done) {
        for (let turn = 0; turn < 40 && !done(); ++turn) {
            mouseWheel(view, Theme.scaled(4), Theme.scaled(4), 0, down ? -120 : 120)
            tryVerify(() => !view.moving, 3000)
        }
        wait(0)
    }

    function inView(name) {
        const item = child(name)
        verify(item.visible, name)
        verify(Reach.wholeInView(item, win), Reach.describe(item, win))
    }

    function test_actions_stay_in_view_data() {
        return [
            { tag: "light rule at 100 %", scale: 1, tab: 1, scrolls: false, form: "trafficColorPicker",
              last: "deleteTrafficLightMetricButton", actions: ["saveRuleButton", "clearTagButton", "restoreKvrdButton"],
              status: "trafficStatus" },
            { tag: "light rule at 150 %", scale: 1.5, tab: 1, scrolls: true, form: "trafficColorPicker",
              last: "deleteTrafficLightMetricButton", actions: ["saveRuleButton", "clearTagButton", "restoreKvrdButton"],
              status: "trafficStatus" },
            { tag: "point thresholds at 100 %", scale: 1, tab: 2, scrolls: false, form: "thresholdColorPicker",
              last: "thresholdHint", actions: ["saveThresholdsButton", "deleteThresholdsButton"] },
            { tag: "point thresholds at 150 %", scale: 1.5, tab: 2, scrolls: false, form: "thresholdColorPicker",
              last: "thresholdHint", actions: ["saveThresholdsButton", "deleteThresholdsButton"] },
            { tag: "point thresholds at 200 %", scale: 2, tab: 2, scrolls: true, form: "thresholdColorPicker",
              last: "thresholdHint", actions: ["saveThresholdsButton", "deleteThresholdsButton"] }
        ]
    }

    // On a 1100 x 720 screen: a tab whose form is taller than the window
    // scrolls it under a bar on the right, the actions and the status stay
    // in view, also after a save writes two lines of status; where the form
    // fits nothing scrolls.
    function test_actions_stay_in_view(data) {
        // A window made at the scale, as the program makes it after a restart.
        win.destroy()
        Theme.uiScale = data.scale
        // A known fault of its own, apart from this one: above 100 % the tag
        // clearing dialog reports a binding loop of its height once when the
        // window is fitted into the small area.
        if (data.scale !== 1)
            ignoreWarning(/TrafficLightSettingsWindow\.qml:\d+:5: QML AppDialog: Binding loop detected for property "implicitHeight"$/)
        win = createTemporaryObject(windowComponent, testCase, {
            session: session, kvrdAdapter: adapter, recordsController: records,
            masterValuesAdapter: createTemporaryObject(masterComponent, testCase)
        })
        projectSession.scriptedArea = { x: 0, y: 0, width: 1100, height: 720, name: "Small" }
        session.trafficLightRules = { T1: { metrics: [rule("rms")] } }
        records.resultTag = "T1"
        win.openSettings(data.tab)
        tryCompare(win, "visible", true)
        if (data.tab === 1)
            adapter.reply(adapter.requests.length - 1, sample("T1"))
        tryVerify(() => win.width <= 1100 && win.height <= 720, 3000, win.width + " x " + win.height)
        testTools.waitForFrame(win.contentItem)
        for (const name of data.actions)
            inView(name)
        const view = child(data.tab === 1 ? "trafficLightScroll" : "thresholdScroll")
        const bar = child(data.tab === 1 ? "trafficLightScrollBar" : "thresholdScrollBar")
        const form = child(data.form)
        const last = child(data.last)
        compare(bar.visible, data.scrolls)
        if (!data.scrolls) {
            compare(view.height, view.contentHeight)
            verify(Reach.wholeInView(last, win), Reach.describe(last, win))
        }
        if (data.status) {
            // A two-line status after a save.
            win.message = "Показатель сохранён. Правил для тега: 1. Светофор пересчитывается по всем "
                    + "настроенным показателям. Превышения пересчитываются, дождитесь обновления дерева маршрута."
            testTools.waitForFrame(win.contentItem)
            const status = child(data.status)
            verify(status.lineCount >= 2, "two lines: " + status.lineCount)
            inView(data.status)
            for (const name of data.actions)
                inView(name)
        }
        if (!data.scrolls)
            return
        verify(!Reach.wholeInView(last, win), "the form's end lies below the view")
        wheelUntil(view, true, () => Reach.wholeInView(last, win))
        verify(Reach.wholeInView(last, win), Reach.describe(last, win))
        for (const name of data.actions)
            inView(name)
        // The bar on the view's right edge, the form clear of it.
        const barLeft = bar.mapToItem(win.contentItem, 0, 0).x
        const viewRight = view.mapToItem(win.contentItem, view.width, 0).x
        fuzzyCompare(barLeft + bar.width, viewRight, 0.5)
        for (const item of [form, last]) {
            const right = item.mapToItem(win.contentItem, item.width, 0).x
            verify(right <= barLeft + 0.5, item.objectName + " ends " + right + ", the bar begins " + barLeft)
        }
    }

    // ---- look

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_window_data() {
        return [
            { tag: "light rule", mode: "light", overlay: false },
            { tag: "dark rule", mode: "dark", overlay: false },
            { tag: "light overlay", mode: "light", overlay: true },
            { tag: "dark overlay", mode: "dark", overlay: true }
        ]
    }

    function test_look_window(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        session.trafficLightRules = { T1: { metrics: [rule("rms", { address: ["rms"], ab: 1.5, bc: 2.5, cd: 4,
                                                                   colors: { c: "#7c3aed" } })] } }
        openWith("T1")
        if (data.overlay)
            startTest()
        // The window was made before the mode changed: let the controls'
        // colour transitions end.
        wait(600)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(win.contentItem.GraphicsInfo.api !== GraphicsInfo.Software
               && win.contentItem.GraphicsInfo.api !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(win, "traffic-light-" + (data.overlay ? "overlay-" : "rule-") + data.mode + ".png"))
        if (data.overlay) {
            const stop = findChild(win.contentItem, "projectExecutionStopButton")
            compare(stop.enabled, true)
            return
        }
        compare(child("saveRuleButton").enabled, true)
        const expected = { A: Theme.thresholdLevelColors.a, B: Theme.thresholdLevelColors.b, C: "#7c3aed",
                           D: Theme.thresholdLevelColors.d }
        for (const letter of ["A", "B", "C", "D"]) {
            const dot = findChild(findChild(win.colorPicker, "thresholdColor" + letter), "thresholdSwatch")
            const p = dot.mapToItem(win.contentItem, dot.width / 2, dot.height / 2)
            const pixel = testTools.grabbedPixel(p.x, p.y)
            verify(distance(pixel, expected[letter]) <= 8, letter + " " + pixel)
        }
    }
}
