import QtQml

// A fake of the project session that has drifted, for the drift test: each
// member commented "wrong" must be reported, the others must pass.
QtObject {
    readonly property var fakeOnly: ["calls", "title"]

    property var calls: []
    // wrong: the real class has `title`, so it cannot be fake-only.
    property string title: ""
    // wrong: renamed from `loaded`.
    property bool isLoaded: false
    // wrong: clipboardText() is a function of the real class.
    property string clipboardText: ""
    property bool opening: false
    property string filePath: ""
    readonly property QtObject recorder: QtObject {
        property bool connected: false
        // wrong: the recorder controller has no such member.
        property bool frob: false
    }

    // wrong: the argument is called `success`.
    signal openingFinished(bool ok)
    signal projectChanged()
    // wrong: saveProject() is a function of the real class.
    signal saveProject()

    // wrong: `dirty` is a property of the real class.
    function dirty() {
        return false
    }
    function openProject(url) {
        return false
    }
    function cancelOpening() {
    }
}
