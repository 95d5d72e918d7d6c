import QtQuick

// Placeholder of the main window. It keeps the names that the start-up road and
// the self-check rely on; the real main window replaces it and keeps them.
Window {
    id: root

    // The explorer's docking controller; null while no explorer is loaded.
    readonly property QtObject workspaceDockController: null

    // Answers whether an expanded panel was put back into the layout.
    function restoreExpandedPanel(): bool {
        return false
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

    Text {
        anchors.centerIn: parent
        text: Application.displayName
        textFormat: Text.PlainText
        color: "#f0f4f2"
        font.pixelSize: 20
    }
}
