import QtQuick
import QtTest

// The application log as the messages panel binds it: the rows' roles through
// delegates, the level and search filters, the unread counter and row copy.
TestCase {
    name: "ApplicationLog"
    when: windowShown

    Repeater {
        id: rows
        model: applicationLog
        delegate: Item {
            required property string level
            required property string timestamp
            required property string source
            required property string message
            required property int index
        }
    }

    function initTestCase() {
        // The start row arrives through the logger before the first test.
        tryVerify(() => applicationLog.count > 0, 5000)
    }

    function init() {
        failOnWarning(/.?/)
        applicationLog.levelFilter = "all"
        applicationLog.searchText = ""
        applicationLog.clear()
        compare(applicationLog.count, 0)
    }

    function writeAll() {
        applicationLog.writeEvent("error", "disk", "Write failed")
        applicationLog.writeEvent("warning", "net", "Slow link")
        applicationLog.writeEvent("success", "events", "Saved: project\nsecond line")
        applicationLog.writeEvent("debug", "net", "Probe")
        tryCompare(applicationLog, "count", 4, 5000)
    }

    function test_roles() {
        writeAll()
        compare(rows.count, 4)
        const top = rows.itemAt(0)
        compare(top.index, 0)
        compare(top.level, "debug")
        compare(top.source, "net")
        compare(top.message, "Probe")
        verify(/^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}$/.test(top.timestamp), top.timestamp)
        const saved = rows.itemAt(1)
        compare(saved.level, "info")
        compare(saved.message, "Saved: project\\nsecond line")
        compare(rows.itemAt(3).level, "error")
        compare(applicationLog.logDirectory.endsWith("/logs"), true)
    }

    function test_filters_data() {
        return [
            { tag: "all", level: "all", search: "", messages: ["Probe", "Saved: project\\nsecond line", "Slow link", "Write failed"] },
            { tag: "problems", level: "problems", search: "", messages: ["Slow link", "Write failed"] },
            { tag: "error", level: "error", search: "", messages: ["Write failed"] },
            { tag: "debug", level: "debug", search: "", messages: ["Probe"] },
            { tag: "search in source", level: "all", search: "NET", messages: ["Probe", "Slow link"] },
            { tag: "search and level", level: "problems", search: "net", messages: ["Slow link"] }
        ]
    }

    function test_filters(row) {
        writeAll()
        let changes = 0
        const counted = () => ++changes
        applicationLog.filterChanged.connect(counted)
        applicationLog.levelFilter = row.level
        applicationLog.searchText = row.search
        applicationLog.filterChanged.disconnect(counted)
        compare(changes, (row.level !== "all" ? 1 : 0) + (row.search !== "" ? 1 : 0))
        compare(applicationLog.count, row.messages.length)
        const shown = []
        for (let i = 0; i < rows.count; ++i)
            shown.push(rows.itemAt(i).message)
        compare(shown, row.messages)
    }

    function test_unread_and_copy() {
        writeAll()
        compare(applicationLog.unreadCount, 1)
        applicationLog.markRead()
        compare(applicationLog.unreadCount, 0)
        verify(!applicationLog.copyRow(-1))
        verify(!applicationLog.copyRow(applicationLog.count))
        verify(applicationLog.copyRow(0))
        compare(applicationLog.exporting, false)
        compare(applicationLog.statusMessage, "")
    }
}
