import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The live oscilloscope's channel choices for its combo boxes: a frame of
// new samples on the same channels leaves them as they are (no change, so
// the boxes keep their list), while a new name, port or channel gives the
// new choices, each port as the channel has it.
TestCase {
    id: testCase
    name: "LiveScopeChoices"
    when: windowShown
    visible: true
    width: 900
    height: 760

    Component {
        id: scopeComponent
        LiveOscilloscope {
            width: 860
            height: 720
            standScope: true
            frequencyDomain: true
        }
    }

    Component {
        id: controllerComponent
        FakeRecorderController {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function frame(port, name, level) {
        const samples = []
        for (let i = 0; i < 33; ++i)
            samples.push({ x: i * 10, y: level + i / 100 })
        return { port: port, name: name, unit: "g", valid: true, samples: samples, resolution: 10,
                 maximumFrequency: 320, minimum: 0, maximum: level + 1 }
    }

    function test_choices() {
        const controller = createTemporaryObject(controllerComponent, testCase)
        controller.receiving = true
        controller.connected = true
        const scope = createTemporaryObject(scopeComponent, testCase,
                                            { controller: controller, channels: [frame(0, "A", 1), frame("3", "B", 2)] })
        verify(scope !== null)
        const spy = createTemporaryObject(spyComponent, testCase, { target: scope, signalName: "channelChoicesChanged" })
        compare(scope.channelChoices, [{ text: "A", port: 0 }, { text: "B", port: "3" }])
        scope.channels = [frame(0, "A", 5), frame("3", "B", 7)]
        scope.channels = [frame(0, "A", 6), frame("3", "B", 8)]
        compare(spy.count, 0)
        compare(scope.channelChoices[1].port, "3")
        scope.channels = [frame(0, "A", 6), frame("3", "Вход 4", 8)]
        compare(spy.count, 1)
        compare(scope.channelChoices, [{ text: "A", port: 0 }, { text: "Вход 4", port: "3" }])
        scope.channels = [frame(0, "A", 6), frame(4, "Вход 4", 8), frame(5, "", 1)]
        compare(spy.count, 2)
        compare(scope.channelChoices, [{ text: "A", port: 0 }, { text: "Вход 4", port: 4 }, { text: "Канал", port: 5 }])
    }
}
