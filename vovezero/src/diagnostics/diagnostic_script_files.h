#pragma once

// Diagnostic script files of the builder: writing a generated script into the
// open project's "scripts" folder or into a chosen local folder, and reading
// the builder model back out of a script.
//
// A generated script carries its model in a comment: "/* KVRD_BUILDER_MODEL",
// a line break, the model as a JSON object, a line break and
// "KVRD_BUILDER_MODEL_END */". The reader takes the first begin marker
// anywhere in the file and the first end marker after it; the trimmed bytes
// between them are the model. A model is accepted with an integral
// `schemaVersion` of 2 to 8 and an array `blocks`; its other keys pass back
// unchanged.
//
// Script names. The caller's name is trimmed, one ".js" in any letter case is
// removed and the rest trimmed again; the file is always "<name>.js". Refused:
// an empty name; ".", "..", a name ending in a full stop or a space, or one
// holding any of < > : " / \ | ? * or a control character U+0000..U+001F;
// a name whose part before its first full stop is, in upper case, a reserved
// device name (CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9). No caller text
// reaches a path except through these rules or, when reading by name, as a
// bare ".js" file name.
//
// Both directions are capped at 4194304 bytes (the UTF-8 text when writing,
// the file when reading); writes are atomic (CappedFile).
//
// Replies are variant maps. Save: {success, exists, path, error} and, on
// success, fileName and folder (local-file URL). Load: {success, model, error}
// and, on success, fileName, path, folder and source (the whole file as
// UTF-8). Every failure carries one of the fixed Russian messages; nothing
// throws. Everything runs synchronously in the calling thread.

#include <QString>
#include <QUrl>
#include <QVariantMap>

class DiagnosticScriptFiles
{
public:
    static constexpr qint64 maxBytes = 4194304;

    // The name after the rules, without ".js"; empty with the message in
    // `error` when refused.
    static QString scriptName(const QString& fileName, QString* error);

    // Into "scripts" beside `projectFile` (created when missing); an empty
    // `projectFile` means that no project is open.
    static QVariantMap saveToProject(const QString& projectFile, const QString& fileName,
                                     const QString& source, bool overwrite);
    // Into an existing local folder, which is never created.
    static QVariantMap saveToFolder(const QUrl& folder, const QString& fileName, const QString& source,
                                    bool overwrite);

    // A bare "*.js" name inside `scriptsPath`; an empty `scriptsPath` means
    // that no project is open.
    static QVariantMap loadByName(const QString& scriptsPath, const QString& fileName);
    // Any existing local "*.js" file.
    static QVariantMap loadFile(const QUrl& file);
    // The shared reader: `path` is the file, `fileName` the name to report.
    static QVariantMap loadModel(const QString& path, const QString& fileName);

private:
    static QVariantMap save(const QString& folder, bool createFolder, const QString& fileName,
                            const QString& source, bool overwrite);
};
