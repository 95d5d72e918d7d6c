.pragma library

// Text colour on a filled surface by the sRGB relative luminance of WCAG:
// dark text above 0.179, white text up to it.

function linearise(c) {
    return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4)
}

// Relative luminance of red, green and blue given as fractions from 0 to 1.
function relativeLuminance(r, g, b) {
    return 0.2126 * linearise(r) + 0.7152 * linearise(g) + 0.0722 * linearise(b)
}

function textColorForLuminance(luminance) {
    return luminance > 0.179 ? "#202124" : "#FFFFFF"
}
