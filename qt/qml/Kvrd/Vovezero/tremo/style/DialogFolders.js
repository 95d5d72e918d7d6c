.pragma library

// The folder in which the program's file and folder dialogs open: the open
// project's folder, else the folder used last in this run (kept by
// FileDialogSupport), else the home folder; never the process's working
// folder.

// The folder of a file URL, or the URL itself when it names a folder
// (`isFolder`); "" for anything that is not a local URL.
function folderOf(url, isFolder) {
    let text = String(url === undefined || url === null ? "" : url)
    if (!text.startsWith("file:///"))
        return ""
    text = text.replace(/\/+$/, "")
    if (isFolder)
        return text === "file:" ? "file:///" : text
    const cut = text.lastIndexOf("/")
    return cut <= "file://".length ? "file:///" : text.substring(0, cut)
}

// The project's folder as a URL while the session has a project loaded.
function projectFolder(session) {
    if (!session || session.loaded !== true)
        return ""
    const path = String(session.filePath === undefined || session.filePath === null ? "" : session.filePath)
    if (path === "")
        return ""
    const url = path.startsWith("file:") ? path : "file://" + path.split("/").map(encodeURIComponent).join("/")
    return folderOf(url, false)
}

function startFolder(session, lastFolder, homeFolder) {
    const project = projectFolder(session)
    if (project !== "")
        return project
    const last = String(lastFolder === undefined || lastFolder === null ? "" : lastFolder)
    return last !== "" ? last : String(homeFolder)
}
