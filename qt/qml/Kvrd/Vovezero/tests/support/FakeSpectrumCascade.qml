import QtQuick

// Stand-in of the cascade display that a spectrum chart loads by URL: the
// members the chart hands over and reads, with a toolbar of a set width.
Item {
    required property var chart
    property real legendInset: 0
    property real toolbarWidth: 200
    property real minimumFrequency: 0
    property real maximumFrequency: 1
    property Component toolbar: Component {
        Item {
            objectName: "fakeCascadeToolbar"
            implicitWidth: 200
            implicitHeight: 24
        }
    }
}
