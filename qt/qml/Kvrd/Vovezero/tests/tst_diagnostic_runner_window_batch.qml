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
