import QtQuick
import QtTest
import "qrc:/qt/qml/Kvrd/Vovezero/tremo/utils/WindowGeometry.js" as Geometry

// The window geometry maths: first size, fitting into an area, carrying a
// geometry between areas, and the value checks that keep damaged records from
// reaching a window.
TestCase {
    name: "WindowGeometry"

    readonly property var hd: ({ x: 0, y: 0, width: 1280, height: 720 })
    // The usable area of the tests' second screen.
    readonly property var secondary: ({ x: 1928, y: 40, width: 1264, height: 752, name: "Secondary" })

    function init() {
        failOnWarning(/.?/)
    }

    function test_reference_area() {
        compare(Geometry.referenceArea, { x: 0, y: 0, width: 1920, height: 1040 })
    }

    // args are the function's arguments in order.
    function test_fit_data() {
        return [
            { tag: "initial: reference size on the reference area", fn: "initial",
              args: [1000, 700, Geometry.referenceArea, 0, 0, true], result: { x: 460, y: 170, width: 1000, height: 700 } },
            { tag: "initial: scaled to a smaller area, centred", fn: "initial",
              args: [1000, 700, hd, 0, 0, true], result: { x: 307, y: 118, width: 667, height: 485 } },
            { tag: "initial: height not scaled", fn: "initial",
              args: [1000, 700, hd, 0, 0, false], result: { x: 307, y: 10, width: 667, height: 700 } },
            { tag: "initial: raised to the minimum size", fn: "initial",
              args: [1000, 700, hd, 800, 600, true], result: { x: 240, y: 60, width: 800, height: 600 } },
            { tag: "initial: on an offset area", fn: "initial",
              args: [1000, 700, secondary, 0, 0, true], result: { x: 2231, y: 163, width: 658, height: 506 } },
            { tag: "bounded: no position and no size takes the fallback, centred", fn: "bounded",
              args: [{}, hd, 0, 0], result: { x: 320, y: 140, width: 640, height: 440 } },
            { tag: "bounded: far edge pulled in, then the near edge", fn: "bounded",
              args: [{ x: 1000, y: -50, width: 500, height: 300 }, hd, 0, 0],
              result: { x: 780, y: 0, width: 500, height: 300 } },
            { tag: "bounded: missing size takes the minimum", fn: "bounded",
              args: [{ x: 10, y: 20 }, hd, 300, 200], result: { x: 10, y: 20, width: 300, height: 200 } },
            { tag: "bounded: minimum larger than the area is capped to it", fn: "bounded",
              args: [{ x: 0, y: 0, width: 1400, height: 500 }, secondary, 1500, 800],
              result: { x: 1928, y: 40, width: 1264, height: 752 } },
            { tag: "bounded: larger than the area shrinks to it", fn: "bounded",
              args: [{ x: 5, y: 5, width: 4000, height: 3000 }, hd, 0, 0],
              result: { x: 0, y: 0, width: 1280, height: 720 } },
            { tag: "bounded: halves round towards +infinity, also below 0", fn: "bounded",
              args: [{ width: 499, height: 49 }, { x: -1001, y: -11, width: 1000, height: 100 }, 0, 0],
              result: { x: -750, y: 15, width: 499, height: 49 } },
            { tag: "bounded: size rounded before the position is computed", fn: "bounded",
              args: [{ x: 900, y: 0, width: 400.5, height: 100.5 }, hd, 0, 0],
              result: { x: 879, y: 0, width: 401, height: 101 } },
            { tag: "bounded: damaged record and minimums", fn: "bounded",
              args: [{ x: "abc", y: null, width: -3, height: Infinity }, hd, NaN, "x"],
              result: { x: 320, y: 140, width: 640, height: 440 } },
            { tag: "bounded: numbers as texts", fn: "bounded",
              args: [{ x: "10", y: " 20 ", width: "300", height: "200" }, hd, 0, 0],
              result: { x: 10, y: 20, width: 300, height: 200 } },
            { tag: "bounded: without an area only the size rules hold", fn: "bounded",
              args: [{ x: 12.4, width: 100 }, {}, 300, 0], result: { x: 12, y: 0, width: 300, height: 440 } },
            { tag: "bounded: no record at all", fn: "bounded",
              args: [undefined, hd, 0, 0], result: { x: 320, y: 140, width: 640, height: 440 } },
            { tag: "mapped: carried in proportion", fn: "mapped",
              args: [{ x: 100, y: 100, width: 960, height: 520 }, Geometry.referenceArea, hd, 0, 0],
              result: { x: 67, y: 69, width: 640, height: 360 } },
            { tag: "mapped: between offset areas", fn: "mapped",
              args: [{ x: 2560, y: 416, width: 632, height: 376 }, secondary,
                     { x: 8, y: 40, width: 1904, height: 1032 }, 0, 0],
              result: { x: 960, y: 556, width: 952, height: 516 } },
            { tag: "mapped: then fitted with the minimum size", fn: "mapped",
              args: [{ x: 0, y: 0, width: 960, height: 520 }, Geometry.referenceArea, hd, 700, 400],
              result: { x: 0, y: 0, width: 700, height: 400 } },
            { tag: "mapped: invalid source only fits", fn: "mapped",
              args: [{ x: 5000, y: 5000, width: 100, height: 100 }, { x: 0, y: 0, width: 0, height: 10 }, hd, 0, 0],
              result: { x: 1180, y: 620, width: 100, height: 100 } },
            { tag: "mapped: missing position centred, missing size falls back", fn: "mapped",
              args: [{ width: "wide" }, Geometry.referenceArea, hd, 0, 0],
              result: { x: 320, y: 140, width: 640, height: 440 } }
        ]
    }

    function test_fit(row) {
        compare(Geometry[row.fn].apply(null, row.args), row.result)
    }

    function test_same_area_data() {
        return [
            { tag: "names differ", first: { x: 8, y: 40, width: 1904, height: 1032, name: "A" },
              second: { x: 8, y: 40, width: 1904, height: 1032, name: "B" }, same: true },
            { tag: "no names", first: hd, second: { x: 0, y: 0, width: 1280, height: 720 }, same: true },
            { tag: "width differs", first: hd, second: { x: 0, y: 0, width: 1281, height: 720 }, same: false },
            { tag: "x differs", first: hd, second: { x: 1, y: 0, width: 1280, height: 720 }, same: false },
            { tag: "number and text", first: hd, second: { x: 0, y: 0, width: "1280", height: 720 }, same: false },
            { tag: "two equal invalid areas", first: { x: 0, y: 0, width: 0, height: 0 },
              second: { x: 0, y: 0, width: 0, height: 0 }, same: false },
            { tag: "one missing", first: hd, second: undefined, same: false },
            { tag: "two empty maps", first: {}, second: {}, same: false }
        ]
    }

    function test_same_area(row) {
        compare(Geometry.sameArea(row.first, row.second), row.same)
    }

    function test_positive_data() {
        return [
            { tag: "positive number", value: 3.5, result: 3.5 },
            { tag: "number text", value: "12", result: 12 },
            { tag: "number text with spaces", value: " 8 ", result: 8 },
            { tag: "zero", value: 0, result: 7 },
            { tag: "negative", value: -5, result: 7 },
            { tag: "NaN", value: NaN, result: 7 },
            { tag: "Infinity", value: Infinity, result: 7 },
            { tag: "-Infinity", value: -Infinity, result: 7 },
            { tag: "Infinity text", value: "Infinity", result: 7 },
            { tag: "word", value: "abc", result: 7 },
            { tag: "blank text", value: " ", result: 7 },
            { tag: "null", value: null, result: 7 },
            { tag: "undefined", value: undefined, result: 7 },
            { tag: "true", value: true, result: 7 },
            { tag: "array", value: [5], result: 7 },
            { tag: "object", value: { valueOf: () => 5 }, result: 7 }
        ]
    }

    function test_positive(row) {
        compare(Geometry.positive(row.value, 7), row.result)
    }

    function test_valid_area_data() {
        return [
            { tag: "area", area: { x: -1920, y: 0, width: 1, height: 1 }, valid: true },
            { tag: "without a name", area: hd, valid: true },
            { tag: "undefined", area: undefined, valid: false },
            { tag: "null", area: null, valid: false },
            { tag: "empty map", area: {}, valid: false },
            { tag: "text", area: "0,0,100,100", valid: false },
            { tag: "zero width", area: { x: 0, y: 0, width: 0, height: 10 }, valid: false },
            { tag: "negative height", area: { x: 0, y: 0, width: 10, height: -1 }, valid: false },
            { tag: "NaN x", area: { x: NaN, y: 0, width: 10, height: 10 }, valid: false },
            { tag: "infinite y", area: { x: 0, y: Infinity, width: 10, height: 10 }, valid: false },
            { tag: "infinite width", area: { x: 0, y: 0, width: Infinity, height: 10 }, valid: false },
            { tag: "width as text", area: { x: 0, y: 0, width: "10", height: 10 }, valid: false },
            { tag: "missing y", area: { x: 0, width: 10, height: 10 }, valid: false }
        ]
    }

    function test_valid_area(row) {
        compare(!!Geometry.validArea(row.area), row.valid)
    }
}
