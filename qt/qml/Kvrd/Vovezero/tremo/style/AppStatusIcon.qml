import QtQuick
import QtQuick.Window

// A 16-unit line icon for a status word, built as SVG text in the icon's colour
// and shown through a data: URL, so it follows the theme and is rasterised
// anew at the icon's size in device pixels.
Item {
    id: icon

    property string status: "info"
    property color iconColor: status === "success" ? Theme.successColor
                            : status === "warning" ? Theme.warningColor
                            : status === "error" ? Theme.errorColor
                            : status === "progress" || status === "info" ? Theme.accentColor
                            : Theme.secondaryTextColor
    readonly property string iconSource: "data:image/svg+xml;utf8," + encodeURIComponent(svgText(status, iconColor))

    implicitWidth: Theme.scaled(16)
    implicitHeight: Theme.scaled(16)

    // Every element is written self-closing, attributes in a fixed order.
    // The channels are read from the colour itself: Qt.color() of a colour goes
    // through its 8-bit text and would round the 16-bit alpha.
    function svgText(word, c) {
        const channel = value => Math.floor(value * 255 + 0.5)
        const paint = "rgb(" + channel(c.r) + "," + channel(c.g) + "," + channel(c.b) + ")"
        const path = d => "<path d=\"" + d + "\"/>"
        const circle = (cx, cy, r) => "<circle cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"" + r + "\"/>"
        const dot = (cx, cy, r) => "<circle cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"" + r
                                   + "\" stroke=\"none\" fill=\"" + paint + "\"/>"
        let shapes
        if (word === "success")
            shapes = path("M2.5 8.5 6 12 13.5 3.5")
        else if (word === "warning")
            shapes = path("M8 1.75 14.25 13.5H1.75Z") + path("M8 5.5v3.25") + dot("8", "11.2", ".8")
        else if (word === "error")
            shapes = circle("8", "8", "6.1") + path("m5.75 5.75 4.5 4.5m0-4.5-4.5 4.5")
        else if (word === "progress")
            shapes = circle("8", "8", "6.1") + path("M8 4.25V8l2.75 1.75")
        else if (word === "no-data")
            shapes = circle("8", "8", "6.1") + path("M5 8h6")
        else
            shapes = circle("8", "8", "6.1") + path("M8 7.75v3.25") + dot("8", "5", ".85")
        // The alpha applies once to the whole icon, dots included.
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\""
             + " fill=\"none\" stroke=\"" + paint + "\" stroke-width=\"1.5\" stroke-linecap=\"round\""
             + " stroke-linejoin=\"round\" opacity=\"" + String(c.a) + "\">" + shapes + "</svg>"
    }

    Image {
        id: image
        objectName: "statusImage"
        anchors.centerIn: parent
        width: Math.min(icon.width, icon.height)
        height: width
        source: icon.iconSource
        sourceSize.width: Math.max(1, Math.round(width * Screen.devicePixelRatio))
        sourceSize.height: Math.max(1, Math.round(height * Screen.devicePixelRatio))
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: false
    }
}
