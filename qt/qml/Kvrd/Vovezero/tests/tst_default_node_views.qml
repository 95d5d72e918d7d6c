import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The two default node views loaded by their file names into a host item, with
// the fake bridge's active node: the lines with and without lastResult and a
// parent, the list text with missing members, the selectLastResults calls of
// each node change, lines following the node, failures read empty with a
// warning, and the split handle's limits under a mouse drag.
TestCase {
    id: testCase
    name: "DefaultNodeViews"
    when: windowShown
    width: 800
    height: 400

    readonly property string objectView: "qrc:/qt/qml/Kvrd/Vovezero/tremo/default_object.qml"
    readonly property string pointView: "qrc:/qt/qml/Kvrd/Vovezero/tremo/default_point.qml"

    // A shown window: items under the test case itself are invisible, and an
    // invisible split view never lays its panes out.
    Component {
        id: hostComponent
        Window {
            width: 800
            height: 400
            visible: true
        }
    }
    Component {
        id: treeNodeComponent
        FakeTreeNode {}
    }
    Component {
        id: resultNodeComponent
        FakeResultNode {}
    }

    function init() {
        // The views' own failure reports are expected; anything else fails.
        failOnWarning(/^(?!default_(object|point): )/)
        kvrd.node = null
    }

    function cleanup() {
        kvrd.node = null
    }

    function load(url) {
        const host = createTemporaryObject(hostComponent, testCase)
        const component = Qt.createComponent(url)
        compare(component.status, Component.Ready, component.errorString())
        const view = createTemporaryObject(component, host.contentItem)
        verify(view !== null)
        // The split view lays its panes out on its first polish.
        tryVerify(() => findChild(view, "rightPane").width > 0)
        return view
    }

    function lines(view) {
        return [1, 2, 3, 4, 5].map(n => findChild(view, "line" + n).text)
    }

    function listLines(view) {
        const list = findChild(view, "resultList")
        list.forceLayout()
        verify(list.height > 0)
        const texts = []
        for (let i = 0; i < list.count; ++i)
            texts.push(list.itemAtIndex(i).children[0].text)
        return texts
    }

    function node(props) {
        return createTemporaryObject(resultNodeComponent, testCase, props)
    }

    function byTag(calls) {
        return calls.map(c => c.count + ":" + c.tag).sort()
    }

    function test_object_view_data() {
        return [
            { tag: "with lastResult",
              props: { name: "Насос", uuid: "{11111111-2222-3333-4444-555555555555}",
                       lastResult: { tag: "A", masterValues: { skz: 1.5 } },
                       lastResults: [{ masterValues: { skz: 1, speed: 1480 } }, {}] },
              lines: ["kvrd.node.name = Насос", "kvrd.node.uuid = {11111111-2222-3333-4444-555555555555}",
                      "kvrd.node.lastResult[\"tag\"] = A", "kvrd.node.lastResult.masterValues[\"skz\"] = 1.5",
                      "kvrd.storage.selectLastResults({args}).length = 2"],
              list: ["skz = 1; speed = 1480", "skz = undefined; speed = undefined"],
              calls: ["5:A", "5:tag"] },
            { tag: "lastResult without masterValues",
              props: { name: "N", uuid: "{u}", lastResult: { tag: "B" }, lastResults: [] },
              lines: ["kvrd.node.name = N", "kvrd.node.uuid = {u}", "kvrd.node.lastResult[\"tag\"] = B",
                      "kvrd.node.lastResult.masterValues[\"skz\"] = undefined",
                      "kvrd.storage.selectLastResults({args}).length = 0"],
              list: [], calls: ["5:B", "5:tag"] },
            { tag: "without lastResult",
              props: { name: "N", uuid: "{u}", lastResults: [{ masterValues: { skz: 2 } }] },
              lines: ["kvrd.node.name = N", "kvrd.node.uuid = {u}", "", "", ""],
              list: ["skz = 2; speed = undefined"], calls: ["5:tag"] }
        ]
    }

    function test_object_view(row) {
        const view = load(objectView)
        const n = node(row.props)
        kvrd.node = n
        compare(lines(view), row.lines)
        compare(listLines(view), row.list)
        compare(byTag(n.selectCalls), row.calls)
    }

    function test_point_view_data() {
        return [
            { tag: "with lastResult and parent", parent: "{p}",
              props: { name: "Точка 1", uuid: "{c}", lastResult: [{ tag: "B" }, { tag: "C" }],
                       lastResults: [{ recordOptions: { recordFileName: "a.wav" }, masterValues: { skz: 3, speed: 4 } }] },
              lines: ["kvrd.node.name = Точка 1", "kvrd.node.uuid = {c}", "kvrd.node.parent.uuid = {p}",
                      "kvrd.node.lastResult[\"tag\"] = B", "kvrd.storage.selectLastResults({args}).length = 1"],
              list: ["record fileName = a.wav; skz = 3; speed = 4"], calls: ["5:B", "5:tag"] },
            { tag: "without lastResult, without parent",
              props: { name: "T", uuid: "{c}", lastResults: [{ masterValues: { skz: 1 } }, { recordOptions: {} }] },
              lines: ["kvrd.node.name = T", "kvrd.node.uuid = {c}", "", "kvrd.node.lastResult[\"tag\"] = undefined",
                      "kvrd.storage.selectLastResults({args}).length = 2"],
              list: ["record fileName = undefined; skz = 1; speed = undefined",
                     "record fileName = undefined; skz = undefined; speed = undefined"],
              calls: ["5:tag", "5:undefined"] },
            { tag: "empty lastResult list",
              props: { name: "T", uuid: "{c}", lastResult: [], lastResults: [] },
              lines: ["kvrd.node.name = T", "kvrd.node.uuid = {c}", "", "kvrd.node.lastResult[\"tag\"] = undefined",
                      "kvrd.storage.selectLastResults({args}).length = 0"],
              list: [], calls: ["5:tag", "5:undefined"] },
            { tag: "empty tag", parent: "{p}",
              props: { name: "T", uuid: "{c}", lastResult: [{ tag: "" }], lastResults: [] },
              lines: ["kvrd.node.name = T", "kvrd.node.uuid = {c}", "kvrd.node.parent.uuid = {p}",
                      "kvrd.node.lastResult[\"tag\"] = ", "kvrd.storage.selectLastResults({args}).length = 0"],
              list: [], calls: ["5:tag", "5:undefined"] }
        ]
    }

    function test_point_view(row) {
        const view = load(pointView)
        const props = Object.assign({}, row.props)
        if (row.parent)
            props.parent = createTemporaryObject(treeNodeComponent, testCase, { uuid: row.parent })
        const n = node(props)
        kvrd.node = n
        compare(lines(view), row.lines)
        compare(listLines(view), row.list)
        compare(byTag(n.selectCalls), row.calls)
    }

    // A tree node without results: the failures of the program's own bridge,
    // each reported as a warning, the other lines unaffected.
    function test_failures_with_a_plain_tree_node_data() {
        return [
            { tag: "object", url: objectView, prefix: "default_object", failing: 4,
              lines: ["kvrd.node.name = Группа", "kvrd.node.uuid = {g}", "", "", ""] },
            { tag: "point", url: pointView, prefix: "default_point", failing: 2, parent: true,
              lines: ["kvrd.node.name = Группа", "kvrd.node.uuid = {g}", "kvrd.node.parent.uuid = {top}",
                      "kvrd.node.lastResult[\"tag\"] = undefined", ""] },
            { tag: "point at the top", url: pointView, prefix: "default_point", failing: 3,
              lines: ["kvrd.node.name = Группа", "kvrd.node.uuid = {g}", "",
                      "kvrd.node.lastResult[\"tag\"] = undefined", ""] }
        ]
    }

    function test_failures_with_a_plain_tree_node(row) {
        const view = load(row.url)
        const parentNode = row.parent ? createTemporaryObject(treeNodeComponent, testCase, { uuid: "{top}" }) : null
        const n = createTemporaryObject(treeNodeComponent, testCase, { name: "Группа", uuid: "{g}", parent: parentNode })
        const pattern = new RegExp("^" + row.prefix + ": .*(TypeError|is not a function)")
        for (let i = 0; i < row.failing; ++i)
            ignoreWarning(pattern)
        kvrd.node = n
        compare(lines(view), row.lines)
        compare(listLines(view), [])
    }

    function test_no_node_leaves_every_line_empty_data() {
        return [{ tag: "object", url: objectView }, { tag: "point", url: pointView }]
    }

    function test_no_node_leaves_every_line_empty(row) {
        const view = load(row.url)
        compare(lines(view), ["", "", "", "", ""])
        compare(listLines(view), [])
    }

    function test_lines_follow_the_node_data() {
        return [{ tag: "object", url: objectView }, { tag: "point", url: pointView }]
    }

    function test_lines_follow_the_node(row) {
        const view = load(row.url)
        const point = row.url === pointView
        const first = node({ name: "Первый", uuid: "{1}", lastResult: point ? [{ tag: "T1" }] : { tag: "T1" },
                             lastResults: [{ masterValues: { skz: 1 } }] })
        const second = node({ name: "Второй", uuid: "{2}", lastResult: point ? [{ tag: "T2" }] : { tag: "T2" },
                              lastResults: [{ masterValues: { skz: 2 } }, { masterValues: { skz: 3 } }] })
        kvrd.node = first
        compare(byTag(first.selectCalls), ["5:T1", "5:tag"])
        kvrd.node = second
        const shown = lines(view)
        compare(shown[0], "kvrd.node.name = Второй")
        compare(shown[1], "kvrd.node.uuid = {2}")
        verify(shown[point ? 3 : 2].endsWith("= T2"), shown[point ? 3 : 2])
        compare(shown[4], "kvrd.storage.selectLastResults({args}).length = 2")
        compare(listLines(view).length, 2)
        compare(byTag(second.selectCalls), ["5:T2", "5:tag"])
        compare(first.selectCalls.length, 2)
        // Back to the first: two calls more on it, the lines its own again.
        kvrd.node = first
        compare(byTag(first.selectCalls), ["5:T1", "5:T1", "5:tag", "5:tag"])
        compare(lines(view)[0], "kvrd.node.name = Первый")
        // To a node without results: the failing lines are emptied, never
        // left showing the previous node's values.
        ignoreWarning(/^default_(object|point): /)
        ignoreWarning(/^default_(object|point): /)
        kvrd.node = createTemporaryObject(treeNodeComponent, testCase, { name: "Без результатов", uuid: "{3}" })
        const plain = lines(view)
        compare(plain[0], "kvrd.node.name = Без результатов")
        compare(plain[4], "")
        if (!point) {
            compare(plain[2], "")
            compare(plain[3], "")
        }
        compare(listLines(view), [])
    }

    function test_split_handle_limits_data() {
        return [{ tag: "object", url: objectView }, { tag: "point", url: pointView }]
    }

    function test_split_handle_limits(row) {
        const view = load(row.url)
        const split = view.children[0]
        const left = findChild(view, "leftPane"), right = findChild(view, "rightPane")
        compare(split.width, 796)
        compare(left.width, 398)
        compare(left.color, Qt.color("gray"))
        compare(right.color, Qt.color("lightgray"))
        const handleX = () => left.x + left.width + 3
        const y = 200
        mousePress(split, handleX(), y)
        mouseMove(split, handleX() - 50, y)
        mouseMove(split, 5, y)
        mouseRelease(split, 5, y)
        compare(left.width, 796 / 100 * 25)
        mousePress(split, handleX(), y)
        mouseMove(split, handleX() + 50, y)
        mouseMove(split, 790, y)
        mouseRelease(split, 790, y)
        compare(left.width, 796 / 100 * 75)
    }
}
