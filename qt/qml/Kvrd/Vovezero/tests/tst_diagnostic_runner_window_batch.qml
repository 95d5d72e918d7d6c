import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "data/diagnostic_schemes.js" as Schemes

// DiagnosticRunnerWindow over the program's own session and runner: a
// fixture project with two points of "Pump" and their recordings, two
// generated scripts saved into the project, one per point, a batch started
// from the window up to its completion panel, and the script names of the
// points in the project's files on disk.
TestCase {
    id: testCase
    name: "DiagnosticRunnerWindowBatch"
    when: windowShown

    RealProjectSession {
        id: projectSession
    }

    Component {
        id: windowComponent
        DiagnosticRunnerWindow {}
    }

    SignalSpy {
        id: finishedSpy
        signalName: "batchFinished"
    }

    SignalSpy {
        id: completedSpy
        signalName: "batchCompleted"
    }

    function part(w, name) {
        return findChild(w.contentItem, name)
    }

    function script(output) {
        return DiagnosticScriptGenerator.generate("Схема " + output, [
            Schemes.input("in", 0, 1e-06, { title: "Вход" }),
            Schemes.level("r", "rms", "in", { time: 1, average: 1 }),
            Schemes.output("o", output, "r", { title: "Вывод" })
        ], {}, "")
    }

    function rowOf(w, name) {
        for (let i = 0; i < w.targetModel.count; ++i) {
            if (w.targetModel.get(i).name === name)
                return i
        }
        return -1
    }

    function test_batch_over_real_session() {
        failOnWarning(/.?/)
        verify(projectSession.openFixtureProject(), "open: " + projectSession.errorMessage)
        for (const output of ["A", "B"]) {
            const saved = projectSession.saveDiagnosticScript("runner-" + output + ".js", script(output), true)
            verify(saved.success, "save: " + JSON.stringify(saved))
        }
        const runner = projectSession.diagnosticRunner
        const w = createTemporaryObject(windowComponent, testCase,
                                        { runner: runner, session: projectSession })
        verify(w)
        finishedSpy.target = runner
        completedSpy.target = w
        const revision = w.scriptAssignmentsRevision
        w.show()
        tryCompare(w, "visible", true)
        tryVerify(() => w.scriptAssignmentsRevision > revision, 5000, "rebuilt on showing")
        compare(w.scriptIndex("runner-A.js") >= 0 && w.scriptIndex("runner-B.js") >= 0, true)

        const p0 = rowOf(w, "P0"), p1 = rowOf(w, "P1"), pump = rowOf(w, "Pump")
        verify(p0 > pump && p1 > pump, "rows " + pump + " " + p0 + " " + p1)
        compare(w.targetModel.get(pump).checked, true)
        // Only the points of "Pump": the example group of the project is left out.
        w.toggleTarget(0, false)
        compare(w.targetModel.get(0).name, "Пример станка")
        w.assignScript(p0, "runner-A.js")
        w.assignScript(p1, "runner-B.js")
        const uuids = [w.targetModel.get(p0).uuid, w.targetModel.get(p1).uuid]
        compare(w.selectedPointUuids(), uuids)

        // The assignments live in the window until the start saves them.
        const folder = projectSession.filePath.substring(0, projectSession.filePath.lastIndexOf("/"))
        const modelPath = folder + "/Plant_model.json"
        verify(TestFiles.read(modelPath).exists, "the model file in " + TestFiles.files(folder, "*"))
        verify(TestFiles.read(modelPath).text.indexOf("runner-A.js") < 0)

        part(w, "tagField").text = "Проверка окна"
        mouseClick(part(w, "onlyNewCheckBox")) // all records, not only new ones
        mouseClick(part(w, "startButton"))
        compare(part(w, "messageLine").text, "Диагностика выполняется…")
        verify(TestFiles.read(modelPath).text.indexOf("runner-B.js") >= 0, "saved at the start")
        finishedSpy.wait(60000)
        compare(finishedSpy.signalArguments[0][0], "Проверка окна")
        const saved = finishedSpy.signalArguments[0][1]
        verify(saved >= 2, "saved " + saved + ", skipped " + runner.skippedCount + ", failed " + runner.saveFailedCount + ": " + runner.errorMessage + " / " + runner.status)
        compare(completedSpy.count, 1)
        tryCompare(part(w, "completionPanel"), "visible", true)
        compare(part(w, "completionSummary").text, "Сохранено результатов: " + saved + " · пропущено: 0")
        compare(w.localLevel, "success")

        // The project on disk carries each point's script name.
        const model = TestFiles.read(modelPath)
        verify(model.text.indexOf("runner-A.js") >= 0, "runner-A.js in the project file")
        verify(model.text.indexOf("runner-B.js") >= 0, "runner-B.js in the project file")
        w.close()
    }

    // A batch of the window over the program's session, which locks the
    // project while it runs: the window's "Остановить" cannot act, so it is
    // disabled with the reason beside it, and a click on it changes nothing.
    // The stop of the execution window (the session's cancel) ends the run;
    // the line then shows the runner's stop status and the start is back.
    function test_stop_while_the_project_is_locked() {
        failOnWarning(/.?/)
        verify(projectSession.openFixtureProject(), "open: " + projectSession.errorMessage)
        const slow = "kvr.player.cyclic = true;\nkvr.diagnostic.interval = 1000;\n"
                + "function diagnose() { kvr.results = {slow: true}; }\n"
        verify(projectSession.saveDiagnosticScript("slow.js", slow, true).success)
        const runner = projectSession.diagnosticRunner
        const w = createTemporaryObject(windowComponent, testCase, { runner: runner, session: projectSession })
        finishedSpy.target = runner
        finishedSpy.clear()
        w.show()
        tryCompare(w, "visible", true)
        tryVerify(() => rowOf(w, "P1") > 0, 5000, "the rows")
        w.toggleTarget(0, false) // only the points of "Pump"
        w.assignScript(rowOf(w, "Pump"), "slow.js")
        part(w, "tagField").text = "Остановка"
        mouseClick(part(w, "onlyNewCheckBox")) // all records, not only new ones
        const start = part(w, "startButton")
        mouseClick(start)
        verify(runner.running, runner.status + " " + runner.errorMessage)
        verify(projectSession.projectInteractionLocked)
        compare(part(w, "messageLine").text, "Диагностика выполняется…")
        const stop = part(w, "stopButton")
        verify(stop.visible)
        verify(!stop.enabled)
        verify(part(w, "stopReason").visible)
        verify(testTools.waitForFrame(w.contentItem))
        mouseClick(stop)
        verify(runner.running)

        projectSession.cancelProjectExecution()
        verify(!runner.running)
        verify(!projectSession.projectInteractionLocked)
        compare(runner.status, "Диагностика остановлена")
        compare(part(w, "messageLine").text, "Диагностика остановлена")
        verify(!stop.visible)
        verify(start.enabled)
        compare(start.text, "Запустить диагностику")
        verify(!part(w, "completionPanel").visible)
        compare(finishedSpy.count, 0)
        w.close()
        tryCompare(w, "visible", false)
    }

    // The builder's "Запустить диагностику…" in the main window: the runner
    // opens with the builder's scheme on the points whose script does not
    // exist, and a point left out of a run keeps the script chosen for it.
    function test_builder_scheme_and_kept_choices_through_the_main_window() {
        failOnWarning(/^(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        const made = projectSession.openResultsFixture()
        verify(made.success, made.error)
        // The points' script is gone from the project's scripts folder.
        const folder = projectSession.filePath.substring(0, projectSession.filePath.lastIndexOf("/"))
        verify(TestFiles.remove(folder + "/scripts/fixture.js"), TestFiles.files(folder + "/scripts", "*").join())
        for (const output of ["A", "B"])
            verify(projectSession.saveDiagnosticScript("runner-" + output + ".js", script(output), true).success)
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const main = createTemporaryObject(component, null, { session: projectSession, visibility: Window.Windowed,
                                                              width: 1400, height: 900 })
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const builder = findChild(main, "diagnosticBuilderWindow")
        main.openDiagnosticBuilder()
        tryCompare(builder, "visible", true)
        builder.editingFileName = "runner-A.js"
        builder.schemeActive = true
        const run = findChild(builder.contentItem, "runDiagnosticsButton")
        tryVerify(() => run.visible && run.enabled, 5000)
        mouseClick(run)
        const w = findChild(main, "diagnosticRunnerWindow")
        tryCompare(w, "visible", true)
        tryVerify(() => rowOf(w, "P1") > 0, 5000, "the rows")
        const p0 = rowOf(w, "P0"), p1 = rowOf(w, "P1")
        compare(projectSession.hierarchy.filter(item => item.name === "P0")[0].scriptName, "fixture.js")
        compare(w.targetModel.get(p0).scriptName, "runner-A.js")
        compare(w.targetModel.get(p1).scriptName, "runner-A.js")
        verify(/^Схема «runner-A\.js» из конструктора назначена точкам без действующего скрипта: \d+\.$/
               .test(findChild(w.contentItem, "messageLine").text), findChild(w.contentItem, "messageLine").text)

        // P1 gets its own script and is left out of a run of P0.
        w.assignScript(p1, "runner-B.js")
        w.toggleTarget(0, false) // the example group of the project
        w.toggleTarget(p1, false)
        findChild(w.contentItem, "tagField").text = "Конструктор"
        finishedSpy.target = projectSession.diagnosticRunner
        finishedSpy.clear()
        mouseClick(findChild(w.contentItem, "startButton"))
        finishedSpy.wait(60000)
        w.close()
        tryCompare(w, "visible", false)
        main.openDiagnosticRunner()
        tryCompare(w, "visible", true)
        tryVerify(() => rowOf(w, "P1") > 0, 5000, "the rows")
        compare(w.targetModel.get(rowOf(w, "P1")).scriptName, "runner-B.js")
        compare(w.targetModel.get(rowOf(w, "P0")).scriptName, "runner-A.js")
        w.close()
        builder.close()
    }

    // Clicks an item of a window once it can take the click, scrolled into
    // the view of the flickables around it.
    function clickItem(item) {
        verify(item)
        tryVerify(() => item.visible && item.enabled && item.width > 0, 5000, item.objectName + " clickable")
        for (let p = item.parent; p; p = p.parent) {
            if (p.contentItem === undefined || p.contentY === undefined || p.contentHeight === undefined)
                continue
            const at = item.mapToItem(p.contentItem, 0, 0)
            if (at.y < p.contentY || at.y + item.height > p.contentY + p.height)
                p.contentY = Math.max(0, Math.min(Math.max(0, p.contentHeight - p.height), at.y - 8))
        }
        verify(testTools.waitForFrame(item.Window.window.contentItem))
        mouseClick(item)
    }

    // A click on the card of the block at `index`, beside its badge: a press
    // selects, a release without a move moves nothing.
    function selectCard(builder, index) {
        const found = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === "diagnosticNodeCard")
                    found.push(child)
                else
                    walk(child)
            }
        }
        walk(builder.schemeCanvas)
        const card = found.find(c => c.index === index)
        verify(card, "the card of block " + index)
        verify(testTools.waitForFrame(builder.contentItem))
        mouseClick(card, card.width / 2, 14)
        tryCompare(builder, "selectedBlockIndex", index)
    }

    function typeKeys(text) {
        for (const ch of text)
            keyClick(ch >= "0" && ch <= "9" ? Qt.Key_0 + (ch.charCodeAt(0) - 48) : ch)
    }

    // A field's text replaced by typed keys and left by Tab.
    function typeInto(field, text) {
        clickItem(field)
        tryVerify(() => field.activeFocus, 5000, field.objectName + " takes the keys")
        keyClick(Qt.Key_A, Qt.ControlModifier)
        typeKeys(text)
        keyClick(Qt.Key_Tab)
        compare(field.text, text)
    }

    // The entry `text` of a choice list taken as a user takes it: the list
    // opened by a click, the entry reached by arrow keys and taken by Enter.
    function chooseEntry(box, text) {
        verify(box)
        const index = box.find(text)
        verify(index >= 0, text + " offered")
        clickItem(box)
        tryCompare(box.popup, "opened", true)
        for (let i = 0; i < box.count && box.highlightedIndex < index; ++i)
            keyClick(Qt.Key_Down)
        compare(box.highlightedIndex, index)
        keyClick(Qt.Key_Return)
        tryCompare(box, "currentIndex", index)
    }

    // The builder's "Запустить диагностику…" runs the file of the scheme on
    // the canvas. A new scheme, built and checked ("Схема корректна."), is
    // not run before "Создать скрипт": the builder refuses and the runner
    // stays closed (the file is the placeholder that stops every record).
    // That placeholder run from the header's "Диагностика" stops every record;
    // the runner opened after "Создать скрипт" shows the run in hand, not that
    // error, and every record of its run stores a result. A scheme edited
    // after that is refused again.
    function test_builder_runs_the_scheme_on_its_canvas() {
        failOnWarning(/^(?!This plugin does not support (raise|propagateSizeHints)\(\)$)(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)/)
        testTools.removeSetting("CustomWorkspace")
        const made = projectSession.openResultsFixture()
        verify(made.success, made.error)
        const folder = projectSession.filePath.substring(0, projectSession.filePath.lastIndexOf("/"))
        verify(TestFiles.remove(folder + "/scripts/fixture.js"), TestFiles.files(folder + "/scripts", "*").join())
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const main = createTemporaryObject(component, null, { session: projectSession, visibility: Window.Windowed,
                                                              width: 1400, height: 900 })
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const builder = findChild(main, "diagnosticBuilderWindow")
        const runnerWindow = findChild(main, "diagnosticRunnerWindow")
        const runner = projectSession.diagnosticRunner
        finishedSpy.target = runner
        main.openDiagnosticBuilder()
        tryCompare(builder, "visible", true)
        builder.width = 1500
        builder.height = 1000
        const builderPart = name => findChild(builder.contentItem, name)
        const runnerPart = name => findChild(runnerWindow.contentItem, name)

        clickItem(builderPart("newSchemeButton"))
        tryCompare(builder.newSchemeDialogItem, "opened", true)
        const nameField = builderPart("newDiagnosticSchemeName")
        tryVerify(() => nameField.activeFocus, 5000, "the name field takes the keys")
        typeKeys("rms")
        clickItem(builderPart("createNewDiagnosticScheme"))
        tryVerify(() => builder.schemeActive && builder.editingFileName === "rms.js", 5000, builder.statusMessage)
        tryCompare(builder.builderWorkspace, "ready", true)
        clickItem(builderPart("catalogButton_analogInput"))
        clickItem(builderPart("catalogButton_rms"))
        chooseEntry(builderPart("inputChoice_source"), "1. Входной сигнал")
        typeInto(builderPart("parameterNumber_average"), "1") // within the fixture's short recordings
        clickItem(builderPart("catalogButton_diagnosticOutput"))
        chooseEntry(builderPart("inputChoice_value"), "2. СКЗ")
        clickItem(builderPart("validateButton"))
        compare(builder.statusMessage, "Схема корректна.")

        // Not created yet: the file holds the placeholder draft.
        const run = builderPart("runDiagnosticsButton")
        clickItem(run)
        compare(builder.statusLevel, "error")
        compare(builder.statusMessage, "Скрипт схемы ещё не создан: в файле «rms.js» черновик. Нажмите «Создать "
                + "скрипт», затем «Запустить диагностику…».")
        verify(testTools.waitForFrame(builder.contentItem))
        verify(!runnerWindow.visible, "the runner is not opened for the placeholder")

        // The placeholder chosen in the runner itself: every record stops.
        clickItem(findChild(main.contentItem, "diagnosticButton"))
        tryCompare(runnerWindow, "visible", true)
        tryVerify(() => rowOf(runnerWindow, "Pump") >= 0, 5000, "the rows")
        runnerWindow.toggleTarget(0, false) // the example group of the project
        const pumpSelector = findChild(runnerPart("targetRow_" + rowOf(runnerWindow, "Pump")), "scriptSelector")
        chooseEntry(pumpSelector, "rms.js")
        runnerPart("tagField").text = "Конструктор"
        clickItem(runnerPart("onlyNewCheckBox")) // all records, not only new ones
        finishedSpy.clear()
        clickItem(runnerPart("startButton"))
        finishedSpy.wait(60000)
        compare(runner.savedCount, 0)
        verify(Array.from(runner.recordIssues).join("\n").indexOf("Схема диагностики ещё не настроена.") >= 0,
               Array.from(runner.recordIssues).join(" | "))
        verify(String(runner.errorMessage) !== "", "the runner's error of the run")
        runnerWindow.close()
        tryCompare(runnerWindow, "visible", false)

        builder.requestActivate()
        clickItem(builderPart("createScriptButton"))
        compare(builder.statusMessage, "Скрипт создан и сохранён: " + builder.editingFilePath)
        clickItem(run)
        tryCompare(runnerWindow, "visible", true)
        const line = runnerPart("messageLine")
        const inHand = /^Схема «rms\.js» из конструктора (назначена точкам без действующего скрипта: \d+|доступна в списке скриптов точек)\.$/
        tryVerify(() => inHand.test(line.text), 5000, "the run in hand, not the error of before: " + line.text)
        compare(line.color, runnerWindow.applicationStyle.secondaryTextColor)
        compare(runnerWindow.targetModel.get(rowOf(runnerWindow, "P0")).scriptName, "rms.js")
        runnerWindow.toggleTarget(0, false)
        finishedSpy.clear()
        clickItem(runnerPart("startButton"))
        finishedSpy.wait(60000)
        verify(runner.savedCount >= 2, "saved " + runner.savedCount + ", skipped " + runner.skippedCount + ": "
               + Array.from(runner.recordIssues).join(" | "))
        compare(runner.skippedCount, 0)
        compare(runner.saveFailedCount, 0)
        runnerWindow.close()
        tryCompare(runnerWindow, "visible", false)

        // Edited after "Создать скрипт": the file holds the older scheme.
        builder.requestActivate()
        selectCard(builder, 1)
        typeInto(builderPart("parameterNumber_time"), "2")
        verify(builder.hasUnsavedSchemeChanges)
        clickItem(run)
        compare(builder.statusMessage, "Схема изменена после создания скрипта «rms.js». Нажмите «Создать скрипт», "
                + "затем «Запустить диагностику…».")
        verify(testTools.waitForFrame(builder.contentItem))
        verify(!runnerWindow.visible, "the runner is not opened for the older file")
        builder.hide()
    }

    function reopen(w) {
        w.close()
        tryCompare(w, "visible", false)
        w.show()
        tryCompare(w, "visible", true)
    }

    // Both points of "Pump" with a script that waits longer than their
    // recordings last, then with a working one: the first run shows at once
    // each point's reason and no check mark; the second replaces both.
    function test_skipped_run_then_a_successful_one() {
        failOnWarning(/.?/)
        verify(projectSession.openFixtureProject(), "open: " + projectSession.errorMessage)
        const never = "kvr.player.cyclic = false;\nkvr.diagnostic.interval = 1000;\n"
                + "function diagnose() { kvr.results = {never: true}; kvr.diagnostic.stop(); }\n"
        verify(projectSession.saveDiagnosticScript("never.js", never, true).success)
        verify(projectSession.saveDiagnosticScript("runner-A.js", script("A"), true).success)
        const runner = projectSession.diagnosticRunner
        const w = createTemporaryObject(windowComponent, testCase, { runner: runner, session: projectSession })
        finishedSpy.target = runner
        finishedSpy.clear()
        w.show()
        tryCompare(w, "visible", true)
        tryVerify(() => rowOf(w, "P1") > 0, 5000, "the rows")
        part(w, "tagField").text = "Причины"
        mouseClick(part(w, "onlyNewCheckBox")) // all records, not only new ones

        const run = fileName => {
            w.toggleTarget(0, false) // only the points of "Pump"
            w.assignScript(rowOf(w, "P0"), fileName)
            w.assignScript(rowOf(w, "P1"), fileName)
            compare(w.selectedPointUuids().length, 2)
            const before = finishedSpy.count
            mouseClick(part(w, "startButton"))
            tryVerify(() => finishedSpy.count > before, 60000, "the batch ends: " + runner.status)
            tryCompare(part(w, "completionPanel"), "visible", true)
        }

        run("never.js")
        const ended = "Запись закончилась раньше, чем скрипт завершил диагностику."
        compare(runner.savedCount, 0)
        verify(runner.skippedCount >= 2, "skipped " + runner.skippedCount)
        const details = part(w, "completionDetails")
        verify(details.visible, "the reasons are shown when the run ends")
        compare(details.text, "Точка «P0»: " + ended + "\nТочка «P1»: " + ended)
        verify(!part(w, "completionTick").visible, "no check mark for a run that stored nothing")
        verify(part(w, "completionAlert").visible)
        compare(w.localLevel, "warning")
        compare(part(w, "completionPanel").border.color, w.applicationStyle.warningColor)

        reopen(w)
        run("runner-A.js")
        verify(runner.savedCount >= 2, "saved " + runner.savedCount + ": " + runner.errorMessage)
        compare(runner.skippedCount, 0)
        verify(!details.visible, "the earlier reasons are gone: " + details.text)
        verify(part(w, "completionTick").visible)
        compare(w.localLevel, "success")

        // Opened again, the window shows the last run's summary.
        reopen(w)
        const line = part(w, "messageLine")
        verify(line.visible)
        compare(line.text, "Диагностика завершена. Сохранено: " + runner.savedCount
                + ", пропущено: 0, ошибок сохранения: 0.")
        compare(line.color, w.applicationStyle.successColor)
        w.close()
    }
}
