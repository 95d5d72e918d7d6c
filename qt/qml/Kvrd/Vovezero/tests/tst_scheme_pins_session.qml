import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// Pins over the program's own session: a project made by the editor with a
// picture attached to its first node; a pin dropped on the picture writes
// the real node's placements and marks the project modified, a metric toggle
// of the point menu goes through the session into its settings file, and the
// real recorder's metric names fill the menu.
TestCase {
    id: testCase

    name: "SchemePinsSession"
    when: windowShown
    visible: true
    width: 800
    height: 500

    RealProjectSession {
        id: projectSession
    }

    readonly property string dataUrl: Qt.resolvedUrl("data/scheme/")
    readonly property string pointKey: "{0000000a-aaaa-bbbb-cccc-00000000000a}"

    FakeLivePlotSelection {
        id: selection

        metricNames: projectSession.recorder.mnemonicMetricNames
    }

    Component {
        id: nodeComponent

        FakeTreeNode {}
    }

    Component {
        id: modelComponent

        RouteTreeModel {}
    }

    Component {
        id: viewComponent

        Object3DWorkspace {
            width: testCase.width
            height: testCase.height
        }
    }

    property string folder: ""

    function init() {
        failOnWarning(/.?/)
    }

    function openProject() {
        folder = projectSession.fixtureFolder + "/pins"
        verify(TestFiles.write(folder + "/.keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, JSON.stringify(made))
        tryCompare(projectSession, "loaded", true)
        const attached = projectSession.editor.attachSchemeFile("0", dataUrl + "picture.png")
        verify(attached.success, JSON.stringify(attached))
        projectSession.saveProject()
        verify(!projectSession.dirty)
        return projectSession.bridge.routeRootNodes()[0]
    }

    function test_pins_and_metrics_over_the_real_session() {
        const owner = openProject()
        const point = createTemporaryObject(nodeComponent, testCase, { name: "Подшипник", uuid: pointKey,
                                                                       parent: owner })
        const model = createTemporaryObject(modelComponent, testCase)
        model.replace([{ key: "r", parentKey: "", nodeId: String(owner.uuid), name: owner.name, sourceNode: owner },
                       { key: "r/p", parentKey: "r", nodeId: pointKey, name: point.name, sourceNode: point }],
                      true, true, "tree")
        const appearances = {}
        appearances[pointKey.slice(1, -1)] = { deviceUuid: "dev", deviceMobile: false,
                                               previewChannels: [{ index: 0, port: 0, name: "X", unit: "мм/с" }] }
        selection.appearances = appearances
        const view = createTemporaryObject(viewComponent, testCase, { selectedNode: owner, routeModel: model,
                                                                      livePlotSelection: selection })
        tryCompare(view, "pointPlacementEnabled", true)
        compare(view.session, projectSession)

        const source = { draggedProjectFile: projectSession.filePath, draggedNodeKey: "r/p", draggedNode: point }
        verify(view.dropRouteNode([], null, source, 400, 250))
        const placements = owner.scheme3DPointPlacements
        compare(placements.length, 1)
        compare(placements[0].nodeKey, pointKey)
        compare(placements[0].label, "Подшипник")
        // The node reports the change through its tree model's modified()
        // signal: an unsaved change of the project.
        verify(projectSession.dirty)

        // The menu lists the recorder's metrics by their display names.
        mouseClick(view, 400, 250, Qt.RightButton)
        const menu = findChild(view, "pointContextMenu")
        tryCompare(menu, "opened", true)
        const metrics = findChild(view, "metricsMenu")
        const names = projectSession.recorder.mnemonicMetricNames
        compare(metrics.count, Object.keys(names).length)
        verify(metrics.count >= 10)
        const texts = []
        for (let i = 0; i < metrics.count; ++i)
            texts.push(metrics.itemAt(i).text)
        const sorted = Object.keys(names).map(key => String(names[key])).sort((a, b) => a.localeCompare(b))
        for (let j = 0; j < texts.length; ++j)
            verify(texts[j].indexOf(sorted[j] + ", ") === 0, texts[j] + " / " + sorted[j])

        const key = Object.keys(names)[0]
        const entry = findChild(metrics, "metricItem_" + key)
        verify(entry)
        entry.triggered()
        const shown = projectSession.visibleMnemonicMetrics[pointKey.slice(1, -1)]
        verify(shown && shown.indexOf(key) >= 0, JSON.stringify(projectSession.visibleMnemonicMetrics))
        // The settings file beside the project file, "<name>.vovezero.json".
        const settings = TestFiles.read(projectSession.filePath.replace(/\.[^./]*$/, "") + ".vovezero.json")
        verify(settings.exists)
        verify(settings.text.indexOf(key) >= 0, settings.text)
        menu.close()
    }
}
