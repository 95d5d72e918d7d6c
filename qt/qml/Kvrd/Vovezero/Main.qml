import QtQuick

// Placeholder of the main window. It keeps the names that the start-up road and
// the self-check rely on; the real main window replaces it and keeps them.
Window {
    id: root

    // The explorer's docking controller; null while no explorer is loaded.
    readonly property QtObject workspaceDockController: null
    // A project is open (the session is absent when the window is loaded alone).
    readonly property var session: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
    readonly property bool projectLoaded: session !== null && session.loaded
    // The loaded explorer workspace, or null.
    readonly property var explorerWorkspace: explorerLoader.item

    // Answers whether an expanded panel was put back into the layout.
    function restoreExpandedPanel(): bool {
        const workspace = root.explorerWorkspace
        return root.projectLoaded && workspace !== null ? workspace.restoreExpandedPanel() : false
    }

    function openProjectEditor() {
    }

    function openDiagnosticBuilder() {
    }

    width: 1280
    height: 800
    visible: true
    title: Application.displayName
    color: "#1f5a6e"

    // Stand-in of the explorer workspace while a project is loaded: the
    // names the self-check and the Escape road rely on.
    Loader {
        id: explorerLoader

        anchors.fill: parent
        active: root.projectLoaded
        sourceComponent: Tremoscope {}
    }

    // The explorer workspace's stand-in.
    component Tremoscope: Item {
        objectName: "tremoscope"

        // The expanded panel's name; empty when none is expanded.
        property string maximizedPanel: ""

        function restoreExpandedPanel(): bool {
            if (maximizedPanel === "")
                return false
            maximizedPanel = ""
            return true
        }
    }

    Text {
        anchors.centerIn: parent
        text: Application.displayName
        textFormat: Text.PlainText
        color: "#f0f4f2"
        font.pixelSize: 20
    }
}
