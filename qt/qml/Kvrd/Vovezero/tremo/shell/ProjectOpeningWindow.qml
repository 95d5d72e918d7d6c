import QtQuick
import QtQuick.Layouts
// The style folder's controls and its Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The modal window that is up exactly while the project session opens a
// project: the session's progress text, a running bar, a help text that says
// whether the open can still be cancelled, and "Отмена". Visibility is a
// binding on the session; nothing shows or hides it by a call. A close request
// during the open is refused, and during the cancellable check it cancels.
ResponsiveWindow {
    id: window

    property var session: null

    // Centres the window on its transient parent (whole pixels, towards zero),
    // then brings it forward.
    function placeAndRaise() {
        windowGeometry.prepare(false)
        const owner = transientParent
        if (owner) {
            x = owner.x + Math.trunc((owner.width - width) / 2)
            y = owner.y + Math.trunc((owner.height - height) / 2)
        }
        raise()
        requestActivate()
    }

    objectName: "projectOpeningWindow"
    windowGeometry.scaleInitialSize: false
    visible: !!session && session.opening === true
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint
    color: Theme.panelColor
    title: "Открытие проекта"
    width: 480
    height: 260
    minimumWidth: Theme.scaled(320)
    minimumHeight: Theme.scaled(200)

    onVisibleChanged: {
        if (visible === showing.handled)
            return
        showing.handled = visible
        if (visible)
            placeAndRaise()
    }

    onClosing: function (close) {
        if (!window.session || !window.session.opening)
            return
        close.accepted = false
        if (window.session.openingCancellable)
            window.session.cancelOpening()
    }

    // The visibility last acted on. Qt Quick reports a change of `visible` a
    // turn late and the handler reads the state of that later moment, so one
    // showing can be reported twice; only a change from this state counts.
    QtObject {
        id: showing
        property bool handled: false
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        AppLabel {
            objectName: "openingMessage"
            Layout.fillWidth: true
            text: window.session ? window.session.openingMessage : ""
            textFormat: Text.PlainText
            color: Theme.textColor
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }

        AppProgressBar {
            objectName: "openingProgress"
            Layout.fillWidth: true
            indeterminate: window.visible
        }

        AppHelpButton {
            objectName: "openingHelp"
            Layout.alignment: Qt.AlignRight
            helpTitle: "Открытие проекта"
            helpText: window.session && window.session.openingCancellable
                      ? "Подготовку можно отменить. Текущий проект останется открытым."
                      : "SDK загружает данные. Этот этап нельзя прервать; интерфейс может временно не отвечать."
        }

        AppButton {
            objectName: "cancelProjectOpening"
            Layout.alignment: Qt.AlignRight
            text: "Отмена"
            enabled: !!window.session && window.session.openingCancellable === true
            onClicked: window.session.cancelOpening()
        }
    }
}
