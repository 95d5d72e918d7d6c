import QtQuick
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The control row over the scheme view: the pin lock, the three camera
// presets of a 3D model and the help. The buttons scale with the panel
// between 0.85 and 1.1 of their density's size, against the width the row
// needs at its natural size and a panel height of 360; what does not fit wraps.
Flow {
    id: controls

    // The scheme view (Object3DWorkspace) the buttons act on.
    property var workspace: null

    readonly property bool model3D: !!workspace && workspace.modelIs3D
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    readonly property real lockTextWidth: Math.max(lockedMetrics.advanceWidth, unlockedMetrics.advanceWidth)
    readonly property real referenceWidth: naturalWidth(lockTextWidth)
                                           + (model3D ? naturalWidth(perspectiveMetrics.advanceWidth)
                                                        + naturalWidth(topMetrics.advanceWidth)
                                                        + naturalWidth(sideMetrics.advanceWidth) : 0)
                                           + applicationStyle.smallToolButtonSize
                                           + (model3D ? 4 : 1) * Theme.scaled(6)
    readonly property real viewHeight: workspace ? workspace.height : 0
    readonly property real sizeScale: Math.max(0.85, Math.min(1.1, width / Math.max(1, referenceWidth),
                                                              viewHeight / Theme.scaled(360)))
    readonly property int buttonHeight: Math.max(Theme.metric("toolButtonSize", "compact"),
                                                 Math.round(applicationStyle.controlHeight * sizeScale))
    readonly property int buttonFontSize: Math.max(Theme.metric("fontSizeControl", "compact"),
                                                   Math.round(applicationStyle.fontSizeControl * sizeScale))
    readonly property int buttonHorizontalPadding: Math.round(applicationStyle.buttonHorizontalPadding * sizeScale)
    readonly property int buttonVerticalPadding: Math.round(applicationStyle.controlVerticalPadding * sizeScale)
    readonly property int minimumButtonWidth: Math.round(Theme.scaled(80) * sizeScale)

    readonly property string helpText:
        "Перетащите дочерний узел из маршрута на схему, чтобы разместить метку. Размещённую метку можно перетаскивать."
        + "\n\n"
        + "Одно нажатие по метке открывает группу или объект; для точки загружаются её записи. Стрелка «На уровень выше», путь и меню «Перейти» служат для навигации по маршруту."
        + "\n\n"
        + (model3D ? "ПКМ по метке – фокус или удаление. ЛКМ с перетаскиванием – вращение модели. Колесо мыши – масштаб. Кнопки «Перспектива», «Сверху» и «Сбоку» переключают вид камеры."
                   : "ПКМ по метке – удалить её со схемы.")
        + "\n\n"
        + "«Закрепить точки» запрещает перемещение меток; добавление новых точек из маршрута остаётся доступным."

    function naturalWidth(textWidth) {
        return Math.max(Theme.scaled(80), Math.ceil(textWidth) + 2 * applicationStyle.buttonHorizontalPadding)
    }

    spacing: Math.max(Theme.scaled(4), Math.round(Theme.scaled(6) * sizeScale))

    TextMetrics {
        id: lockedMetrics

        font.family: Theme.fontFamily
        font.pixelSize: controls.applicationStyle.fontSizeControl
        text: "Точки закреплены"
    }

    TextMetrics {
        id: unlockedMetrics

        font: lockedMetrics.font
        text: "Закрепить точки"
    }

    TextMetrics {
        id: perspectiveMetrics

        font: lockedMetrics.font
        text: "Перспектива"
    }

    TextMetrics {
        id: topMetrics

        font: lockedMetrics.font
        text: "Сверху"
    }

    TextMetrics {
        id: sideMetrics

        font: lockedMetrics.font
        text: "Сбоку"
    }

    AppButton {
        id: lockButton

        objectName: "pointsLockButton"
        checkable: true
        checked: !!controls.workspace && controls.workspace.pointsLocked
        enabled: !controls.workspace || !controls.workspace.markerDragActive
        text: checked ? "Точки закреплены" : "Закрепить точки"
        toolTipText: checked ? "Разрешить перемещение меток" : "Закрепить метки на схеме"
        Accessible.description: "Закрепить точки"
        height: controls.buttonHeight
        width: Math.max(0, Math.min(controls.width, implicitWidth))
        font.pixelSize: controls.buttonFontSize
        leftPadding: controls.buttonHorizontalPadding
        rightPadding: controls.buttonHorizontalPadding
        topPadding: controls.buttonVerticalPadding
        bottomPadding: controls.buttonVerticalPadding
        // Sized for the wider of its two texts, so a toggle does not move the row.
        implicitWidth: Math.max(controls.minimumButtonWidth,
                                Math.ceil(controls.lockTextWidth * font.pixelSize
                                          / controls.applicationStyle.fontSizeControl)
                                + leftPadding + rightPadding + Theme.scaled(2))
        onToggled: controls.workspace.setPointsLocked(checked)
    }

    AppButton {
        objectName: "cameraPreset_perspective"
        visible: controls.model3D
        text: "Перспектива"
        toolTipText: "Перспективный вид 3D-модели"
        height: controls.buttonHeight
        width: Math.max(0, Math.min(controls.width, implicitWidth))
        font.pixelSize: controls.buttonFontSize
        leftPadding: controls.buttonHorizontalPadding
        rightPadding: controls.buttonHorizontalPadding
        topPadding: controls.buttonVerticalPadding
        bottomPadding: controls.buttonVerticalPadding
        implicitWidth: Math.max(controls.minimumButtonWidth,
                                Math.ceil(contentItem.implicitWidth) + leftPadding + rightPadding)
        onClicked: controls.workspace.setCameraView("perspective")
    }

    AppButton {
        objectName: "cameraPreset_top"
        visible: controls.model3D
        text: "Сверху"
        toolTipText: "Вид 3D-модели сверху"
        height: controls.buttonHeight
        width: Math.max(0, Math.min(controls.width, implicitWidth))
        font.pixelSize: controls.buttonFontSize
        leftPadding: controls.buttonHorizontalPadding
        rightPadding: controls.buttonHorizontalPadding
        topPadding: controls.buttonVerticalPadding
        bottomPadding: controls.buttonVerticalPadding
        implicitWidth: Math.max(controls.minimumButtonWidth,
                                Math.ceil(contentItem.implicitWidth) + leftPadding + rightPadding)
        onClicked: controls.workspace.setCameraView("top")
    }

    AppButton {
        objectName: "cameraPreset_side"
        visible: controls.model3D
        text: "Сбоку"
        toolTipText: "Вид 3D-модели сбоку"
        height: controls.buttonHeight
        width: Math.max(0, Math.min(controls.width, implicitWidth))
        font.pixelSize: controls.buttonFontSize
        leftPadding: controls.buttonHorizontalPadding
        rightPadding: controls.buttonHorizontalPadding
        topPadding: controls.buttonVerticalPadding
        bottomPadding: controls.buttonVerticalPadding
        implicitWidth: Math.max(controls.minimumButtonWidth,
                                Math.ceil(contentItem.implicitWidth) + leftPadding + rightPadding)
        onClicked: controls.workspace.setCameraView("side")
    }

    AppHelpButton {
        objectName: "schemeHelpButton"
        helpTitle: controls.model3D ? "Управление 3D-схемой" : "Управление 2D-схемой"
        helpText: controls.helpText
    }
}
