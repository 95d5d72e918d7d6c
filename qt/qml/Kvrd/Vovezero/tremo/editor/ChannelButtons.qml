import QtQuick
import QtQuick.Layouts
// The style folder's controls; the linter of Qt 6.4 calls this import unused,
// but this folder needs it at run time.
import "../style" // qmllint disable unused-imports

// The buttons of one row of the device's channel table: up and down (off at
// the ends), edit and delete. The table's header holds an invisible copy so
// that its columns line up with the rows.
RowLayout {
    id: buttons

    property int row: 0
    property int count: 0

    signal moveRequested(int offset)
    signal editRequested()
    signal deleteRequested()

    spacing: 4

    AppButton {
        objectName: "channelUpButton"
        Layout.preferredWidth: Theme.scaled(40)
        // An arrow needs little room: the wide padding of the touch density
        // would leave it none inside the narrow button.
        leftPadding: Theme.scaled(4)
        rightPadding: Theme.scaled(4)
        text: "↑"
        enabled: buttons.row > 0
        onClicked: buttons.moveRequested(-1)
    }
    AppButton {
        objectName: "channelDownButton"
        Layout.preferredWidth: Theme.scaled(40)
        leftPadding: Theme.scaled(4)
        rightPadding: Theme.scaled(4)
        text: "↓"
        enabled: buttons.row < buttons.count - 1
        onClicked: buttons.moveRequested(1)
    }
    AppButton {
        objectName: "channelEditButton"
        text: "Изменить"
        onClicked: buttons.editRequested()
    }
    AppButton {
        objectName: "channelDeleteButton"
        text: "Удалить"
        onClicked: buttons.deleteRequested()
    }
}
