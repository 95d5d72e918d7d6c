import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
// The style and docking folders; the linter of Qt 6.4 calls these imports
// unused, but this folder needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// The node form of the Structure tab: a group's or object's name, type,
// route start, tachometer ratio, the parameters of the object's type and the
// scheme file; for a point placement only its kind and the way to the point.
// The controls are filled from the window's `nodeDraft` by showDraft()
// whenever the draft is replaced, and by the type's own fill when the type
// box changes; a catalogue pick or a chosen file writes into the controls
// only, until "Применить" sends them in one call.
WorkspaceScrollPanel {
    id: form

    // The editor window whose state and functions the form uses.
    property var editorWindow: null
    readonly property var editor: editorWindow ? editorWindow.editor : null
    readonly property var draft: editorWindow && editorWindow.nodeDraft ? editorWindow.nodeDraft : ({})
    readonly property int draftType: draft && draft.nodeType !== undefined ? Number(draft.nodeType) : -1
    readonly property bool isGroup: draftType === 0
    readonly property bool isObject: draftType === 1
    readonly property bool isNode: isGroup || isObject
    readonly property int chosenType: isObject ? objectType.currentIndex : -1
    readonly property int chosenMotor: motorType.currentIndex
    readonly property bool twoColumns: availableWidth >= Theme.scaled(720)
    // The project may not be edited now (the window says why): the fields
    // take no input and nothing is applied; "Отмена" still drops an edit.
    readonly property bool locked: !!editorWindow && editorWindow.editLocked === true
    // values() as the form showed its draft last (empty for anything but a
    // group or an object); the form holds an edit not yet applied while
    // values() differs from it.
    property string shownValues: ""
    // The stored node the form shows, as its UUID and its key ("" for a new
    // one or none; placements of one point share the UUID), and whether an
    // apply is under way: the form opens at its top for another node, and
    // keeps its place when the same node is shown again or when an apply
    // shows the node it made or changed.
    property string shownNode: ""
    property bool applying: false

    readonly property alias schemeField: schemeFileName
    readonly property alias schemeFileDialog: schemeFileDialog
    readonly property alias replaceSchemeDialog: replaceSchemeDialog

    // Every numeric control in the order the apply check visits them.
    readonly property var numericControls: [
        tachoRatio, bearingOuter, bearingInner, bearingRoller, bearingCount, bearingAngle, z1, z2, z3,
        satelliteCount, d1, d2, beltLength, blades, motorFreq, rotorTeeth, rotorSlots, statorSlots, dptPoles,
        dptTeeth, dptCollectors, dptFrequency
    ]

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function numberOf(value) {
        const n = Number(value)
        return isFinite(n) ? n : 0
    }

    // A stored number as a field shows it; `fallback` for an absent or 0 value.
    function numberText(value, fallback) {
        const n = numberOf(value)
        return String(n === 0 && fallback !== undefined ? fallback : n)
    }

    function setSpinValue(box, value) {
        const v = Math.max(box.from, Math.min(box.to, Math.round(numberOf(value))))
        if (box.value === v)
            box.value = v === box.from ? box.to : box.from
        box.value = v
    }

    // The window's draft as it is now; the `draft` binding may not have
    // followed yet when the window reports a new draft.
    function currentDraft() {
        return editorWindow && editorWindow.nodeDraft ? editorWindow.nodeDraft : {}
    }

    function bearingPrefix(type) {
        return type === 3 ? "bs" : "rb"
    }

    // The bearing fields from the draft's keys of the rolling bearing (2) or
    // the ball screw (3).
    function fillBearing(type) {
        const d = currentDraft()
        const p = bearingPrefix(type)
        bearingVendor.text = textOf(d[p + "Vendor"])
        bearingModel.text = textOf(d[p + "ModelName"])
        bearingOuter.text = numberText(d[p + "OuterD"])
        bearingInner.text = numberText(d[p + "InnerD"])
        bearingRoller.text = numberText(d[p + "RollerD"])
        setSpinValue(bearingCount, d[p + "RollerCount"])
        bearingAngle.text = numberText(d[p + "Angle"])
    }

    // The type parameter controls from the draft's keys of the object type.
    function fillTypeParameters(type) {
        const d = currentDraft()
        const zPrefix = type === 6 ? "cbdZ" : type === 8 ? "pgZ" : "gtZ"
        setSpinValue(z1, d[zPrefix + "1"])
        setSpinValue(z2, d[zPrefix + "2"])
        setSpinValue(z3, type === 4 ? 0 : d[zPrefix + "3"])
        setSpinValue(satelliteCount, d.pgN)
        d1.text = numberText(d.bdD1)
        d2.text = numberText(d.bdD2)
        beltLength.text = numberText(d.bdL)
        setSpinValue(blades, type === 9 ? d.trBlades : d.pmBlades)
        fillBearing(type)
    }

    function showDraft() {
        const d = currentDraft()
        const uuid = editorWindow ? editorWindow.normalizedUuid(d.uuid) : ""
        const node = uuid !== "" ? uuid + " " + textOf(d.key) : ""
        if (!applying && (node === "" || node !== shownNode))
            contentItem.contentY = contentItem.originY
        shownNode = node
        nodeName.text = textOf(d.name)
        groupType.currentIndex = Math.max(0, Math.min(groupType.count - 1, Math.round(numberOf(d.groupType))))
        objectType.currentIndex = Math.max(0, Math.min(objectType.count - 1, Math.round(numberOf(d.objectType))))
        routeStarter.checked = Boolean(d.isRouteStarter)
        tachoRatio.text = d.tachoRatio === undefined || d.tachoRatio === null ? "1" : textOf(d.tachoRatio)
        schemeFileName.text = textOf(d.model3DName)
        motorType.currentIndex = Math.max(0, Math.min(2, Math.round(numberOf(d.elType))))
        motorFreq.text = numberText(d.U_freq, 50)
        setSpinValue(rotorTeeth, d.async_N_rotor)
        setSpinValue(rotorSlots, d.sync_M_rotor)
        setSpinValue(statorSlots, d.sync_M_stator)
        setSpinValue(dptPoles, d.dpt_N)
        setSpinValue(dptTeeth, d.dpt_M)
        setSpinValue(dptCollectors, d.dpt_K)
        dptFrequency.text = numberText(d.dpt_freq, 50)
        fillTypeParameters(objectType.currentIndex)
        const type = d.nodeType === undefined ? -1 : Number(d.nodeType)
        shownValues = type === 0 || type === 1 ? JSON.stringify(values()) : ""
    }

    function hasUnappliedEdit() {
        return shownValues !== "" && JSON.stringify(values()) !== shownValues
    }

    function typeValues(type) {
        const v = {}
        if (type === 2 || type === 3) {
            const p = bearingPrefix(type)
            v[p + "Vendor"] = bearingVendor.text
            v[p + "ModelName"] = bearingModel.text
            v[p + "OuterD"] = bearingOuter.numberValue
            v[p + "InnerD"] = bearingInner.numberValue
            v[p + "RollerD"] = bearingRoller.numberValue
            v[p + "RollerCount"] = bearingCount.value
            v[p + "Angle"] = bearingAngle.numberValue
        } else if (type === 4) {
            v.gtZ1 = z1.value
            v.gtZ2 = z2.value
        } else if (type === 5) {
            v.bdD1 = d1.numberValue
            v.bdD2 = d2.numberValue
            v.bdL = beltLength.numberValue
        } else if (type === 6) {
            v.cbdZ1 = z1.value
            v.cbdZ2 = z2.value
            v.cbdZ3 = z3.value
        } else if (type === 7) {
            v.pmBlades = blades.value
        } else if (type === 8) {
            v.pgZ1 = z1.value
            v.pgZ2 = z2.value
            v.pgZ3 = z3.value
            v.pgN = satelliteCount.value
        } else if (type === 9) {
            v.trBlades = blades.value
        } else if (type === 10) {
            v.elType = motorType.currentIndex
            v.U_freq = motorFreq.numberValue
            if (motorType.currentIndex === 0) {
                v.async_N_rotor = rotorTeeth.value
            } else if (motorType.currentIndex === 1) {
                v.sync_M_rotor = rotorSlots.value
                v.sync_M_stator = statorSlots.value
            } else {
                v.dpt_N = dptPoles.value
                v.dpt_M = dptTeeth.value
                v.dpt_K = dptCollectors.value
                v.dpt_freq = dptFrequency.numberValue
            }
        }
        return v
    }

    // The kind is read from the window's draft itself: the `draft` binding may
    // not have followed yet when the form shows a new draft.
    function values() {
        const v = editorWindow.cloneValue(currentDraft())
        const type = v.nodeType === undefined ? -1 : Number(v.nodeType)
        v.name = nodeName.text
        v.model3DName = schemeFileName.text.trim()
        v.is3DSchemeActive = v.model3DName !== ""
        if (type === 0)
            v.groupType = groupType.currentIndex
        v.isRouteStarter = routeStarter.checked
        if (type === 1) {
            v.objectType = objectType.currentIndex
            v.tachoRatio = tachoRatio.numberValue
            Object.assign(v, typeValues(objectType.currentIndex))
        }
        return v
    }

    // A new group or object, once created, is selected: the form then edits
    // the node it made, and a second apply changes that node rather than
    // creating another one.
    function applyNode() {
        if (!editorWindow.validateNumericFields(numericControls))
            return false
        const node = editorWindow.selectedNode()
        const created = editorWindow.selectedNodeIndex < 0
        const key = !created && node ? String(node.key) : ""
        const reply = editor ? editor.apply(editorWindow.nodeDraftKind, key, values(), editorWindow.nodeParentKey)
                             : null
        applying = true
        try {
            if (!editorWindow.showResult(reply, "Структура изменена"))
                return false
            if (created)
                editorWindow.selectNodeByKey(reply.key)
            return true
        } finally {
            applying = false
        }
    }

    function cancelNode() {
        if (editorWindow.selectedNodeIndex >= 0)
            editorWindow.selectNode(editorWindow.selectedNodeIndex)
        else
            editorWindow.nodeDraft = {}
    }

    function removeScheme() {
        if (editorWindow.selectedNodeIndex >= 0) {
            const node = editorWindow.selectedNode()
            editorWindow.showResult(editor ? editor.detachSchemeFile(node ? String(node.key) : "") : null,
                                    "Мнемосхема отключена")
        } else {
            schemeFileName.text = ""
        }
    }

    // The catalogue's entry, into the bearing fields only.
    function takeCatalogEntry(entry) {
        const e = entry || {}
        bearingVendor.text = textOf(e.vendor)
        bearingModel.text = textOf(e.name)
        bearingOuter.text = textOf(e.outerD)
        bearingInner.text = textOf(e.internalD)
        bearingRoller.text = textOf(e.rollerD)
        setSpinValue(bearingCount, e.rollcount)
        bearingAngle.text = textOf(e.angle)
    }

    function openCatalog() {
        const dialog = editorWindow ? editorWindow.catalogDialog : null
        if (dialog)
            dialog.openForKind(chosenType === 3 ? "ballscrew" : "rolling")
    }

    function openPoint() {
        const wanted = String(draft ? draft.uuid : "")
        const list = editorWindow.points
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && String(list[i].uuid) === wanted) {
                editorWindow.selectPoint(i)
                editorWindow.showPointsTab()
                return
            }
        }
    }

    objectName: "nodePropertiesScroll"
    clip: true
    padding: Theme.scaled(12)
    minimumContentWidth: Theme.scaled(320)
    implicitWidth: Theme.scaled(650)
    implicitHeight: Theme.scaled(400)

    Component.onCompleted: showDraft()

    Connections {
        target: form.editorWindow

        function onNodeDraftChanged() {
            form.showDraft()
        }
    }

    Connections {
        target: form.editorWindow ? form.editorWindow.catalogDialog : null
        ignoreUnknownSignals: true

        function onEntrySelected(entry) {
            form.takeCatalogEntry(entry)
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: Theme.scaled(10)

        Text {
            objectName: "nodeKindHeader"
            Layout.fillWidth: true
            visible: !!form.editorWindow && form.editorWindow.nodeDraftKind !== "group"
                     && form.editorWindow.nodeDraftKind !== "object"
            text: form.draftType === 0 ? "Группа" : form.draftType === 1 ? "Объект" : "Точка измерения"
            textFormat: Text.PlainText
            color: Theme.textColor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeHeading
            font.weight: Font.DemiBold
        }

        GridLayout {
            objectName: "nodeMainGrid"
            enabled: !form.locked
            Layout.fillWidth: true
            visible: form.isNode
            columns: form.twoColumns ? 2 : 1
            columnSpacing: Theme.scaled(14)
            rowSpacing: Theme.scaled(8)

            AppLabel {
                text: "Название"
            }
            AppTextField {
                id: nodeName
                objectName: "nodeName"
                Layout.fillWidth: true
            }

            AppLabel {
                text: "Тип группы"
                visible: form.isGroup
            }
            AppComboBox {
                id: groupType
                objectName: "groupType"
                Layout.fillWidth: true
                visible: form.isGroup
                model: form.editorWindow ? form.editorWindow.groupTypes : []
                icons: form.editorWindow ? form.editorWindow.groupTypeIcons : []
            }

            AppLabel {
                text: "Тип объекта"
                visible: form.isObject
            }
            AppComboBox {
                id: objectType
                objectName: "objectType"
                Layout.fillWidth: true
                visible: form.isObject
                model: form.editorWindow ? form.editorWindow.objectTypes : []
                icons: form.editorWindow ? form.editorWindow.objectTypeIcons : []
                onActivated: function (index) {
                    form.fillTypeParameters(index)
                }
            }

            AppLabel {
                text: "Начало маршрута"
            }
            AppCheckBox {
                id: routeStarter
                objectName: "routeStarter"
            }

            AppLabel {
                text: "Передаточное отношение тахометра"
                visible: form.isObject
            }
            AppTextField {
                id: tachoRatio
                objectName: "tachoRatio"
                Layout.fillWidth: true
                visible: form.isObject
                numericInput: true
                numericMinimum: 0
            }
        }

        ColumnLayout {
            objectName: "schemeBox"
            enabled: !form.locked
            Layout.fillWidth: true
            visible: form.isNode
            spacing: Theme.scaled(8)

            AppLabel {
                text: "Мнемосхема"
                font.weight: Font.DemiBold
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                AppTextField {
                    id: schemeFileName
                    objectName: "schemeFileName"
                    Layout.fillWidth: true
                    placeholderText: "Файл рисунка"
                }
                AppButton {
                    objectName: "chooseSchemeButton"
                    text: "Выбрать файл…"
                    onClicked: schemeFileDialog.open()
                }
                AppButton {
                    objectName: "removeSchemeButton"
                    text: "Убрать"
                    enabled: schemeFileName.text.trim() !== ""
                    onClicked: form.removeScheme()
                }
            }
            Image {
                id: schemePreview
                objectName: "schemePreview"
                Layout.fillWidth: true
                Layout.preferredHeight: 190
                visible: !!form.editorWindow && form.editorWindow.schemeIsImage(schemeFileName.text)
                source: visible && form.editorWindow.session
                        ? form.editorWindow.session.projectMediaUrl(schemeFileName.text.trim()) : ""
                // A large picture is decoded at the preview's size only.
                sourceSize.width: Math.max(1, width)
                sourceSize.height: Math.max(1, height)
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: false
            }
        }

        RowLayout {
            objectName: "catalogRow"
            enabled: !form.locked
            Layout.fillWidth: true
            visible: form.chosenType === 2 || form.chosenType === 3
            spacing: 8

            AppLabel {
                Layout.fillWidth: true
                text: form.chosenType === 3 ? "Параметры ШВП" : "Параметры подшипника качения"
                font.weight: Font.DemiBold
                // Beside the catalogue button in a narrow form it wraps
                // rather than running under the button.
                wrapMode: Text.WordWrap
            }
            AppButton {
                objectName: "catalogButton"
                text: "Выбрать из каталога…"
                onClicked: form.openCatalog()
            }
        }

        GridLayout {
            objectName: "bearingGrid"
            enabled: !form.locked
            Layout.fillWidth: true
            visible: form.chosenType === 2 || form.chosenType === 3
            columns: 2
            columnSpacing: Theme.scaled(14)
            rowSpacing: Theme.scaled(8)

            AppLabel {
                text: "Производитель"
            }
            AppTextField {
                id: bearingVendor
                objectName: "bearingVendor"
                Layout.fillWidth: true
            }
            AppLabel {
                text: "Модель"
            }
            AppTextField {
                id: bearingModel
                objectName: "bearingModel"
                Layout.fillWidth: true
            }
            AppLabel {
                text: "Наружный диаметр"
            }
            AppTextField {
                id: bearingOuter
                objectName: "bearingOuter"
                Layout.fillWidth: true
                numericInput: true
                numericMinimum: 0
            }
            AppLabel {
                text: "Внутренний диаметр"
            }
            AppTextField {
                id: bearingInner
                objectName: "bearingInner"
                Layout.fillWidth: true
                numericInput: true
                numericMinimum: 0
            }
            AppLabel {
                text: "Диаметр тела качения"
            }
            AppTextField {
                id: bearingRoller
                objectName: "bearingRoller"
                Layout.fillWidth: true
                numericInput: true
                numericMinimum: 0
            }
            AppLabel {
                text: "Количество тел качения"
            }
            AppSpinBox {
                id: bearingCount
                objectName: "bearingCount"
                from: 0
                to: 10000
            }
            AppLabel {
                text: "Угол контакта"
            }
            AppTextField {
                id: bearingAngle
                objectName: "bearingAngle"
                Layout.fillWidth: true
                numericInput: true
                numericMinimum: 0
                numericMaximum: 90
            }
        }

        GridLayout {
            objectName: "typeParameterGrid"
            enabled: !form.locked
            Layout.fillWidth: true
            visible: form.chosenType >= 4
            columns: 2
            columnSpacing: Theme.scaled(14)
            rowSpacing: Theme.scaled(8)

            readonly property int type: form.chosenType
            readonly property bool gears: type === 4 || type === 6 || type === 8
            readonly property bool motor: type === 10

            AppLabel {
                text: "Z1"
                visible: parent.gears
            }
            AppSpinBox {
                id: z1
                objectName: "z1"
                visible: parent.gears
                from: 0
                to: 100000
            }
            AppLabel {
                text: "Z2"
                visible: parent.gears
            }
            AppSpinBox {
                id: z2
                objectName: "z2"
                visible: parent.gears
                from: 0
                to: 100000
            }
            AppLabel {
                text: "Z3"
                visible: parent.type === 6 || parent.type === 8
            }
            AppSpinBox {
                id: z3
                objectName: "z3"
                visible: parent.type === 6 || parent.type === 8
                from: 0
                to: 100000
            }
            AppLabel {
                text: "Количество сателлитов"
                visible: parent.type === 8
            }
            AppSpinBox {
                id: satelliteCount
                objectName: "satelliteCount"
                visible: parent.type === 8
                from: 0
                to: 1000
            }
            AppLabel {
                text: "Диаметр D1"
                visible: parent.type === 5
            }
            AppTextField {
                id: d1
                objectName: "d1"
                Layout.fillWidth: true
                visible: parent.type === 5
                numericInput: true
                numericMinimum: 0
            }
            AppLabel {
                text: "Диаметр D2"
                visible: parent.type === 5
            }
            AppTextField {
                id: d2
                objectName: "d2"
                Layout.fillWidth: true
                visible: parent.type === 5
                numericInput: true
                numericMinimum: 0
            }
            AppLabel {
                text: "Длина ремня"
                visible: parent.type === 5
            }
            AppTextField {
                id: beltLength
                objectName: "beltLength"
                Layout.fillWidth: true
                visible: parent.type === 5
                numericInput: true
                numericMinimum: 0
            }
            AppLabel {
                text: "Количество лопастей"
                visible: parent.type === 7 || parent.type === 9
            }
            AppSpinBox {
                id: blades
                objectName: "blades"
                visible: parent.type === 7 || parent.type === 9
                from: 0
                to: 100000
            }
            AppLabel {
                text: "Тип двигателя"
                visible: parent.motor
            }
            AppComboBox {
                id: motorType
                objectName: "motorType"
                Layout.fillWidth: true
                visible: parent.motor
                model: ["Асинхронный", "Синхронный", "ДПТ"]
            }
            AppLabel {
                text: "Частота питания, Гц"
                visible: parent.motor
            }
            AppTextField {
                id: motorFreq
                objectName: "motorFreq"
                Layout.fillWidth: true
                visible: parent.motor
                numericInput: true
                numericMinimum: 0
            }
            AppLabel {
                text: "Зубцы ротора"
                visible: parent.motor && form.chosenMotor === 0
            }
            AppSpinBox {
                id: rotorTeeth
                objectName: "rotorTeeth"
                visible: parent.motor && form.chosenMotor === 0
                from: 0
                to: 100000
            }
            AppLabel {
                text: "Пазы ротора"
                visible: parent.motor && form.chosenMotor === 1
            }
            AppSpinBox {
                id: rotorSlots
                objectName: "rotorSlots"
                visible: parent.motor && form.chosenMotor === 1
                from: 0
                to: 100000
            }
            AppLabel {
                text: "Пазы статора"
                visible: parent.motor && form.chosenMotor === 1
            }
            AppSpinBox {
                id: statorSlots
                objectName: "statorSlots"
                visible: parent.motor && form.chosenMotor === 1
                from: 0
                to: 100000
            }
            AppLabel {
                text: "Пары полюсов"
                visible: parent.motor && form.chosenMotor === 2
            }
            AppSpinBox {
                id: dptPoles
                objectName: "dptPoles"
                visible: parent.motor && form.chosenMotor === 2
                from: 0
                to: 100000
            }
            AppLabel {
                text: "Зубцы якоря"
                visible: parent.motor && form.chosenMotor === 2
            }
            AppSpinBox {
                id: dptTeeth
                objectName: "dptTeeth"
                visible: parent.motor && form.chosenMotor === 2
                from: 0
                to: 100000
            }
            AppLabel {
                text: "Пластины коллектора"
                visible: parent.motor && form.chosenMotor === 2
            }
            AppSpinBox {
                id: dptCollectors
                objectName: "dptCollectors"
                visible: parent.motor && form.chosenMotor === 2
                from: 0
                to: 100000
            }
            AppLabel {
                text: "Первая частота пульсаций, Гц"
                visible: parent.motor && form.chosenMotor === 2
            }
            AppTextField {
                id: dptFrequency
                objectName: "dptFrequency"
                Layout.fillWidth: true
                visible: parent.motor && form.chosenMotor === 2
                numericInput: true
                numericMinimum: 0
            }
        }

        AppButton {
            objectName: "openPointButton"
            visible: form.draftType === 2
            text: "Открыть точку в редакторе"
            onClicked: form.openPoint()
        }
    }

    // Below the form, in view however far the form is scrolled.
    footer: RowLayout {
        objectName: "nodeButtons"
        visible: form.isNode
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        AppButton {
            objectName: "cancelNodeButton"
            text: "Отмена"
            onClicked: form.cancelNode()
        }
        AppButton {
            objectName: "applyNodeButton"
            text: "Применить"
            accentButton: true
            enabled: !form.locked
            onClicked: form.applyNode()
        }
    }

    // ---- dialogs

    AppFileDialog {
        id: schemeFileDialog
        objectName: "schemeFileDialog"
        title: "Выберите рисунок для мнемосхемы"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Поддерживаемые файлы (*.png *.jpg *.jpeg *.svg *.bmp *.webp *.glb)",
            "Рисунки (*.png *.jpg *.jpeg *.svg *.bmp *.webp)", "3D-модели (*.glb)"]
        onAccepted: form.editorWindow.attachScheme(selectedFile, false)
    }

    AppDialog {
        id: replaceSchemeDialog
        objectName: "replaceSchemeDialog"

        property string fileName: ""
        // The file to copy over it; the window's pendingSchemeSource is
        // emptied when the dialog closes, which may come first.
        property url source: ""

        title: "Заменить файл мнемосхемы?"
        width: Math.min(520, (form.editorWindow ? form.editorWindow.width : 552) - 32)
        standardButtons: Dialog.Yes | Dialog.Cancel
        onAccepted: form.editorWindow.attachScheme(source, true)
        onClosed: form.editorWindow.pendingSchemeSource = ""

        AppLabel {
            width: replaceSchemeDialog.availableWidth
            text: "Файл «" + replaceSchemeDialog.fileName + "» уже есть в проекте. Заменить его выбранным файлом?"
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
        }
    }
}
