import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and its Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style" // qmllint disable unused-imports

// The window that runs the project's diagnostic scripts as a batch: a tree of
// the project's groups, objects and points with tri-state boxes, a script per
// point, the tag, the start with a project save (so that the scripts assigned
// to the points persist), the progress and the completion. The runner and the
// session are read null-tolerantly: without them the window shows its "not
// connected" texts. A close request hides the window, and is refused while a
// batch runs.
ResponsiveWindow {
    id: window

    property var runner: null
    property var session: null
    property string localMessage: ""
    // "info", "warning", "error" or "success".
    property string localLevel: "info"
    property bool completionVisible: false
    // Bumped after every assignment and rebuild; the rows' script display reads it.
    property int scriptAssignmentsRevision: 0
    // The scripts chosen in this window, by point uuid: {script, base}, base
    // being the point's script in the project when it was chosen. A rebuild
    // keeps a choice while the project still gives the point that script,
    // so that a point left out of one run keeps it for the next; the project
    // wins once it names another. Prototype-free: uuids come from the project.
    property var pointChoices: Object.create(null)
    // A script to offer, at the next rebuild, to the points that have none
    // that exists (the builder's scheme that asked for the run).
    property string proposedScript: ""
    // The message line holds the summary of this window's last batch, which
    // stays until the next start.
    property bool summaryShown: false
    // The runner's error as it stood when the window was shown: another
    // run's, which the run in hand does not show.
    property string hiddenRunnerError: ""
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    readonly property ListModel targetModel: ListModel {}

    readonly property bool runnerRunning: !!runner && runner.running === true
    readonly property var scripts: runner && runner.scripts ? runner.scripts : []
    readonly property bool recording: !!session && !!session.recorder && session.recorder.recording === true
    readonly property real clampedProgress: runner ? Math.max(0, Math.min(1, Number(runner.progress) || 0)) : 0
    readonly property string runnerError: runner ? String(runner.errorMessage ?? "") : ""
    readonly property string shownRunnerError: runnerError !== hiddenRunnerError ? runnerError : ""
    readonly property string notConnectedText: "Открытый проект не подключён к окну диагностики."
    readonly property string runningText: "Диагностика выполняется…"
    readonly property string stopFirstText: "Сначала остановите выполняющуюся диагностику."
    // While the session locks the project for a run, its input filter lets
    // only the execution window take input: this window's stop cannot act.
    readonly property bool projectLocked: !!session && session.projectInteractionLocked === true
    // The height of the completion panel's reasons: their lines up to five,
    // less where the column would otherwise squeeze the target list below
    // one row, and at least one line, so that "Закрыть" stays in view.
    readonly property real completionDetailsHeight: {
        const line = Math.ceil(detailsMetrics.height)
        const room = contentColumn.height - headerRow.implicitHeight - configurationPanel.implicitHeight
                - recordsPanel.implicitHeight - buttonRow.implicitHeight - 5 * contentColumn.spacing
                - targetsPanel.oneRowHeight - completionPanel.chromeHeight
        return Math.min(completionDetails.implicitHeight, Math.max(line, Math.min(5 * line, Math.floor(room))))
    }

    signal batchCompleted(string tag)

    // ---- the target list ----

    function isBranchType(type) {
        return type === "Группа" || type === "Объект"
    }

    // The first row after `index` that its row does not enclose.
    function branchEnd(index) {
        const depth = targetModel.get(index).depth
        let end = index + 1
        while (end < targetModel.count && targetModel.get(end).depth > depth)
            ++end
        return end
    }

    function rebuildTargets(pointUuids) {
        const only = pointUuids === null || pointUuids === undefined ? null : selectedPointMap(pointUuids)
        const nodes = session && session.hierarchy ? session.hierarchy : []
        const rows = []
        // A point placed under several objects runs once, with the script of
        // its first node, which the run also writes: all its rows show that.
        const firstScripts = Object.create(null)
        for (let i = 0; i < nodes.length; ++i) {
            const node = nodes[i] || {}
            const type = String(node.nodeType ?? "")
            const point = type === "Точка"
            const uuid = String(node.uuid ?? "")
            const name = String(node.name ?? "")
            let stored = point ? String(node.scriptName ?? "") : ""
            if (point && uuid !== "") {
                if (uuid in firstScripts)
                    stored = firstScripts[uuid]
                else
                    firstScripts[uuid] = stored
            }
            rows.push({
                name: name === "" ? "Без имени" : name,
                uuid: uuid,
                depth: Number(node.depth) || 0,
                nodeType: type,
                scriptName: point ? chosenScript(uuid, stored) : "",
                storedScript: stored,
                checkable: point || isBranchType(type),
                checked: point && (only === null || only[uuid] === true),
                partiallyChecked: false,
                hasPoints: point
            })
        }
        // The branch states are settled on the plain rows, so that the model
        // takes every row once, already in its final state.
        walkSelectionStates(rows.length, i => rows[i], (index, role, value) => {
            rows[index][role] = value
        })
        // The rows the model has already are overwritten in place, so that
        // the list keeps the delegates it shows instead of making them anew;
        // the list then starts at its top, as after a rebuild from nothing.
        const kept = Math.min(targetModel.count, rows.length)
        for (let i = 0; i < kept; ++i)
            targetModel.set(i, rows[i])
        if (targetModel.count > rows.length)
            targetModel.remove(rows.length, targetModel.count - rows.length)
        else if (rows.length > kept)
            targetModel.append(kept === 0 ? rows : rows.slice(kept))
        if (kept > 0)
            targetList.positionViewAtBeginning()
        ++scriptAssignmentsRevision
        applyProposedScript()
    }

    // The script a rebuilt row shows: the window's choice while the project
    // still gives the point the script it had then, else the project's.
    function chosenScript(uuid, stored) {
        const choice = pointChoices[uuid]
        if (choice === undefined)
            return stored
        if (choice.base === stored && scriptIndex(choice.script) >= 0)
            return choice.script
        delete pointChoices[uuid]
        return stored
    }

    function rememberChoice(index, fileName) {
        const row = targetModel.get(index)
        const previous = pointChoices[row.uuid]
        const base = previous !== undefined ? previous.base : row.storedScript
        pointChoices[row.uuid] = { script: fileName, base: base }
    }

    // The builder's scheme for the points without a script that exists;
    // points with one keep theirs. Once, at the rebuild after the request.
    function applyProposedScript() {
        const name = proposedScript
        proposedScript = ""
        if (name === "" || !runner || runnerRunning || scriptIndex(name) < 0)
            return
        const wanted = pointSet()
        for (let i = 0; i < targetModel.count; ++i) {
            const row = targetModel.get(i)
            if (row.nodeType === "Точка" && scriptIndex(row.scriptName) < 0)
                wanted.add(i, row.uuid)
        }
        const count = setPointScripts(wanted, name)
        ++scriptAssignmentsRevision
        summaryShown = false
        localLevel = "info"
        localMessage = count > 0 ? "Схема «" + name + "» из конструктора назначена точкам без действующего скрипта: "
                                   + count + "."
                                 : "Схема «" + name + "» из конструктора доступна в списке скриптов точек."
    }

    // Asks for the builder's scheme `fileName` to be offered; a shown window
    // offers it at once.
    function proposeScript(fileName) {
        proposedScript = String(fileName ?? "")
        if (visible && proposedScript !== "") {
            refreshScripts()
            applyProposedScript()
        }
    }

    // One walk with a stack of the open groups and objects; a point counts in
    // the innermost one, and a closed branch hands its counts to its parent.
    // rowAt(i) reads a row; set(index, role, value) writes a branch's state.
    function walkSelectionStates(count, rowAt, set) {
        const stack = []
        const close = () => {
            const branch = stack.pop()
            set(branch.index, "hasPoints", branch.total > 0)
            set(branch.index, "checked", branch.total > 0 && branch.selected === branch.total)
            set(branch.index, "partiallyChecked", branch.selected > 0 && branch.selected < branch.total)
            if (stack.length > 0) {
                stack[stack.length - 1].total += branch.total
                stack[stack.length - 1].selected += branch.selected
            }
        }
        for (let i = 0; i < count; ++i) {
            const row = rowAt(i)
            while (stack.length > 0 && stack[stack.length - 1].depth >= row.depth)
                close()
            if (isBranchType(row.nodeType)) {
                stack.push({ index: i, depth: row.depth, total: 0, selected: 0 })
            } else if (row.nodeType === "Точка" && stack.length > 0) {
                stack[stack.length - 1].total += 1
                if (row.checked)
                    stack[stack.length - 1].selected += 1
            }
        }
        while (stack.length > 0)
            close()
    }

    function refreshSelectionStates() {
        walkSelectionStates(targetModel.count, i => targetModel.get(i), (index, role, value) => {
            if (targetModel.get(index)[role] !== value)
                targetModel.setProperty(index, role, value)
        })
    }

    // Points named by row and, so that every row of a point placed under
    // several objects goes with the others, by uuid (an empty uuid links
    // nothing). `points` counts the distinct points.
    function pointSet() {
        return {
            rows: Object.create(null),
            uuids: Object.create(null),
            points: 0,
            add(index, uuid) {
                if (uuid === "") {
                    this.rows[index] = true
                    ++this.points
                } else if (!(uuid in this.uuids)) {
                    this.uuids[uuid] = true
                    ++this.points
                }
            },
            has(index, uuid) {
                return index in this.rows || (uuid !== "" && uuid in this.uuids)
            }
        }
    }

    // The point row at `index`, or every point row of the branch there.
    function pointsAt(index) {
        const set = pointSet()
        const row = targetModel.get(index)
        if (row.nodeType === "Точка") {
            set.add(index, row.uuid)
        } else {
            const end = branchEnd(index)
            for (let i = index + 1; i < end; ++i) {
                const nested = targetModel.get(i)
                if (nested.nodeType === "Точка")
                    set.add(i, nested.uuid)
            }
        }
        return set
    }

    function setPointScripts(set, name) {
        for (let i = 0; i < targetModel.count; ++i) {
            const row = targetModel.get(i)
            if (row.nodeType === "Точка" && set.has(i, row.uuid)) {
                rememberChoice(i, name)
                targetModel.setProperty(i, "scriptName", name)
            }
        }
        return set.points
    }

    function toggleTarget(index, checked) {
        if (index < 0 || index >= targetModel.count || runnerRunning)
            return
        const row = targetModel.get(index)
        if (!row.checkable || !row.hasPoints)
            return
        const state = !!checked
        const set = pointsAt(index)
        for (let i = 0; i < targetModel.count; ++i) {
            const nested = targetModel.get(i)
            if (nested.nodeType === "Точка" && nested.checked !== state && set.has(i, nested.uuid))
                targetModel.setProperty(i, "checked", state)
        }
        refreshSelectionStates()
    }

    function scriptChoice(index) {
        if (index < 0 || index >= targetModel.count)
            return { name: "", mixed: false }
        const row = targetModel.get(index)
        if (row.nodeType !== "Объект")
            return { name: row.scriptName, mixed: false }
        let common = null
        const end = branchEnd(index)
        for (let i = index + 1; i < end; ++i) {
            const nested = targetModel.get(i)
            if (nested.nodeType !== "Точка")
                continue
            if (common === null)
                common = nested.scriptName
            else if (nested.scriptName !== common)
                return { name: "", mixed: true }
        }
        return { name: common === null ? "" : common, mixed: false }
    }

    function assignScript(index, fileName) {
        const name = String(fileName ?? "")
        if (!runner || runnerRunning || scriptIndex(name) < 0 || index < 0 || index >= targetModel.count)
            return
        const type = targetModel.get(index).nodeType
        if (type !== "Точка" && type !== "Объект")
            return
        const count = setPointScripts(pointsAt(index), name)
        ++scriptAssignmentsRevision
        summaryShown = false
        localLevel = "info"
        localMessage = "Скрипт «" + name + "» назначен точкам: " + count + "."
    }

    // Each point once, also one placed under several objects.
    function selectedPointUuids() {
        const uuids = []
        const seen = pointSet()
        for (let i = 0; i < targetModel.count; ++i) {
            const row = targetModel.get(i)
            if (row.nodeType !== "Точка" || !row.checked || seen.has(i, row.uuid))
                continue
            seen.add(i, row.uuid)
            uuids.push(row.uuid)
        }
        return uuids
    }

    // Keyed by uuid, which comes from the project: prototype-free, so that
    // a uuid such as "__proto__" is a key like any other.
    function selectedPointScripts() {
        const map = Object.create(null)
        for (let i = 0; i < targetModel.count; ++i) {
            const row = targetModel.get(i)
            if (row.nodeType === "Точка" && row.checked)
                map[row.uuid] = row.scriptName
        }
        return map
    }

    function selectedPointMap(pointUuids) {
        const map = Object.create(null)
        const list = pointUuids || []
        for (let i = 0; i < list.length; ++i)
            map[String(list[i])] = true
        return map
    }

    function scriptIndex(fileName) {
        const list = scripts
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && String(list[i].fileName ?? "") === fileName)
                return i
        }
        return -1
    }

    function fail(message) {
        summaryShown = false
        localLevel = "error"
        localMessage = message
        return false
    }

    function validateSelection() {
        if (!runner)
            return fail(notConnectedText)
        if (tagField.text.trim() === "") {
            tagField.invalidInput = true
            return fail("Введите тег диагностики.")
        }
        let ticked = false
        for (let i = 0; i < targetModel.count; ++i) {
            const row = targetModel.get(i)
            if (row.nodeType !== "Точка" || !row.checked)
                continue
            ticked = true
            if (scriptIndex(row.scriptName) < 0)
                return fail("Выберите существующий скрипт для точки «" + row.name + "».")
        }
        if (!ticked)
            return fail("Выберите группу, объект или хотя бы одну точку.")
        return true
    }

    function startBatch() {
        if (recording)
            return fail("Сначала остановите запись в рекордере.")
        if (!validateSelection())
            return false
        completionVisible = false
        summaryShown = false
        hiddenRunnerError = ""
        if (!runner.startBatch(tagField.text, selectedPointScripts(), selectedPointUuids(), onlyNewBox.checked))
            return false
        tagField.invalidInput = false
        localLevel = "info"
        localMessage = runningText
        // The runner has written each started point's script name into the
        // project; this save keeps it.
        if (session && session.saveProject() !== true) {
            localLevel = "warning"
            localMessage = "Диагностика запущена, но привязку скрипта не удалось сохранить: "
                    + String(session.errorMessage ?? "")
        }
        return true
    }

    function refreshScripts() {
        if (runner)
            runner.refreshScripts()
    }

    title: "Диагностика"
    width: 940
    height: 760
    minimumWidth: Theme.scaled(760)
    minimumHeight: Theme.scaled(620)
    visible: false
    color: applicationStyle.backgroundColor

    onVisibleChanged: {
        if (visible === showing.handled)
            return
        showing.handled = visible
        if (visible) {
            // The run in hand: a refusal or a run's error of before is not
            // shown again, whichever window started that run; this window's
            // own last summary stays (with the save errors it names).
            if (!runnerRunning) {
                hiddenRunnerError = runnerError
                if (!summaryShown) {
                    localMessage = ""
                    localLevel = "info"
                }
            }
            refreshScripts()
            rebuildTargets(null)
        } else {
            completionVisible = false
        }
    }

    // A close request hides the window; the hiding is handled here, since the
    // change of `visible` of a hide from the close handler is reported late.
    onClosing: function (close) {
        close.accepted = false
        if (window.runnerRunning) {
            window.fail(window.stopFirstText)
            return
        }
        window.completionVisible = false
        showing.handled = false
        window.hide()
    }

    // A message about the run in hand ends with it. A stop announces no
    // finish, so the line then shows the runner's status, its stop text; a
    // finished batch replaces it with the summary.
    onRunnerRunningChanged: {
        if (!runnerRunning && (localMessage === runningText || localMessage === stopFirstText)) {
            localLevel = "info"
            localMessage = runner ? String(runner.status ?? "") : ""
        }
    }

    // The visibility last acted on: one showing can be reported twice.
    QtObject {
        id: showing
        property bool handled: false
    }

    Connections {
        target: window.session
        ignoreUnknownSignals: true

        function onProjectAboutToChange() {
            window.pointChoices = Object.create(null)
            window.proposedScript = ""
        }

        function onProjectChanged() {
            if (!window.visible) {
                window.targetModel.clear()
                return
            }
            window.refreshScripts()
            window.rebuildTargets(null)
        }
    }

    Connections {
        target: window.runner
        ignoreUnknownSignals: true

        function onBatchFinished(tag, savedCount, skippedCount) {
            const failed = Number(window.runner.saveFailedCount) || 0
            const skipped = Number(skippedCount) || 0
            window.completionVisible = true
            window.summaryShown = true
            window.localLevel = failed > 0 ? "error" : skipped > 0 ? "warning" : "success"
            let message = "Диагностика завершена. Сохранено: " + (Number(savedCount) || 0) + ", пропущено: " + skipped
                    + ", ошибок сохранения: " + failed + "."
            if (failed > 0)
                message += "\n" + window.runnerError
            window.localMessage = message
            window.batchCompleted(String(tag))
        }
    }

    // The content, in the body font of the interface scale.
    WindowBodyContent {
        objectName: "runnerContent"

        ColumnLayout {
            id: contentColumn
            anchors.fill: parent
            anchors.margins: Theme.scaled(16)
            spacing: Theme.scaled(12)

            RowLayout {
                id: headerRow
                Layout.fillWidth: true
                spacing: Theme.scaled(8)

                AppLabel {
                    text: "Диагностика"
                    color: window.applicationStyle.textColor
                    font.pixelSize: window.applicationStyle.fontSizeHeading
                    font.weight: Font.DemiBold
                }

                AppHelpButton {
                    objectName: "runnerHelpButton"
                    helpTitle: "Запуск диагностики"
                    helpText: "Выберите скрипты объектов и точек, задайте тег и отметьте группы, объекты или отдельные точки. Результаты сохраняются в проекте под указанным тегом."
                              + "\n\n" + "Флажок точки включает её в диагностику. Флажок группы или объекта выбирает либо снимает выбор всех вложенных точек."
                              + "\n\n" + "Назначение скрипта объекту заменяет скрипт у всех вложенных точек, включая неотмеченные. После этого можно изменить скрипт отдельной точки."
                              + "\n\n" + "Диапазоны для каждой записи задаются в панели «Временной сигнал». При включённом выборе диагностика использует только отмеченные участки всех каналов."
                              + "\n\n" + "«Только новые записи без диагностики» пропускает уже обработанные записи с теми же диапазонами и выбранным тегом. Изменение диапазонов требует нового расчёта."
                }

                Item {
                    Layout.fillWidth: true
                }
            }

            Rectangle {
                id: configurationPanel
                objectName: "configurationPanel"
                Layout.fillWidth: true
                implicitHeight: configGrid.implicitHeight + 2 * Theme.scaled(12)
                radius: window.applicationStyle.panelRadius
                color: window.applicationStyle.panelColor
                border.width: window.applicationStyle.borderWidth
                border.color: window.applicationStyle.subtleBorderColor

                GridLayout {
                    id: configGrid
                    anchors.fill: parent
                    anchors.margins: Theme.scaled(12)
                    columns: 4
                    columnSpacing: Theme.scaled(10)
                    rowSpacing: Theme.scaled(8)

                    AppLabel {
                        objectName: "scriptsWarning"
                        Layout.columnSpan: 4
                        Layout.fillWidth: true
                        visible: !window.runner || window.scripts.length === 0
                        text: window.runner ? "В папке scripts открытого проекта нет сохранённых JS-скриптов."
                                            : window.notConnectedText
                        color: window.applicationStyle.warningColor
                        wrapMode: Text.WordWrap
                    }

                    AppLabel {
                        text: "Тег"
                        color: window.applicationStyle.secondaryTextColor
                    }

                    AppTextField {
                        id: tagField
                        objectName: "tagField"
                        Layout.columnSpan: 3
                        Layout.fillWidth: true
                        placeholderText: "Например: Основные параметры"
                        enabled: !window.runnerRunning
                        onTextEdited: invalidInput = false
                    }
                }
            }

            Rectangle {
                id: targetsPanel
                objectName: "targetsPanel"
                // The panel's margins and title and one row of the list.
                readonly property real oneRowHeight: 2 * Theme.scaled(12) + targetsTitle.implicitHeight + Theme.scaled(8)
                                                     + window.applicationStyle.controlHeight + Theme.scaled(12)
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: window.applicationStyle.panelRadius
                color: window.applicationStyle.panelColor
                border.width: window.applicationStyle.borderWidth
                border.color: window.applicationStyle.subtleBorderColor

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: Theme.scaled(12)
                    spacing: Theme.scaled(8)

                    AppLabel {
                        id: targetsTitle
                        text: "Группы, объекты и точки"
                        font.weight: Font.DemiBold
                        font.pixelSize: window.applicationStyle.fontSizeSubtitle
                    }

                    ListView {
                        id: targetList
                        objectName: "targetList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        spacing: Theme.scaled(4)
                        boundsBehavior: Flickable.StopAtBounds
                        model: window.targetModel
                        ScrollBar.vertical: targetScrollBar

                        // The delegate reads the window by id; the linter of Qt
                        // 6.4 counts that as unqualified.
                        // qmllint disable unqualified
                        delegate: Rectangle {
                            id: row

                            required property int index
                            required property string name
                            required property string uuid
                            required property int depth
                            required property string nodeType
                            required property string scriptName
                            required property bool checkable
                            required property bool checked
                            required property bool partiallyChecked
                            required property bool hasPoints

                            readonly property bool point: nodeType === "Точка"
                            readonly property bool object: nodeType === "Объект"
                            readonly property var choice: {
                                window.scriptAssignmentsRevision
                                return window.scriptChoice(index)
                            }
                            readonly property int choiceIndex: {
                                window.scriptAssignmentsRevision
                                return window.scriptIndex(choice.name)
                            }

                            objectName: "targetRow_" + index
                            width: ListView.view.width
                            height: Math.max(window.applicationStyle.controlHeight, scriptSelector.implicitHeight)
                                    + Theme.scaled(12)
                            radius: window.applicationStyle.controlRadius
                            color: checked || partiallyChecked ? window.applicationStyle.selectionSurfaceColor
                                                               : window.applicationStyle.panelAlternativeColor

                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: Theme.scaled(8 + 18 * row.depth)
                                anchors.rightMargin: Theme.scaled(8)
                                anchors.topMargin: Theme.scaled(6)
                                anchors.bottomMargin: Theme.scaled(6)
                                spacing: Theme.scaled(8)

                                AppCheckBox {
                                    id: targetBox
                                    objectName: "targetCheckBox"
                                    visible: row.checkable
                                    checked: row.checked
                                    partiallyChecked: row.partiallyChecked
                                    enabled: row.hasPoints && !!window.runner && !window.runnerRunning
                                    Accessible.name: row.name
                                    Accessible.description: row.point ? "Включить эту точку в диагностику"
                                                                      : "Выбрать или снять выбор всех вложенных точек"
                                    onClicked: {
                                        window.toggleTarget(row.index, checked)
                                        checked = Qt.binding(() => row.checked)
                                    }
                                }

                                Item {
                                    visible: !row.checkable
                                    implicitWidth: Theme.scaled(22)
                                }

                                AppLabel {
                                    objectName: "targetName"
                                    Layout.fillWidth: true
                                    text: row.name
                                    color: window.applicationStyle.textColor
                                    elide: Text.ElideRight
                                }

                                AppComboBox {
                                    id: scriptSelector
                                    objectName: "scriptSelector"
                                    visible: row.point || row.object
                                    Layout.preferredWidth: Math.max(Theme.scaled(190), implicitWidth)
                                    model: window.scripts
                                    textRole: "text"
                                    valueRole: "fileName"
                                    currentIndex: row.choiceIndex
                                    enabled: !!window.runner && !window.runnerRunning && window.scripts.length > 0
                                    displayText: row.choice.mixed ? "Разные скрипты"
                                        : row.choiceIndex >= 0 ? String(window.scripts[row.choiceIndex].text ?? "")
                                        : row.choice.name !== "" ? row.choice.name + " (файл не найден)"
                                        : row.object ? "Для всех точек" : "Выберите скрипт"
                                    Accessible.description: row.object
                                        ? "Заменить скрипт у всех вложенных точек, включая неотмеченные. Затем его можно изменить у отдельной точки."
                                        : "Скрипт только для этой точки"
                                    onActivated: function (chosen) {
                                        const entry = window.scripts[chosen]
                                        window.assignScript(row.index, entry ? String(entry.fileName ?? "") : "")
                                        currentIndex = Qt.binding(() => row.choiceIndex)
                                    }
                                }

                                AppLabel {
                                    objectName: "targetType"
                                    visible: !scriptSelector.visible
                                    Layout.preferredWidth: Theme.scaled(190)
                                    text: row.nodeType
                                    color: window.applicationStyle.secondaryTextColor
                                    font.pixelSize: window.applicationStyle.fontSizeCaption
                                    elide: Text.ElideRight
                                }
                            }
                        }
                        // qmllint enable unqualified
                    }

                    AppLabel {
                        objectName: "emptyTargets"
                        Layout.fillWidth: true
                        visible: window.targetModel.count === 0
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        color: window.applicationStyle.warningColor
                        text: window.session ? "В открытом проекте не найдены объекты и точки." : window.notConnectedText
                    }
                }

                AppScrollBar {
                    id: targetScrollBar
                    objectName: "targetScrollBar"
                    x: targetsPanel.width - width - 2
                    y: targetList.y + Theme.scaled(12)
                    height: targetList.height
                }
            }

            Rectangle {
                id: recordsPanel
                objectName: "recordsPanel"
                Layout.fillWidth: true
                implicitHeight: recordsColumn.implicitHeight + 2 * Theme.scaled(10)
                radius: window.applicationStyle.panelRadius
                color: window.applicationStyle.panelColor
                border.width: window.applicationStyle.borderWidth
                border.color: window.applicationStyle.subtleBorderColor

                ColumnLayout {
                    id: recordsColumn
                    anchors.fill: parent
                    anchors.margins: Theme.scaled(10)
                    spacing: Theme.scaled(6)

                    AppCheckBox {
                        id: onlyNewBox
                        objectName: "onlyNewCheckBox"
                        text: "Только новые записи без диагностики"
                        checked: true
                        enabled: !window.runnerRunning
                    }

                    AppLabel {
                        Layout.fillWidth: true
                        text: "Учитываются диапазоны, выбранные для записей в панели «Временной сигнал». Если выбор выключен — обрабатывается вся запись."
                        wrapMode: Text.WordWrap
                        color: window.applicationStyle.secondaryTextColor
                    }

                    ColumnLayout {
                        objectName: "progressRow"
                        Layout.fillWidth: true
                        visible: window.runnerRunning
                        spacing: Theme.scaled(6)

                        AppLabel {
                            objectName: "progressText"
                            Layout.fillWidth: true
                            color: window.applicationStyle.textColor
                            text: window.runner ? "Обработано " + window.runner.completedCount + " из "
                                                  + window.runner.totalCount + " · сохранено: " + window.runner.savedCount
                                                  + " · пропущено: " + window.runner.skippedCount
                                                : ""
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.scaled(8)

                            Rectangle {
                                id: progressTrack
                                objectName: "progressTrack"
                                Layout.fillWidth: true
                                implicitHeight: Theme.scaled(9)
                                radius: Theme.scaled(5)
                                color: window.applicationStyle.progressTrackColor
                                clip: true

                                Rectangle {
                                    id: progressFill
                                    objectName: "progressFill"
                                    readonly property real targetWidth: progressTrack.width * window.clampedProgress
                                    width: targetWidth
                                    height: progressTrack.height
                                    radius: progressTrack.radius
                                    color: window.applicationStyle.progressFillColor
                                    clip: true

                                    Behavior on width {
                                        NumberAnimation {
                                            duration: 160
                                        }
                                    }

                                    Rectangle {
                                        id: shimmer
                                        objectName: "progressShimmer"
                                        readonly property bool running: shimmerAnimation.running
                                        width: Theme.scaled(82)
                                        height: progressFill.height
                                        radius: progressFill.radius
                                        color: "white"
                                        opacity: 0.42
                                        x: -width

                                        NumberAnimation on x {
                                            id: shimmerAnimation
                                            from: -shimmer.width
                                            to: progressTrack.width
                                            duration: 1150
                                            loops: Animation.Infinite
                                            running: window.runnerRunning && window.visible
                                        }
                                    }
                                }
                            }

                            AppLabel {
                                objectName: "progressPercent"
                                Layout.preferredWidth: Theme.scaled(46)
                                horizontalAlignment: Text.AlignRight
                                font.weight: Font.DemiBold
                                color: window.applicationStyle.accentColor
                                text: Math.round(window.clampedProgress * 100) + "%"
                            }
                        }
                    }
                }
            }

            // A batch that skipped records or failed to store results is drawn in
            // the warning colours with each point's reason; one that stored
            // nothing gets no check mark.
            Rectangle {
                id: completionPanel
                objectName: "completionPanel"
                readonly property bool warned: !!window.runner && (Number(window.runner.skippedCount) > 0
                                                                   || Number(window.runner.saveFailedCount) > 0)
                readonly property bool nothingSaved: !window.runner || Number(window.runner.savedCount) === 0
                readonly property var issues: window.runner && window.runner.recordIssues
                                              ? Array.from(window.runner.recordIssues) : []
                readonly property color markColor: warned ? window.applicationStyle.warningColor
                                                          : window.applicationStyle.successColor
                // The panel without its reasons (but the spacing above them).
                readonly property real chromeHeight: 2 * Theme.scaled(10)
                                                     + Math.max(Theme.scaled(34), completionTitle.implicitHeight
                                                                + completionSummary.implicitHeight + 2 * Theme.scaled(2))
                Layout.fillWidth: true
                visible: window.completionVisible && !window.runnerRunning
                implicitHeight: completionRow.implicitHeight + 2 * Theme.scaled(10)
                radius: window.applicationStyle.panelRadius
                color: warned ? window.applicationStyle.warningSurfaceColor : window.applicationStyle.selectionSurfaceColor
                border.width: window.applicationStyle.borderWidth
                border.color: markColor

                RowLayout {
                    id: completionRow
                    anchors.fill: parent
                    anchors.margins: Theme.scaled(10)
                    spacing: Theme.scaled(10)

                    Rectangle {
                        objectName: "completionCircle"
                        implicitWidth: Theme.scaled(34)
                        implicitHeight: Theme.scaled(34)
                        radius: Theme.scaled(17)
                        color: completionPanel.markColor

                        AppCheckIndicator {
                            objectName: "completionTick"
                            anchors.centerIn: parent
                            visible: !completionPanel.nothingSaved
                            width: Theme.scaled(18)
                            height: Theme.scaled(14)
                            strokeColor: Theme.dark ? Theme.accentTextColor : window.applicationStyle.inverseTextColor
                        }

                        AppLabel {
                            objectName: "completionAlert"
                            anchors.centerIn: parent
                            visible: completionPanel.nothingSaved
                            text: "!"
                            font.weight: Font.Bold
                            font.pixelSize: window.applicationStyle.fontSizeSubtitle
                            color: Theme.dark ? Theme.accentTextColor : window.applicationStyle.inverseTextColor
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.scaled(2)

                        AppLabel {
                            id: completionTitle
                            text: "Диагностика завершена"
                            font.weight: Font.DemiBold
                            font.pixelSize: window.applicationStyle.fontSizeSubtitle
                        }

                        AppLabel {
                            id: completionSummary
                            objectName: "completionSummary"
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            color: window.applicationStyle.secondaryTextColor
                            text: window.runner ? "Сохранено результатов: " + window.runner.savedCount + " · пропущено: "
                                                  + window.runner.skippedCount
                                                : ""
                        }

                        // One line per failed point: they scroll within a
                        // bounded height.
                        Flickable {
                            id: completionDetailsView
                            objectName: "completionDetailsView"
                            Layout.fillWidth: true
                            Layout.preferredHeight: window.completionDetailsHeight
                            visible: completionPanel.issues.length > 0
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            contentWidth: width
                            contentHeight: completionDetails.implicitHeight
                            ScrollBar.vertical: AppScrollBar {
                                objectName: "completionDetailsScrollBar"
                            }

                            AppLabel {
                                id: completionDetails
                                objectName: "completionDetails"
                                width: completionDetailsView.width - Theme.scrollBarSize - Theme.scaled(4)
                                wrapMode: Text.WordWrap
                                color: window.applicationStyle.textColor
                                text: completionPanel.issues.join("\n")
                            }

                            FontMetrics {
                                id: detailsMetrics
                                font: completionDetails.font
                            }
                        }
                    }
                }
            }

            AppLabel {
                objectName: "messageLine"
                Layout.fillWidth: true
                visible: !completionPanel.visible
                wrapMode: Text.WordWrap
                text: window.shownRunnerError !== "" ? window.shownRunnerError : window.localMessage
                color: window.shownRunnerError !== "" || window.localLevel === "error" ? window.applicationStyle.errorColor
                     : window.localLevel === "success" ? window.applicationStyle.successColor
                     : window.applicationStyle.secondaryTextColor
            }

            RowLayout {
                id: buttonRow
                Layout.fillWidth: true
                spacing: Theme.scaled(8)

                Item {
                    Layout.fillWidth: true
                    visible: !stopReason.visible
                }

                AppLabel {
                    id: stopReason
                    objectName: "stopReason"
                    Layout.fillWidth: true
                    visible: stopButton.visible && !stopButton.enabled
                    horizontalAlignment: Text.AlignRight
                    wrapMode: Text.WordWrap
                    color: window.applicationStyle.secondaryTextColor
                    text: "Проект заблокирован на время диагностики: остановите её кнопкой «Остановить» в окне выполнения."
                }

                AppButton {
                    id: stopButton
                    objectName: "stopButton"
                    visible: window.runnerRunning
                    enabled: !window.projectLocked
                    text: "Остановить"
                    onClicked: window.runner.stop()
                }

                AppButton {
                    objectName: "startButton"
                    accentButton: true
                    text: window.completionVisible ? "Закрыть" : "Запустить диагностику"
                    enabled: !!window.runner && !window.runnerRunning && !window.recording
                    onClicked: {
                        if (window.completionVisible)
                            window.close()
                        else
                            window.startBatch()
                    }
                }
            }
        }
    }
}
