import QtQuick

// A small static placeholder chart: a framed plot with grid and axes and a
// stylised spectrum of bars ("spectrum") or time signal (any other kind). It
// neither moves nor takes input.
Item {
    id: indicator

    property string kind: "signal"
    property color accentColor: Theme.chartPrimaryColor
    property color gridColor: Theme.chartGridMajorColor
    property color axisColor: Theme.chartAxisColor
    property color backgroundColor: Theme.chartBackgroundColor

    // Bar heights as fractions of the plot height (before the 0.9 factor): a
    // line and its harmonics stand out.
    readonly property var barHeights: [0.1, 0.22, 0.78, 0.16, 0.1, 0.43, 0.14, 0.09, 0.31, 0.12, 0.08, 0.05]
    // Signal points as distances from the plot's top edge, fractions of its height.
    readonly property var signalPoints: [0.52, 0.36, 0.4, 0.75, 0.18, 0.52, 0.79, 0.25,
                                         0.46, 0.7, 0.31, 0.48, 0.68, 0.2, 0.55, 0.39]
    readonly property real inset: Math.max(4, Math.min(12, 0.09 * width))
    readonly property bool spectrum: kind === "spectrum"

    implicitWidth: Theme.scaled(132)
    implicitHeight: Theme.scaled(82)
    clip: true

    Rectangle {
        objectName: "chartFrame"
        anchors.fill: parent
        color: indicator.backgroundColor
        border.width: 1
        border.color: indicator.gridColor
        radius: Math.max(2, Math.min(5, 0.04 * indicator.width))
    }

    Item {
        id: plot
        objectName: "chartPlot"
        x: indicator.inset
        y: indicator.inset
        width: indicator.width - 2 * indicator.inset
        height: indicator.height - 2 * indicator.inset

        // The delegates below read the document's ids, which Qt 6.4's qmllint
        // cannot see from a delegate's own scope.
        // qmllint disable unqualified
        Repeater {
            model: 4
            Rectangle {
                required property int index
                x: plot.width * (index + 1) / 5
                width: 1
                height: plot.height
                color: indicator.gridColor
            }
        }
        Repeater {
            model: 3
            Rectangle {
                required property int index
                y: plot.height * (index + 1) / 4
                width: plot.width
                height: 1
                color: indicator.gridColor
            }
        }

        Rectangle {
            objectName: "chartAxisY"
            width: 1
            height: plot.height
            color: indicator.axisColor
        }
        Rectangle {
            objectName: "chartAxisX"
            y: plot.height - 1
            width: plot.width
            height: 1
            color: indicator.axisColor
        }

        Repeater {
            objectName: "chartBars"
            model: indicator.spectrum ? indicator.barHeights.length : 0
            Rectangle {
                id: bar
                required property int index
                readonly property real step: plot.width / 13
                width: Math.max(1.5, 0.38 * step)
                height: Math.max(1, indicator.barHeights[index] * plot.height * 0.9)
                x: step * (index + 1) - width / 2
                y: plot.height - bar.height
                color: indicator.accentColor
            }
        }

        Repeater {
            objectName: "chartSignal"
            model: indicator.spectrum ? 0 : indicator.signalPoints.length - 1
            Rectangle {
                id: segment
                required property int index
                readonly property real dx: plot.width / 15
                readonly property real dy: (indicator.signalPoints[index + 1] - indicator.signalPoints[index]) * plot.height
                x: index * dx
                y: indicator.signalPoints[index] * plot.height
                width: Math.sqrt(dx * dx + dy * dy)
                height: Math.max(1.5, Math.min(2.4, plot.width / 52))
                color: indicator.accentColor
                antialiasing: true
                transform: Rotation {
                    origin.x: 0
                    origin.y: 0
                    angle: Math.atan2(segment.dy, segment.dx) * 180 / Math.PI
                }
            }
        }
        // qmllint enable unqualified
    }
}
