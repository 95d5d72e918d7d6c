.pragma library
.import "MeasurementFormat.js" as MeasurementFormat

// The one text form of band and sideband readings: "-" for a value that is
// not a finite number; three significant digits without an exponent for a
// magnitude below 0.01 (but not 0) or from 10000 up; otherwise three decimals
// below 10 and two decimals from 10 up. Never throws.
function reading(value) {
    const number = Number(value)
    if (!isFinite(number))
        return "-"
    const magnitude = Math.abs(number)
    if ((magnitude > 0 && magnitude < 0.01) || magnitude >= 10000)
        return MeasurementFormat.decimal(number, 3)
    return number.toFixed(magnitude < 10 ? 3 : 2)
}
