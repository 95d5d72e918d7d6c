.pragma library

// Identifiers of markers and modulations: the text form of a version 4 UUID,
// derived from an MD5 digest of the namespace, the session seed, the time and a
// counter. The library is one instance per UI engine, so `sequence` is shared by
// every component and two identifiers of one millisecond still differ.

var sequence = 0
var sessionSeed = Date.now()

function createUuid(namespace) {
    sequence = (sequence + 1) >>> 0
    var name = namespace === undefined || namespace === null || String(namespace) === "" ? "item"
                                                                                          : String(namespace)
    var digest = Qt.md5(name + "|" + sessionSeed + "|" + Date.now() + "|" + sequence)
    return digest.substring(0, 8) + "-" + digest.substring(8, 12) + "-4" + digest.substring(13, 16) + "-8"
            + digest.substring(17, 20) + "-" + digest.substring(20, 32)
}

// `value` as trimmed text, or a new identifier when that is empty.
function ensureUuid(value, namespace) {
    var text = value === undefined || value === null ? "" : String(value).trim()
    return text !== "" ? text : createUuid(namespace)
}
