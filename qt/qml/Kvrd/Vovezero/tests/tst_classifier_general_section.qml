import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The general settings section of the classifier page: its fields edit the
// page's rows at every keystroke, the field marks, the disabled states and the
// list that follows the page's model-reset guard.
TestCase {
    id: testCase
    name: "ClassifierGeneralSection"
    when: windowShown
    visible: true
    width: 1200
    height: 760

    property var session: null
    property var page: null
    property var section: null

    Component {
        id: sessionComponent
        FakeClassifierSession {}
    }

    Component {
        id: nodeComponent
        FakeTreeNode {
            name: "Насос"
        }
    }

    Component {
        id: pageComponent
        ClassifierSettingsPage {
            width: 1200
            height: 760
        }
    }

    function init() {
        failOnWarning(/.?/)
        session = createTemporaryObject(sessionComponent, testCase)
    }

    function open(settings) {
        session.answers.replies.classifierSettings = { success: true, nodeName: "Насос", settings: settings }
        page = createTemporaryObject(pageComponent, testCase, { session: session,
                                                                selectedNode: createTemporaryObject(nodeComponent,
                                                                                                    testCase) })
        tryVerify(() => session.answers.callsOf("classifierSettings").length > 0)
        tryCompare(page, "resettingModels", false)
        section = page.generalSection
        tryCompare(section.parameterList, "count", page.parametersModel.count)
        testTools.waitForFrame(section)
    }

    function cleanup() {
        Theme.uiScale = 1
        Theme.densityMode = "normal"
    }

    function rowItem(row, name) {
        return findChild(section.parameterList.itemAtIndex(row), name)
    }

    function typeInto(field, text) {
        field.forceActiveFocus()
        field.selectAll()
        if (text.length === 0) {
            keyClick(Qt.Key_Delete)
            return
        }
        for (const character of text)
            keyClick(character)
    }

    function test_remove_mark_drawn_data() {
        return [
            { tag: "normal at 100 %", scale: 1, density: "normal" },
            { tag: "normal at 150 %", scale: 1.5, density: "normal" },
            { tag: "touch at 100 %", scale: 1, density: "touch" },
            { tag: "compact at 90 %", scale: 0.9, density: "compact" }
        ]
    }

    // The narrow remove button of a parameter row leaves its "×" room to be
    // drawn at every density and scale.
    function test_remove_mark_drawn(data) {
        Theme.uiScale = data.scale
        Theme.densityMode = data.density
        open({ parameters: [{ name: "A" }, { name: "B" }] })
        const button = rowItem(0, "parameterRemove")
        verify(button !== null)
        testTools.waitForFrame(section)
        verify(button.contentItem.implicitWidth <= button.contentItem.width + 0.5,
               "«×» in " + button.contentItem.width + " of " + button.contentItem.implicitWidth)
    }

    function test_object_names() {
        open({ quantity_params: 1 })
        verify(findChild(section, "classifierSettingsForm"))
        compare(findChild(section, "classifierUseWeights").text, "Применять веса")
        compare(findChild(section, "classifierUseGeneralThreshold").text, "Применять общий порог")
        compare(findChild(section, "classifierParameterCount").text, "Параметров: 1")
    }

    // Typing edits the rows at once; a name edit reaches the column mapping
    // only where it has that row.
    // The default thresholds are 0, under which every point that differs
    // from the model is exceeded: the section says what a threshold is and
    // what 0 means, above the table, in the legacy and current modes alike.
    function test_threshold_note_says_what_zero_means_data() {
        return [
            { tag: "default thresholds", settings: { quantity_params: 3 } },
            { tag: "legacy percent thresholds", settings: { quantity_params: 2, deviation_limits: [0, 5] } }
        ]
    }

    function test_threshold_note_says_what_zero_means(data) {
        open(data.settings)
        compare(rowItem(0, "parameterLimit").text, "0")
        const note = findChild(section, "classifierThresholdNote")
        verify(note && note.visible)
        verify(note.text.indexOf("порог 0 не допускает никакого отклонения") >= 0, note.text)
        verify(note.text.indexOf("отклонение больше порога") >= 0, note.text)
        compare(note.truncated, false)
        const top = note.mapToItem(section, 0, 0).y
        verify(top + note.height <= section.parameterList.mapToItem(section, 0, 0).y, "the note stands above the table")
        verify(note.width > 0 && note.height >= note.implicitHeight - 0.5)
    }

    function test_typing_edits_rows() {
        open({ quantity_params: 3, name_params_arr: ["A", "B", "C"] })
        page.columnMappingModel.append({ parameterName: "A", columnName: "" })
        page.columnMappingModel.append({ parameterName: "B", columnName: "" })
        typeInto(rowItem(2, "parameterName"), "Tok")
        compare(page.parametersModel.get(2).parameterName, "Tok")
        compare(page.columnMappingModel.count, 2, "parameter 3 has no mapping row")
        compare(page.columnMappingModel.get(1).parameterName, "B")
        typeInto(rowItem(1, "parameterName"), "Val")
        compare(page.columnMappingModel.get(1).parameterName, "Val")
        typeInto(rowItem(0, "parameterWeight"), "0,5")
        compare(page.parametersModel.get(0).weightText, "0,5")
        typeInto(rowItem(0, "parameterLimit"), "12")
        compare(page.parametersModel.get(0).limitText, "12")
        // Text set by code is not an edit.
        rowItem(0, "parameterLimit").text = "99"
        compare(page.parametersModel.get(0).limitText, "12")
    }

    function test_type_selector_data() {
        return [
            { tag: "absolute", type: "absolute", index: 0 },
            { tag: "percent", type: "percent", index: 1 },
            { tag: "empty", type: "", index: 1 },
            { tag: "unknown", type: "relative", index: 1 },
            { tag: "capitals", type: "ABSOLUTE", index: 1 }
        ]
    }

    function test_type_selector(data) {
        open({ quantity_params: 1 })
        page.parametersModel.setProperty(0, "limitType", data.type)
        const box = rowItem(0, "parameterLimitType")
        compare(box.currentIndex, data.index)
        compare(box.model, ["Абсолютный", "Процентный"])
        box.activated(1 - data.index)
        compare(page.parametersModel.get(0).limitType, data.index === 0 ? "percent" : "absolute")
    }

    function test_field_marks_data() {
        return [
            { tag: "coefficient 0", field: "coefficient", text: "0", invalid: true },
            { tag: "coefficient 0,5", field: "coefficient", text: "0,5", invalid: false },
            { tag: "coefficient empty", field: "coefficient", text: "", invalid: true },
            { tag: "coefficient exponent", field: "coefficient", text: "1e2", invalid: false },
            { tag: "weight 1.5", field: "parameterWeight", text: "1.5", invalid: true },
            { tag: "weight empty", field: "parameterWeight", text: "", invalid: true },
            { tag: "weight 0,5", field: "parameterWeight", text: "0,5", invalid: false },
            { tag: "weight 0", field: "parameterWeight", text: "0", invalid: false },
            { tag: "threshold empty", field: "parameterLimit", text: "", invalid: true },
            { tag: "threshold 250", field: "parameterLimit", text: "250", invalid: false }
        ]
    }

    function test_field_marks(data) {
        open({ quantity_params: 1 })
        const field = data.field === "coefficient" ? section.coefficientInput : rowItem(0, data.field)
        field.text = data.text
        const marked = field.invalidInput || !field.numericAcceptableInput
        compare(marked, data.invalid)
        compare(String(field.background.border.color) === String(Theme.errorColor), data.invalid)
        compare(section.saveButton.enabled, true, "nothing is blocked")
    }

    // The fields refuse a minus sign while typing.
    function test_no_minus() {
        open({ quantity_params: 1 })
        typeInto(rowItem(0, "parameterLimit"), "-5")
        compare(page.parametersModel.get(0).limitText, "5")
    }

    function test_switches() {
        open({ quantity_params: 2 })
        const weights = findChild(section, "classifierUseWeights")
        const general = findChild(section, "classifierUseGeneralThreshold")
        compare(rowItem(0, "parameterWeight").enabled, true)
        compare(section.coefficientInput.enabled, true)
        mouseClick(weights)
        compare(page.useWeights, false)
        compare(rowItem(0, "parameterWeight").enabled, false)
        compare(rowItem(1, "parameterWeight").enabled, false)
        mouseClick(general)
        compare(page.useGeneralThreshold, false)
        compare(section.coefficientInput.enabled, false)
        compare(rowItem(0, "parameterLimit").enabled, true, "thresholds stay editable")
        page.useWeights = true
        compare(weights.checked, true, "follows the page")
    }

    function test_disabled_states() {
        open({ quantity_params: 2 })
        compare(section.addButton.enabled, true)
        compare(section.reloadButton.enabled, true)
        compare(section.saveButton.enabled, true)
        compare(rowItem(0, "parameterRemove").enabled, true)
        page.loading = true
        compare(section.addButton.enabled, false)
        compare(section.reloadButton.enabled, false)
        compare(section.saveButton.enabled, false)
        page.loading = false
        page.removeParameter(1)
        tryCompare(section.parameterList, "count", 1)
        compare(rowItem(0, "parameterRemove").enabled, false, "the last row stays")
        page.parametersModel.clear()
        compare(section.saveButton.enabled, false, "nothing to save")
        page.selectedNode = null
        compare(section.reloadButton.enabled, false)
    }

    function test_buttons_call_the_page() {
        open({ quantity_params: 2, name_params_arr: ["A", "B"] })
        mouseClick(section.addButton)
        compare(page.parametersModel.count, 3)
        tryCompare(section.parameterList, "count", 3)
        mouseClick(rowItem(0, "parameterRemove"))
        compare(page.parametersModel.get(0).parameterName, "B")
        mouseClick(section.saveButton)
        compare(session.answers.callsOf("saveClassifierSettings").length, 1)
        compare(session.answers.callsOf("saveClassifierSettings")[0].args[1].name_params_arr, ["B", "Параметр 3"])
        const reads = session.answers.callsOf("classifierSettings").length
        tryCompare(page, "resettingModels", false)
        mouseClick(section.reloadButton)
        compare(session.answers.callsOf("classifierSettings").length, reads + 1)
    }

    // At the settings window's smallest width (640, the page's width) the
    // form stays inside the section: the coefficient's label wraps rather
    // than pushing the rows and their buttons past the window's edge.
    function test_fits_the_narrowest_window() {
        open({ quantity_params: 2 })
        page.width = 640
        testTools.waitForFrame(section)
        const form = findChild(section, "classifierSettingsForm")
        const rightEdge = item => item.mapToItem(form, item.width, 0).x
        for (const item of [section.addButton, section.reloadButton, section.saveButton, rowItem(1, "parameterRemove")])
            verify(rightEdge(item) <= form.width, item.objectName + " ends at " + rightEdge(item) + " of " + form.width)
        verify(rightEdge(section.coefficientInput) <= form.width)
        compare(section.parameterList.width, form.width)
    }

    function test_message_line() {
        open({ quantity_params: 1 })
        const label = findChild(section, "classifierMessage")
        compare(label.visible, true)
        compare(String(label.color), String(page.applicationStyle.secondaryTextColor))
        page.messageIsError = true
        compare(String(label.color), String(page.applicationStyle.errorColor))
        page.message = ""
        compare(label.visible, false)
    }

    // The list detaches during the page's reset and comes back by itself.
    function test_list_follows_guard() {
        open({ quantity_params: 3 })
        compare(section.parameterList.cacheBuffer, 0)
        page.startModelReset()
        compare(section.parameterList.model, null)
        compare(section.parameterList.count, 0)
        tryCompare(section.parameterList, "count", 3)
        section.visible = false
        compare(section.parameterList.model, null, "no model while hidden")
        section.visible = true
        compare(section.parameterList.model, page.parametersModel)
    }
}
