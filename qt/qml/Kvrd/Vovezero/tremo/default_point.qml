import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The default view of a point node for a host that shows a node's view by
// file name: five read-outs of the host's active node (kvrd.node), its parent
// and its last results. Nothing in the program loads it. A line whose expression
// fails (no node, no lastResult, no selectLastResults) reads empty and the
// failure goes to the log as a warning; the other lines still show. Every line
// and the list follow a change of kvrd.node.
Item {
    id: mainWindow

    anchors.fill: parent

    SplitView {
        id: splitView

        anchors.fill: parent
        anchors.margins: 2
        orientation: Qt.Horizontal

        handle: Rectangle {
            implicitWidth: 6
            color: "darkgray"
        }

        Rectangle {
            objectName: "leftPane"
            color: "gray"
            SplitView.preferredWidth: parent.width / 2
            SplitView.maximumWidth: parent.width / 100 * 75
            SplitView.minimumWidth: parent.width / 100 * 25

            ColumnLayout {
                Text {
                    objectName: "line1"
                    renderType: Text.NativeRendering
                    textFormat: Text.PlainText
                    font.pointSize: 18
                    color: "white"
                    text: {
                        try {
                            return "kvrd.node.name = " + kvrd.node.name // qmllint disable unqualified
                        } catch (error) {
                            console.warn("default_point: kvrd.node.name:", error)
                            return ""
                        }
                    }
                }
                Text {
                    objectName: "line2"
                    renderType: Text.NativeRendering
                    textFormat: Text.PlainText
                    font.pointSize: 18
                    color: "white"
                    text: {
                        try {
                            return "kvrd.node.uuid = " + kvrd.node.uuid.toString() // qmllint disable unqualified
                        } catch (error) {
                            console.warn("default_point: kvrd.node.uuid:", error)
                            return ""
                        }
                    }
                }
                Text {
                    objectName: "line3"
                    renderType: Text.NativeRendering
                    textFormat: Text.PlainText
                    font.pointSize: 18
                    color: "white"
                    text: {
                        try {
                            return "kvrd.node.parent.uuid = " + kvrd.node.parent.uuid.toString() // qmllint disable unqualified
                        } catch (error) {
                            console.warn("default_point: kvrd.node.parent.uuid:", error)
                            return ""
                        }
                    }
                }
                Text {
                    objectName: "line4"
                    renderType: Text.NativeRendering
                    textFormat: Text.PlainText
                    font.pointSize: 18
                    color: "white"
                    text: {
                        try {
                            const results = kvrd.node.lastResult // qmllint disable unqualified
                            const first = results ? results[0] : undefined
                            return "kvrd.node.lastResult[\"tag\"] = " + (first ? first.tag : undefined)
                        } catch (error) {
                            console.warn("default_point: kvrd.node.lastResult:", error)
                            return ""
                        }
                    }
                }
                Text {
                    objectName: "line5"
                    renderType: Text.NativeRendering
                    textFormat: Text.PlainText
                    font.pointSize: 18
                    color: "white"
                    text: {
                        try {
                            const node = kvrd.node // qmllint disable unqualified
                            const results = node.lastResult
                            const first = results ? results[0] : undefined
                            const tag = first ? first.tag : undefined
                            const answer = node.selectLastResults({
                                                                      count: 5,
                                                                      tag: tag === undefined || tag === null
                                                                           || tag === "" ? "undefined" : tag
                                                                  })
                            return "kvrd.storage.selectLastResults({args}).length = " + answer.length
                        } catch (error) {
                            console.warn("default_point: kvrd.node.selectLastResults:", error)
                            return ""
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "rightPane"
            color: "lightGray"
            SplitView.preferredWidth: parent.width / 2

            ListView {
                id: listView

                objectName: "resultList"
                anchors.fill: parent
                spacing: 5
                model: {
                    try {
                        return kvrd.node.selectLastResults({ count: 5, tag: "tag" }) // qmllint disable unqualified
                    } catch (error) {
                        console.warn("default_point: kvrd.node.selectLastResults:", error)
                        return []
                    }
                }

                delegate: Rectangle {
                    id: resultLine

                    required property var modelData

                    width: ListView.view.width
                    height: 60
                    color: "darkblue"

                    Text {
                        anchors.centerIn: parent
                        renderType: Text.NativeRendering
                        textFormat: Text.PlainText
                        font.pointSize: 12
                        color: "white"
                        text: {
                            const element = resultLine.modelData
                            const values = element ? element.masterValues : undefined
                            const options = element ? element.recordOptions : undefined
                            return "record fileName = " + (options ? options.recordFileName : undefined)
                                   + "; skz = " + (values ? values.skz : undefined) + "; speed = "
                                   + (values ? values.speed : undefined)
                        }
                    }
                }
            }
        }
    }
}
