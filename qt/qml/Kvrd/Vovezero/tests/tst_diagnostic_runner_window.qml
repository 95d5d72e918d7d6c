import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/frames.js" as Frames

// DiagnosticRunnerWindow over a fake runner and a fake session: the target
// tree's tri-state boxes and branches, script display and assignment, the
// start's checks in their order, the arguments and the project save, progress,
// completion, the lifecycle across showing, hiding and project changes, and
// markup from data shown literally. The look check grabs the window with a
// partly ticked tree, the progress fill and the completion panel in light and
// dark.
TestCase {
    id: testCase
    name: "DiagnosticRunnerWindow"
    when: windowShown

    Component {
        id: windowComponent
        DiagnosticRunnerWindow {}
    }

    Component {
        id: runnerComponent
        FakeDiagnosticRunner {}
    }

    Component {
        id: sessionComponent
        FakeMainSession {}
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    SignalSpy {
        id: completedSpy
        signalName: "batchCompleted"
    }

    // Rows by index:
    //  0 Группа "Цех"                    1 Объект "Насос" (П1 a, П2 a, П3 b)
    //  5 Объект "Пустой" (no points)      6 Группа "" (no points)
    //  7 Точка "Одиночная" outside any object
    //  8 Группа "Линия"                   9 Объект "Вентилятор" (В1 without script)
    // 11 "Прибор" (another node type)    12 Точка "Д1" with a vanished script
    function hierarchy() {
        return [
            { name: "Цех", uuid: "g1", depth: 0, nodeType: "Группа", scriptName: "" },
            { name: "Насос", uuid: "o1", depth: 1, nodeType: "Объект", scriptName: "" },
            { name: "П1", uuid: "p1", depth: 2, nodeType: "Точка", scriptName: "a.js" },
            { name: "П2", uuid: "p2", depth: 2, nodeType: "Точка", scriptName: "a.js" },
            { name: "П3", uuid: "p3", depth: 2, nodeType: "Точка", scriptName: "b.js" },
            { name: "Пустой", uuid: "o2", depth: 1, nodeType: "Объект", scriptName: "" },
            { name: "", uuid: "g2", depth: 1, nodeType: "Группа", scriptName: "" },
            { name: "Одиночная", uuid: "p4", depth: 0, nodeType: "Точка", scriptName: "a.js" },
            { name: "Линия", uuid: "g3", depth: 0, nodeType: "Группа", scriptName: "" },
            { name: "Вентилятор", uuid: "o3", depth: 1, nodeType: "Объект", scriptName: "" },
            { name: "В1", uuid: "p5", depth: 2, nodeType: "Точка", scriptName: "" },
            { name: "Прибор", uuid: "d1", depth: 1, nodeType: "Устройство", scriptName: "" },
            { name: "Д1", uuid: "p6", depth: 2, nodeType: "Точка", scriptName: "gone.js" }
        ]
    }

    function scriptList() {
        return [
            { text: "Скрипт A", fileName: "a.js", path: "/p/scripts/a.js" },
            { text: "Скрипт B", fileName: "b.js", path: "/p/scripts/b.js" }
        ]
    }

    function init() {
        failOnWarning(/.?/)
        completedSpy.clear()
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
    }

    // A shown window over a fake runner and session; `options` may set
    // noRunner or noSession, a hierarchy, and windowProperties.
    function openWindow(options) {
        const o = options || {}
        const runner = o.noRunner ? null : createTemporaryObject(runnerComponent, testCase)
        const session = o.noSession ? null : createTemporaryObject(sessionComponent, testCase)
        if (runner)
            runner.scripts = o.scripts !== undefined ? o.scripts : scriptList()
        if (session) {
            session.hierarchy = o.hierarchy !== undefined ? o.hierarchy : hierarchy()
            session.loaded = true
        }
        const properties = Object.assign({ runner: runner, session: session }, o.windowProperties || {})
        const w = createTemporaryObject(windowComponent, testCase, properties)
        verify(w !== null)
        completedSpy.target = w
        reopen(w)
        return { window: w, runner: runner, session: session }
    }

    // Shows the window and waits for its rebuild: the change of `visible`
    // is reported a little after show() returns.
    function reopen(w) {
        const revision = w.scriptAssignmentsRevision
        w.show()
        tryCompare(w, "visible", true)
        tryVerify(() => w.scriptAssignmentsRevision > revision, 5000, "rebuilt on showing")
        testTools.waitForFrame(w.contentItem)
    }

    function part(w, name) {
        return findChild(w.contentItem, name)
    }

    function rowItem(w, index) {
        const list = part(w, "targetList")
        list.forceLayout()
        list.positionViewAtIndex(index, ListView.Contain)
        const item = list.itemAtIndex(index)
        verify(item !== null, "row " + index)
        return item
    }

    function rowPart(w, index, name) {
        return findChild(rowItem(w, index), name)
    }

    function clickBox(w, index) {
        const box = rowPart(w, index, "targetCheckBox")
        verify(box.visible && box.enabled, "box of row " + index)
        mouseClick(box)
    }

    function state(w, index) {
        const row = w.targetModel.get(index)
        return { checked: row.checked, partial: row.partiallyChecked, hasPoints: row.hasPoints }
    }

    function compareState(w, index, checked, partial, hasPoints) {
        compare(state(w, index), { checked: checked, partial: partial, hasPoints: hasPoints }, "row " + index)
    }

    function startBatchCalls(runner) {
        return runner.startBatchArguments
    }

    // ---- tree ----

    function test_tree_opening_ticks_every_point() {
        const f = openWindow()
        const w = f.window
        compare(w.targetModel.count, 13)
        for (const i of [2, 3, 4, 7, 10, 12])
            compareState(w, i, true, false, true)
        // Groups and objects with points show checked.
        for (const i of [0, 1, 8, 9])
            compareState(w, i, true, false, true)
        // Without points: disabled, unchecked and not counted in "Цех".
        for (const i of [5, 6]) {
            compareState(w, i, false, false, false)
            verify(!rowPart(w, i, "targetCheckBox").enabled, "row " + i)
        }
        compare(w.targetModel.get(6).name, "Без имени")
        compare(rowPart(w, 6, "targetName").text, "Без имени")
        // The other node type has no box, a spacer, and its type as the label.
        compare(w.targetModel.get(11).checkable, false)
        verify(!rowPart(w, 11, "targetCheckBox").visible)
        verify(!rowPart(w, 11, "scriptSelector").visible)
        compare(rowPart(w, 11, "targetType").text, "Устройство")
        compare(rowPart(w, 0, "targetType").text, "Группа")
        verify(rowPart(w, 1, "scriptSelector").visible)
        compare(rowItem(w, 0).color, w.applicationStyle.selectionSurfaceColor)
        compare(rowItem(w, 5).color, w.applicationStyle.panelAlternativeColor)
        compare(rowPart(w, 2, "targetCheckBox").Accessible.description, "Включить эту точку в диагностику")
        compare(rowPart(w, 1, "targetCheckBox").Accessible.description, "Выбрать или снять выбор всех вложенных точек")
        compare(rowPart(w, 2, "targetCheckBox").Accessible.name, "П1")
        compare(w.selectedPointUuids(), ["p1", "p2", "p3", "p4", "p5", "p6"])
    }

    function test_tree_partial_and_branches() {
        const f = openWindow()
        const w = f.window
        // One of three points unticked: the object and its group are partial.
        clickBox(w, 3)
        compareState(w, 3, false, false, true)
        compareState(w, 1, false, true, true)
        compareState(w, 0, false, true, true)
        compare(rowItem(w, 1).color, w.applicationStyle.selectionSurfaceColor)
        verify(rowPart(w, 1, "targetCheckBox").partiallyChecked)
        verify(!rowPart(w, 1, "targetCheckBox").checked)
        // The point outside every object does not touch any branch.
        clickBox(w, 7)
        compareState(w, 8, true, false, true)
        compareState(w, 0, false, true, true)
        // A click on the partial object ticks all its points.
        clickBox(w, 1)
        for (const i of [1, 2, 3, 4, 0])
            compareState(w, i, true, false, true)
        verify(rowPart(w, 1, "targetCheckBox").checked)
        // Unticking the group unticks every nested point, and only those.
        clickBox(w, 0)
        for (const i of [0, 1, 2, 3, 4])
            compareState(w, i, false, false, true)
        compareState(w, 5, false, false, false)
        // The point under another node type belongs to the enclosing group.
        w.toggleTarget(12, false)
        compareState(w, 9, true, false, true)
        compareState(w, 8, false, true, true)
        compare(w.selectedPointUuids(), ["p5"])
        // Ignored: out of range, not checkable, no points, and while running.
        w.toggleTarget(-1, true)
        w.toggleTarget(13, true)
        w.toggleTarget(11, true)
        w.toggleTarget(5, true)
        compareState(w, 5, false, false, false)
        f.runner.running = true
        w.toggleTarget(0, true)
        compareState(w, 0, false, false, true)
        verify(!rowPart(w, 2, "targetCheckBox").enabled)
        f.runner.running = false
        w.toggleTarget(0, true)
        compareState(w, 0, true, false, true)
        // rebuildTargets with a list ticks only those points.
        w.rebuildTargets(["p2", "p5"])
        compare(w.selectedPointUuids(), ["p2", "p5"])
        compareState(w, 1, false, true, true)
    }

    // A rebuild over rows the list shows already: the rows take the new
    // hierarchy, shorter or longer, and the list starts at its top again.
    function test_tree_rebuild_over_shown_rows() {
        const f = openWindow()
        const w = f.window
        const list = part(w, "targetList")
        list.positionViewAtEnd()
        verify(!list.atYBeginning)
        w.rebuildTargets(null)
        list.forceLayout()
        verify(list.atYBeginning)
        compare(w.targetModel.count, 13)
        compare(rowPart(w, 0, "targetName").text, "Цех")
        f.session.hierarchy = [
            { name: "Линия", uuid: "g3", depth: 0, nodeType: "Группа", scriptName: "" },
            { name: "В1", uuid: "p5", depth: 1, nodeType: "Точка", scriptName: "b.js" }
        ]
        w.rebuildTargets(["p5"])
        compare(w.targetModel.count, 2)
        compare(rowPart(w, 0, "targetName").text, "Линия")
        compare(rowPart(w, 1, "targetName").text, "В1")
        compareState(w, 0, true, false, true)
        compare(w.targetModel.get(1).scriptName, "b.js")
        f.session.hierarchy = hierarchy()
        w.rebuildTargets(["p2"])
        compare(w.targetModel.count, 13)
        compare(w.selectedPointUuids(), ["p2"])
        compareState(w, 1, false, true, true)
        compare(rowPart(w, 12, "targetName").text, "Д1")
    }

    // A list of points to tick is keyed by project data: a uuid named like
    // a member of every script object is still only a uuid.
    function test_tree_ticks_listed_points_by_any_uuid() {
        const f = openWindow({ hierarchy: [
            { name: "Цех", uuid: "g1", depth: 0, nodeType: "Группа", scriptName: "" },
            { name: "А", uuid: "__proto__", depth: 1, nodeType: "Точка", scriptName: "a.js" },
            { name: "Б", uuid: "constructor", depth: 1, nodeType: "Точка", scriptName: "a.js" },
            { name: "В", uuid: "p1", depth: 1, nodeType: "Точка", scriptName: "a.js" }
        ] })
        const w = f.window
        w.rebuildTargets(["__proto__"])
        compare(w.selectedPointUuids(), ["__proto__"])
        compareState(w, 0, false, true, true)
        w.rebuildTargets(["p1"])
        compare(w.selectedPointUuids(), ["p1"])
    }

    // ---- scripts ----

    function test_script_display() {
        const f = openWindow()
        const w = f.window
        const shown = index => rowPart(w, index, "scriptSelector").displayText
        compare(shown(1), "Разные скрипты")
        compare(w.scriptChoice(1), { name: "", mixed: true })
        compare(shown(2), "Скрипт A")
        compare(shown(4), "Скрипт B")
        compare(rowPart(w, 4, "scriptSelector").currentIndex, 1)
        compare(shown(12), "gone.js (файл не найден)")
        compare(shown(10), "Выберите скрипт")
        compare(shown(9), "Для всех точек")
        compare(w.scriptChoice(9), { name: "", mixed: false })
        compare(w.scriptChoice(99), { name: "", mixed: false })
        compare(rowPart(w, 1, "scriptSelector").Accessible.description,
                "Заменить скрипт у всех вложенных точек, включая неотмеченные. Затем его можно изменить у отдельной точки.")
        compare(rowPart(w, 2, "scriptSelector").Accessible.description, "Скрипт только для этой точки")
        verify(rowPart(w, 2, "scriptSelector").enabled)
        verify(!part(w, "scriptsWarning").visible)
        // Without scripts every selector is disabled and the warning shows.
        f.runner.scripts = []
        verify(!rowPart(w, 2, "scriptSelector").enabled)
        verify(!rowPart(w, 1, "scriptSelector").enabled)
        verify(part(w, "scriptsWarning").visible)
        compare(part(w, "scriptsWarning").text, "В папке scripts открытого проекта нет сохранённых JS-скриптов.")
        compare(shown(2), "a.js (файл не найден)")
    }

    function test_script_assignment() {
        const f = openWindow()
        const w = f.window
        clickBox(w, 3)
        // The object's choice reaches every nested point, the unticked one too.
        const selector = rowPart(w, 1, "scriptSelector")
        selector.activated(1)
        for (const i of [2, 3, 4])
            compare(w.targetModel.get(i).scriptName, "b.js", "row " + i)
        compare(w.localMessage, "Скрипт «b.js» назначен точкам: 3.")
        compare(w.localLevel, "info")
        compare(part(w, "messageLine").text, "Скрипт «b.js» назначен точкам: 3.")
        compare(selector.displayText, "Скрипт B")
        compare(selector.currentIndex, 1)
        // One point afterwards: the object shows mixed again.
        rowPart(w, 2, "scriptSelector").activated(0)
        compare(w.targetModel.get(2).scriptName, "a.js")
        compare(w.localMessage, "Скрипт «a.js» назначен точкам: 1.")
        compare(selector.displayText, "Разные скрипты")
        compare(rowPart(w, 2, "scriptSelector").currentIndex, 0)
        // Refused: an unknown name, a group row, out of range, while running.
        const revision = w.scriptAssignmentsRevision
        w.assignScript(2, "gone.js")
        w.assignScript(0, "a.js")
        w.assignScript(50, "a.js")
        f.runner.running = true
        w.assignScript(3, "a.js")
        f.runner.running = false
        compare(w.targetModel.get(3).scriptName, "b.js")
        compare(w.scriptAssignmentsRevision, revision)
        compare(w.localMessage, "Скрипт «a.js» назначен точкам: 1.")
        // A rebuild keeps the window's choices while the project still
        // gives each point the script it had when it was chosen.
        w.rebuildTargets(null)
        compare(w.targetModel.get(2).scriptName, "a.js")
        compare(w.targetModel.get(3).scriptName, "b.js")
        compare(w.targetModel.get(4).scriptName, "b.js")
        compare(w.scriptAssignmentsRevision, revision + 1)
    }

    // A point left out of one run keeps the script chosen for it, also over
    // the rebuild that the start's project save brings; once the project
    // names another script for the point, the project's shows.
    function test_choices_outlive_a_run() {
        const f = openWindow()
        const w = f.window
        part(w, "tagField").text = "T1"
        rowPart(w, 4, "scriptSelector").activated(0) // П3: a.js instead of b.js
        clickBox(w, 4) // П3 left out of this run
        clickBox(w, 8) // "Линия" too
        mouseClick(part(w, "startButton"))
        compare(f.runner.startBatchArguments.length, 1)
        verify(!("p3" in f.runner.startBatchArguments[0][1]))
        compare(w.targetModel.get(4).scriptName, "a.js", "kept over the save's rebuild")
        w.close()
        tryCompare(w, "visible", false)
        reopen(w)
        compare(w.targetModel.get(4).scriptName, "a.js", "kept over closing and opening")
        compare(rowPart(w, 4, "scriptSelector").displayText, "Скрипт A")
        // The project gives П3 another script: that one shows.
        const changed = hierarchy()
        changed[4].scriptName = "c.js"
        f.session.hierarchy = changed
        f.session.projectChanged()
        compare(w.targetModel.get(4).scriptName, "c.js")
    }

    // Opened again, the window shows the run in hand: neither its own
    // refusal of before nor the runner's error of another run.
    function test_reopening_shows_the_run_in_hand() {
        const f = openWindow()
        const w = f.window
        const line = part(w, "messageLine")
        w.startBatch()
        compare(line.text, "Введите тег диагностики.")
        compare(line.color, w.applicationStyle.errorColor)
        w.close()
        tryCompare(w, "visible", false)
        f.runner.errorMessage = "Нет записей для диагностики."
        reopen(w)
        compare(line.text, "")
        // A refusal of this window's start shows again.
        part(w, "tagField").text = "T1"
        w.toggleTarget(8, false) // "Линия": В1 has no script
        f.runner.startBatchResult = false
        f.runner.errorMessage = "Нет записей для диагностики."
        verify(!w.startBatch())
        compare(line.text, "Нет записей для диагностики.")
        compare(line.color, w.applicationStyle.errorColor)
    }

    // The builder's scheme goes to the points without a script that exists;
    // a name that is no script of the project is offered to none.
    function test_builder_scheme_proposed() {
        const f = openWindow()
        const w = f.window
        w.proposeScript("b.js")
        compare(w.targetModel.get(10).scriptName, "b.js") // В1 had none
        compare(w.targetModel.get(12).scriptName, "b.js") // Д1's had vanished
        compare(w.targetModel.get(2).scriptName, "a.js")
        compare(rowPart(w, 12, "scriptSelector").displayText, "Скрипт B")
        compare(part(w, "messageLine").text,
                "Схема «b.js» из конструктора назначена точкам без действующего скрипта: 2.")
        w.close()
        tryCompare(w, "visible", false)
        f.session.hierarchy = hierarchy()
        w.proposeScript("a.js")
        reopen(w)
        compare(w.targetModel.get(10).scriptName, "b.js", "the choice made before stays")
        compare(part(w, "messageLine").text, "Схема «a.js» из конструктора доступна в списке скриптов точек.")
        w.proposeScript("missing.js")
        compare(w.targetModel.get(12).scriptName, "b.js")
    }

    // A point placed under two objects runs once, with one script: its rows
    // show the script of its first node, take every choice and tick
    // together, and the start hands the runner what they show.
    function test_point_placed_twice() {
        const f = openWindow({ hierarchy: [
            { name: "Насос", uuid: "o1", depth: 0, nodeType: "Объект", scriptName: "" },
            { name: "П1", uuid: "p1", depth: 1, nodeType: "Точка", scriptName: "a.js" },
            { name: "П2", uuid: "p2", depth: 1, nodeType: "Точка", scriptName: "a.js" },
            { name: "Опора", uuid: "o2", depth: 0, nodeType: "Объект", scriptName: "" },
            { name: "П2", uuid: "p2", depth: 1, nodeType: "Точка", scriptName: "gone.js" },
            { name: "П3", uuid: "p3", depth: 1, nodeType: "Точка", scriptName: "b.js" }
        ] })
        const w = f.window
        const scriptOf = index => w.targetModel.get(index).scriptName
        compare(rowPart(w, 4, "scriptSelector").displayText, "Скрипт A")
        compare(rowPart(w, 3, "scriptSelector").displayText, "Разные скрипты")
        // A choice on either row reaches the other.
        rowPart(w, 4, "scriptSelector").activated(1)
        compare([scriptOf(2), scriptOf(4)], ["b.js", "b.js"])
        compare(rowPart(w, 0, "scriptSelector").displayText, "Разные скрипты")
        compare(w.localMessage, "Скрипт «b.js» назначен точкам: 1.")
        // An object's choice reaches the point's rows under the other object.
        rowPart(w, 3, "scriptSelector").activated(0)
        compare([scriptOf(2), scriptOf(4), scriptOf(5)], ["a.js", "a.js", "a.js"])
        compare(rowPart(w, 0, "scriptSelector").displayText, "Скрипт A")
        compare(w.localMessage, "Скрипт «a.js» назначен точкам: 2.")
        // Unticking one row unticks the point: both objects are partial.
        clickBox(w, 4)
        compare([w.targetModel.get(2).checked, w.targetModel.get(4).checked], [false, false])
        compareState(w, 0, false, true, true)
        compareState(w, 3, false, true, true)
        clickBox(w, 2)
        compare(w.targetModel.get(4).checked, true)
        rowPart(w, 2, "scriptSelector").activated(1)
        const field = part(w, "tagField")
        field.forceActiveFocus()
        field.insert(0, "Т1")
        mouseClick(part(w, "startButton"))
        const calls = f.runner.startBatchArguments
        compare(calls.length, 1)
        compare(Object.entries(calls[0][1]), [["p1", "a.js"], ["p2", "b.js"], ["p3", "a.js"]])
        compare(calls[0][2], ["p1", "p2", "p3"])
    }

    // The builder's scheme goes to a point by its first node's script: both
    // rows of a point whose first node names a vanished script take it.
    function test_builder_scheme_proposed_to_a_placed_point() {
        const f = openWindow({ hierarchy: [
            { name: "Насос", uuid: "o1", depth: 0, nodeType: "Объект", scriptName: "" },
            { name: "П2", uuid: "p2", depth: 1, nodeType: "Точка", scriptName: "gone.js" },
            { name: "Опора", uuid: "o2", depth: 0, nodeType: "Объект", scriptName: "" },
            { name: "П2", uuid: "p2", depth: 1, nodeType: "Точка", scriptName: "a.js" }
        ] })
        const w = f.window
        compare(rowPart(w, 3, "scriptSelector").displayText, "gone.js (файл не найден)")
        w.proposeScript("b.js")
        compare([w.targetModel.get(1).scriptName, w.targetModel.get(3).scriptName], ["b.js", "b.js"])
        compare(part(w, "messageLine").text,
                "Схема «b.js» из конструктора назначена точкам без действующего скрипта: 1.")
    }

    // ---- validation and start ----

    function test_validation_data() {
        return [
            { tag: "no runner", kind: "noRunner", message: "Открытый проект не подключён к окну диагностики." },
            { tag: "blank tag", kind: "blankTag", message: "Введите тег диагностики." },
            { tag: "nothing ticked", kind: "nothing", message: "Выберите группу, объект или хотя бы одну точку." },
            // В1 has no script and comes before Д1 with its vanished one.
            { tag: "point without a valid script", kind: "script",
              message: "Выберите существующий скрипт для точки «В1»." },
            { tag: "vanished script", kind: "vanished", message: "Выберите существующий скрипт для точки «Д1»." },
            { tag: "recording", kind: "recording", message: "Сначала остановите запись в рекордере." },
            { tag: "runner refuses", kind: "refused", message: "Нет записей для диагностики." }
        ]
    }

    function test_validation(row) {
        const f = openWindow({ noRunner: row.kind === "noRunner" })
        const w = f.window
        const field = part(w, "tagField")
        if (row.kind !== "blankTag")
            field.text = "T1"
        else
            field.text = "   "
        if (row.kind === "nothing") {
            for (const i of [0, 7, 8])
                w.toggleTarget(i, false)
        }
        if (row.kind === "vanished")
            w.toggleTarget(10, false)
        if (row.kind === "recording")
            f.session.recorder.recording = true
        if (row.kind === "refused") {
            w.toggleTarget(8, false)
            f.runner.startBatchResult = false
            f.runner.errorMessage = row.message
        }
        const button = part(w, "startButton")
        compare(button.enabled, row.kind !== "noRunner" && row.kind !== "recording")
        const started = w.startBatch()
        compare(started, false)
        const line = part(w, "messageLine")
        compare(line.text, row.message)
        compare(line.color, w.applicationStyle.errorColor)
        if (f.runner)
            compare(f.runner.startBatchArguments.length, row.kind === "refused" ? 1 : 0)
        if (row.kind === "refused")
            compare(w.localMessage, "")
        else
            compare(w.localLevel, "error")
        compare(f.session.callsOf("saveProject").length, 0)
        compare(field.invalidInput, row.kind === "blankTag")
        if (row.kind === "blankTag") {
            field.forceActiveFocus()
            keyClick(Qt.Key_A)
            compare(field.invalidInput, false)
        }
    }

    function test_start_data() {
        return [
            { tag: "saved, only new", onlyNew: true, saveResult: true, level: "info",
              message: "Диагностика выполняется…" },
            { tag: "save fails, all records", onlyNew: false, saveResult: false, level: "warning",
              message: "Диагностика запущена, но привязку скрипта не удалось сохранить: Диск заполнен" }
        ]
    }

    function test_start(row) {
        const f = openWindow()
        const w = f.window
        f.session.saveResult = row.saveResult
        f.session.saveError = "Диск заполнен"
        const field = part(w, "tagField")
        field.forceActiveFocus()
        keyClick(Qt.Key_Space)
        field.insert(field.length, "Т1 ")
        field.invalidInput = true
        clickBox(w, 8) // "Линия" off: В1 and Д1
        clickBox(w, 3) // П2 off
        rowPart(w, 4, "scriptSelector").activated(0) // П3: a.js
        if (!row.onlyNew)
            mouseClick(part(w, "onlyNewCheckBox"))
        mouseClick(part(w, "startButton"))
        const calls = f.runner.startBatchArguments
        compare(calls.length, 1)
        compare(calls[0].length, 4)
        compare(calls[0][0], " Т1 ")
        compare(Object.getPrototypeOf(calls[0][1]), null)
        compare(Object.entries(calls[0][1]), [["p1", "a.js"], ["p3", "a.js"], ["p4", "a.js"]])
        compare(calls[0][2], ["p1", "p3", "p4"])
        compare(calls[0][3], row.onlyNew)
        compare(f.session.callsOf("saveProject").length, 1)
        compare(field.invalidInput, false)
        compare(w.localLevel, row.level)
        compare(part(w, "messageLine").text, row.message)
        compare(part(w, "messageLine").color, w.applicationStyle.secondaryTextColor)
        compare(w.completionVisible, false)
    }

    // Points whose uuids name members of plain objects are chosen like any
    // other: each is a key of the scripts map handed to the runner.
    function test_start_with_member_named_uuids() {
        const f = openWindow({ hierarchy: [
            { name: "Насос", uuid: "o1", depth: 0, nodeType: "Объект", scriptName: "" },
            { name: "П1", uuid: "__proto__", depth: 1, nodeType: "Точка", scriptName: "a.js" },
            { name: "П2", uuid: "constructor", depth: 1, nodeType: "Точка", scriptName: "b.js" },
            { name: "П3", uuid: "toString", depth: 1, nodeType: "Точка", scriptName: "a.js" }
        ] })
        const w = f.window
        compareState(w, 1, true, false, true)
        const field = part(w, "tagField")
        field.forceActiveFocus()
        field.insert(0, "Т1")
        mouseClick(part(w, "startButton"))
        const calls = f.runner.startBatchArguments
        compare(calls.length, 1)
        compare(calls[0][2], ["__proto__", "constructor", "toString"])
        compare(Object.entries(calls[0][1]), [["__proto__", "a.js"], ["constructor", "b.js"], ["toString", "a.js"]])
    }

    // ---- progress and completion ----

    function test_progress() {
        const f = openWindow()
        const w = f.window
        const runner = f.runner
        verify(!part(w, "progressRow").visible)
        runner.completedCount = 3
        runner.totalCount = 7
        runner.savedCount = 2
        runner.skippedCount = 1
        runner.progress = 0.456
        runner.running = true
        verify(part(w, "progressRow").visible)
        compare(part(w, "progressText").text, "Обработано 3 из 7 · сохранено: 2 · пропущено: 1")
        compare(part(w, "progressPercent").text, "46%")
        const track = part(w, "progressTrack")
        tryVerify(() => track.width > 0)
        compare(part(w, "progressFill").targetWidth, track.width * 0.456)
        verify(part(w, "progressShimmer").running)
        // While running: inputs disabled, the stop button shown.
        verify(!part(w, "tagField").enabled)
        verify(!part(w, "onlyNewCheckBox").enabled)
        verify(!part(w, "startButton").enabled)
        verify(part(w, "stopButton").visible)
        // Above 1 the fill takes the whole track.
        runner.progress = 1.7
        compare(part(w, "progressFill").targetWidth, track.width)
        compare(part(w, "progressPercent").text, "100%")
        tryVerify(() => Math.abs(part(w, "progressFill").width - track.width) < 0.5)
        // The close is refused while the batch runs.
        w.close()
        verify(w.visible)
        compare(part(w, "messageLine").text, "Сначала остановите выполняющуюся диагностику.")
        compare(w.localLevel, "error")
        // "Остановить" only asks the runner; no completion follows.
        mouseClick(part(w, "stopButton"))
        compare(runner.answers.callsOf("stop").length, 1)
        runner.status = "Диагностика остановлена"
        runner.running = false
        verify(!part(w, "progressShimmer").running)
        verify(!part(w, "completionPanel").visible)
        compare(completedSpy.count, 0)
        // The refusal named the run, which has ended: the line follows.
        compare(part(w, "messageLine").text, "Диагностика остановлена")
        compare(w.localLevel, "info")
        // Without a runner the percent reads zero.
        w.runner = null
        compare(part(w, "progressPercent").text, "0%")
    }

    function test_completion_data() {
        const ended = "Точка «P3»: Запись закончилась раньше, чем скрипт завершил диагностику."
        return [
            { tag: "success", saved: 2, skipped: 0, failed: 0, level: "success", warned: false, issues: [],
              message: "Диагностика завершена. Сохранено: 2, пропущено: 0, ошибок сохранения: 0." },
            { tag: "skipped", saved: 2, skipped: 2, failed: 0, level: "warning", warned: true,
              issues: [ended, "Точка «P4»: Скрипт не прошёл проверку движком JavaScript."],
              message: "Диагностика завершена. Сохранено: 2, пропущено: 2, ошибок сохранения: 0." },
            // Nothing stored: no check mark, the reason at once.
            { tag: "nothing saved", saved: 0, skipped: 1, failed: 0, level: "warning", warned: true, issues: [ended],
              message: "Диагностика завершена. Сохранено: 0, пропущено: 1, ошибок сохранения: 0." },
            // A result that could not be stored is no success either.
            { tag: "save failures", saved: 1, skipped: 0, failed: 1, level: "error", warned: true,
              issues: ["Точка «P3»: Диск заполнен"],
              message: "Диагностика завершена. Сохранено: 1, пропущено: 0, ошибок сохранения: 1.\nДиск заполнен" }
        ]
    }

    function test_completion(row) {
        const f = openWindow()
        const w = f.window
        const runner = f.runner
        part(w, "tagField").text = "t1"
        w.toggleTarget(8, false)
        runner.answers.replies = { startBatch: { savedCount: row.saved, skippedCount: row.skipped } }
        runner.savedCount = row.saved
        runner.skippedCount = row.skipped
        runner.saveFailedCount = row.failed
        verify(w.startBatch())
        // The fake saves with success and so announces a project change.
        compare(w.selectedPointUuids().length, 6)
        if (row.failed > 0)
            runner.errorMessage = "Диск заполнен"
        runner.recordIssues = row.issues
        completedSpy.wait(5000)
        compare(completedSpy.count, 1)
        compare(completedSpy.signalArguments[0][0], "t1")
        const panel = part(w, "completionPanel")
        verify(panel.visible)
        verify(!part(w, "messageLine").visible)
        compare(w.localLevel, row.level)
        compare(w.localMessage, row.message)
        compare(panel.color, row.warned ? w.applicationStyle.warningSurfaceColor
                                        : w.applicationStyle.selectionSurfaceColor)
        compare(panel.border.color, row.warned ? w.applicationStyle.warningColor : w.applicationStyle.successColor)
        compare(part(w, "completionCircle").color, panel.border.color)
        compare(part(w, "completionSummary").text,
                "Сохранено результатов: " + row.saved + " · пропущено: " + row.skipped)
        compare(part(w, "completionTick").visible, row.saved > 0)
        compare(part(w, "completionAlert").visible, row.saved === 0)
        compare(part(w, "completionDetails").visible, row.issues.length > 0)
        if (row.issues.length > 0)
            compare(part(w, "completionDetails").text, row.issues.join("\n"))
        const button = part(w, "startButton")
        compare(button.text, "Закрыть")
        mouseClick(button)
        tryCompare(w, "visible", false)
        compare(w.completionVisible, false)
        compare(completedSpy.count, 1)
        reopen(w)
        compare(button.text, "Запустить диагностику")
        verify(!panel.visible)
        // The last batch's summary, a save error under it; the runner's error
        // of before is not shown on its own over it.
        compare(part(w, "messageLine").text, row.message)
        compare(part(w, "messageLine").color, row.level === "error" ? w.applicationStyle.errorColor
                                            : row.level === "success" ? w.applicationStyle.successColor
                                            : w.applicationStyle.secondaryTextColor)
    }

    // The runner's "Остановить" while a batch started by "Запустить
    // диагностику" runs: with the project free it stops the run; while the
    // session locks the project (it then takes input only in its execution
    // window) it is disabled with the reason beside it, and the stop comes
    // from that window. Either way the line then shows the runner's stop
    // status, not the run that has ended.
    function test_stop_button_data() {
        return [
            { tag: "project free", locked: false },
            { tag: "project locked", locked: true }
        ]
    }

    function test_stop_button(row) {
        const f = openWindow()
        const w = f.window
        const runner = f.runner
        f.session.projectInteractionLocked = row.locked
        // A stopped batch never finishes.
        runner.answers.held = { startBatch: true }
        part(w, "tagField").text = "t1"
        w.toggleTarget(8, false)
        const start = part(w, "startButton")
        mouseClick(start)
        compare(part(w, "messageLine").text, "Диагностика выполняется…")
        runner.running = true
        const stop = part(w, "stopButton")
        const reason = part(w, "stopReason")
        verify(stop.visible)
        compare(stop.text, "Остановить")
        compare(stop.enabled, !row.locked)
        compare(reason.visible, row.locked)
        if (row.locked) {
            compare(reason.text, "Проект заблокирован на время диагностики: остановите её кнопкой «Остановить» "
                    + "в окне выполнения.")
            compare(reason.textFormat, Text.PlainText)
            verify(testTools.waitForFrame(w.contentItem))
            // Beside the button, on its row, and in view.
            const at = reason.mapToItem(stop.parent, 0, 0)
            verify(at.x + reason.width <= stop.x && at.y < stop.y + stop.height && at.y + reason.height > stop.y,
                   JSON.stringify([at.x, at.y, reason.width, reason.height, stop.x, stop.y]))
        }
        mouseClick(stop)
        compare(runner.answers.callsOf("stop").length, row.locked ? 0 : 1)
        // The runner's stop, from this button or from the execution window.
        runner.status = "Диагностика остановлена"
        runner.running = false
        verify(!stop.visible)
        verify(!reason.visible)
        verify(start.enabled)
        compare(start.text, "Запустить диагностику")
        const line = part(w, "messageLine")
        verify(line.visible)
        compare(line.text, "Диагностика остановлена")
        compare(line.color, w.applicationStyle.secondaryTextColor)
        verify(!part(w, "completionPanel").visible)
        compare(completedSpy.count, 0)
    }

    // Every point of a batch failed: the reasons scroll within a bounded
    // height, so that the target list keeps its rows and "Закрыть" stays in
    // view, at 100 % and at 150 % in a window that a 1100 × 720 screen holds.
    function test_completion_reasons_bounded_data() {
        return [
            { tag: "100 %, 3 reasons", scale: 1, issues: 3 },
            { tag: "100 %, 40 reasons", scale: 1, issues: 40 },
            { tag: "150 %, 3 reasons", scale: 1.5, issues: 3 },
            { tag: "150 %, 40 reasons", scale: 1.5, issues: 40 }
        ]
    }

    function test_completion_reasons_bounded(row) {
        Theme.uiScale = row.scale
        // The window manager keeps the window within the screen.
        const f = openWindow({ windowProperties: { minimumWidth: 0, minimumHeight: 0 } })
        const w = f.window
        const runner = f.runner
        w.width = 1100
        w.height = 690
        part(w, "tagField").text = "t1"
        w.toggleTarget(8, false)
        const issues = []
        for (let i = 1; i <= row.issues; ++i)
            issues.push("Точка «Подшипник " + i + "»: ReferenceError: undefinedVariableName is not defined (строка 8)")
        runner.answers.replies = { startBatch: { savedCount: 0, skippedCount: row.issues } }
        runner.skippedCount = row.issues
        mouseClick(part(w, "startButton"))
        runner.recordIssues = issues
        completedSpy.wait(5000)
        const panel = part(w, "completionPanel")
        verify(panel.visible)
        verify(testTools.waitForFrame(w.contentItem))
        const content = w.contentItem
        const button = part(w, "startButton")
        compare(button.text, "Закрыть")
        const at = button.mapToItem(content, 0, 0)
        compare(content.width, 1100)
        compare(content.height, 690)
        verify(at.y >= 0 && at.y + button.height <= content.height, at.y + " + " + button.height + " in " + content.height)

        // The list keeps at least one row in view (a whole one at 100 %).
        const list = part(w, "targetList")
        const first = rowItem(w, 0)
        list.positionViewAtBeginning()
        const wanted = row.scale === 1 ? first.height : first.height / 2
        verify(list.height >= wanted, "list " + list.height + ", row " + first.height)
        verify(list.mapToItem(content, 0, list.height).y <= panel.mapToItem(content, 0, 0).y)

        // Every reason is there, in a view no taller than its lines, which
        // scrolls when they do not fit.
        const details = part(w, "completionDetails")
        const view = part(w, "completionDetailsView")
        compare(details.text, issues.join("\n"))
        verify(view.height >= details.implicitHeight / row.issues - 1, "at least a line: " + view.height)
        verify(view.height <= details.implicitHeight + 0.5)
        if (row.issues === 40) {
            verify(view.height < details.implicitHeight)
            verify(part(w, "completionDetailsScrollBar").visible)
            view.contentY = view.contentHeight - view.height
            const last = details.implicitHeight - view.contentY
            verify(last <= view.height + 0.5)
        }
        mouseClick(button)
        tryCompare(w, "visible", false)
    }

    // ---- lifecycle ----

    function test_lifecycle() {
        const f = openWindow()
        const w = f.window
        compare(f.runner.answers.callsOf("refreshScripts").length, 1)
        part(w, "tagField").text = "Основные"
        mouseClick(part(w, "onlyNewCheckBox"))
        w.toggleTarget(2, false)
        // Shown: a project change refreshes and rebuilds with every point ticked.
        const changed = hierarchy()
        changed.push({ name: "Новая", uuid: "p7", depth: 0, nodeType: "Точка", scriptName: "" })
        f.session.hierarchy = changed
        f.session.projectChanged()
        compare(w.targetModel.count, 14)
        compare(w.selectedPointUuids(), ["p1", "p2", "p3", "p4", "p5", "p6", "p7"])
        compare(f.runner.answers.callsOf("refreshScripts").length, 2)
        // Hidden: the list is cleared.
        w.close()
        tryCompare(w, "visible", false)
        f.session.projectChanged()
        compare(w.targetModel.count, 0)
        compare(f.runner.answers.callsOf("refreshScripts").length, 2)
        // Reopening rebuilds; the tag and the box are kept.
        reopen(w)
        compare(w.targetModel.count, 14)
        compare(f.runner.answers.callsOf("refreshScripts").length, 3)
        compare(part(w, "tagField").text, "Основные")
        compare(part(w, "onlyNewCheckBox").checked, false)
        // An empty project.
        f.session.hierarchy = []
        f.session.projectChanged()
        verify(part(w, "emptyTargets").visible)
        compare(part(w, "emptyTargets").text, "В открытом проекте не найдены объекты и точки.")
    }

    function test_not_connected() {
        const f = openWindow({ noRunner: true, noSession: true })
        const w = f.window
        compare(w.targetModel.count, 0)
        compare(part(w, "emptyTargets").text, "Открытый проект не подключён к окну диагностики.")
        verify(part(w, "scriptsWarning").visible)
        compare(part(w, "scriptsWarning").text, "Открытый проект не подключён к окну диагностики.")
        verify(!part(w, "startButton").enabled)
        compare(w.title, "Диагностика")
        compare(part(w, "runnerHelpButton").helpTitle, "Запуск диагностики")
        const paragraphs = part(w, "runnerHelpButton").helpText.split("\n\n")
        compare(paragraphs.length, 5)
        verify(paragraphs[2].startsWith("Назначение скрипта объекту заменяет скрипт"), paragraphs[2])
        compare(w.startBatch(), false)
        compare(w.localMessage, "Открытый проект не подключён к окну диагностики.")
        w.close()
        tryCompare(w, "visible", false)
    }

    // ---- markup ----

    function test_markup_shows_literally() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        const f = openWindow({
            hierarchy: [
                { name: markup, uuid: "o1", depth: 0, nodeType: "Объект", scriptName: "" },
                { name: markup, uuid: "p1", depth: 1, nodeType: markup, scriptName: "" },
                { name: "П", uuid: "p2", depth: 1, nodeType: "Точка", scriptName: markup }
            ],
            scripts: [{ text: markup, fileName: markup, path: "/p/scripts/x.js" }]
        })
        const w = f.window
        for (const index of [0, 1]) {
            const name = rowPart(w, index, "targetName")
            compare(name.textFormat, Text.PlainText)
            compare(name.text, markup)
        }
        compare(rowPart(w, 1, "targetType").text, markup)
        compare(rowPart(w, 1, "targetType").textFormat, Text.PlainText)
        compare(rowPart(w, 2, "scriptSelector").displayText, markup)
        part(w, "tagField").text = "t"
        w.toggleTarget(2, false)
        w.assignScript(0, markup)
        compare(part(w, "messageLine").textFormat, Text.PlainText)
        compare(part(w, "messageLine").text, "Скрипт «" + markup + "» назначен точкам: 1.")
        testTools.waitForFrame(w.contentItem)
        wait(50)
        compare(probe.connections, 0)
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function expectAt(w, item, x, y, colour, label) {
        const p = item.mapToItem(w.contentItem, Math.floor(x), Math.floor(y))
        const actual = testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
        verify(distance(actual, colour) <= 3, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    function test_look_runner_data() {
        return [
            { tag: "light idle", mode: "light", state: "idle" },
            { tag: "light running", mode: "light", state: "running" },
            { tag: "light success", mode: "light", state: "success" },
            { tag: "light warning", mode: "light", state: "warning" },
            { tag: "light nothing saved", mode: "light", state: "empty" },
            { tag: "dark idle", mode: "dark", state: "idle" },
            { tag: "dark running", mode: "dark", state: "running" },
            { tag: "dark success", mode: "dark", state: "success" },
            { tag: "dark warning", mode: "dark", state: "warning" },
            { tag: "dark nothing saved", mode: "dark", state: "empty" }
        ]
    }

    function test_look_runner(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const f = openWindow()
        const w = f.window
        const style = w.applicationStyle
        part(w, "tagField").text = "Основные параметры"
        clickBox(w, 3)
        if (row.state === "running") {
            f.runner.completedCount = 3
            f.runner.totalCount = 8
            f.runner.savedCount = 3
            f.runner.progress = 0.5
            f.runner.running = true
            tryVerify(() => Math.abs(part(w, "progressFill").width - part(w, "progressTrack").width * 0.5) < 0.5)
        } else if (row.state !== "idle") {
            f.runner.savedCount = row.state === "empty" ? 0 : 4
            f.runner.skippedCount = row.state === "success" ? 0 : 2
            if (row.state !== "success")
                f.runner.recordIssues = ["Точка «Подшипник 1»: Запись закончилась раньше, чем скрипт завершил диагностику.",
                                         "Точка «Подшипник 2»: Запись закончилась раньше, чем скрипт завершил диагностику."]
            f.runner.batchFinished("t1", f.runner.savedCount, f.runner.skippedCount)
        }
        wait(200)
        Frames.drawn(testCase, w)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(w, "diagnostic-runner-" + row.mode + "-" + row.state + ".png"))

        expectAt(w, w.contentItem, 3, 3, style.backgroundColor, "window background")
        expectAt(w, rowItem(w, 1), rowItem(w, 1).width - 4, rowItem(w, 1).height / 2,
                 style.selectionSurfaceColor, "partial row")
        expectAt(w, rowItem(w, 5), rowItem(w, 5).width - 4, rowItem(w, 5).height / 2,
                 style.panelAlternativeColor, "row without points")
        if (row.state === "running") {
            const track = part(w, "progressTrack")
            expectAt(w, track, track.width * 0.75, track.height / 2, style.progressTrackColor, "progress track")
        } else if (row.state !== "idle") {
            const panel = part(w, "completionPanel")
            const warned = row.state !== "success"
            expectAt(w, panel, panel.width - 6, panel.height / 2,
                     warned ? style.warningSurfaceColor : style.selectionSurfaceColor, "completion fill")
            expectAt(w, panel, panel.width / 2, 0.5, warned ? style.warningColor : style.successColor,
                     "completion border")
            const circle = part(w, "completionCircle")
            expectAt(w, circle, 5, circle.height / 2, warned ? style.warningColor : style.successColor,
                     "completion circle")
        }
    }
}
