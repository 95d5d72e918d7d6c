import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support/token.js" as Token

// AppShellHeader: each command as exactly its signal, the inert protocol
// button, the theme items, the enabled and visible states with and without a
// project, the live recent-project entries, the check marks, the narrow rule,
// the touch sizes, the wrapping navigation flow, the file menu's place, the
// help window and the forwarding contract between two headers.
TestCase {
    id: testCase
    name: "AppShellHeader"
    when: windowShown

    // The header's whole signal contract: name and argument count.
    readonly property var signalNames: [
        ["openProjectRequested", 0], ["newProjectRequested", 0], ["openProjectInNewWindowRequested", 0],
        ["recentProjectRequested", 1], ["clearRecentProjectsRequested", 0], ["closeProjectRequested", 0],
        ["saveProjectRequested", 0], ["showProjectDirectoryRequested", 0], ["diagnosticBuilderRequested", 0],
        ["standaloneDiagnosticBuilderRequested", 0], ["diagnosticRequested", 0], ["projectEditorRequested", 0],
        ["recorderRequested", 0], ["notificationsRequested", 0], ["aboutRequested", 0],
        ["maintenanceRequested", 0], ["exitRequested", 0], ["densityModeRequested", 1],
        ["uiScaleRequested", 1], ["workspaceReturnRequested", 0]
    ]

    readonly property var twoProjects: [
        { path: "/data/projects/first.kvrd", title: "Первый проект" },
        { path: "/data/projects/second.kvrd", title: "Второй проект" }
    ]

    // The help text as the pieces it is made of, each with its line breaks.
    readonly property var helpPieces: [
        ["Проекты", 2],
        ["Ctrl+N – создать проект. Ctrl+O – открыть проект. Ctrl+Shift+O – открыть проект в новом окне. Ctrl+S – сохранить проект.", 1],
        ["В меню «Файл» доступны недавние проекты и папка текущего проекта.", 2],
        ["Рабочие области", 2],
        ["Перетаскивайте панели за заголовок внутри окна и между рабочими областями. Кнопка замка закрепляет панель. Двойной щелчок по заголовку разворачивает панель; Esc возвращает обычный вид. Ctrl+0 – восстановить расположение панелей.", 1],
        ["Кнопки панелей показывают и скрывают маршрут, записи, графики и маркеры. Кнопка возврата в заголовке возвращает отделённую панель в рабочую область.", 2],
        ["Сообщения – значок диалога рядом с кнопками панелей. Панель можно перемещать, объединять во вкладки и отделять в окно. В меню «Файл» сообщения доступны и без проекта.", 2],
        ["Разделы", 2],
        ["Редактор проекта – структура, точки, устройства и свойства проекта.", 1],
        ["Конструктор диагностики – сборка скриптов из функциональных блоков.", 1],
        ["Диагностика – выбор точек, назначение скриптов и запуск обработки.", 1],
        ["В каждом разделе кнопка ⓘ открывает справку по его инструментам.", 2],
        ["Маршрут и записи", 2],
        ["Выберите объект или точку в маршруте. Ctrl и Shift позволяют выбирать несколько записей. Записи можно перетаскивать на график для сравнения.", 1],
        ["Кнопка календаря задаёт период записей: выберите начало и конец, затем «Применить». Кнопка настройки превышений открывает пороги и цвета светофора.", 0]
    ]

    Component {
        id: windowComponent

        Window {
            property alias header: header
            width: 1400
            height: 560
            visible: true
            color: Theme.backgroundColor

            AppShellHeader {
                id: header
                width: parent.width
            }
        }
    }

    // A main window's header and a workspace window's header that forwards
    // every request but the return of its panels by name, as the explorer does.
    Component {
        id: pairComponent

        Window {
            id: pair
            property alias main: mainHeader
            property alias workspace: workspaceHeader
            property int aboutHandled: 0
            property int returnsHandled: 0
            width: 1400
            height: 560
            visible: true

            AppShellHeader {
                id: mainHeader
                width: parent.width
                onAboutRequested: pair.aboutHandled++
            }

            AppShellHeader {
                id: workspaceHeader
                y: 200
                width: parent.width
                workspaceReturnAvailable: true
                touchMode: mainHeader.touchMode
                onWorkspaceReturnRequested: pair.returnsHandled++
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        for (const [header, name, handler] of recorders)
            header[name].disconnect(handler)
        recorders = []
        Theme.uiScale = 1
        Theme.setThemeMode("system")
        projectSession.backgroundTasks.reset() // qmllint disable unqualified
        projectSession.missingProjectFiles = [] // qmllint disable unqualified
    }

    // The offscreen platform cannot raise a window and says so on each opening.
    function expectRaise() {
        if (Qt.platform.pluginName === "offscreen")
            ignoreWarning("This plugin does not support raise()")
    }

    // One window serves every test (building the header with all its menus
    // is the slow part); each test gets it with the header's defaults, its
    // menus closed and the given properties.
    property Window sharedWindow: null
    property Window sharedPair: null

    function cleanupTestCase() {
        if (sharedWindow)
            sharedWindow.destroy()
        if (sharedPair)
            sharedPair.destroy()
    }

    function closeMenus(header) {
        for (const name of ["scaleMenu", "densityMenu", "themeMenu", "interfaceMenu", "recentProjectsMenu", "fileMenu"]) {
            const menu = findChild(header, name)
            menu.close()
            tryCompare(menu, "visible", false)
        }
    }

    function resetHeader(header) {
        closeMenus(header)
        header.projectLoaded = false
        header.projectTitle = ""
        header.recentProjects = []
        header.unreadCount = 0
        header.touchMode = false
        header.workspaceReturnAvailable = false
        header.densityMode = Qt.binding(() => Theme.densityMode)
        header.uiScale = Qt.binding(() => Theme.uiScale)
        header.effectiveScale = Qt.binding(() => Theme.effectiveScale)
    }

    function createWindow(props, width) {
        if (!sharedWindow)
            sharedWindow = windowComponent.createObject(null)
        const window = sharedWindow
        resetHeader(window.header)
        window.width = width === undefined ? 1400 : width
        window.height = 560
        for (const key in props)
            window.header[key] = props[key]
        window.requestActivate()
        tryCompare(window, "active", true)
        settle(window.header, window.width)
        return window
    }

    // The window's size arrives later, and the layouts follow on polish.
    function settle(header, width) {
        tryCompare(header, "width", width)
        waitForItemPolished(part(header, "menuStrip"))
        waitForItemPolished(part(header, "navigationBar"))
    }

    function createPair() {
        if (!sharedPair)
            sharedPair = pairComponent.createObject(null)
        const pair = sharedPair
        resetHeader(pair.main)
        resetHeader(pair.workspace)
        pair.workspace.workspaceReturnAvailable = true
        pair.workspace.touchMode = Qt.binding(() => pair.main.touchMode)
        pair.aboutHandled = 0
        pair.returnsHandled = 0
        pair.requestActivate()
        tryCompare(pair, "active", true)
        return pair
    }

    // Every signal of the header, in the order emitted, as {name, args}.
    // The connections are undone after each test.
    property var recorders: []

    function record(header) {
        const log = []
        for (const entry of signalNames) {
            const name = entry[0]
            const handler = (...args) => log.push({ name: name, args: args })
            header[name].connect(handler)
            recorders.push([header, name, handler])
        }
        return log
    }

    function part(header, name) {
        const found = findChild(header, name)
        verify(found, "the header has " + name)
        return found
    }

    function fileMenuOf(header) {
        return part(header, "fileMenu")
    }

    function entry(menu, text) {
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.text === text)
                return item
        }
        fail("no entry " + text + " in " + menu.objectName)
        return null
    }

    function waitOpened(menu) {
        tryCompare(menu, "opened", true)
        tryVerify(() => menu.contentItem.contentHeight > 0)
    }

    function openFileMenu(header) {
        const button = part(header, "fileMenuButton")
        mouseClick(button)
        const menu = fileMenuOf(header)
        waitOpened(menu)
        return menu
    }

    // Opens the file menu and the submenus along `path` and answers the last
    // entry; the menus stay open.
    function reach(header, path) {
        let menu = openFileMenu(header)
        for (let i = 0; i < path.length - 1; ++i) {
            const item = entry(menu, path[i])
            verify(item.subMenu, path[i] + " opens a submenu")
            mouseClick(item)
            menu = item.subMenu
            waitOpened(menu)
        }
        return entry(menu, path[path.length - 1])
    }

    function clickEntry(header, path) {
        const item = reach(header, path)
        verify(item.enabled, path.join(" / ") + " is enabled")
        mouseClick(item)
        tryCompare(fileMenuOf(header), "visible", false)
    }

    function checks(menu) {
        const marks = []
        for (let i = 0; i < menu.count; ++i)
            marks.push(menu.itemAt(i).checked)
        return marks
    }

    function codePoints(text) {
        const points = []
        for (const ch of String(text))
            points.push("U+" + ch.codePointAt(0).toString(16).toUpperCase().padStart(4, "0"))
        return points.join(" ")
    }

    // Signals ------------------------------------------------------------------

    function test_command_data() {
        const I = "Интерфейс"
        return [
            { tag: "new project", path: ["Создать проект…    Ctrl+N"], signal: "newProjectRequested", args: [] },
            { tag: "open project", path: ["Открыть проект…    Ctrl+O"], signal: "openProjectRequested", args: [] },
            { tag: "open in new window", path: ["Открыть проект в новом окне…    Ctrl+Shift+O"],
              signal: "openProjectInNewWindowRequested", args: [] },
            { tag: "save", project: true, path: ["Сохранить проект    Ctrl+S"], signal: "saveProjectRequested", args: [] },
            { tag: "close", project: true, path: ["Закрыть проект"], signal: "closeProjectRequested", args: [] },
            { tag: "project folder", project: true, path: ["Показать директорию проекта"],
              signal: "showProjectDirectoryRequested", args: [] },
            { tag: "standalone builder", path: ["Открыть конструктор в отдельном окне"],
              signal: "standaloneDiagnosticBuilderRequested", args: [] },
            { tag: "maintenance", path: ["Фоновые операции, копии и кэш…"], signal: "maintenanceRequested", args: [] },
            { tag: "workspace return", props: { workspaceReturnAvailable: true }, path: ["Вернуть панели в основное окно"],
              signal: "workspaceReturnRequested", args: [] },
            { tag: "second recent entry", props: { recentProjects: testCase.twoProjects },
              path: ["История проектов", "Второй проект"], signal: "recentProjectRequested",
              args: ["/data/projects/second.kvrd"] },
            { tag: "clear recent", props: { recentProjects: testCase.twoProjects }, path: ["История проектов", "Очистить список"],
              signal: "clearRecentProjectsRequested", args: [] },
            { tag: "exit", path: ["Выход"], signal: "exitRequested", args: [] },
            { tag: "compact", path: [I, "Размер элементов", "Компактная"], signal: "densityModeRequested", args: ["compact"] },
            { tag: "current density", path: [I, "Размер элементов", "Обычная"], signal: "densityModeRequested", args: ["normal"] },
            { tag: "touch", path: [I, "Размер элементов", "Сенсорная"], signal: "densityModeRequested", args: ["touch"] },
            { tag: "90%", path: [I, "Масштаб", "90%"], signal: "uiScaleRequested", args: [0.9] },
            { tag: "110%", path: [I, "Масштаб", "110%"], signal: "uiScaleRequested", args: [1.1] },
            { tag: "125%", path: [I, "Масштаб", "125%"], signal: "uiScaleRequested", args: [1.25] },
            { tag: "150%", path: [I, "Масштаб", "150%"], signal: "uiScaleRequested", args: [1.5] },
            { tag: "current scale", path: [I, "Масштаб", "100%"], signal: "uiScaleRequested", args: [1] },
            { tag: "about", button: "aboutButton", signal: "aboutRequested", args: [] },
            { tag: "builder", button: "diagnosticBuilderButton", signal: "diagnosticBuilderRequested", args: [] },
            { tag: "project editor", project: true, button: "projectEditorButton", signal: "projectEditorRequested", args: [] },
            { tag: "diagnostics", project: true, button: "diagnosticButton", signal: "diagnosticRequested", args: [] },
            { tag: "recorder", project: true, button: "recorderButton", signal: "recorderRequested", args: [] }
        ]
    }

    // A click on an entry or button emits exactly its signal with its
    // argument, and the header changes none of its own properties.
    function test_command(row) {
        const props = Object.assign({ projectLoaded: !!row.project }, row.props || {})
        const window = createWindow(props)
        const header = window.header
        const log = record(header)
        if (row.button)
            mouseClick(part(header, row.button))
        else
            clickEntry(header, row.path)
        compare(log.length, 1, JSON.stringify(log))
        compare(log[0].name, row.signal)
        compare(log[0].args, row.args)
        compare(header.densityMode, Theme.densityMode)
        compare(header.uiScale, Theme.uiScale)
    }

    // The protocol button has no action, with or without a project.
    function test_create_protocol_emits_nothing() {
        const window = createWindow({ projectLoaded: true })
        const log = record(window.header)
        const button = part(window.header, "createProtocolButton")
        verify(button.enabled)
        mouseClick(button)
        keyClick(Qt.Key_Space)
        wait(50)
        compare(log, [])
        compare(button.Accessible.description, "Создание протоколов пока недоступно")
        compare(button.Accessible.name, "Создать протокол")
    }

    // The theme items set the mode themselves (no signal) and their marks
    // follow the Theme's mode, also after a change made elsewhere.
    function test_theme_items() {
        const window = createWindow({})
        const header = window.header
        const log = record(header)
        const path = ["Интерфейс", "Тема"]
        compare(Theme.themeMode, "system")
        const themeMenu = findChild(header, "themeMenu")
        compare(checks(themeMenu), [true, false, false])
        clickEntry(header, path.concat(["Тёмная"]))
        compare(Theme.themeMode, "dark")
        compare(testTools.setting("Appearance/themeMode"), "dark")
        compare(checks(themeMenu), [false, false, true])
        clickEntry(header, path.concat(["Светлая"]))
        compare(Theme.themeMode, "light")
        compare(checks(themeMenu), [false, true, false])
        // The item cleared by the exclusive click follows the mode again.
        Theme.setThemeMode("dark")
        compare(checks(themeMenu), [false, false, true])
        Theme.setThemeMode("system")
        compare(checks(themeMenu), [true, false, false])
        compare(log, [])
        for (let i = 0; i < themeMenu.count; ++i)
            verify(themeMenu.itemAt(i).autoExclusive)
    }

    // A density or scale click that the owner does not apply leaves the marks
    // on the current values; applying it moves them.
    function test_marks_wait_for_the_owner() {
        const window = createWindow({})
        const header = window.header
        const densityMenu = findChild(header, "densityMenu")
        const scaleMenu = findChild(header, "scaleMenu")
        clickEntry(header, ["Интерфейс", "Размер элементов", "Компактная"])
        compare(checks(densityMenu), [false, true, false])
        clickEntry(header, ["Интерфейс", "Размер элементов", "Обычная"])
        compare(checks(densityMenu), [false, true, false])
        header.densityMode = "touch"
        compare(checks(densityMenu), [false, false, true])
        clickEntry(header, ["Интерфейс", "Масштаб", "100%"])
        compare(checks(scaleMenu), [false, true, false, false, false])
        clickEntry(header, ["Интерфейс", "Масштаб", "125%"])
        compare(checks(scaleMenu), [false, true, false, false, false])
        header.uiScale = 1.25
        compare(checks(scaleMenu), [false, false, false, true, false])
        for (let i = 0; i < densityMenu.count; ++i)
            verify(!densityMenu.itemAt(i).autoExclusive)
    }

    // Enabled and visible states ----------------------------------------------

    function test_project_states_data() {
        return [{ tag: "no project", loaded: false }, { tag: "project open", loaded: true }]
    }

    // What works without a project; "Создать проект" only without one.
    function test_project_states(row) {
        const window = createWindow({ projectLoaded: row.loaded, projectTitle: "Насосная станция" })
        const header = window.header
        const menu = openFileMenu(header)
        const always = ["Открыть проект…    Ctrl+O", "Открыть проект в новом окне…    Ctrl+Shift+O", "Интерфейс",
                        "Открыть конструктор в отдельном окне", "Фоновые операции, копии и кэш…", "Выход"]
        for (const text of always)
            verify(entry(menu, text).enabled, text)
        compare(entry(menu, "Создать проект…    Ctrl+N").enabled, !row.loaded)
        for (const text of ["Сохранить проект    Ctrl+S", "Закрыть проект", "Показать директорию проекта"])
            compare(entry(menu, text).enabled, row.loaded, text)
        verify(part(header, "diagnosticBuilderButton").enabled)
        for (const name of ["projectEditorButton", "diagnosticButton", "createProtocolButton"])
            compare(part(header, name).enabled, row.loaded, name)
        compare(part(header, "projectTitleLabel").visible, row.loaded)
        // The recorder is not offered at all without a project.
        compare(part(header, "recorderButton").visible, row.loaded)
    }

    // The title: shown only with a project, a non-empty title and room; plain
    // text, elided in the middle, with its accessible name.
    function test_project_title() {
        const window = createWindow({ projectLoaded: true, projectTitle: "<b>Цех</b> №2" })
        const label = part(window.header, "projectTitleLabel")
        verify(label.visible)
        compare(label.text, "<b>Цех</b> №2")
        compare(label.textFormat, Text.PlainText)
        compare(label.elide, Text.ElideMiddle)
        compare(label.Accessible.name, "Текущий проект: <b>Цех</b> №2")
        compare(Token.name(label.color), Token.name(Theme.shellSecondaryTextColor))
        compare(label.font.pixelSize, window.header.applicationStyle.fontSizeCaption)
        window.header.projectTitle = "Очень длинное название проекта, которое не помещается в отведённые двести сорок пикселей"
        tryCompare(label, "width", Theme.scaled(240))
        verify(label.truncated)
        window.header.projectTitle = ""
        compare(label.visible, false)
    }

    // The recent submenu: disabled while empty; entries in list order above
    // the separator, added and removed live; entries are plain text with the
    // path as tool tip and in the accessible name.
    function test_recent_entries() {
        const window = createWindow({})
        const header = window.header
        const recent = findChild(header, "recentProjectsMenu")
        const fileMenu = openFileMenu(header)
        const recentEntry = entry(fileMenu, "История проектов")
        compare(recentEntry.enabled, false)
        compare(recent.count, 2)

        header.recentProjects = testCase.twoProjects
        compare(recentEntry.enabled, true)
        const texts = () => {
            const list = []
            for (let i = 0; i < recent.count; ++i)
                list.push(recent.itemAt(i).text === undefined ? "—" : recent.itemAt(i).text)
            return list
        }
        compare(texts(), ["Первый проект", "Второй проект", "—", "Очистить список"])
        compare(recent.itemAt(0).Accessible.name, "Первый проект. /data/projects/first.kvrd")
        const tip = findChild(recent.itemAt(1), "recentProjectToolTip")
        verify(tip, "an entry has a tool tip")
        compare(tip.text, "/data/projects/second.kvrd")
        compare(findChild(recent.itemAt(0), "recentProjectTitle").textFormat, Text.PlainText)

        header.recentProjects = [{ path: "/x/<i>c</i>.kvrd", title: "<i>Третий</i>" }].concat(testCase.twoProjects)
        compare(texts(), ["<i>Третий</i>", "Первый проект", "Второй проект", "—", "Очистить список"])
        header.recentProjects = [{ path: 42, title: 7 }, null]
        compare(texts(), ["7", "", "—", "Очистить список"])
        header.recentProjects = []
        compare(texts(), ["—", "Очистить список"])
        compare(recentEntry.enabled, false)
    }

    function test_recent_entry_details_data() {
        const gone = "Файл проекта .kvrd не найден: "
        const shared = [{ path: "/data/new/plant.kvrd", title: "Насосная" },
                        { path: "/data/fan.kvrd", title: "Вентилятор" },
                        { path: "/data/old/plant.kvrd", title: "Насосная" }]
        return [
            { tag: "titles apart", list: testCase.twoProjects, missing: [], details: ["", ""] },
            { tag: "a title shared", list: shared, missing: [], details: ["/data/new", "", "/data/old"] },
            { tag: "shared, one moved away", list: shared, missing: ["/data/old/plant.kvrd"],
              details: ["/data/new", "", gone + "/data/old/plant.kvrd"] },
            { tag: "gone, title apart", list: testCase.twoProjects, missing: ["/data/projects/second.kvrd"],
              details: ["", gone + "/data/projects/second.kvrd"] },
            { tag: "in the root folder", list: [{ path: "/a.kvrd", title: "A" }, { path: "/b/a.kvrd", title: "A" }],
              missing: [], details: ["/", "/b"] },
            { tag: "markup in the path", list: [{ path: "/x/<b>y</b>/p.kvrd", title: "P" },
                                                { path: "/x/p.kvrd", title: "P" }],
              missing: [], details: ["/x/<b>y</b>", "/x"] }
        ]
    }

    // Under its title, an entry that shares the title with another shows its
    // folder, and one whose file is gone (asked when the history opens, not
    // only when the entry was made) says so with its path; both elided in
    // the middle, the whole path in the tool tip, plain text. Either can still
    // be chosen: the open itself reports what it finds.
    function test_recent_entry_details(row) {
        const window = createWindow({ recentProjects: row.list })
        const header = window.header
        projectSession.missingProjectFiles = row.missing // qmllint disable unqualified
        const first = reach(header, ["История проектов", row.list[0].title])
        const recent = first.menu
        const detailOf = item => {
            const note = findChild(item, "recentProjectMissing")
            const folder = findChild(item, "recentProjectFolder")
            return !findChild(item, "recentProjectDetail").visible ? null : note.visible ? note : folder
        }
        for (let i = 0; i < row.list.length; ++i) {
            const item = recent.itemAt(i)
            const detail = detailOf(item)
            compare(detail ? detail.text : "", row.details[i], "entry " + i)
            compare(findChild(item, "recentProjectTitle").text, row.list[i].title)
            compare(findChild(item, "recentProjectToolTip").text, row.list[i].path)
            compare(item.Accessible.description, row.details[i])
            if (!detail)
                continue
            compare(detail.textFormat, Text.PlainText)
            const gone = row.missing.indexOf(row.list[i].path) >= 0
            compare(String(detail.color), String(gone ? Theme.errorColor : Theme.secondaryTextColor))
            // A folder on one line, elided in the middle; a path of a file
            // that is gone on up to three.
            compare(detail.elide, gone ? Text.ElideRight : Text.ElideMiddle)
            if (gone)
                compare(detail.maximumLineCount, 3)
            else
                compare(detail.lineCount, 1)
            // The line below the title makes the row taller, within the menu's width.
            const title = findChild(item, "recentProjectTitle")
            verify(item.height >= title.implicitHeight + detail.height, "entry " + i + " holds both lines")
            verify(detail.width <= item.contentItem.width + 0.5)
        }
        const log = record(header)
        const last = recent.itemAt(row.list.length - 1)
        mouseClick(last)
        compare(log, [{ name: "recentProjectRequested", args: [row.list[row.list.length - 1].path] }])
    }

    function test_recent_entry_touch_mode() {
        const window = createWindow({ recentProjects: testCase.twoProjects, touchMode: true })
        const recent = findChild(window.header, "recentProjectsMenu")
        verify(recent.itemAt(0).touchMode)
        verify(recent.itemAt(3).touchMode)
        window.header.touchMode = false
        verify(!recent.itemAt(0).touchMode)
    }

    // While the session's jobs are busy the maintenance item carries " •".
    function test_maintenance_busy_marker() {
        const window = createWindow({})
        const tasks = projectSession.backgroundTasks // qmllint disable unqualified
        const item = findChild(window.header, "maintenanceItem")
        compare(item.text, "Фоновые операции, копии и кэш…")
        tasks.busy = true
        compare(codePoints(item.text), codePoints("Фоновые операции, копии и кэш… •"))
        tasks.busy = false
        compare(item.text, "Фоновые операции, копии и кэш…")
    }

    function test_workspace_return_item() {
        const window = createWindow({})
        const menu = openFileMenu(window.header)
        const item = findChild(window.header, "workspaceReturnItem")
        compare(item.visible, false)
        compare(item.implicitHeight, 0)
        const closedHeight = menu.contentItem.contentHeight
        window.header.workspaceReturnAvailable = true
        verify(item.visible)
        tryCompare(menu.contentItem, "contentHeight", closedHeight + item.implicitHeight)
    }

    // Check marks ----------------------------------------------------------------

    function test_density_marks_data() {
        return [
            { tag: "compact", mode: "compact", marks: [true, false, false] },
            { tag: "normal", mode: "normal", marks: [false, true, false] },
            { tag: "touch", mode: "touch", marks: [false, false, true] },
            { tag: "unknown", mode: "huge", marks: [false, false, false] }
        ]
    }

    function test_density_marks(row) {
        const window = createWindow({ densityMode: row.mode })
        compare(checks(findChild(window.header, "densityMenu")), row.marks)
    }

    function test_scale_marks_data() {
        return [
            { tag: "0.9", scale: 0.9, marks: [true, false, false, false, false] },
            { tag: "1.0004 is 100%", scale: 1.0004, marks: [false, true, false, false, false] },
            { tag: "0.9991 is 100%", scale: 0.9991, marks: [false, true, false, false, false] },
            { tag: "1.002 is none", scale: 1.002, marks: [false, false, false, false, false] },
            { tag: "1.1", scale: 1.1, marks: [false, false, true, false, false] },
            { tag: "1.2 is none", scale: 1.2, marks: [false, false, false, false, false] },
            { tag: "1.25", scale: 1.25, marks: [false, false, false, true, false] },
            { tag: "1.5", scale: 1.5, marks: [false, false, false, false, true] }
        ]
    }

    function test_scale_marks(row) {
        const window = createWindow({ uiScale: row.scale })
        compare(checks(findChild(window.header, "scaleMenu")), row.marks)
    }

    // Layout -------------------------------------------------------------------------

    function test_narrow_rule_data() {
        return [
            { tag: "scale 1 at 1200", scale: 1, width: 1200, narrow: false },
            { tag: "scale 1 at 1199", scale: 1, width: 1199, narrow: true },
            { tag: "scale 1.5 at 1800", scale: 1.5, width: 1800, narrow: false },
            { tag: "scale 1.5 at 1799", scale: 1.5, width: 1799, narrow: true },
            { tag: "scale 0.5 reads 0.74 at 888", scale: 0.5, width: 888, narrow: false },
            { tag: "scale 0.5 reads 0.74 at 887", scale: 0.5, width: 887, narrow: true }
        ]
    }

    // Below 1200 layout pixels the diagnostics button reads "Запуск" and the
    // project title hides.
    function test_narrow_rule(row) {
        const window = createWindow({ projectLoaded: true, projectTitle: "Компрессор", effectiveScale: row.scale },
                                    row.width)
        const header = window.header
        compare(header.width, row.width)
        compare(header.narrow, row.narrow)
        compare(part(header, "diagnosticButton").text, row.narrow ? "Запуск" : "Диагностика")
        compare(part(header, "projectTitleLabel").visible, !row.narrow)
    }

    function test_control_heights_data() {
        return [
            { tag: "normal", props: {}, strip: "smallControlHeight", nav: "smallControlHeight", touch: false },
            { tag: "compact", props: { densityMode: "compact" }, strip: "smallControlHeight", nav: "smallControlHeight", touch: false },
            { tag: "touch mode", props: { touchMode: true }, strip: 48, nav: 48, touch: true },
            { tag: "compact touch mode", props: { touchMode: true, densityMode: "compact" }, strip: 48, nav: 48, touch: true }
        ]
    }

    // Strip and navigation heights, the strip font and touch-sized file menu
    // rows in touch mode; the interface submenus keep their rows.
    function test_control_heights(row) {
        const window = createWindow(Object.assign({ projectLoaded: true, projectTitle: "Вентилятор" }, row.props))
        const header = window.header
        const s = header.applicationStyle
        compare(s, Theme.forDensity(header.densityMode))
        const strip = typeof row.strip === "number" ? Theme.scaled(row.strip) : s[row.strip]
        const nav = row.touch ? Theme.metric("controlHeight", "touch") : s[row.nav]
        if (row.touch)
            compare(nav, Theme.scaled(row.nav))
        compare(header.navigationControlHeight, nav)
        compare(part(header, "menuRow").height, strip)
        for (const name of ["fileMenuButton", "aboutButton", "helpButton"]) {
            const button = part(header, name)
            compare(button.height, strip, name)
            compare(button.contentItem.font.pixelSize, row.touch ? s.fontSizeSubtitle : s.fontSizeControl, name)
            compare(button.leftPadding, s.controlHorizontalPadding)
            compare(button.focusPolicy, Qt.TabFocus)
        }
        for (const name of ["applicationBrandLabel", "diagnosticBuilderButton", "projectEditorButton",
                            "diagnosticButton", "recorderButton", "createProtocolButton"])
            compare(part(header, name).height, nav, name)
        compare(part(header, "applicationBrandLabel").font.pixelSize, Math.round(s.fontSizeSubtitle * 1.1))
        const bar = part(header, "navigationBar")
        compare(header.implicitHeight, strip + 1 + bar.implicitHeight + 2 * Theme.scaled(4))
        compare(header.height, header.implicitHeight)
        compare(bar.implicitHeight, nav)

        const menu = openFileMenu(header)
        const open = entry(menu, "Открыть проект…    Ctrl+O")
        compare(open.touchMode, row.touch)
        compare(entry(menu, "Интерфейс").touchMode, row.touch)
        verify(open.implicitHeight >= (row.touch ? Theme.scaled(44) : Theme.forDensity("").menuItemHeight))
        const density = findChild(header, "densityMenu")
        for (let i = 0; i < density.count; ++i)
            compare(density.itemAt(i).touchMode, false)
    }

    // In a narrow window the flow's items wrap onto more lines, every item
    // stays inside the flow, and the header grows by the extra lines.
    function test_navigation_flow_wraps() {
        const window = createWindow({ projectLoaded: true }, 1400)
        const header = window.header
        const flow = part(header, "navigationRow")
        const oneLine = header.height
        compare(flow.height, header.navigationControlHeight)
        window.width = 360
        settle(header, 360)
        tryVerify(() => header.height > oneLine)
        const lines = new Set()
        for (let i = 0; i < flow.children.length; ++i) {
            const child = flow.children[i]
            verify(child.x >= 0 && child.x + child.width <= flow.width + 0.5, child.objectName)
            lines.add(child.y)
        }
        verify(lines.size >= 2, "lines at " + Array.from(lines))
        compare(flow.height, flow.implicitHeight)
        compare(header.height, oneLine + flow.height - header.navigationControlHeight)
        const protocol = part(header, "createProtocolButton")
        verify(protocol.x + protocol.width <= part(header, "navigationBar").width + 0.5)
        window.width = 1400
        tryCompare(header, "height", oneLine)
    }

    function test_file_menu_place_data() {
        return [
            { tag: "wide", width: 1400, scale: 1 },
            { tag: "narrow", width: 300, scale: 1 },
            { tag: "wide at 150%", width: 1400, scale: 1.5 },
            { tag: "narrow at 150%", width: 500, scale: 1.5 }
        ]
    }

    // Below the strip button at the scaled offset, Theme.scaled(430) wide or
    // the header's width less two outer margins.
    function test_file_menu_place(row) {
        Theme.uiScale = row.scale
        const window = createWindow({}, row.width)
        // Room for the whole menu: a menu taller than its window is moved up.
        window.height = 1000
        tryCompare(window.contentItem, "height", 1000)
        const header = window.header
        const button = part(header, "fileMenuButton")
        const menu = openFileMenu(header)
        compare(menu.parent, button)
        compare(menu.x, 0)
        compare(menu.y, button.height + Theme.scaled(2))
        compare(menu.width, Math.min(Theme.scaled(430), row.width - 2 * header.applicationStyle.outerMargin))
        const topLeft = menu.contentItem.parent.mapToItem(null, 0, 0)
        const buttonLeft = button.mapToItem(null, 0, 0)
        compare(topLeft.x, buttonLeft.x)
        compare(topLeft.y, buttonLeft.y + button.height + Theme.scaled(2))
        compare(findChild(header, "interfaceMenu").width, Theme.scaled(260))
        compare(findChild(header, "themeMenu").width, Theme.scaled(230))
        compare(findChild(header, "densityMenu").width, Theme.scaled(230))
        compare(findChild(header, "scaleMenu").width, Theme.scaled(210))
        compare(findChild(header, "recentProjectsMenu").width, Theme.scaled(340))
    }

    // Help ------------------------------------------------------------------------

    // "Справка" opens the hidden help button's window with the program help.
    function test_help_window() {
        const window = createWindow({})
        const help = part(window.header, "applicationHelp")
        compare(help.visible, false)
        const helpWindow = findChild(help, "helpWindow")
        compare(helpWindow.visible, false)
        expectRaise()
        mouseClick(part(window.header, "helpButton"))
        tryCompare(helpWindow, "visible", true)
        compare(helpWindow.title, "Управление программой")
        let expected = ""
        for (const piece of testCase.helpPieces)
            expected += piece[0] + "\n".repeat(piece[1])
        compare(codePoints(help.helpText), codePoints(expected))
        const label = findChild(helpWindow.contentItem, "helpTextLabel")
        compare(label.text, expected)
        // Every symbol of the text (the help button's mark among them) is
        // drawn by an installed font, none as a missing-glyph box.
        compare(testTools.missingGlyphs(label.text, label.font.family, label.font.pixelSize), "")
        helpWindow.close()
    }

    // Forwarding --------------------------------------------------------------------

    function test_signal_contract() {
        const window = createWindow({})
        for (const entry of signalNames) {
            const name = entry[0]
            verify(typeof window.header[name] === "function", name)
            verify(typeof window.header[name].connect === "function", name + " is a signal")
        }
    }

    function test_forwarding_data() {
        return signalNames.filter(entry => entry[0] !== "workspaceReturnRequested").map(entry => ({
            tag: entry[0], name: entry[0],
            args: entry[1] === 0 ? [] : entry[0] === "recentProjectRequested" ? ["/data/projects/first.kvrd"]
                                  : entry[0] === "densityModeRequested" ? ["touch"] : [1.25]
        }))
    }

    // A workspace header re-emits a request by name on the main header, with
    // its argument, and the main header's own handlers run.
    function test_forwarding(row) {
        const pair = createPair()
        const mainLog = record(pair.main)
        const forward = (...args) => pair.main[row.name](...args)
        pair.workspace[row.name].connect(forward)
        pair.workspace[row.name](...row.args)
        pair.workspace[row.name].disconnect(forward)
        compare(mainLog.length, 1)
        compare(mainLog[0].name, row.name)
        compare(mainLog[0].args, row.args)
    }

    // Through the controls: the workspace header's "О программе" reaches the
    // main header's handler; its return item stays its own.
    function test_forwarding_from_controls() {
        const pair = createPair()
        const forwards = []
        for (const entry of signalNames) {
            const name = entry[0]
            if (name === "workspaceReturnRequested")
                continue
            const forward = (...args) => pair.main[name](...args)
            pair.workspace[name].connect(forward)
            forwards.push([name, forward])
        }
        mouseClick(part(pair.workspace, "aboutButton"))
        compare(pair.aboutHandled, 1)
        clickEntry(pair.workspace, ["Вернуть панели в основное окно"])
        compare(pair.returnsHandled, 1)
        compare(findChild(pair.main, "workspaceReturnItem").visible, false)
        pair.main.touchMode = true
        verify(pair.workspace.touchMode)
        for (const [name, forward] of forwards)
            pair.workspace[name].disconnect(forward)
    }

    // Look (Xvfb) ---------------------------------------------------------------------

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function expectAt(window, item, x, y, colour, label) {
        const actual = pixelAt(window, item, Math.floor(x), Math.floor(y))
        verify(distance(actual, colour) <= 2, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    // The closest colour to `target` on the five pixel rows through the
    // item's middle, where text strokes cross.
    function closestInMiddle(window, item, target) {
        let best = 255
        for (let y = Math.floor(item.height / 2) - 2; y <= Math.floor(item.height / 2) + 2; ++y)
            for (let x = 0; x < item.width; ++x)
                best = Math.min(best, distance(pixelAt(window, item, x + 0.5, y + 0.5), target))
        return best
    }

    function test_look_header_data() {
        const rows = []
        for (const mode of ["light", "dark"]) {
            rows.push({ tag: mode + " wide", mode: mode, width: 1400, touch: false })
            rows.push({ tag: mode + " touch", mode: mode, width: 1400, touch: true })
            rows.push({ tag: mode + " narrow", mode: mode, width: 760, touch: false })
            rows.push({ tag: mode + " narrow touch", mode: mode, width: 520, touch: true })
        }
        return rows
    }

    // The header, then with its file menu open: the strip in the panel
    // colour, the separator line, the shell behind the navigation, the brand
    // and navigation texts in the inverse text colour, the menu in the panel
    // colour.
    function test_look_header(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        projectSession.backgroundTasks.busy = true // qmllint disable unqualified
        const window = createWindow({ projectLoaded: true, projectTitle: "Насосная станция №3",
                                      touchMode: row.touch, recentProjects: testCase.twoProjects }, row.width)
        const header = window.header
        const file = "header-" + row.tag.replace(/ /g, "-")
        wait(300)
        verify(window.contentItem.GraphicsInfo.api !== GraphicsInfo.Software,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, file + ".png"))

        const strip = part(header, "menuRow")
        expectAt(window, strip, strip.width - 6, strip.height / 2, Theme.panelColor, "strip")
        expectAt(window, part(header, "headerSeparator"), strip.width - 6, 0, Theme.shellBorderColor, "separator")
        const flow = part(header, "navigationRow")
        const last = flow.children[flow.children.length - 1]
        if (last.x + last.width + 4 < flow.width)
            expectAt(window, flow, flow.width - 2, flow.height / 2, Theme.shellColor, "shell behind the navigation")
        verify(closestInMiddle(window, part(header, "applicationBrandLabel"), Theme.inverseTextColor) <= 24,
               "brand in the inverse text colour")
        verify(closestInMiddle(window, part(header, "diagnosticBuilderButton"), Theme.inverseTextColor) <= 24,
               "navigation text")
        for (const name of ["diagnosticBuilderButton", "projectEditorButton", "diagnosticButton", "recorderButton",
                            "createProtocolButton"])
            compare(part(header, name).height, header.navigationControlHeight, name)
        verify(closestInMiddle(window, part(header, "recorderButton"), Theme.inverseTextColor) <= 24, "recorder text")

        const menu = openFileMenu(header)
        wait(300)
        verify(testTools.grabWindow(window, file + "-menu.png"))
        expectAt(window, menu.background, menu.background.width - 6, menu.background.height - 6, Theme.panelColor,
                 "file menu")
        menu.close()
        tryCompare(menu, "visible", false)

        // "О программе" reached by the keyboard, in its focus ring.
        const about = part(header, "aboutButton")
        about.forceActiveFocus(Qt.TabFocusReason)
        wait(100)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, file + "-focus.png"))
        const ring = part(about, "focusRing")
        verify(ring.visible)
        const edge = pixelAt(window, ring, ring.width / 2, 0.5)
        verify(distance(edge, Theme.focusColor) <= 24, "strip focus ring " + edge)
    }
}
