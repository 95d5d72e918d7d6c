import QtQml

// The scripted answers of a fake. Every call that the fake passes on is
// logged in `calls` as {name, args}. A synchronous member answers
// now(name, args): the test's reply of `replies[name]`, else the fake's
// `defaults[name]` (a value, or a function of the arguments that answers one).
//
// An asynchronous member answers request(kind, args): a request id as the real
// object makes it (a UUID without braces), and the reply of the kind, found as
// above, on a later event-loop turn through the owner's `deliver(kind,
// requestId, reply)`, which emits the real object's signal. A test scripts the
// answers of a kind with `held[kind] = true`: its requests wait in `pending`
// until answer(id, reply) or fail(id, code, text), in any order, more than once
// or never. Replies are copied, so that a test keeps its own.
QtObject {
    id: answers

    // Set by the owner.
    property var deliver: null
    // The shape of the error reply of fail(requestId, code, text): the
    // bridge's envelope ({ok: false, errorCode, errorMessage}) or, with
    // "success", the session's {success: false, error}.
    property string errorStyle: "envelope"
    property var defaults: ({})

    // Set by the test.
    property var replies: ({})
    property var held: ({})

    property var calls: []
    // Every asynchronous request, oldest first, as {kind, requestId, args}.
    property var requests: []
    // The held requests not answered yet.
    property var pending: []
    // Answers due on the next turn, as {kind, requestId, reply}.
    property var due: []

    readonly property Timer turn: Timer {
        interval: 0
        onTriggered: answers.flush()
    }

    function reset() {
        replies = {}
        held = {}
        calls = []
        requests = []
        pending = []
        due = []
        turn.stop()
    }

    function callsOf(name) {
        return calls.filter(call => call.name === name)
    }

    function log(name, args) {
        calls = calls.concat([{ name: name, args: args }])
    }

    function copy(value) {
        return value === undefined || value === null || typeof value !== "object"
               ? value : JSON.parse(JSON.stringify(value))
    }

    function replyOf(name, args) {
        const scripted = Object.prototype.hasOwnProperty.call(replies, name) ? replies[name] : defaults[name]
        return typeof scripted === "function" ? copy(scripted.apply(null, args || [])) : copy(scripted)
    }

    function now(name, args) {
        log(name, args)
        return replyOf(name, args)
    }

    function newId() {
        const hex = "0123456789abcdef"
        let text = ""
        for (let i = 0; i < 32; ++i) {
            let digit = Math.floor(Math.random() * 16)
            if (i === 12)
                digit = 4
            else if (i === 16)
                digit = 8 + (digit & 3)
            text += hex[digit]
            if (i === 7 || i === 11 || i === 15 || i === 19)
                text += "-"
        }
        return text
    }

    function request(kind, args) {
        log(kind, args)
        const entry = { kind: kind, requestId: newId(), args: args }
        requests = requests.concat([entry])
        if (held[kind])
            pending = pending.concat([entry])
        else
            queue(kind, entry.requestId, replyOf(kind, args))
        return entry.requestId
    }

    function requestsOf(kind) {
        return requests.filter(entry => entry.kind === kind)
    }

    function lastRequest(kind) {
        const list = requestsOf(kind)
        return list.length > 0 ? list[list.length - 1] : null
    }

    function find(requestId) {
        for (let i = requests.length - 1; i >= 0; --i) {
            if (requests[i].requestId === requestId)
                return requests[i]
        }
        return null
    }

    // Answers the request on the next turn: with `reply`, or the kind's reply
    // when it is undefined. False for an id that was never handed out.
    function answer(requestId, reply) {
        const entry = find(String(requestId))
        if (!entry)
            return false
        pending = pending.filter(item => item.requestId !== entry.requestId)
        queue(entry.kind, entry.requestId, reply === undefined ? replyOf(entry.kind, entry.args) : copy(reply))
        return true
    }

    function errorReply(code, text) {
        return errorStyle === "success" ? { success: false, error: String(text) }
                                        : { ok: false, errorCode: String(code), errorMessage: String(text) }
    }

    function fail(requestId, code, text) {
        return answer(requestId, errorReply(code, text))
    }

    // Answers every held request of the kind, oldest first.
    function answerAll(kind) {
        pending.filter(entry => entry.kind === kind).forEach(entry => answer(entry.requestId))
    }

    // Replaces the replies still due or held of the kind with `reply`.
    function replaceDue(kind, reply) {
        due = due.map(item => item.kind === kind ? { kind: kind, requestId: item.requestId, reply: copy(reply) }
                                                  : item)
        pending.filter(entry => entry.kind === kind).forEach(entry => answer(entry.requestId, reply))
    }

    // replaceDue for the one request of that id.
    function replaceDueRequest(requestId, reply) {
        due = due.map(item => item.requestId === requestId ? { kind: item.kind, requestId: requestId, reply: copy(reply) }
                                                          : item)
        pending.filter(entry => entry.requestId === requestId).forEach(entry => answer(entry.requestId, reply))
    }

    function queue(kind, requestId, reply) {
        due = due.concat([{ kind: kind, requestId: requestId, reply: reply }])
        if (!turn.running)
            turn.start()
    }

    function flush() {
        const now = due
        due = []
        for (let i = 0; i < now.length; ++i) {
            if (deliver)
                deliver(now[i].kind, now[i].requestId, now[i].reply)
        }
    }
}
