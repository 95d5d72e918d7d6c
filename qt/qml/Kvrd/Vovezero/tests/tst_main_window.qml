import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The main window's names that the start-up road and the self-check rely on.
TestCase {
    id: testCase
    name: "MainWindow"

    Component {
        id: mainByImport
        Main {}
    }

    Component {
        id: sessionComponent
        FakeMainSession {}
    }

    function init() {
        failOnWarning(/.?/)
        // The offscreen platform cannot raise a window and says so.
        if (Qt.platform.pluginName === "offscreen")
            ignoreWarning("This plugin does not support raise()")
    }

    // Created without a parent item: a Window inside an item would wait for that
    // item's window, which the test runner never shows.
    function createMain(source) {
        const session = createTemporaryObject(sessionComponent, testCase)
        if (source === "import")
            return createTemporaryObject(mainByImport, null, { session: session })
        const component = Qt.createComponent(source)
        compare(component.status, Component.Ready, component.errorString())
        return createTemporaryObject(component, null, { session: session })
    }

    function test_contract_data() {
        return [
            { tag: "module import", source: "import" },
            { tag: "main component URL", source: "qrc:/qt/qml/Kvrd/Vovezero/Main.qml" }
        ]
    }

    function test_contract(row) {
        const main = createMain(row.source)
        verify(main !== null)
        verify(main.contentItem)
        compare(typeof main.requestActivate, "function")
        verify(main.visible)
        verify(main.visibility !== Window.Hidden)
        compare(main.restoreExpandedPanel(), false)
        compare(main.workspaceDockController, null)
        compare(main.openProjectEditor(), undefined)
        compare(main.openDiagnosticBuilder(), undefined)
        compare(main.title, applicationDisplayName)
    }
}
