import QtQuick
import QtTest

// The root-context properties that the program gives the UI, as a test file's
// engine sees them through the runner's setup.
TestCase {
    name: "RootContext"

    function init() {
        failOnWarning(/.?/)
    }

    function test_names_in_order() {
        compare(testRootContextNames, ["kvrdProfiler", "applicationDisplayName", "kvrdPerformanceTiming",
                                       "projectSession", "applicationLog", "kvrd",
                                       "applicationVersionNumber", "applicationBuildNumber",
                                       "applicationVersionYear"])
    }

    function test_values_data() {
        return [
            { tag: "applicationDisplayName", value: applicationDisplayName,
              expected: "KVRd-Vovezero-1.4.1-build-19", type: "string" },
            { tag: "kvrdPerformanceTiming", value: kvrdPerformanceTiming, expected: false, type: "boolean" },
            { tag: "applicationVersionNumber", value: applicationVersionNumber, expected: "1.4.1", type: "string" },
            { tag: "applicationBuildNumber", value: applicationBuildNumber, expected: 19, type: "number" },
            { tag: "applicationVersionYear", value: applicationVersionYear, expected: 2026, type: "number" }
        ]
    }

    function test_values(row) {
        compare(typeof row.value, row.type)
        compare(row.value, row.expected)
    }

    // An object name holds the support folder's fake of that name, or null.
    function test_objects_data() {
        return [
            { tag: "kvrdProfiler", value: kvrdProfiler },
            { tag: "projectSession", value: projectSession },
            { tag: "applicationLog", value: applicationLog },
            { tag: "kvrd", value: kvrd }
        ]
    }

    function test_objects(row) {
        if (row.value !== null)
            compare(row.value.objectName, row.tag)
    }

    function test_profiler_fake_is_given() {
        verify(kvrdProfiler !== null)
        compare(kvrdProfiler.enabled, false)
        compare(kvrdProfiler.begin(), -1)
    }
}
