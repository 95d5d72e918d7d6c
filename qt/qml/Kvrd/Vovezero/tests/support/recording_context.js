.pragma library

// A stand-in for a Canvas Context2D that records every call with the state it
// was drawn in, so that chart tests can read back what a painter drew.
// `ops` holds {op, args, fillStyle, strokeStyle, lineWidth, font, textAlign,
// textBaseline}; `paths` the stroked or filled paths as lists of sub-paths of
// points, each with the state of its stroke or fill. `measureText` answers
// `measure(text, font)` when that is given (a real context's width, say), else
// 0.6 of the font's pixel size for each character.
function create(measure) {
    const state = { fillStyle: "", strokeStyle: "", lineWidth: 1, font: "", textAlign: "start",
                    textBaseline: "alphabetic" }
    const recorder = { ops: [], paths: [] }
    let current = []
    const record = (op, args) => {
        recorder.ops.push({ op: op, args: args, fillStyle: state.fillStyle, strokeStyle: state.strokeStyle,
                            lineWidth: state.lineWidth, font: state.font, textAlign: state.textAlign,
                            textBaseline: state.textBaseline })
    }
    for (const key of Object.keys(state)) {
        Object.defineProperty(recorder, key, {
            get: () => state[key],
            set: value => { state[key] = value }
        })
    }
    // Back to the default state; counted in `resets`, not recorded as an op.
    recorder.resets = 0
    recorder.reset = () => {
        state.fillStyle = ""
        state.strokeStyle = ""
        state.lineWidth = 1
        state.font = ""
        state.textAlign = "start"
        state.textBaseline = "alphabetic"
        ++recorder.resets
    }
    recorder.clearRect = (x, y, w, h) => record("clearRect", [x, y, w, h])
    recorder.fillRect = (x, y, w, h) => record("fillRect", [x, y, w, h])
    recorder.strokeRect = (x, y, w, h) => record("strokeRect", [x, y, w, h])
    recorder.fillText = (text, x, y) => record("fillText", [text, x, y])
    recorder.measureText = text => {
        const pixels = Number((/(\d+(?:\.\d+)?)px/.exec(state.font) || [0, 10])[1])
        return { width: measure ? measure(String(text), state.font) : 0.6 * pixels * String(text).length }
    }
    recorder.beginPath = () => {
        current = []
        record("beginPath", [])
    }
    recorder.moveTo = (x, y) => {
        current.push([[x, y]])
        record("moveTo", [x, y])
    }
    recorder.lineTo = (x, y) => {
        if (current.length === 0)
            current.push([])
        current[current.length - 1].push([x, y])
        record("lineTo", [x, y])
    }
    recorder.arc = (x, y, r, a0, a1) => {
        current.push([["arc", x, y, r]])
        record("arc", [x, y, r, a0, a1])
    }
    const finish = kind => {
        recorder.paths.push({ kind: kind, subpaths: current.slice(), strokeStyle: state.strokeStyle,
                              fillStyle: state.fillStyle, lineWidth: state.lineWidth })
        record(kind, [])
    }
    recorder.stroke = () => finish("stroke")
    recorder.fill = () => finish("fill")
    recorder.opsOf = name => recorder.ops.filter(entry => entry.op === name)
    recorder.texts = () => recorder.opsOf("fillText").map(entry => entry.args[0])
    return recorder
}
