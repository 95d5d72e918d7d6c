.pragma library

// The text a folder or file URL is shown as: a local URL as its percent-decoded
// path with the leading "/" (the undecoded path after a malformed escape), any
// other URL as it stands.
function localPath(url) {
    const text = String(url)
    if (!text.startsWith("file://"))
        return text
    const path = text.substring("file://".length)
    try {
        return decodeURIComponent(path)
    } catch (error) {
        return path
    }
}
