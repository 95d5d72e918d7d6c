import QtQuick
import Kvrd.Vovezero

// A host of a CustomizableWorkspace as the tool windows declare one: three
// panels, each a coloured rectangle with a text field, under the key "Test".
// The fields show that a panel item lives on through every rebuild.
CustomizableWorkspace {
    id: host

    readonly property var items: [first, second, third]
    readonly property var fields: [firstField, secondField, thirdField]

    settingsKey: "Test"
    panelTitles: ["Параметры", "График", "Журнал"]
    width: 900
    height: 500

    Rectangle {
        id: first
        objectName: "content0"
        color: Theme.panelColor
        TextInput {
            id: firstField
            objectName: "field0"
            width: 120
            height: 20
        }
    }

    Rectangle {
        id: second
        objectName: "content1"
        color: Theme.panelColor
        TextInput {
            id: secondField
            objectName: "field1"
            width: 120
            height: 20
        }
    }

    Rectangle {
        id: third
        objectName: "content2"
        color: Theme.panelColor
        TextInput {
            id: thirdField
            objectName: "field2"
            width: 120
            height: 20
        }
    }
}
