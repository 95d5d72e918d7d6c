import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style and shell folders; the linter of Qt 6.4 calls these imports
// unused, but this folder needs them at run time.
import "../style" // qmllint disable unused-imports
import "../shell" // qmllint disable unused-imports
import "../utils/LocalPath.js" as LocalPath
import "../style/NoticePlacement.js" as NoticePlacement
import "../style/TabSizing.js" as TabSizing

// The project editor: a top-level window of its own in which the open
// project's tree, points, devices, the exchange with a mobile recorder and the
// project's properties are edited on five tabs. It holds no project data of
// its own: it keeps the last snapshot of the editor service, the selections
// and the drafts that the forms edit, and after every change it reads the
// whole snapshot again. The main window owns the one instance and shows it; a
// close request hides it.
ResponsiveWindow {
    id: root

    // The session and its editor service; null without a session.
    readonly property var session: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
    readonly property var editor: session ? session.editor : null
    readonly property bool projectDirty: !!session && session.dirty === true

    // ---- editor state

    property var stateData: ({})
    property var nodes: []
    property var points: []
    property var devices: []
    property var deviceModels: []
    property var projectData: ({})
    property int selectedNodeIndex: -1
    property int selectedPointIndex: -1
    property int selectedDeviceIndex: -1
    property var nodeDraft: ({})
    property var pointDraft: ({})
    property var deviceDraft: ({})
    // True while a channel edit replaces a draft: the forms then refresh only
    // their channel views and keep every typed value.
    property bool draftChannelEdit: false
    // Kept by the pages: the point search's text, the exchange page's route
    // name and its "delete imported files" box.
    property string pointSearchText: ""
    property string exchangeRouteName: ""
    property bool exchangeDeleteImported: false
    property string nodeDraftKind: "node"
    property string nodeParentKey: ""
    property string pointParentKey: ""
    property string messageText: ""
    property bool messageError: false
    // While the notice names a state of the forms (a field holding a bad
    // number, a form with edits not applied): a function that answers whether
    // that state still holds. The notice goes once it does not, so that it
    // never names a field or a form that no longer shows what it says.
    property var messageHolds: null
    property var checkedPointUuids: []
    property var highlightedPointKeys: []
    property bool quickPointCreationActive: false
    property string quickPointParentUuid: ""
    property string quickPointDeviceUuid: ""
    property string quickPointError: ""
    readonly property var quickPointDevices: withoutDeviceEntry(devices)
    property url pendingSchemeSource: ""
    property string copiedNodeKey: ""
    property int copiedNodeType: -1
    // The object catalogue window of the node form.
    readonly property alias catalogDialog: catalogWindow
    // The copied node's UUID: a paste names the node by it, so that a paste
    // after the tree changed still copies the node that was copied and not
    // the one that now stands at its old key.
    property string copiedNodeUuid: ""
    property var mobileDevices: []
    property var exchangeTargets: []
    property int exchangeDeviceIndex: -1
    property var exchangeRoutePoints: []
    property var exchangeSelectedPointUuids: []
    property string exchangeRouteDeviceUuid: ""
    property url exchangeExportRoot: ""
    property url exchangeImportRoot: ""
    property var exchangeImportData: ({})
    readonly property bool exchangeImportBusy: !!editor && editor.exchangeBusy === true
    // Why the open project may not be edited now (the editor's own refusal:
    // a device the recorder holds, a diagnostic run, a device exchange).
    // While it is not empty the forms take no input and the notice under the
    // tabs says why, before the user types anything the editor would refuse.
    readonly property string editLock: {
        if (!session || !editor || session.loaded !== true)
            return ""
        const reason = editor.editLock
        return reason === undefined || reason === null ? "" : String(reason)
    }
    readonly property bool editLocked: editLock !== ""
    readonly property var recorder: session && session.recorder ? session.recorder : null
    // The recorder holds a device that its own disconnect can release now.
    readonly property bool recorderReleasable: !!recorder && recorder.busy === true && recorder.recording !== true
                                               && recorder.diagnosticRunning !== true
    readonly property real scrollContentRightInset: Theme.scrollBarSize + 8

    // ---- type tables

    readonly property string projectTreeIconBase: "qrc:/qt/qml/Kvrd/Vovezero/tremo/assets/project-tree/"
    readonly property var groupTypes: ["По умолчанию", "Предприятие", "Станок с ЧПУ", "Механизм", "Модуль"]
    readonly property var objectTypes: [
        "Без типа", "Подшипник скольжения", "Подшипник качения", "Шарико-винтовая передача", "Зубчатая передача",
        "Ременная передача", "Цепная передача", "Насос", "Планетарная передача", "Турбина", "Электродвигатель"
    ]
    // The icons lie under projectTreeIconBase as SVG files, each with a dark
    // form; the Theme's table picks the one of the current theme.
    readonly property var groupTypeIcons: iconsOf(Theme.projectTreeIcons, [
        "group", "group-factory", "group-cnc-machine", "group-mechanism", "group-unit"
    ])
    readonly property var objectTypeIcons: iconsOf(Theme.projectTreeIcons, [
        "object", "object-sliding-bearing", "object-rolling-bearing", "object-ballscrew", "object-gear-transmission",
        "object-belt-drive", "object-chain-belt-drive", "object-pump", "object-planetary-gear", "object-turbine",
        "object-electrical-engine"
    ])

    readonly property string helpText: paragraphs([
        "Структура",
        "Выберите элемент дерева или создайте группу, объект либо размещение точки. Параметры самой точки "
        + "редактируются на вкладке «Точки измерения». При быстром добавлении следующей точки выбранное устройство "
        + "сохраняется.",
        "Мнемосхема",
        "Назначьте группе или объекту рисунок либо 3D-модель. Файл копируется в папку media проекта. Метки дочерних "
        + "узлов размещаются перетаскиванием из маршрута на схему.",
        "Точки и устройства",
        "Во вкладке «Точки измерения» доступны устройство, каналы и параметры точки. Диагностические скрипты "
        + "назначаются в окне «Диагностика».",
        "Обмен с устройством",
        "Для передачи маршрута отметьте устройство как мобильное во вкладке «Устройства». Маршрут содержит его точки "
        + "из активных веток маршрута. Новые записи WAV при получении данных копируются в проект и привязываются к "
        + "точкам по UUID.",
        "«Сохранить проект» сохраняет изменения на диск."
    ])

    function withoutDeviceEntry(list) {
        const entries = list ? Array.from(list) : []
        entries.unshift({ uuid: "", alias: "Без устройства" })
        return entries
    }

    function iconsOf(table, names) {
        return names.map(name => table[name])
    }

    function paragraphs(pieces) {
        return pieces.join("\n\n")
    }

    // ---- shared functions

    // A deep copy through JSON text; anything falsy gives an empty map.
    function cloneValue(value) {
        if (!value)
            return {}
        const text = JSON.stringify(value)
        return text === undefined ? {} : JSON.parse(text)
    }

    // True when every visible, enabled control of the list holds a good
    // number; else the first bad one is reported and focused.
    function validateNumericFields(fields) {
        const list = fields || []
        for (let i = 0; i < list.length; ++i) {
            const field = list[i]
            if (!field || !field.visible || !field.enabled)
                continue
            const good = typeof field.commitInput === "function" ? field.commitInput() === true
                                                                 : field.numericAcceptableInput === true
            if (!good) {
                showStateMessage("Введите число в допустимом диапазоне. Поле выделено красным.",
                                 () => root.holdsBadNumber(field))
                field.forceActiveFocus()
                return false
            }
        }
        return true
    }

    // The field is shown, takes input and still holds a number it refuses.
    function holdsBadNumber(field) {
        if (!field || !field.visible || !field.enabled)
            return false
        return typeof field.inputAcceptable === "boolean" ? !field.inputAcceptable
                                                          : field.numericAcceptableInput !== true
    }

    function normalizedUuid(value) {
        return (value === undefined || value === null ? "" : String(value)).replace(/[{}]/g, "").toLowerCase()
    }

    // An empty text hides the notice; a success hides itself after a while.
    function showMessage(text, isError) {
        messageAutoHideTimer.stop()
        messageHolds = null
        messageError = !!isError
        messageText = text === undefined || text === null ? "" : String(text)
        if (messageText !== "" && !messageError)
            messageAutoHideTimer.start()
    }

    // A failure notice that stays while `holds()` answers true.
    function showStateMessage(text, holds) {
        showMessage(text, true)
        messageHolds = holds
    }

    // Hides a notice whose state has ended.
    function checkMessageState() {
        const holds = messageHolds
        if (messageText !== "" && typeof holds === "function" && holds() !== true)
            showMessage("", false)
    }

    // Brings the window forward on the next turn, unless the project was
    // closed or replaced meanwhile; a maximised window stays maximised.
    function keepEditorOpen() {
        const path = session ? String(session.filePath ?? "") : ""
        Qt.callLater(function () {
            const current = root.session
            if (!current || current.loaded !== true || String(current.filePath ?? "") !== path)
                return
            root.presentKeepingState()
        })
    }

    function showResult(result, successText) {
        keepEditorOpen()
        if (!result || !result.success) {
            const error = result && result.error ? String(result.error) : ""
            showMessage(error !== "" ? error : "Операция не выполнена", true)
            return false
        }
        showMessage(successText ? String(successText) : "Изменения применены", false)
        reload()
        return true
    }

    function reload() {
        highlightedPointKeys = []
        const snapshot = editor ? editor.snapshot() : null
        stateData = snapshot ? snapshot : {}
        const listOf = key => Array.isArray(stateData[key]) ? stateData[key]
                                                            : (stateData[key] ? Array.from(stateData[key]) : [])
        nodes = listOf("nodes")
        points = listOf("points")
        devices = listOf("devices")
        deviceModels = listOf("deviceModels")
        projectData = cloneValue(stateData.project)
        mobileDevices = devices.filter(device => !!device && device.isMobile === true)
        if (exchangeDeviceIndex >= mobileDevices.length)
            exchangeDeviceIndex = mobileDevices.length - 1
        if (exchangeDeviceIndex < 0 && mobileDevices.length > 0)
            exchangeDeviceIndex = 0
        refreshExchangeRoute()
        // An index that falls to -1 because its list became empty clears its
        // draft too, so that a removed record is not offered as a new item.
        const follow = (indexName, draftName, list) => {
            const before = root[indexName]
            if (before >= list.length)
                root[indexName] = list.length - 1
            if (root[indexName] >= 0)
                root[draftName] = cloneValue(list[root[indexName]])
            else if (before >= 0)
                root[draftName] = {}
        }
        follow("selectedNodeIndex", "nodeDraft", nodes)
        follow("selectedPointIndex", "pointDraft", points)
        follow("selectedDeviceIndex", "deviceDraft", devices)
    }

    // The first form holding an edit that is not yet applied, as the tab
    // that shows it and the form's title; null when every form shows what
    // the project holds. Of a hidden window only the forms that its next
    // showing keeps count: the showing reads the project again, which gives
    // the drafts of existing records and the project's card their stored
    // values, while a new item's form and the quick point keep what was typed.
    function unappliedForm() {
        const shown = visible
        if ((shown || selectedNodeIndex < 0) && structurePage.nodeForm.hasUnappliedEdit())
            return { tab: 0, title: "Свойства элемента" }
        if (quickPointCreationActive && String(structurePage.quickPointNameField.text).trim() !== "")
            return { tab: 0, title: "Параметры точки" }
        if ((shown || selectedPointIndex < 0) && pointsPageLoader.item && pointsPageLoader.item.hasUnappliedEdit())
            return { tab: 1, title: "Параметры точки" }
        if ((shown || selectedDeviceIndex < 0) && devicesPageLoader.item && devicesPageLoader.item.hasUnappliedEdit())
            return { tab: 2, title: "Устройство" }
        if (shown && propertiesPage.hasUnappliedEdit())
            return { tab: 4, title: "Свойства проекта" }
        return null
    }

    // Every save of the project asks here first (this window's "Сохранить
    // проект", the main window's save and its save on closing), so that no
    // save reports success while an edit the user made is not in it: with a
    // form holding an edit not yet applied the window comes forward on the
    // form's tab, the notice says what to do, and the answer is that text;
    // "" lets the save go on.
    function saveRefusal() {
        const pending = unappliedForm()
        if (!pending)
            return ""
        const text = "Изменения в форме «" + pending.title + "» не применены: примените или отмените их, "
                     + "затем сохраните проект."
        tabs.currentIndex = pending.tab
        showStateMessage(text, () => {
            const still = root.unappliedForm()
            return !!still && still.tab === pending.tab && still.title === pending.title
        })
        keepEditorOpen()
        return text
    }

    // Saves `target` (a project session) after saveRefusal() lets it: the
    // answer is null once saved, else the refusal or the session's error.
    function saveChecked(target) {
        const refusal = saveRefusal()
        if (refusal !== "")
            return refusal
        if (target && target.saveProject() === true)
            return null
        const text = target ? target.errorMessage : ""
        return text === undefined || text === null ? "" : String(text)
    }

    function saveProject() {
        const failure = saveChecked(session)
        // A refusal is on the notice already, together with the form state it names.
        if (failure === null || failure !== messageText || !messageError)
            showMessage(failure === null ? "Проект сохранён" : failure, failure !== null)
        keepEditorOpen()
    }

    // The part of the window's content that the field with the keyboard
    // focus shows (the field a failure names is focused), so that the notice
    // does not cover it; null when the focus lies outside the content or in
    // the notice, or rests on something other than a text field. A container
    // holds the focus when the control that had it went disabled (a saved
    // project's "Сохранить проект"), and standing clear of it would send the
    // notice over the header.
    function focusedFieldArea() {
        const content = contentItem
        const focused = activeFocusItem
        // A text field or area, or the editor inside a spin box, has a cursor.
        if (!focused || focused === content || typeof focused.cursorPosition !== "number") // qmllint disable type
            return null
        let inContent = false
        for (let p = focused; p; p = p.parent) {
            if (p === messageNotice)
                return null
            if (p === content) {
                inContent = true
                break
            }
        }
        return inContent ? NoticePlacement.shownArea(content, focused) : null // qmllint disable type
    }

    // ---- devices

    function selectDevice(index) {
        selectedDeviceIndex = index
        deviceDraft = index >= 0 && index < devices.length ? cloneValue(devices[index]) : {}
    }

    // A new device form with the editor's defaults.
    function startDevice() {
        selectedDeviceIndex = -1
        deviceDraft = cloneValue(editor ? editor.defaults("device") : {})
    }

    // The Points tab's "+": a new device form on the Devices tab.
    function openNewDevice() {
        startDevice()
        tabs.currentIndex = 2
    }

    function pointIndex(uuid) {
        const wanted = normalizedUuid(uuid)
        for (let i = 0; wanted !== "" && i < points.length; ++i) {
            if (points[i] && normalizedUuid(points[i].uuid) === wanted)
                return i
        }
        return -1
    }

    function deviceIndex(uuid) {
        const wanted = normalizedUuid(uuid)
        for (let i = 0; i < devices.length; ++i) {
            if (devices[i] && normalizedUuid(devices[i].uuid) === wanted)
                return i
        }
        return -1
    }

    function deviceUuidAt(index) {
        if (index < 0 || index >= devices.length || !devices[index])
            return ""
        const uuid = devices[index].uuid
        return uuid === undefined || uuid === null ? "" : String(uuid)
    }

    function deviceModelIndex(name) {
        const wanted = (name === undefined || name === null ? "" : String(name)).toLowerCase()
        for (let i = 0; i < deviceModels.length; ++i) {
            if (String(deviceModels[i]).toLowerCase() === wanted)
                return i
        }
        return -1
    }

    function deviceChannels() {
        const list = deviceDraft ? deviceDraft.signalsModel : null
        return Array.isArray(list) ? list.slice() : (list ? Array.from(list) : [])
    }

    // Stores a channel list in the draft for the table; the forms keep what
    // was typed (draftChannelEdit tells them the draft is the same item).
    function storeDeviceChannels(list) {
        const draft = cloneValue(deviceDraft)
        draft.signalsModel = list
        draftChannelEdit = true
        deviceDraft = draft
        draftChannelEdit = false
    }

    function moveDeviceChannel(index, offset) {
        const list = deviceChannels()
        const target = index + offset
        if (index < 0 || index >= list.length || target < 0 || target >= list.length)
            return
        const moved = list.splice(index, 1)[0]
        list.splice(target, 0, moved)
        storeDeviceChannels(list)
    }

    function removeDeviceChannel(index) {
        const list = deviceChannels()
        if (index < 0 || index >= list.length)
            return
        list.splice(index, 1)
        storeDeviceChannels(list)
    }

    // Appends the channel (editIndex < 0) or replaces the one at editIndex.
    function putDeviceChannel(editIndex, channel) {
        const list = deviceChannels()
        if (editIndex < 0)
            list.push(channel)
        else if (editIndex < list.length)
            list[editIndex] = channel
        else
            return
        storeDeviceChannels(list)
    }

    // ---- structure

    function nodeByIndex(index) {
        const i = Number(index)
        return Number.isInteger(i) && i >= 0 && i < nodes.length && nodes[i] ? nodes[i] : null
    }

    function nodeByKey(key) {
        const wanted = String(key)
        for (let i = 0; i < nodes.length; ++i) {
            if (nodes[i] && String(nodes[i].key) === wanted)
                return nodes[i]
        }
        return null
    }

    function selectedNode() {
        return nodeByIndex(selectedNodeIndex)
    }

    // The tree icon of a record: the point icon for a placement, else the
    // icon of its group or object type, the type's first icon for an unknown
    // type.
    function nodeIcon(node) {
        const type = node ? Number(node.nodeType) : 1
        if (type === 2)
            return Theme.projectTreeIcons["point"]
        const table = type === 0 ? groupTypeIcons : objectTypeIcons
        const index = Number(node ? (type === 0 ? node.groupType : node.objectType) || 0 : 0)
        const icon = Number.isInteger(index) && index >= 0 && index < table.length ? table[index] : undefined
        return icon !== undefined ? icon : table[0]
    }

    function selectNode(index) {
        selectedNodeIndex = index
        const node = nodeByIndex(index)
        if (quickPointCreationActive && (!node || normalizedUuid(node.uuid) !== quickPointParentUuid))
            quickPointCreationActive = false
        nodeDraft = node ? cloneValue(node) : {}
        nodeDraftKind = "node"
        nodeParentKey = node && node.parentKey !== undefined && node.parentKey !== null ? String(node.parentKey) : ""
    }

    // The node that stands at `key` in the snapshot, selected; nothing
    // changes when no node stands there.
    function selectNodeByKey(key) {
        const wanted = key === undefined || key === null ? "" : String(key)
        for (let i = 0; wanted !== "" && i < nodes.length; ++i) {
            if (nodes[i] && String(nodes[i].key) === wanted) {
                selectNode(i)
                return true
            }
        }
        return false
    }

    // A new group or object (kind "group" or "object"): inside the selected
    // group, else at the top level; created when its form is applied.
    function startNode(kind) {
        quickPointCreationActive = false
        const parent = selectedNode()
        nodeDraftKind = kind
        nodeDraft = cloneValue(editor ? editor.defaults(kind) : {})
        nodeParentKey = parent && Number(parent.nodeType) === 0 ? String(parent.key) : ""
        selectedNodeIndex = -1
    }

    function copySelectedNode() {
        const node = selectedNode()
        if (!node)
            return
        copiedNodeKey = String(node.key)
        copiedNodeType = Number(node.nodeType)
        copiedNodeUuid = normalizedUuid(node.uuid)
        showMessage("Элемент скопирован", false)
    }

    function pasteCopiedNode(parentKey) {
        if (copiedNodeKey === "")
            return false
        const source = copiedNodeUuid !== "" ? copiedNodeUuid : copiedNodeKey
        const parent = parentKey === undefined || parentKey === null ? "" : String(parentKey)
        return showResult(editor ? editor.pasteNode(source, parent) : null, "Элемент вставлен")
    }

    function openTreeContextMenu(sourceItem, localX, localY) {
        const node = selectedNode()
        if (node)
            structurePage.openContextMenu(Number(node.nodeType), sourceItem, localX, localY)
    }

    // A selected placement opens its point on the Points tab.
    function editSelectedTreePoint() {
        const node = selectedNode()
        if (!node || Number(node.nodeType) !== 2)
            return
        const wanted = normalizedUuid(node.uuid)
        for (let i = 0; i < points.length; ++i) {
            if (points[i] && normalizedUuid(points[i].uuid) === wanted) {
                selectPoint(i)
                tabs.currentIndex = 1
                return
            }
        }
    }

    function objectNodeByUuid(uuid) {
        const wanted = normalizedUuid(uuid)
        if (wanted === "")
            return null
        for (let i = 0; i < nodes.length; ++i) {
            const node = nodes[i]
            if (node && Number(node.nodeType) === 1 && normalizedUuid(node.uuid) === wanted)
                return node
        }
        return null
    }

    function startQuickPoint(parentKey) {
        const node = nodeByKey(parentKey)
        if (!node || Number(node.nodeType) !== 1)
            return
        quickPointParentUuid = normalizedUuid(node.uuid)
        quickPointDeviceUuid = ""
        quickPointError = ""
        structurePage.quickPointNameField.text = ""
        quickPointCreationActive = true
        tabs.currentIndex = 0
        focusQuickPointNameLater()
    }

    function focusQuickPointNameLater() {
        Qt.callLater(function () { // qmllint disable type
            if (structurePage && root.quickPointCreationActive)
                structurePage.quickPointNameField.forceActiveFocus()
        })
    }

    // Creates a point from the quick point form and places it in the form's
    // object; with addAnother the form stays open with the same device.
    function createQuickPoint(addAnother) {
        const object = objectNodeByUuid(quickPointParentUuid)
        if (!object) {
            quickPointError = "Объект больше не найден. Выберите объект в дереве."
            return false
        }
        const field = structurePage.quickPointNameField
        const name = String(field.text).trim()
        if (name === "") {
            quickPointError = "Введите название точки."
            field.forceActiveFocus()
            return false
        }
        if (quickPointDeviceUuid !== "" && deviceIndex(quickPointDeviceUuid) < 0) {
            quickPointError = "Выбранное устройство больше не найдено."
            return false
        }
        const values = cloneValue(editor ? editor.defaults("point") : {})
        values.label = name
        values.deviceUuid = quickPointDeviceUuid
        values.isDeviceSelected = quickPointDeviceUuid !== ""
        const parentUuid = normalizedUuid(object.uuid)
        const reply = editor ? editor.apply("point", "", values, String(object.key)) : null
        if (!reply || !reply.success) {
            quickPointError = reply && reply.error ? String(reply.error) : "Не удалось создать точку."
            keepEditorOpen()
            return false
        }
        quickPointError = ""
        showResult(reply, "Точка добавлена в объект")
        revealAddedPoints(parentUuid, [reply.uuid])
        if (addAnother) {
            field.text = ""
            focusQuickPointNameLater()
        } else {
            quickPointCreationActive = false
        }
        return true
    }

    function startAttachPoints() {
        const node = selectedNode()
        if (node && Number(node.nodeType) === 1)
            structurePage.attachPointDialog.openFor(node)
    }

    // Selects the object, highlights its placements of the given points and
    // scrolls the first of them into view on the next turn.
    function revealAddedPoints(parentUuid, pointUuids) {
        const object = objectNodeByUuid(parentUuid)
        if (!object)
            return
        const wanted = new Set((pointUuids ? Array.from(pointUuids) : []).map(uuid => normalizedUuid(uuid)))
        const objectKey = String(object.key)
        const keys = []
        let first = -1
        for (let i = 0; i < nodes.length; ++i) {
            const node = nodes[i]
            if (!node)
                continue
            if (String(node.key) === objectKey) {
                selectNode(i)
            } else if (Number(node.nodeType) === 2 && String(node.parentKey) === objectKey
                       && wanted.has(normalizedUuid(node.uuid))) {
                keys.push(String(node.key))
                if (first < 0)
                    first = i
            }
        }
        highlightedPointKeys = keys
        addedPointHighlightTimer.restart()
        if (first >= 0) {
            Qt.callLater(function () { // qmllint disable type
                if (tabs && structurePage && tabs.currentIndex === 0)
                    structurePage.treeList.positionViewAtIndex(first, ListView.Contain)
            })
        }
    }

    function showPointsTab() {
        tabs.currentIndex = 1
    }

    // ---- node form

    function schemeIsImage(fileName) {
        const name = (fileName === undefined || fileName === null ? "" : String(fileName)).toLowerCase()
        return [".png", ".jpg", ".jpeg", ".svg", ".bmp", ".webp"].some(suffix => name.endsWith(suffix))
    }

    // Copies a chosen scheme file into the project's media folder and, for a
    // selected node, links it; a name already taken asks first. True when
    // the file was taken.
    function attachScheme(source, replaceExisting) {
        const node = selectedNode()
        const reply = editor ? editor.attachSchemeFile(node ? String(node.key) : "", source, !!replaceExisting)
                             : null
        const form = structurePage.nodeForm
        if (reply && reply.conflict) {
            pendingSchemeSource = source
            form.replaceSchemeDialog.fileName = reply.fileName === undefined || reply.fileName === null
                                                ? "" : String(reply.fileName)
            form.replaceSchemeDialog.source = source
            form.replaceSchemeDialog.open()
            return false
        }
        if (!node && reply && reply.success) {
            form.schemeField.text = reply.fileName === undefined || reply.fileName === null
                                    ? "" : String(reply.fileName)
            showMessage("Файл мнемосхемы добавлен", false)
            keepEditorOpen()
            return true
        }
        return showResult(reply, "Файл мнемосхемы добавлен")
    }

    // ---- points

    function startPoint(parentKey) {
        pointDraft = cloneValue(editor ? editor.defaults("point") : {})
        pointParentKey = parentKey === undefined || parentKey === null ? "" : String(parentKey)
        selectedPointIndex = -1
        tabs.currentIndex = 1
    }

    function selectPoint(index) {
        selectedPointIndex = index
        pointDraft = index >= 0 && index < points.length ? cloneValue(points[index]) : {}
        pointParentKey = ""
    }

    function pointChecked(uuid) {
        return checkedPointUuids.indexOf(String(uuid)) >= 0
    }

    function setPointChecked(uuid, checked) {
        const id = String(uuid)
        const at = checkedPointUuids.indexOf(id)
        if (checked && at < 0)
            checkedPointUuids = checkedPointUuids.concat([id])
        else if (!checked && at >= 0)
            checkedPointUuids = checkedPointUuids.filter(entry => entry !== id)
    }

    // The text the point search looks in: the label in lower case.
    function searchLabel(point) {
        return String(point ? point.label : undefined).toLowerCase()
    }

    function pointMatchesSearch(point) {
        const search = pointSearchText
        return search === "" || searchLabel(point).indexOf(search.toLowerCase()) >= 0
    }

    function selectAllVisiblePoints() {
        checkedPointUuids = points.filter(point => pointMatchesSearch(point)).map(point => String(point.uuid))
    }

    // The channel list of the device `deviceUuid`, or of the draft's device
    // when it is not given.
    function channelsForPoint(deviceUuid) {
        const uuid = deviceUuid !== undefined ? deviceUuid : (pointDraft ? pointDraft.deviceUuid : "")
        const index = uuid ? deviceIndex(uuid) : -1
        const list = index >= 0 ? devices[index].signalsModel : null
        return Array.isArray(list) ? list : (list ? Array.from(list) : [])
    }

    function pointChannelIndices() {
        const list = pointDraft ? pointDraft.channelsToWrite : null
        return Array.isArray(list) ? list.slice() : (list ? Array.from(list) : [])
    }

    function channelSelected(index) {
        return pointChannelIndices().some(entry => Number(entry) === index)
    }

    function setChannelSelected(index, checked) {
        let list = pointChannelIndices()
        const present = list.some(entry => Number(entry) === index)
        if (checked && !present)
            list.push(index)
        else if (!checked && present)
            list = list.filter(entry => Number(entry) !== index)
        else
            return
        const draft = cloneValue(pointDraft)
        draft.channelsToWrite = list
        draftChannelEdit = true
        pointDraft = draft
        draftChannelEdit = false
    }

    // ---- device exchange

    function exchangeDeviceUuid() {
        if (exchangeDeviceIndex < 0 || exchangeDeviceIndex >= mobileDevices.length)
            return ""
        const uuid = mobileDevices[exchangeDeviceIndex].uuid
        return uuid === undefined || uuid === null ? "" : String(uuid)
    }

    function refreshExchangeRoute() {
        const uuid = exchangeDeviceUuid()
        const chosen = exchangeSelectedPointUuids.slice()
        const route = uuid !== "" && editor ? editor.mobileRoute(uuid) : []
        exchangeRoutePoints = route ? Array.from(route) : []
        const uuids = exchangeRoutePoints.map(row => String(row.uuid))
        exchangeSelectedPointUuids = uuid !== exchangeRouteDeviceUuid ? uuids
                                                                      : uuids.filter(id => chosen.indexOf(id) >= 0)
        exchangeRouteDeviceUuid = uuid
    }

    function refreshExchangeTargets() {
        const found = editor ? editor.deviceTargets() : []
        exchangeTargets = found ? Array.from(found) : []
        if (exchangeTargets.length === 0)
            return
        const first = exchangeTargets[0].url
        if (String(exchangeExportRoot) === "")
            exchangeExportRoot = first
        if (String(exchangeImportRoot) === "") {
            exchangeImportRoot = first
            scanExchangeRecords()
        }
    }

    function scanExchangeRecords() {
        if (String(exchangeImportRoot) === "") {
            exchangeImportData = {}
            return
        }
        if (!exchangeImportBusy && editor)
            editor.startDeviceScan(exchangeImportRoot)
    }

    function exchangePointSelected(uuid) {
        return exchangeSelectedPointUuids.indexOf(String(uuid)) >= 0
    }

    function setExchangePointSelected(uuid, checked) {
        const id = String(uuid)
        const at = exchangeSelectedPointUuids.indexOf(id)
        if (checked && at < 0)
            exchangeSelectedPointUuids = exchangeSelectedPointUuids.concat([id])
        else if (!checked && at >= 0)
            exchangeSelectedPointUuids = exchangeSelectedPointUuids.filter(entry => entry !== id)
    }

    function selectAllExchangePoints(selected) {
        exchangeSelectedPointUuids = selected ? exchangeRoutePoints.map(row => String(row.uuid)) : []
    }

    function receiveExchangeData() {
        if (!exchangeImportBusy && editor)
            editor.startDeviceImport(exchangeImportRoot, exchangeDeleteImported)
    }

    function defaultRouteName() {
        let name = String(projectData && projectData.filePath ? projectData.filePath : "").replace(/\\/g, "/")
        name = name.substring(name.lastIndexOf("/") + 1)
        const cut = name.toLowerCase().lastIndexOf(".kvrd")
        if (cut >= 0)
            name = name.substring(0, cut)
        return (name !== "" ? name : "project") + "_route.csv"
    }

    function formatFileSize(value) {
        const n = Number(value || 0)
        const kib = 1024
        if (n >= kib * kib * kib)
            return (n / (kib * kib * kib)).toFixed(1) + " ГБ"
        if (n >= kib * kib)
            return (n / (kib * kib)).toFixed(1) + " МБ"
        if (n >= kib)
            return (n / kib).toFixed(1) + " КБ"
        return String(n) + " Б"
    }

    // A folder URL as the user reads it: a Linux path with its leading "/",
    // as the new-project dialog shows one.
    function displayLocalUrl(value) {
        // The linter of Qt 6.4 does not read script imports of this window.
        return LocalPath.localPath(value) // qmllint disable type
    }

    function sameUrl(a, b) {
        return String(a).toLowerCase() === String(b).toLowerCase()
    }

    function exchangeTargetOptions(value) {
        const options = exchangeTargets.slice()
        if (String(value) !== "" && !options.some(target => sameUrl(target.url, value)))
            options.unshift({ label: displayLocalUrl(value), url: value, model: "Выбранная папка", serial: "" })
        return options
    }

    function exchangeTargetIndex(options, value) {
        const list = options || []
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && sameUrl(list[i].url, value))
                return i
        }
        return -1
    }

    function showExchangeResult(result, successText) {
        keepEditorOpen()
        if (!result || !result.success) {
            const error = result && result.error ? String(result.error) : ""
            showMessage(error !== "" ? error : "Операция не выполнена", true)
            return false
        }
        showMessage(successText, false)
        return true
    }

    function exportExchangeRoute(destination, destinationIsDevice) {
        const reply = editor ? editor.exportMobileRoute(exchangeDeviceUuid(), exchangeSelectedPointUuids.slice(),
                                                        destination, exchangeRouteName, destinationIsDevice)
                             : null
        if (reply && reply.success)
            showExchangeResult(reply, "Маршрут передан. Точек: " + Number(reply.count || 0) + ". Файл: "
                               + String(reply.path === undefined || reply.path === null ? "" : reply.path))
        else
            showExchangeResult(reply, "")
    }

    function onScanFinished(result) {
        exchangeImportData = result ? result : {}
        if (result && !result.success && !result.cancelled)
            showMessage(result.error ? String(result.error) : "Не удалось прочитать данные устройства", true)
        else if (!result)
            showMessage("Не удалось прочитать данные устройства", true)
    }

    function onImportFinished(result) {
        if (!result || !result.success) {
            showExchangeResult(result, "")
            return
        }
        let text = (result.cancelled ? "Получение отменено. Сохранено записей: " : "Импортировано записей: ")
                   + Number(result.count || 0)
        if (Number(result.failed || 0) > 0)
            text += ". Не удалось импортировать: " + Number(result.failed)
        if (Number(result.deleted || 0) > 0)
            text += ". Удалено с устройства: " + Number(result.deleted)
        const warnings = result.warnings ? Array.from(result.warnings) : []
        if (warnings.length > 0)
            text += "\n" + warnings.map(w => String(w)).join("\n")
        showExchangeResult(result, text)
        reload()
        if (!result.cancelled)
            scanExchangeRecords()
    }

    // ---- window

    title: "Редактор проекта – " + (session ? String(session.title ?? "") : "") + (projectDirty ? " *" : "")
    width: 1280
    height: 820
    minimumWidth: Theme.scaled(980)
    minimumHeight: Theme.scaled(640)
    color: Theme.backgroundColor
    flags: Qt.Window
    modality: Qt.NonModal
    transientParent: null
    visible: false

    // A window declared inside an item takes that item's window as its
    // transient parent when shown, whatever was written; this one stays
    // independent of the main window.
    onTransientParentChanged: function () {
        if (root.transientParent !== null)
            root.transientParent = null
    }

    onVisibleChanged: {
        if (visible === shownState.shown)
            return
        shownState.shown = visible
        if (visible) {
            reload()
            refreshExchangeTargets()
        }
    }

    onClosing: function (close) {
        close.accepted = false
        root.hide()
    }

    QtObject {
        id: openedPages
        objectName: "openedPages"
        property bool points: false
        property bool devices: false
        property bool exchange: false
    }

    QtObject {
        id: shownState
        // The visibility last acted on: one showing can be reported twice.
        property bool shown: false
    }

    Connections {
        target: root.editor
        ignoreUnknownSignals: true

        function onDeviceScanFinished(result) {
            root.onScanFinished(result)
        }

        function onDeviceImportFinished(result) {
            root.onImportFinished(result)
        }
    }

    Connections {
        target: root.session
        enabled: root.visible
        ignoreUnknownSignals: true

        function onProjectChanged() {
            root.reload()
        }
    }

    Timer {
        id: addedPointHighlightTimer
        objectName: "addedPointHighlightTimer"
        interval: 8000
        repeat: false
        onTriggered: root.highlightedPointKeys = []
    }

    Timer {
        id: messageAutoHideTimer
        objectName: "messageAutoHideTimer"
        interval: 4500
        repeat: false
        onTriggered: root.showMessage("", false)
    }

    Timer {
        objectName: "messageStateTimer"
        interval: 250
        repeat: true
        running: root.messageText !== "" && typeof root.messageHolds === "function"
        onTriggered: root.checkMessageState()
    }

    ObjectCatalogDialog {
        id: catalogWindow
        objectName: "catalogDialog"
        catalogModel: root.editor ? root.editor.catalogModel : null
    }

    MaintenanceWindow {
        id: maintenanceWindow
        objectName: "editorMaintenanceWindow"
    }

    Pane {
        objectName: "editorPane"
        anchors.fill: parent
        padding: 0
        font.family: Theme.fontFamily
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
        background: Rectangle {
            color: Theme.backgroundColor
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Rectangle {
                objectName: "editorHeader"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(Theme.scaled(58), editorHeaderActions.implicitHeight + 2 * Theme.scaled(10))
                color: Theme.shellColor

                RowLayout {
                    id: editorHeaderActions
                    objectName: "editorHeaderActions"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 10

                    AppLabel {
                        objectName: "editorHeading"
                        text: "Редактор проекта"
                        color: Theme.inverseTextColor
                        font.pixelSize: Theme.scaled(20)
                        font.weight: Font.DemiBold
                    }

                    AppLabel {
                        objectName: "editorProjectTitle"
                        Layout.fillWidth: true
                        text: (root.session ? String(root.session.title ?? "") : "")
                              + (root.projectDirty ? "  •  есть несохранённые изменения" : "")
                        textFormat: Text.PlainText
                        color: root.projectDirty ? "#FFD37A" : Theme.inverseTextColor
                        elide: Text.ElideRight
                    }

                    AppHelpButton {
                        objectName: "editorHelpButton"
                        helpTitle: "Редактор проекта"
                        helpText: root.helpText
                    }

                    AppButton {
                        objectName: "editorMaintenanceButton"
                        text: "Копии и кэш…"
                        // Raised as well: an open one may stand behind the editor.
                        onClicked: maintenanceWindow.presentKeepingState()
                    }

                    AppButton {
                        objectName: "editorSaveButton"
                        text: "Сохранить проект"
                        accentButton: true
                        enabled: root.projectDirty && !root.exchangeImportBusy
                        onClicked: root.saveProject()
                    }
                }
            }

            Item {
                Layout.preferredHeight: 8
            }

            AppTabBar {
                id: tabs
                objectName: "editorTabs"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                implicitWidth: 0

                // A caption is cut only where the bar has no room left for it.
                readonly property var tabWidths: TabSizing.shared([structureTab.implicitWidth, pointsTab.implicitWidth, // qmllint disable type
                                                                   devicesTab.implicitWidth, exchangeTab.implicitWidth,
                                                                   propertiesTab.implicitWidth],
                                                                  availableWidth, spacing)

                onCurrentIndexChanged: {
                    TabSizing.showCurrent(tabs, ListView.Contain) // qmllint disable type
                    if (currentIndex === 1)
                        openedPages.points = true
                    else if (currentIndex === 2)
                        openedPages.devices = true
                    else if (currentIndex === 3)
                        openedPages.exchange = true
                    if (currentIndex !== 3)
                        return
                    root.refreshExchangeRoute()
                    root.refreshExchangeTargets()
                    root.scanExchangeRecords()
                }

                AppTabButton {
                    id: structureTab
                    width: tabs.tabWidths[0]
                    text: "Структура"
                }
                AppTabButton {
                    id: pointsTab
                    width: tabs.tabWidths[1]
                    text: "Точки измерения"
                }
                AppTabButton {
                    id: devicesTab
                    width: tabs.tabWidths[2]
                    text: "Устройства"
                }
                AppTabButton {
                    id: exchangeTab
                    width: tabs.tabWidths[3]
                    text: "Обмен с устройством"
                }
                AppTabButton {
                    id: propertiesTab
                    width: tabs.tabWidths[4]
                    text: "Свойства проекта"
                }
            }

            Rectangle {
                objectName: "editLockNotice"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 8
                Layout.preferredHeight: editLockRow.implicitHeight + 16
                visible: root.editLocked
                color: Theme.warningSurfaceColor
                border.color: Theme.warningColor
                border.width: 1
                radius: Theme.forDensity(Theme.densityMode).panelRadius

                RowLayout {
                    id: editLockRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 8
                    spacing: 10

                    AppStatusIcon {
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: Theme.scaled(16)
                        implicitHeight: Theme.scaled(16)
                        status: "warning"
                    }

                    AppLabel {
                        objectName: "editLockText"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        text: root.editLock
                        wrapMode: Text.Wrap
                    }

                    AppButton {
                        objectName: "editLockDisconnectButton"
                        Layout.alignment: Qt.AlignVCenter
                        visible: root.recorderReleasable
                        text: root.recorder && root.recorder.connecting === true ? "Отменить подключение"
                                                                                  : "Отключить устройство"
                        onClicked: root.recorder.disconnectDevice()
                    }
                }
            }

            StackLayout {
                objectName: "editorPages"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: tabs.currentIndex

                Item {
                    EditorStructurePage {
                        id: structurePage
                        editorWindow: root // qmllint disable unqualified
                        anchors.fill: parent
                        anchors.margins: 12
                    }
                }

                // The points, devices and exchange pages are made when their
                // tab is first shown and then live as long as the window.
                Item {
                    Loader {
                        id: pointsPageLoader
                        objectName: "pointsPageLoader"
                        anchors.fill: parent
                        anchors.margins: 12
                        active: openedPages.points
                        sourceComponent: Component {
                            EditorPointsPage {
                                editorWindow: root // qmllint disable unqualified
                            }
                        }
                    }
                }

                Item {
                    Loader {
                        id: devicesPageLoader
                        objectName: "devicesPageLoader"
                        anchors.fill: parent
                        anchors.margins: 12
                        active: openedPages.devices
                        sourceComponent: Component {
                            EditorDevicesPage {
                                editorWindow: root // qmllint disable unqualified
                            }
                        }
                    }
                }

                Item {
                    Loader {
                        objectName: "exchangePageLoader"
                        anchors.fill: parent
                        anchors.margins: 12
                        active: openedPages.exchange
                        sourceComponent: Component {
                            EditorExchangePage {
                                editorWindow: root // qmllint disable unqualified
                            }
                        }
                    }
                }

                ProjectPropertiesPage {
                    id: propertiesPage
                    projectData: root.projectData
                    locked: root.editLocked
                    onApplyRequested: function (values) {
                        root.showResult(root.editor ? root.editor.apply("project", "", values, "") : null,
                                        "Свойства проекта изменены")
                    }
                }
            }
        }
    }

    Rectangle {
        id: messageNotice
        objectName: "messageNotice"

        // How far the notice stands above its corner place so that it covers
        // none of the window's command buttons there (a form's "Применить").
        property real lift: 0

        // Placed again whenever it shows or changes its size, the window or
        // the page changes, and while it shows, since the pages scroll and
        // lay themselves out under it.
        function place() {
            if (!visible) {
                lift = 0
                return
            }
            const content = root.contentItem
            const areas = NoticePlacement.commandButtonAreas(content, messageNotice) // qmllint disable type
            const typing = root.focusedFieldArea()
            if (typing !== null)
                areas.push(typing)
            lift = NoticePlacement.liftAbove(content, areas, width, height, 20, 8) // qmllint disable type
        }

        parent: root.contentItem
        z: 1000
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        anchors.bottomMargin: 20 + lift
        visible: root.messageText !== ""
        onVisibleChanged: place()
        onWidthChanged: place()
        onHeightChanged: place()

        Connections {
            target: root
            function onActiveFocusItemChanged() { messageNotice.place() }
        }

        Connections {
            target: root.contentItem
            function onWidthChanged() { messageNotice.place() }
            function onHeightChanged() { messageNotice.place() }
        }

        Timer {
            objectName: "messageNoticePlacementTimer"
            interval: 250
            repeat: true
            running: messageNotice.visible
            onTriggered: messageNotice.place()
        }
        // The text's own width beside the badge and the close button, with the
        // row's margins and spacing, so that a short notice keeps one line at
        // every scale.
        width: Math.min(parent.width - 40,
                        Math.max(240, Math.min(480, messageMetrics.advanceWidth
                                                    + 2 * (messageNoticeRow.anchors.margins + messageNoticeRow.spacing)
                                                    + messageBadge.implicitWidth
                                                    + dismissMessageButton.implicitWidth + 4)))
        height: messageNoticeRow.implicitHeight + 24
        color: Theme.panelColor
        border.color: Theme.subtleBorderColor
        border.width: 1
        radius: Theme.forDensity(Theme.densityMode).panelRadius

        TextMetrics {
            id: messageMetrics
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            text: root.messageText
        }

        RowLayout {
            id: messageNoticeRow
            objectName: "messageNoticeRow"
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10

            Rectangle {
                id: messageBadge
                objectName: "messageBadge"
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: Theme.scaled(24)
                implicitHeight: Theme.scaled(24)
                radius: 12
                color: root.messageError ? Theme.errorSurfaceColor
                                         : Qt.rgba(Theme.successColor.r, Theme.successColor.g, Theme.successColor.b, 0.1)

                AppStatusIcon {
                    objectName: "messageStatusIcon"
                    anchors.centerIn: parent
                    width: Theme.scaled(16)
                    height: Theme.scaled(16)
                    status: root.messageError ? "error" : "success"
                }
            }

            Text {
                objectName: "messageLabel"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: root.messageText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textColor
                font: messageMetrics.font
            }

            ToolButton {
                id: dismissMessageButton
                objectName: "dismissMessageButton"
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: Theme.scaled(24)
                implicitHeight: Theme.scaled(24)
                padding: 0
                text: "×"
                Accessible.name: "Закрыть уведомление"
                font.pixelSize: Theme.scaled(18)
                onClicked: root.showMessage("", false)
                contentItem: Text {
                    text: dismissMessageButton.text
                    textFormat: Text.PlainText
                    font: dismissMessageButton.font
                    color: Theme.textColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 4
                    color: dismissMessageButton.pressed ? Theme.controlPressedColor
                                                        : dismissMessageButton.hovered ? Theme.controlHoverColor
                                                                                       : "transparent"
                    border.width: dismissMessageButton.visualFocus ? Theme.focusBorderWidth : 0
                    border.color: Theme.focusColor
                }
            }
        }
    }
}
