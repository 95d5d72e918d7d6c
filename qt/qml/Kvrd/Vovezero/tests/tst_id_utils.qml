import QtQuick
import QtTest
import Kvrd.Vovezero

// Marker identifiers: their text form, the digest they come from, and the one
// counter that every component of the engine shares.
TestCase {
    id: testCase
    name: "IdUtils"

    readonly property var uuidPattern: /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-8[0-9a-f]{3}-[0-9a-f]{12}$/

    function init() {
        failOnWarning(/.*/)
    }

    // The identifier that the digest of `text` gives.
    function fromDigest(text) {
        var d = Qt.md5(text)
        return d.substr(0, 8) + "-" + d.substr(8, 4) + "-4" + d.substr(13, 3) + "-8" + d.substr(17, 3) + "-"
                + d.substr(20, 12)
    }

    // The identifier must be the digest of one of the times read around the call.
    function verifyDigest(id, namespace, sequence, before, after) {
        for (var t = before; t <= after; ++t) {
            if (id === fromDigest(namespace + "|" + IdUtils.sessionSeed + "|" + t + "|" + sequence))
                return
        }
        fail("not the digest of " + namespace + " at " + before + ".." + after + " #" + sequence + ": " + id)
    }

    function test_text_form_and_digest_data() {
        return [
            { tag: "band", namespace: "band", digested: "band" },
            { tag: "harmonic", namespace: "harmonic", digested: "harmonic" },
            { tag: "absent", namespace: undefined, digested: "item" },
            { tag: "null", namespace: null, digested: "item" },
            { tag: "empty", namespace: "", digested: "item" },
            { tag: "non-ASCII as UTF-8", namespace: "гармоника", digested: "гармоника" }
        ]
    }

    function test_text_form_and_digest(row) {
        var before = Date.now()
        var id = IdUtils.createUuid(row.namespace)
        var after = Date.now()
        var sequence = IdUtils.sequence
        compare(typeof id, "string")
        compare(id.length, 36)
        verify(uuidPattern.test(id), id)
        compare(id.charAt(14), "4")
        compare(id.charAt(19), "8")
        verifyDigest(id, row.digested, sequence, before, after)
    }

    function test_session_seed_is_the_load_time() {
        compare(typeof IdUtils.sessionSeed, "number")
        verify(IdUtils.sessionSeed <= Date.now())
        verify(IdUtils.sessionSeed > Date.now() - 600000)
    }

    // However many of the calls share a millisecond (most, on a machine of
    // any speed), every identifier differs.
    function test_calls_in_one_millisecond_differ() {
        var seen = Object.create(null)
        var first = IdUtils.sequence
        for (var i = 0; i < 1000; ++i) {
            var id = IdUtils.createUuid("band")
            verify(!(id in seen), "repeated " + id)
            seen[id] = true
        }
        compare(IdUtils.sequence, (first + 1000) >>> 0)
    }

    function test_sequence_wraps_at_two_to_the_32() {
        var saved = IdUtils.sequence
        IdUtils.sequence = 4294967295
        var before = Date.now()
        var id = IdUtils.createUuid("modulation")
        var after = Date.now()
        compare(IdUtils.sequence, 0)
        verifyDigest(id, "modulation", 0, before, after)
        IdUtils.createUuid("modulation")
        compare(IdUtils.sequence, 1)
        IdUtils.sequence = saved
    }

    // Components created apart (also from a text of their own) import the
    // same instance, so one counter advances for both.
    Component {
        id: maker
        QtObject {
            function make() {
                return IdUtils.createUuid("harmonic")
            }
        }
    }

    function test_components_share_one_counter() {
        var first = maker.createObject(null)
        var second = Qt.createQmlObject("import QtQml; import Kvrd.Vovezero; QtObject {"
                                        + " function make() { return IdUtils.createUuid('harmonic') }"
                                        + " function sequence() { return IdUtils.sequence } }", testCase)
        var start = IdUtils.sequence
        first.make()
        compare(second.sequence(), start + 1)
        second.make()
        compare(IdUtils.sequence, start + 2)
        first.destroy()
        second.destroy()
    }

    function test_ensure_uuid_data() {
        return [
            { tag: "blanks around", value: "  abc-1 \t", expected: "abc-1" },
            { tag: "number 0", value: 0, expected: "0" },
            { tag: "false", value: false, expected: "false" },
            { tag: "kept as is", value: "2f1c", expected: "2f1c" },
            { tag: "blanks only", value: " \t\n ", expected: null },
            { tag: "empty", value: "", expected: null },
            { tag: "null", value: null, expected: null },
            { tag: "undefined", value: undefined, expected: null }
        ]
    }

    function test_ensure_uuid(row) {
        var start = IdUtils.sequence
        var before = Date.now()
        var result = IdUtils.ensureUuid(row.value, "band")
        var after = Date.now()
        compare(typeof result, "string")
        if (row.expected !== null) {
            compare(result, row.expected)
            compare(IdUtils.sequence, start)
        } else {
            compare(IdUtils.sequence, start + 1)
            verifyDigest(result, "band", start + 1, before, after)
        }
    }
}
