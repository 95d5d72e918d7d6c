import QtTest
TestCase {
    name: "tst_spectrum_chart_real_previews"
}
