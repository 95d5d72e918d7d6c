import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The result archive on the classifier page against FakeClassifierSession:
// tag choices, the tag and period filters, the entry texts in local time
// (the process runs in Europe/Berlin), the message line, opening an entry
// twice in a row, an entry of another point, the change signal by display
// mode and markup in archive texts.
TestCase {
    id: testCase
    name: "ClassifierArchivePage"
    when: windowShown
    visible: true
    width: 1200
    height: 760

    property var session: null
    property var page: null

    Component {
        id: sessionComponent
        FakeClassifierSession {}
    }

    Component {
        id: nodeComponent
        FakeTreeNode {}
    }

    Component {
        id: pageComponent
        ClassifierSettingsPage {
            width: 1200
            height: 760
        }
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    readonly property var entries: [
        { result_id: "r1", tag: "A", created_utc: "2026-03-10T08:00:00.000Z", test_file: "/data/first.csv",
          point_uuid: "p" },
        { result_id: "r2", tag: "B", created_utc: "2026-03-12T23:30:00.000Z", test_file: "second.csv",
          point_uuid: "" },
        { result_id: "r3", tag: "A", created_utc: "not a date", test_file: "/x/third.csv", point_uuid: "p",
          stream_session_id: "0123456789abcdef", cumulative_sample_count: 420 },
        { result_id: "r4", tag: "", created_utc: "2026-03-11T12:00:00.000Z", point_uuid: "p" }
    ]

    function init() {
        failOnWarning(/.?/)
        testTools.removeSetting("CustomWorkspace")
        session = createTemporaryObject(sessionComponent, testCase)
        session.answers.replies.classifierTestHistory = { success: true, entries: testCase.entries, warning: "" }
        session.answers.replies.loadClassifierTestResult = (node, id) => ({
            success: true, result: { result_id: id, tag: "A", sample_count: 12,
                                     created_utc: "2026-03-10T08:00:00.000Z" } })
    }

    function cleanup() {
        page = null
    }

    function loadedPage(properties) {
        session.answers.replies.classifierSettings = {
            success: true, nodeName: "Насос", pointName: "Опора 1", pointScript: "", pointScriptExists: false,
            pointRequired: false, legacySettings: false, settings: { quantity_params: 1 } }
        const values = { session: session,
                         selectedNode: createTemporaryObject(nodeComponent, testCase, { name: "Насос" }) }
        for (const key in properties || {})
            values[key] = properties[key]
        page = createTemporaryObject(pageComponent, testCase, values)
        verify(page)
        tryVerify(() => page.message.length > 0 || page.resultsOnly || page.chartsOnly)
        tryCompare(page, "resettingModels", false)
        page.currentSection = 2
        return page
    }

    function item(name) {
        const found = findChild(page, name)
        verify(found, name)
        return found
    }

    function ids() {
        return page.filteredHistory.map(entry => entry.result_id)
    }

    function test_tags_and_texts() {
        loadedPage()
        compare(page.historyTags, ["Все теги", "A", "B", ""], "first-seen order, the empty tag once")
        compare(page.historyChoices, [
                    "10.03.2026 09:00:00 · A · first.csv",
                    "13.03.2026 00:30:00 · B · second.csv · общая CSV-проверка старого проекта",
                    "not a date · A · third.csv · сеанс 01234567: всего 420",
                    "11.03.2026 13:00:00 ·  · "])
        compare(page.formatResultDateTime(""), "\u2013")
        compare(item("classifierHistoryMessage").text, "Архив: 4 проверок")
        const tagBox = page.testingSection.historyTagCombo
        compare(tagBox.currentIndex, 0)
        tagBox.activated(1)
        compare(page.historyTagFilter, "A")
        compare(ids(), ["r1", "r3"])
        compare(tagBox.currentIndex, 1)
        tagBox.activated(0)
        compare(page.historyTagFilter, "")
        compare(ids(), ["r1", "r2", "r3", "r4"])
    }

    function test_period_data() {
        const day = text => Date.parse(text)
        return [
            { tag: "both bounds included", from: day("2026-03-10T08:00:00.000Z"),
              to: day("2026-03-11T12:00:00.000Z"), ids: ["r1", "r4"],
              text: "Период по дате выполнения проверки: 10.03.2026 – 11.03.2026" },
            { tag: "from only", from: day("2026-03-11T00:00:00.000Z"), to: NaN, ids: ["r2", "r4"],
              text: "Период по дате выполнения проверки: 11.03.2026 – сегодня" },
            { tag: "to only, with a tag", tagFilter: "A", from: NaN, to: day("2026-03-31T00:00:00.000Z"),
              ids: ["r1"], text: "Период по дате выполнения проверки: начало – 31.03.2026" },
            { tag: "nothing in the period", tagFilter: "B", from: day("2026-04-01T00:00:00.000Z"), to: NaN, ids: [],
              message: "Для объекта нет предварительных проверок «B» за выбранный период.",
              text: "Период по дате выполнения проверки: 01.04.2026 – сегодня" }
        ]
    }

    // An undated entry is listed without a period and hidden with one.
    function test_period(data) {
        loadedPage()
        const reads = session.answers.callsOf("classifierTestHistory").length
        page.showSavedTag(data.tagFilter || "", data.from, data.to)
        compare(session.answers.callsOf("classifierTestHistory").length, reads + 1, "refreshed")
        compare(ids(), data.ids)
        compare(page.historyMessage, data.message || "")
        if (data.message)
            compare(item("classifierHistoryMessage").text, data.message)
        compare(item("classifierHistoryPeriod").text, data.text)
        compare(page.testingSection.historyCombo.enabled, data.ids.length > 0)
        const all = item("classifierHistoryAllDates")
        tryVerify(() => all.visible && all.width > 0)
        all.clicked()
        verify(isNaN(page.historyFromTime) && isNaN(page.historyToTime))
        compare(page.historyTagFilter, data.tagFilter || "")
        verify(!findChild(page, "classifierHistoryPeriod").parent.visible)
    }

    function test_message_line_data() {
        return [
            { tag: "warning replaces the count", reply: { success: true, entries: testCase.entries,
                                                          warning: "Файл r9.json повреждён." },
              text: "Файл r9.json повреждён.", count: 4 },
            { tag: "no entries", reply: { success: true, entries: [] },
              text: "Предварительных проверок пока нет. Завершённые проверки сохраняются автоматически с тегом.",
              count: 0 },
            { tag: "refused", reply: { success: false, error: "Объект не найден." }, text: "Объект не найден.",
              count: 0 },
            { tag: "no reply", reply: null, text: "История недоступна.", count: 0 }
        ]
    }

    function test_message_line(data) {
        session.answers.replies.classifierTestHistory = () => data.reply
        loadedPage()
        compare(page.historyEntries.length, data.count)
        compare(item("classifierHistoryMessage").text, data.text)
    }

    // The list never keeps a selection: the same entry opens twice in a row.
    function test_open_twice() {
        loadedPage()
        const box = page.testingSection.historyCombo
        compare(box.displayText, "Выберите предварительную проверку")
        box.activated(2)
        compare(box.currentIndex, -1)
        compare(session.answers.callsOf("loadClassifierTestResult").length, 0, "on the next turn")
        tryVerify(() => page.testResult.result_id === "r3")
        compare(page.historyMessage, "Открыта сохранённая предварительная проверка.")
        page.testResult = ({})
        box.activated(2)
        tryVerify(() => page.testResult.result_id === "r3")
        compare(session.answers.callsOf("loadClassifierTestResult").map(call => call.args[1]), ["r3", "r3"])
        compare(box.currentIndex, -1)
        session.answers.replies.loadClassifierTestResult = { success: false,
                                                             error: "Результат относится к другой точке." }
        box.activated(0)
        tryCompare(page, "historyMessage", "Результат относится к другой точке.")
        compare(page.testResult.result_id, "r3", "the shown result stays")
    }

    function test_change_signal_data() {
        return [
            { tag: "full", props: {}, reads: 1 },
            { tag: "charts", props: { chartsOnly: true }, reads: 0 },
            { tag: "results, active", props: { resultsOnly: true }, reads: 1 },
            { tag: "results, inactive", props: { resultsOnly: true, resultsViewActive: false }, reads: 0 }
        ]
    }

    function test_change_signal(data) {
        loadedPage(data.props)
        wait(20)
        const before = session.answers.callsOf("classifierTestHistory").length
        session.classifierTestHistoryChanged()
        compare(session.answers.callsOf("classifierTestHistory").length - before, data.reads)
    }

    function test_list_and_results_modes() {
        loadedPage({ calculationListOnly: true })
        page.testResult = { result_id: "r1", tag: "A", created_utc: "2026-03-10T08:00:00.000Z", sample_count: 12 }
        const summary = item("classifierHistorySummary")
        tryVerify(() => summary.visible)
        compare(summary.text, "Тег: A\nПроверено: 10.03.2026 09:00:00\nТочек: 12")
        compare(page.testingSection.workspace.settingsKey, "Classifier/History")
        verify(!item("classifierOpenSavedInMainWindow").visible)

        loadedPage({ resultsOnly: true })
        const open = item("classifierOpenSavedInMainWindow")
        tryVerify(() => open.visible)
        compare(open.enabled, false)
        page.testResult = { result_id: "r2" }
        compare(open.enabled, true)
        verify(!item("classifierTestingFooter").visible)
    }

    function test_markup_plain() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        session.answers.replies.classifierTestHistory = {
            success: true, warning: markup,
            entries: [{ result_id: "m", tag: markup, created_utc: "2026-03-10T08:00:00.000Z",
                        test_file: "/d/" + markup, point_uuid: "p" }] }
        loadedPage()
        compare(page.historyTags, ["Все теги", markup])
        compare(page.historyChoices, ["10.03.2026 09:00:00 · " + markup + " · x\">"], "the part after the last /")
        const message = item("classifierHistoryMessage")
        compare(message.text, markup)
        compare(message.textFormat, Text.PlainText)
        const box = page.testingSection.historyTagCombo
        box.activated(1)
        compare(box.currentText, markup)
        testTools.waitForFrame(message)
        wait(300)
        compare(probe.connections, 0, "no request for the image")
    }
}
