import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The two-line context caption bar and the graph panel header.
TestCase {
    id: testCase

    name: "ContextCommandBar"
    when: windowShown
    width: 400
    height: 200
    visible: true

    Component {
        id: barComponent

        ContextCommandBar {
            width: 240
        }
    }

    Component {
        id: headerComponent

        GraphPanelHeader {
            width: 360
        }
    }

    Component {
        id: actionComponent

        Rectangle {
            objectName: "headerActionProbe"
            implicitWidth: 20
            implicitHeight: 20
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function labels(bar) {
        return [findChild(bar, "contextTitleLabel"), findChild(bar, "contextSubtitleLabel")]
    }

    function test_defaults() {
        const bar = createTemporaryObject(barComponent, testCase)
        compare(bar.implicitHeight, 42)
        const title = labels(bar)[0]
        const subtitle = labels(bar)[1]
        compare(title.text, "Проект")
        compare(subtitle.text, "Объект не выбран")
        compare(title.color, bar.applicationStyle.textColor)
        compare(subtitle.color, bar.applicationStyle.secondaryTextColor)
        compare(title.font.pixelSize, bar.applicationStyle.fontSizeTitle)
        compare(subtitle.font.pixelSize, bar.applicationStyle.fontSizeCaption)
        compare(title.font.weight, Font.DemiBold)
    }

    function test_titles_data() {
        const longText = "Компрессорная станция № 4, линия нагнетания, привод насоса с редуктором и муфтой"
        return [
            { tag: "empty title", title: "", shown: "Проект", elided: false },
            { tag: "markup", title: "<b>x</b>", shown: "<b>x</b>", elided: false },
            { tag: "long title", title: longText, shown: longText, elided: true }
        ]
    }

    function test_titles(row) {
        const bar = createTemporaryObject(barComponent, testCase, { contextTitle: row.title, contextSubtitle: row.title })
        const title = labels(bar)[0]
        const subtitle = labels(bar)[1]
        compare(title.text, row.shown)
        compare(title.textFormat, Text.PlainText)
        compare(subtitle.textFormat, Text.PlainText)
        compare(title.lineCount, 1, "never wrapped")
        compare(subtitle.lineCount, 1)
        compare(title.truncated, row.elided, "elided at the right")
        compare(title.elide, Text.ElideRight)
        verify(title.width <= bar.width)
    }

    function test_graph_panel_header() {
        const header = createTemporaryObject(headerComponent, testCase, {
            title: "Спектроанализатор", helpText: "Справка", headerAction: actionComponent })
        verify(header.lockButtonVisible)
        verify(header.closeButtonVisible)
        verify(header.dragToDetachEnabled)
        verify(findChild(header, "titleBarLockButton").visible)
        verify(findChild(header, "titleBarHelp").visible, "help shown for a help text")
        verify(findChild(header, "headerActionProbe"), "the header action sits in the header")
        compare(header.helpTitle, "Спектроанализатор")
        header.helpText = ""
        verify(!findChild(header, "titleBarHelp").visible)
    }
}
