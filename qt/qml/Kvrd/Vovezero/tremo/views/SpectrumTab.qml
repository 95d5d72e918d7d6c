import QtQuick
// Qt 6.4 calls this import unused, but this folder needs it at run time.
import "../style"

// A tab of the graphs panel's strip. Its owner binds the checked state; a
// left click works through the ordinary click, a right click is reported by
// rightClicked().
AppTabButton {
    id: tab

    signal rightClicked()

    checkable: false
    autoExclusive: false

    TapHandler {
        objectName: "spectrumTabRightTap"
        acceptedButtons: Qt.RightButton
        onTapped: tab.rightClicked()
    }
}
