import QtQuick
import QtTest

TestCase {
    name: "RecordDelegate"
}
