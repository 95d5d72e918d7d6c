import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "../style"
import "../style/MenuEntries.js" as MenuEntries

// The application header: a menu strip ("Файл", "О программе", "Справка")
// above the navigation bar (brand, section buttons, project title and the
// inert "Создать протокол"). It holds no logic: every command leaves it as a
// signal for its owner. Only the theme items act themselves, and "Справка"
// opens the help window of a hidden help button. A detached workspace window
// shows a second header and re-emits its requests by name on the main
// window's header, so the signal names are a contract between the two.
ToolBar {
    id: header

    property bool projectLoaded: false
    property string projectTitle: ""
    // Each entry {path, title}, as the project session lists them.
    property var recentProjects: []
    // Set by the owners; not shown here.
    property int unreadCount: 0
    property bool touchMode: false
    property bool workspaceReturnAvailable: false
    property string densityMode: Theme.densityMode
    property real uiScale: Theme.uiScale
    property real effectiveScale: Theme.effectiveScale

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    readonly property real layoutWidth: width / Math.max(0.74, effectiveScale)
    readonly property bool narrow: layoutWidth < 1200
    readonly property real navigationControlHeight: touchMode ? Theme.metric("controlHeight", "touch")
                                                              : applicationStyle.smallControlHeight
    readonly property real stripHeight: touchMode ? Theme.scaled(48) : applicationStyle.smallControlHeight

    // The help text of "Справка", one paragraph per line.
    readonly property string helpText: "Проекты\n\n"
        + "Ctrl+N – создать проект. Ctrl+O – открыть проект. Ctrl+Shift+O – открыть проект в новом окне. Ctrl+S – сохранить проект.\n"
        + "В меню «Файл» доступны недавние проекты и папка текущего проекта.\n\n"
        + "Рабочие области\n\n"
        + "Перетаскивайте панели за заголовок внутри окна и между рабочими областями. Кнопка замка закрепляет панель. Двойной щелчок по заголовку разворачивает панель; Esc возвращает обычный вид. Ctrl+0 – восстановить расположение панелей.\n"
        + "Кнопки панелей показывают и скрывают маршрут, записи, графики и маркеры. Кнопка возврата в заголовке возвращает отделённую панель в рабочую область.\n\n"
        + "Сообщения – значок диалога рядом с кнопками панелей. Панель можно перемещать, объединять во вкладки и отделять в окно. В меню «Файл» сообщения доступны и без проекта.\n\n"
        + "Разделы\n\n"
        + "Редактор проекта – структура, точки, устройства и свойства проекта.\n"
        + "Конструктор диагностики – сборка скриптов из функциональных блоков.\n"
        + "Диагностика – выбор точек, назначение скриптов и запуск обработки.\n"
        + "В каждом разделе кнопка ⓘ открывает справку по его инструментам.\n\n"
        + "Маршрут и записи\n\n"
        + "Выберите объект или точку в маршруте. Ctrl и Shift позволяют выбирать несколько записей. Записи можно перетаскивать на график для сравнения.\n"
        + "Кнопка календаря задаёт период записей: выберите начало и конец, затем «Применить». Кнопка настройки превышений открывает пороги и цвета светофора."

    // The shared job service of the session is busy (queued or running jobs).
    readonly property bool backgroundBusy: {
        const session = typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
        const tasks = session ? session.backgroundTasks : null
        return !!tasks && tasks.busy === true
    }

    // How many recent entries show each title: entries that share one show
    // their folder, so that a moved project is told from its old place.
    readonly property var recentTitleCounts: {
        const counts = Object.create(null)
        const list = recentProjects !== null && recentProjects !== undefined ? recentProjects : []
        for (let i = 0; i < list.length; ++i) {
            const title = recentTitleOf(list[i])
            counts[title] = (counts[title] || 0) + 1
        }
        return counts
    }

    // The text of an entry's title, as its row shows it.
    function recentTitleOf(entry) {
        const value = entry !== null && typeof entry === "object" ? entry.title : undefined
        return value === undefined || value === null ? "" : String(value)
    }

    // The folder of a project path: everything before its file name.
    function folderOf(path) {
        const cut = path.lastIndexOf("/")
        return cut > 0 ? path.substring(0, cut) : cut === 0 ? path.substring(0, 1) : ""
    }

    // Whether the session finds no project file at the path; asked when an
    // entry is made and each time the history opens.
    function projectFileMissing(path) {
        const session = typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
        return path.length > 0 && !!session && typeof session.recentProjectMissing === "function"
               && session.recentProjectMissing(path) === true
    }

    signal openProjectRequested()
    signal newProjectRequested()
    signal openProjectInNewWindowRequested()
    signal recentProjectRequested(string path)
    signal clearRecentProjectsRequested()
    signal closeProjectRequested()
    signal saveProjectRequested()
    signal showProjectDirectoryRequested()
    signal diagnosticBuilderRequested()
    signal standaloneDiagnosticBuilderRequested()
    signal diagnosticRequested()
    signal projectEditorRequested()
    // "Рекордер" emits the first; no control of the header emits the second.
    signal recorderRequested()
    signal notificationsRequested()
    signal aboutRequested()
    signal maintenanceRequested()
    signal exitRequested()
    signal densityModeRequested(string mode)
    signal uiScaleRequested(real scale)
    signal workspaceReturnRequested()

    // A button of the menu strip: flat, lit while hovered or pressed.
    component MenuStripButton: Button {
        id: stripButton

        property bool touchMode: false
        property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)

        implicitHeight: touchMode ? Theme.scaled(48) : applicationStyle.smallControlHeight
        leftPadding: applicationStyle.controlHorizontalPadding
        rightPadding: applicationStyle.controlHorizontalPadding
        topPadding: 0
        bottomPadding: 0
        spacing: 0
        hoverEnabled: enabled
        focusPolicy: Qt.TabFocus
        font.family: Theme.fontFamily
        font.pixelSize: touchMode ? applicationStyle.fontSizeSubtitle : applicationStyle.fontSizeControl

        background: Rectangle {
            border.width: 0
            color: stripButton.pressed || stripButton.hovered ? Theme.panelAlternativeColor : "transparent"
        }

        // The focus ring, inside the button: the strip has no room around it.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: 1
            radius: stripButton.applicationStyle.controlRadius
            color: "transparent"
            border.width: stripButton.applicationStyle.focusBorderWidth
            border.color: stripButton.applicationStyle.focusColor
            visible: stripButton.visualFocus
        }

        contentItem: Text {
            text: stripButton.text
            font: stripButton.font
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            color: Theme.textColor
            verticalAlignment: Text.AlignVCenter
        }
    }

    // A checkable item of the interface submenus: its mark shows `current`.
    // A click toggles the mark (and an exclusive one clears its siblings'),
    // which would end their bindings, so after each choice every item of the
    // menu follows its `current` again; the value itself changes only once
    // the request has been applied.
    component ChoiceItem: AppMenuItem {
        id: choice

        property var value
        property bool current: false

        signal chosen(var value)

        function follow() {
            checked = Qt.binding(() => choice.current)
        }

        checkable: true
        checked: current
        onTriggered: {
            chosen(value)
            const owner = choice.menu
            for (let i = 0; owner && i < owner.count; ++i) {
                const item = owner.itemAt(i)
                if (item && typeof item.follow === "function")
                    item.follow()
            }
        }
    }

    implicitHeight: menuRow.implicitHeight + 1 + navigationBar.implicitHeight + 2 * Theme.scaled(4)
    padding: 0

    background: Rectangle {
        color: Theme.shellColor
        border.width: Theme.borderWidth
        border.color: Theme.shellBorderColor
    }

    Column {
        width: header.width
        spacing: 0

        Rectangle {
            id: menuRow
            objectName: "menuRow"
            width: parent.width
            implicitHeight: header.stripHeight
            height: implicitHeight
            color: Theme.panelColor

            RowLayout {
                objectName: "menuStrip"
                anchors.fill: parent
                anchors.leftMargin: 2
                anchors.rightMargin: 2
                spacing: 0

                MenuStripButton {
                    id: fileButton
                    objectName: "fileMenuButton"
                    text: "Файл"
                    touchMode: header.touchMode
                    applicationStyle: header.applicationStyle
                    Accessible.name: "Меню «Файл»"
                    onClicked: fileMenu.popup(fileButton, 0, fileButton.height + Theme.scaled(2))
                }

                MenuStripButton {
                    objectName: "aboutButton"
                    text: "О программе"
                    touchMode: header.touchMode
                    applicationStyle: header.applicationStyle
                    Accessible.name: "О программе"
                    onClicked: header.aboutRequested()
                }

                MenuStripButton {
                    objectName: "helpButton"
                    text: "Справка"
                    touchMode: header.touchMode
                    applicationStyle: header.applicationStyle
                    Accessible.name: "Справка"
                    onClicked: applicationHelp.openHelp()

                    AppHelpButton {
                        id: applicationHelp
                        objectName: "applicationHelp"
                        visible: false
                        helpTitle: "Управление программой"
                        helpText: header.helpText
                    }
                }

                Item {
                    Layout.fillWidth: true
                }
            }
        }

        Rectangle {
            objectName: "headerSeparator"
            width: parent.width
            height: 1
            color: Theme.shellBorderColor
        }

        Item {
            objectName: "navigationArea"
            width: parent.width
            height: navigationBar.implicitHeight + 2 * Theme.scaled(4)

            RowLayout {
                id: navigationBar
                objectName: "navigationBar"
                anchors.fill: parent
                anchors.margins: Theme.scaled(4)
                spacing: Theme.scaled(8)

                // Takes what the right-hand items leave and wraps onto further
                // lines when that is too little; the header grows with it.
                Flow {
                    id: navigationRow
                    objectName: "navigationRow"
                    Layout.preferredWidth: 0
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: implicitHeight
                    Layout.alignment: Qt.AlignVCenter
                    spacing: Theme.scaled(4)

                    Label {
                        objectName: "applicationBrandLabel"
                        text: "KVRd Vovezero"
                        textFormat: Text.PlainText
                        renderType: Text.NativeRendering
                        color: Theme.inverseTextColor
                        font.family: Theme.fontFamily
                        font.pixelSize: Math.round(header.applicationStyle.fontSizeSubtitle * 1.1)
                        font.weight: Font.DemiBold
                        verticalAlignment: Text.AlignVCenter
                        width: Math.min(implicitWidth + Theme.scaled(12), navigationRow.width)
                        height: header.navigationControlHeight
                    }

                    HeaderButton {
                        objectName: "diagnosticBuilderButton"
                        text: "Конструктор"
                        navigationItem: true
                        touchMode: header.touchMode
                        densityMode: header.densityMode
                        topPadding: 0
                        bottomPadding: 0
                        width: Math.min(implicitWidth, navigationRow.width)
                        height: header.navigationControlHeight
                        Accessible.name: "Открыть конструктор диагностики"
                        Accessible.description: "Собрать диагностический скрипт"
                        onClicked: header.diagnosticBuilderRequested()
                    }

                    HeaderButton {
                        objectName: "projectEditorButton"
                        text: "Проект"
                        enabled: header.projectLoaded
                        navigationItem: true
                        touchMode: header.touchMode
                        densityMode: header.densityMode
                        topPadding: 0
                        bottomPadding: 0
                        width: Math.min(implicitWidth, navigationRow.width)
                        height: header.navigationControlHeight
                        Accessible.name: "Открыть редактор проекта"
                        Accessible.description: "Структура, точки, устройства и свойства проекта"
                        onClicked: header.projectEditorRequested()
                    }

                    HeaderButton {
                        objectName: "diagnosticButton"
                        text: header.narrow ? "Запуск" : "Диагностика"
                        enabled: header.projectLoaded
                        navigationItem: true
                        touchMode: header.touchMode
                        densityMode: header.densityMode
                        topPadding: 0
                        bottomPadding: 0
                        width: Math.min(implicitWidth, navigationRow.width)
                        height: header.navigationControlHeight
                        Accessible.name: "Открыть запуск диагностики"
                        Accessible.description: "Выбрать точки и запустить диагностику"
                        onClicked: header.diagnosticRequested()
                    }

                    // The recorder needs a project: without one it is not shown.
                    HeaderButton {
                        objectName: "recorderButton"
                        text: "Рекордер"
                        visible: header.projectLoaded
                        navigationItem: true
                        touchMode: header.touchMode
                        densityMode: header.densityMode
                        topPadding: 0
                        bottomPadding: 0
                        width: Math.min(implicitWidth, navigationRow.width)
                        height: header.navigationControlHeight
                        Accessible.name: "Открыть рекордер"
                        Accessible.description: "Подключение устройства и запись сигналов точек маршрута"
                        onClicked: header.recorderRequested()
                    }
                }

                // The title comes from the project file: plain text only.
                Label {
                    objectName: "projectTitleLabel"
                    visible: header.projectLoaded && header.projectTitle !== "" && !header.narrow
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    Layout.maximumWidth: Theme.scaled(240)
                    text: header.projectTitle
                    textFormat: Text.PlainText
                    renderType: Text.NativeRendering
                    elide: Text.ElideMiddle
                    horizontalAlignment: Text.AlignRight
                    color: Theme.shellSecondaryTextColor
                    font.family: Theme.fontFamily
                    font.pixelSize: header.applicationStyle.fontSizeCaption
                    font.weight: Font.Medium
                    Accessible.name: "Текущий проект: " + header.projectTitle
                }

                // Protocols are not available yet: the button has no action.
                HeaderButton {
                    id: createProtocolButton
                    objectName: "createProtocolButton"
                    text: "Создать протокол"
                    enabled: header.projectLoaded
                    navigationItem: true
                    touchMode: header.touchMode
                    densityMode: header.densityMode
                    topPadding: 0
                    bottomPadding: 0
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    Layout.preferredHeight: header.navigationControlHeight
                    Layout.maximumWidth: Math.max(0, navigationBar.width)
                    Accessible.name: text
                    Accessible.description: "Создание протоколов пока недоступно"

                    AppToolTip {
                        objectName: "createProtocolToolTip"
                        text: "Создание протоколов пока недоступно"
                    }

                    // qmllint disable deferred-property-id
                    contentItem: Row {
                        spacing: Theme.scaled(8)

                        Item {
                            objectName: "protocolIcon"
                            width: Theme.scaled(16)
                            height: Theme.scaled(20)
                            anchors.verticalCenter: parent.verticalCenter

                            Rectangle {
                                anchors.fill: parent
                                color: "transparent"
                                radius: Theme.scaled(2)
                                border.width: Math.max(1, Theme.scaled(1))
                                border.color: Theme.inverseTextColor
                            }

                            Repeater {
                                model: 3

                                Rectangle {
                                    required property int index
                                    x: Theme.scaled(4)
                                    y: Theme.scaled(5 + 4 * index)
                                    width: index === 2 ? Theme.scaled(5) : Theme.scaled(8)
                                    height: Math.max(1, Theme.scaled(1))
                                    color: Theme.inverseTextColor
                                }
                            }
                        }

                        Text {
                            objectName: "protocolLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: createProtocolButton.text
                            font: createProtocolButton.font
                            textFormat: Text.PlainText
                            renderType: Text.NativeRendering
                            color: Theme.inverseTextColor
                        }
                    }
                    // qmllint enable deferred-property-id
                }
            }
        }
    }

    AppMenu {
        id: fileMenu
        objectName: "fileMenu"
        width: Math.min(Theme.scaled(430), header.width - 2 * header.applicationStyle.outerMargin)

        // Items made for sub-menu entries follow the header's touch mode too.
        delegate: AppMenuItem {
            touchMode: header.touchMode // qmllint disable unqualified
        }

        AppMenuItem {
            text: "Создать проект…    Ctrl+N"
            enabled: !header.projectLoaded
            touchMode: header.touchMode
            onTriggered: header.newProjectRequested()
        }
        AppMenuItem {
            text: "Открыть проект…    Ctrl+O"
            touchMode: header.touchMode
            onTriggered: header.openProjectRequested()
        }
        AppMenuItem {
            text: "Открыть проект в новом окне…    Ctrl+Shift+O"
            touchMode: header.touchMode
            onTriggered: header.openProjectInNewWindowRequested()
        }
        AppMenuItem {
            text: "Сохранить проект    Ctrl+S"
            enabled: header.projectLoaded
            touchMode: header.touchMode
            onTriggered: header.saveProjectRequested()
        }
        AppMenuItem {
            text: "Закрыть проект"
            enabled: header.projectLoaded
            touchMode: header.touchMode
            onTriggered: header.closeProjectRequested()
        }
        AppMenuItem {
            text: "Показать директорию проекта"
            enabled: header.projectLoaded
            touchMode: header.touchMode
            onTriggered: header.showProjectDirectoryRequested()
        }

        AppMenu {
            objectName: "interfaceMenu"
            title: "Интерфейс"
            width: Theme.scaled(260)

            AppMenu {
                objectName: "themeMenu"
                title: "Тема"
                width: Theme.scaled(230)

                ChoiceItem {
                    text: "Как в системе"
                    value: "system"
                    current: Theme.themeMode === value
                    autoExclusive: true
                    onChosen: mode => Theme.setThemeMode(mode)
                }
                ChoiceItem {
                    text: "Светлая"
                    value: "light"
                    current: Theme.themeMode === value
                    autoExclusive: true
                    onChosen: mode => Theme.setThemeMode(mode)
                }
                ChoiceItem {
                    text: "Тёмная"
                    value: "dark"
                    current: Theme.themeMode === value
                    autoExclusive: true
                    onChosen: mode => Theme.setThemeMode(mode)
                }
            }

            AppMenu {
                objectName: "densityMenu"
                title: "Размер элементов"
                width: Theme.scaled(230)

                ChoiceItem {
                    text: "Компактная"
                    value: "compact"
                    current: header.densityMode === value
                    onChosen: mode => header.densityModeRequested(mode)
                }
                ChoiceItem {
                    text: "Обычная"
                    value: "normal"
                    current: header.densityMode === value
                    onChosen: mode => header.densityModeRequested(mode)
                }
                ChoiceItem {
                    text: "Сенсорная"
                    value: "touch"
                    current: header.densityMode === value
                    onChosen: mode => header.densityModeRequested(mode)
                }
            }

            AppMenu {
                objectName: "scaleMenu"
                title: "Масштаб"
                width: Theme.scaled(210)

                ChoiceItem {
                    text: "90%"
                    value: 0.9
                    current: Math.abs(header.uiScale - value) < 0.001
                    onChosen: scale => header.uiScaleRequested(scale)
                }
                ChoiceItem {
                    text: "100%"
                    value: 1
                    current: Math.abs(header.uiScale - value) < 0.001
                    onChosen: scale => header.uiScaleRequested(scale)
                }
                ChoiceItem {
                    text: "110%"
                    value: 1.1
                    current: Math.abs(header.uiScale - value) < 0.001
                    onChosen: scale => header.uiScaleRequested(scale)
                }
                ChoiceItem {
                    text: "125%"
                    value: 1.25
                    current: Math.abs(header.uiScale - value) < 0.001
                    onChosen: scale => header.uiScaleRequested(scale)
                }
                ChoiceItem {
                    text: "150%"
                    value: 1.5
                    current: Math.abs(header.uiScale - value) < 0.001
                    onChosen: scale => header.uiScaleRequested(scale)
                }
            }
        }

        AppMenuItem {
            text: "Открыть конструктор в отдельном окне"
            touchMode: header.touchMode
            onTriggered: header.standaloneDiagnosticBuilderRequested()
        }
        AppMenuItem {
            objectName: "maintenanceItem"
            text: "Фоновые операции, копии и кэш…" + (header.backgroundBusy ? " •" : "")
            touchMode: header.touchMode
            onTriggered: header.maintenanceRequested()
        }
        AppMenuItem {
            objectName: "workspaceReturnItem"
            text: "Вернуть панели в основное окно"
            visible: header.workspaceReturnAvailable
            touchMode: header.touchMode
            onTriggered: header.workspaceReturnRequested()
        }

        AppMenuSeparator {}

        AppMenu {
            id: recentProjectsMenu
            objectName: "recentProjectsMenu"
            title: "История проектов"
            width: Theme.scaled(340)
            enabled: header.recentProjects !== null && header.recentProjects !== undefined
                     && header.recentProjects.length > 0

            // A project may have been moved or deleted since the list was
            // shown last.
            onAboutToShow: {
                for (let i = 0; i < recentProjectsMenu.count; ++i) {
                    const item = recentProjectsMenu.itemAt(i)
                    if (item && typeof item.checkFile === "function")
                        item.checkFile()
                }
            }

            AppMenuSeparator {
                objectName: "recentProjectsSeparator"
            }
            AppMenuItem {
                text: "Очистить список"
                touchMode: header.touchMode
                onTriggered: header.clearRecentProjectsRequested()
            }
        }

        AppMenuSeparator {}

        AppMenuItem {
            text: "Выход"
            touchMode: header.touchMode
            onTriggered: header.exitRequested()
        }
    }

    // One entry per recent project, inserted in list order so that the
    // entries stay above the separator. The menu only lets go of an entry;
    // the instantiator destroys it.
    Instantiator {
        id: recentEntries

        model: header.recentProjects

        delegate: AppMenuItem {
            id: recentItem

            required property var modelData
            // Entries come from stored project lists: anything that is not an
            // object counts as an entry without path and title.
            readonly property var entry: modelData !== null && typeof modelData === "object" ? modelData : ({})
            readonly property string path: entry.path === undefined || entry.path === null ? "" : String(entry.path)
            readonly property string title: header.recentTitleOf(entry) // qmllint disable unqualified
            // Another entry shows the same title: this one shows its folder.
            readonly property bool titleShared: (header.recentTitleCounts[title] || 0) > 1 // qmllint disable unqualified
            // The project file is gone: the row says so before it is opened.
            property bool missing: false
            readonly property string missingText: "Файл проекта .kvrd не найден: "
            readonly property string detailText: missing ? missingText + path
                                                         : titleShared ? header.folderOf(path) : "" // qmllint disable unqualified

            function checkFile() {
                missing = header.projectFileMissing(path) // qmllint disable unqualified
            }

            text: title
            touchMode: header.touchMode // qmllint disable unqualified
            Accessible.name: title + ". " + path
            Accessible.description: detailText
            onTriggered: header.recentProjectRequested(path) // qmllint disable unqualified
            onPathChanged: checkFile()
            Component.onCompleted: checkFile()

            // The title, and below it the folder of an entry whose title
            // another shares (elided in the middle), or the note that the
            // file is gone with its path (on up to three lines); the tool tip
            // shows the whole path.
            contentItem: Item { // qmllint disable deferred-property-id
                readonly property bool detailShown: recentItem.detailText.length > 0

                implicitWidth: titleLabel.implicitWidth
                implicitHeight: titleLabel.implicitHeight + (detailShown ? detailLine.height : 0)

                Text {
                    id: titleLabel

                    objectName: "recentProjectTitle"
                    y: parent.detailShown ? Math.round((parent.height - parent.implicitHeight) / 2) : 0
                    width: parent.width
                    height: parent.detailShown ? implicitHeight : parent.height
                    text: recentItem.title
                    font: recentItem.font
                    textFormat: Text.PlainText
                    renderType: Text.NativeRendering
                    color: recentItem.foregroundColor
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }

                Item {
                    id: detailLine

                    objectName: "recentProjectDetail"
                    y: titleLabel.y + titleLabel.height
                    width: parent.width
                    // The texts' laid-out heights: reading a wrapped text's
                    // implicitHeight first lays it out again inside this
                    // binding, which Qt reports as a binding loop.
                    height: recentItem.missing ? missingNote.height : folderLabel.height
                    visible: parent.detailShown

                    Text {
                        id: folderLabel

                        objectName: "recentProjectFolder"
                        width: parent.width
                        visible: !recentItem.missing
                        text: header.folderOf(recentItem.path) // qmllint disable unqualified
                        font.family: recentItem.font.family
                        font.pixelSize: recentItem.applicationStyle.fontSizeCaption
                        textFormat: Text.PlainText
                        renderType: Text.NativeRendering
                        color: recentItem.applicationStyle.secondaryTextColor
                        elide: Text.ElideMiddle
                    }

                    // The whole path as a rule: a folder that tells two
                    // places apart may lie anywhere in it.
                    Text {
                        id: missingNote

                        objectName: "recentProjectMissing"
                        width: parent.width
                        visible: recentItem.missing
                        text: recentItem.missingText + recentItem.path
                        font.family: recentItem.font.family
                        font.pixelSize: recentItem.applicationStyle.fontSizeCaption
                        textFormat: Text.PlainText
                        renderType: Text.NativeRendering
                        color: recentItem.applicationStyle.errorColor
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        maximumLineCount: 3
                        elide: Text.ElideRight
                    }
                }
            }

            AppToolTip {
                objectName: "recentProjectToolTip"
                text: recentItem.path
            }
        }

        onObjectAdded: (index, object) => recentProjectsMenu.insertItem(
                           MenuEntries.position(recentProjectsMenu, recentEntries, index), object)
        onObjectRemoved: (index, object) => MenuEntries.take(recentProjectsMenu, object)
    }
}
