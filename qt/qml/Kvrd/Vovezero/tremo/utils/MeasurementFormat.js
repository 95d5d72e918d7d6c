.pragma library

// Display texts of measured values: a chosen number of significant digits,
// never an exponent, no trailing zeros, "." as the decimal point, "-" as the
// minus sign and an en dash for every value that is not a finite number.
// Pure functions; they never throw.

const notANumberText = "\u2013"

// Plain digits of Number#toString's text of a non-negative finite double, which
// uses an exponent below 1e-6 and from 1e21 on.
function expandExponent(text) {
    const e = text.indexOf("e")
    if (e < 0)
        return text
    const mantissa = text.slice(0, e)
    const point = mantissa.indexOf(".")
    const digits = point < 0 ? mantissa : mantissa.slice(0, point) + mantissa.slice(point + 1)
    const position = parseInt(text.slice(e + 1), 10) + 1
    if (position <= 0)
        return "0." + "0".repeat(-position) + digits
    if (position >= digits.length)
        return digits + "0".repeat(position - digits.length)
    return digits.slice(0, position) + "." + digits.slice(position)
}

// `value` with `precision` significant digits (1 to 17, truncated), or the
// shortest digits of the value itself when the precision is absent. A
// precision that is not a number counts as absent.
function decimal(value, precision) {
    const x = Number(value)
    if (!isFinite(x))
        return notANumberText
    const magnitude = Math.abs(x)
    let rounded = magnitude
    const p = precision === undefined ? NaN : Number(precision)
    if (!isNaN(p)) {
        // toPrecision rounds on the exact double with ties away from zero.
        const r = Number(magnitude.toPrecision(Math.trunc(Math.max(1, Math.min(17, p)))))
        if (isFinite(r))
            rounded = r
    }
    const text = expandExponent(String(rounded))
    return x < 0 ? "-" + text : text
}

// An axis label: the last shown digit one decade below the step's leading
// decade; six digits for a zero value or an unusable step.
function tick(value, step) {
    const s = Number(step)
    if (!value || !(isFinite(s) && s > 0))
        return decimal(value, 6)
    const p = Math.floor(Math.log10(Math.abs(Number(value)))) + 2 - Math.floor(Math.log10(s))
    return decimal(value, p)
}
