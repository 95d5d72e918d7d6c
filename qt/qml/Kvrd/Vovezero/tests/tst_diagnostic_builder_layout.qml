import QtQuick
import QtTest
import Kvrd.Vovezero

TestCase {
    name: "DiagnosticBuilderLayout"
    function test_placeholder() {
    }
}
