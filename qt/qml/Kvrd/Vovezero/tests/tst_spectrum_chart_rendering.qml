import QtTest
TestCase {
    name: "tst_spectrum_chart_rendering"
}
