import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// hw plug-ins: Rivulet

// The live signals view over the program's own session and recorder: a
// project made by the editor, a stream device fed by the simulator on
// 127.0.0.1 (sines of amplitude 1) and connected without a route. The cards
// show amplitude / √2; the channels are chosen in the channel dialog, a point
// is created and a 2 s record started from the record options dialog, and
// the WAV file lands under records/{point}/.
TestCase {
    id: testCase
    name: "OperatorLiveStream"
    when: windowShown
    visible: true
    width: 1000
    height: 760

    // Shadows the root-context fake for the objects created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: streamComponent

        LiveStreamFixture {
            channels: 2
            rate: 1000
            frequencies: [50, 120]
        }
    }

    Component {
        id: viewComponent
        LiveSignalsView {
            width: 960
            height: 720
            operatorMode: true
        }
    }

    property var view: null

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        if (view)
            view.destroy()
        view = null
        projectSession.recorder.disconnectDevice()
        tryVerify(() => !projectSession.recorder.connected && !projectSession.recorder.connecting, 20000)
    }

    function part(root, name) {
        const found = findChild(root, name)
        verify(found !== null, name + " found")
        return found
    }

    function dialogPart(dialog, name) {
        const found = findChild(dialog.contentItem, name) || findChild(dialog.footer, name)
        verify(found !== null, name + " found")
        return found
    }

    function cards() {
        const found = []
        const grid = view.compactGrid
        for (let i = 0; i < grid.children.length; ++i) {
            const row = grid.children[i]
            for (let k = 0; k < row.children.length; ++k) {
                if (row.children[k].objectName === "liveChannelCard")
                    found.push(row.children[k])
            }
        }
        return found
    }

    function type(input, text) {
        input.forceActiveFocus()
        input.selectAll()
        keyClick(Qt.Key_Delete)
        for (const ch of text)
            keyClick(ch)
    }

    function test_cards_and_record() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const folder = TestFiles.folder + "/operator-stream"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Live", false)
        verify(made.success, made.error)
        const recorder = projectSession.recorder
        const device = recorder.addStreamDevice(stream.identifier)
        verify(device !== "", recorder.errorMessage)
        verify(recorder.configureRoute("empty", device, device), recorder.errorMessage)
        verify(recorder.connectDevice(device), recorder.errorMessage)

        view = createTemporaryObject(viewComponent, testCase, { controller: recorder })
        verify(view !== null)
        tryVerify(() => recorder.receiving, 20000, "frames arrive: " + recorder.connectionStatus)
        compare(view.stateKey, JSON.stringify([String(projectSession.filePath), String(device)]))

        // Both cards read the RMS of a sine of amplitude 1.
        tryVerify(() => cards().length === 2, 20000, "cards: " + view.channelCount)
        for (const card of cards()) {
            const value = part(card, "liveChannelRms")
            tryVerify(() => value.text !== "–" && Math.abs(Number(value.text) - Math.SQRT1_2) < 1.5e-4, 20000,
                      "rms " + value.text)
            verify(card.validData)
            tryVerify(() => part(card, "signalLine").points.length >= 2, 5000)
            verify(part(card, "signalLine").points.length <= 600)
        }

        // The channels, chosen in the channel dialog once the stream reports them online.
        tryVerify(() => recorder.availableChannels.length === 2
                  && recorder.availableChannels.every(entry => entry.available === true), 20000,
                  JSON.stringify(recorder.availableChannels))
        mouseClick(part(view, "channelsButton"))
        const channels = view.channelsDialog
        tryVerify(() => channels.opened)
        mouseClick(dialogPart(channels, "selectAllButton"))
        tryCompare(recorder, "selectedChannelCount", 2)
        mouseClick(dialogPart(channels, "channelsCloseButton"))
        tryVerify(() => !channels.visible)

        // No point yet: the record button opens the options, which create one.
        const recordButton = part(view, "recordButton")
        compare(recordButton.text, "Запись…")
        tryVerify(() => recordButton.enabled)
        mouseClick(recordButton)
        const options = view.recordOptionsDialog
        tryVerify(() => options.opened)
        type(options.pointNameField, " P1 ")
        mouseClick(dialogPart(options, "createPointButton"))
        tryCompare(recorder, "currentIndex", 0)
        compare(String(recorder.currentPoint.name), "P1")
        compare(dialogPart(options, "pointLine").text, "Точка: P1")
        verify(!dialogPart(options, "pointCreationRow").visible)

        options.durationModePicker.currentIndex = 1
        type(options.durationBox.contentItem, "2")
        options.commentField.text = "Прогон"
        mouseClick(dialogPart(options, "optionsStartButton"))
        tryVerify(() => recorder.recording, 20000, "recording: " + recorder.status)
        tryVerify(() => !options.visible)
        compare(recorder.measurementPreferences.durationMode, "custom")
        compare(recorder.measurementPreferences.durationSeconds, 2)
        compare(recorder.measurementPreferences.comment, "Прогон")
        compare(recordButton.text, "Остановить")
        tryVerify(() => !recorder.recording, 30000, "saved: " + recorder.status)

        const path = String(recorder.recordPath)
        const pointUuid = String(recorder.currentPoint.uuid).replace(/[{}]/g, "")
        verify(pointUuid !== "")
        const folderOfPoint = path.substring(0, path.lastIndexOf("/"))
        compare(folderOfPoint.replace(/[{}]/g, ""), folder + "/Live/records/" + pointUuid)
        verify(/\.wav$/i.test(path), path)
        verify(TestFiles.read(path).isFile, path)
        compare(recorder.durationSeconds, 2)
        compare(recordButton.text, "Начать запись")
    }
}
