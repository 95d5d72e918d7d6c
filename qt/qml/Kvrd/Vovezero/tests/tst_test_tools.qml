import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero.Testing

// The helpers of the tests themselves: the default locale, the settings store
// by group, the window count, the Escape filter as main installs it, files in
// Windows-1251 and sine recordings through the system's WAV writer.
TestCase {
    id: testCase

    name: "TestTools"
    when: windowShown

    RealProjectSession {
        id: realSession
    }

    Component {
        id: windowComponent

        Window {
            property int restores: 0

            width: 120
            height: 80

            function restoreExpandedPanel() {
                restores += 1
                return true
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        testTools.setDefaultLocale("C")
        testTools.removeEscapeFilter()
    }

    function test_default_locale() {
        compare(testTools.setDefaultLocale("ru_RU"), "ru_RU")
        compare(Qt.locale().name, "ru_RU")
        compare(Qt.locale().decimalPoint, ",")
        compare(testTools.setDefaultLocale("C"), "C")
        compare(Qt.locale().decimalPoint, ".")
    }

    function test_setting_by_group() {
        testTools.setSetting("appearance/themeMode", "dark")
        compare(testTools.setting("appearance", "themeMode"), "dark")
        compare(testTools.setting("appearance/themeMode"), "dark")
        compare(testTools.setting("appearance", "missing"), undefined)
        testTools.removeSetting("appearance/themeMode")
    }

    function test_window_count() {
        const before = testTools.windowCount()
        const w = createTemporaryObject(windowComponent, testCase)
        compare(testTools.windowCount(), before, "a hidden window does not count")
        w.show()
        tryCompare(w, "visible", true)
        compare(testTools.windowCount(), before + 1)
        w.hide()
        compare(testTools.windowCount(), before)
    }

    Component {
        id: swapSpyComponent
        SignalSpy {
            signalName: "frameSwapped"
        }
    }

    Component {
        id: looseItemComponent
        Item {}
    }

    // waitForFrame ends on a frame swapped after the call, and answers false
    // at once for an item without a window.
    function test_wait_for_frame() {
        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        const spy = createTemporaryObject(swapSpyComponent, testCase, { target: w })
        verify(testTools.waitForFrame(w.contentItem, 5000))
        verify(spy.count >= 1, "a frame was swapped")
        const loose = createTemporaryObject(looseItemComponent, null)
        verify(loose !== null)
        compare(testTools.waitForFrame(loose, 5000), false)
        compare(testTools.waitForFrame(null, 5000), false)
    }

    function test_escape_filter() {
        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        w.requestActivate()
        tryCompare(w, "active", true)
        verify(testTools.installEscapeFilter(w))
        keyClick(Qt.Key_Escape)
        compare(w.restores, 1)
        testTools.removeEscapeFilter()
        keyClick(Qt.Key_Escape)
        compare(w.restores, 1)
        verify(!testTools.installEscapeFilter(null))
    }

    function test_windows_1251() {
        const url = String(Qt.resolvedUrl("data/windows1251.txt"))
        const file = TestFiles.readWindows1251(decodeURIComponent(url.substring("file://".length)))
        verify(file.isFile)
        compare(file.size, 18)
        compare(file.text, "Точка №1 — ёЁ «Ґ»\n")
        compare(TestFiles.readWindows1251(TestFiles.folder + "/missing.txt").exists, false)
    }

    function test_sine_recording() {
        const path = TestFiles.folder + "/recordings/sine"
        verify(TestFiles.writeSineRecording(path, 2, 1000, 0.5, [50, 120]))
        verify(TestFiles.read(path + ".wav").isFile)
        const info = realSession.inspectRecordFile(TestFiles.url(path + ".wav"))
        verify(info.success, info.error)
        compare(info.channelCount, 2)
        compare(info.rate, 1000)
        // Two channels of 500 float samples behind the header.
        verify(info.size > 2 * 500 * 4, info.size)
        verify(!TestFiles.writeSineRecording(path, 0, 1000, 0.5, [50]))
    }
}
