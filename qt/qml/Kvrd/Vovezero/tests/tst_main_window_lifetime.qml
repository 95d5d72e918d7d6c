import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// Main made and destroyed in a live engine: six windows in a row, each over
// another stored density and scale and each destroyed as soon as it is made,
// without a project and with one whose workspace is still being built; and a
// window whose project is closed, opened again and closed while its
// workspace is built, then destroyed. Each goes away with every window it
// made, no warning and nothing of it left to run.
MainWindowShellCase {
    id: testCase
    name: "MainWindowLifetime"

    readonly property var looks: [["compact", 1.2], ["touch", 1.5], ["normal", 0.9], ["compact", 1], ["touch", 1.1],
        ["normal", 1.3]]

    function mainComponent() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        return component
    }

    // Deferred deletions run, and the calls they left for later.
    function settle() {
        for (let i = 0; i < 5; ++i)
            wait(20)
        gc()
        wait(20)
    }

    function test_made_and_gone_data() {
        return [{ tag: "no project", project: false }, { tag: "a project, its workspace being built", project: true }]
    }

    function test_made_and_gone(row) {
        const windowsBefore = testTools.allWindowCount()
        const component = mainComponent()
        for (const look of looks) {
            testTools.setSetting("Appearance/densityMode", look[0])
            testTools.setSetting("Appearance/uiScale", look[1])
            const s = sessionComponent.createObject(testCase)
            if (row.project)
                s.openFakeProject("Насосная", "/data/pump/pump.kvrd")
            const w = component.createObject(null, { session: s, visibility: Window.Windowed })
            verify(w)
            compare(Theme.densityMode, look[0])
            w.destroy()
            wait(0)
            s.destroy()
        }
        settle()
        compare(testTools.allWindowCount(), windowsBefore, "windows left behind: "
                + JSON.stringify(testTools.allWindowNames()))
    }

    // A project closed and opened again, closed while its workspace is built,
    // and the window destroyed while the next one is built.
    function test_project_closed_and_opened_again() {
        const windowsBefore = testTools.allWindowCount()
        createMain()
        openProject("Насосная")
        session.closeProject()
        compare(main.explorer, null)
        session.openFakeProject("Насосная", "/data/pump/pump.kvrd")
        wait(0)
        session.closeProject()
        session.openFakeProject("Компрессорная", "/data/air/air.kvrd")
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        session.closeProject()
        session.openFakeProject("Насосная", "/data/pump/pump.kvrd")
        main.destroy()
        main = null
        settle()
        compare(testTools.allWindowCount(), windowsBefore, JSON.stringify(testTools.allWindowNames()))
    }
}
