/*
 * Plans the text edits that keep script references working when a file or folder moves, and
 * adjusts the names stored in the project's models. prepare() writes no file: it lists the
 * scripts, takes their texts from the pending map or the disk, rewrites the import literals and
 * returns changes together with errors. Its helpers share one move_context, which carries both
 * paths, the error list and the cached existence answers. updateModels() is separate and changes
 * the models in place, comparing paths as text without looking at the disk.
 */
#include "kvrd/editing/reference_updater.h"

#include "editing/reference_paths.h"
#include "kvrd/data/mainModel/main_model.h"
#include "kvrd/data/mainModel/main_model_item.h"
#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/project.h"
#include "kvrd/editing/script_analysis.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <vector>

namespace kvrd::editing {

using namespace reference_paths;

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("reference_updater", text);
}

// One inspected script: its absolute path before the move, where it will
// be after it, and its text.
struct source_file
{
    QString path;
    QString newPath;
    QString text;
    bool isQml = false;
};

// The state of one prepare() call. The existence of paths is asked once
// each: a plan is a snapshot of the tree, and the loader imports of many
// files ask the same search folders for the same names.
struct move_context
{
    move_context(const kvrd::data::project& project, const QString& from, const QString& to,
                 QStringList& errors)
        : project(project), from(from), to(to), errors(errors), currentFolder(QDir::currentPath()),
          existsNow([this](const QString& path) { return exists(path); }),
          existsAfter(existsAfterMove(from, to, existsNow))
    {
    }

    // The existsNow lambda captures this, and existsAfter holds a copy of that lambda; in a copied
    // or moved context both would still point at the old object.
    Q_DISABLE_COPY_MOVE(move_context)

    QString mapped(const QString& path) const { return mappedPath(path, from, to); }

    bool exists(const QString& path) const
    {
        // The answer is stored under the exact path string, so callers pass cleaned absolute
        // paths. Questions about the state after the move end up here too, with the path mapped
        // back to its present place.
        const auto known = existing.constFind(path);
        if (known != existing.cend())
            return known.value();
        const bool result = QFileInfo::exists(path);
        existing.insert(path, result);
        return result;
    }

    const kvrd::data::project& project;
    QString from;
    QString to;
    // Refers to the plan's own list, which is why helpers that receive a const context can still
    // report errors. The plan must outlive the context.
    QStringList& errors;
    const QString currentFolder;
    mutable QHash<QString, bool> existing;
    // Declared before existsAfter because members are initialised in declaration order and
    // existsAfter copies this one.
    exists_test existsNow;
    exists_test existsAfter;
};

bool hasSuffix(const QString& path, const char* suffix)
{
    // Just the part after the last dot counts, in any case: "a.min.JS" has the suffix "js".
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

// Files of the inspected folders, regular files only, no symbolic links,
// hidden files included; then the pending texts inside them.
QStringList listFiles(const QStringList& roots, const QMap<QString, QString>& pending)
{
    QStringList files;
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(absolutePath(it.next()));
    }
    // A pending text may belong to a file that is not on disk yet, so the walk above would miss
    // it. The keys must be absolute and cleaned to compare with the roots.
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const bool inside = std::any_of(roots.cbegin(), roots.cend(),
                                        [&](const QString& root) { return containsPath(root, it.key()); });
        if (inside)
            files.append(it.key());
    }
    // A file that is both on disk and pending was added twice; a second entry would produce a
    // second change for the same file.
    files.removeDuplicates();
    return files;
}

// The text of one script, from the pending texts or read whole as UTF-8.
std::optional<QString> readSource(const QString& path, const QMap<QString, QString>& pending,
                                  QStringList& errors)
{
    // The pending text wins over the disk, so the plan is based on the content that has not been
    // saved yet.
    const auto known = pending.constFind(path);
    if (known != pending.cend())
        return known.value();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errors.append(tr("Cannot inspect references in %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before a failure, so the error state has to be checked or a
    // truncated text would be analysed.
    if (file.error() != QFileDevice::NoError) {
        errors.append(tr("Cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    // The decoder drops a leading byte-order mark.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() returns a lazy object; the conversion to QString runs the decoder. hasError() is
    // therefore meaningful after this line, not before it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        errors.append(tr("Cannot inspect references in %1 because it is not valid UTF-8.").arg(path));
        return std::nullopt;
    }
    return text;
}

// The new value of a file import, or nothing to change.
std::optional<QString> remapFileImport(const move_context& move, const source_file& source,
                                       const QString& value)
{
    // Resource paths such as ":/x.qml" and values with a URL scheme do not name files of the tree,
    // so a move leaves them alone.
    if (value.startsWith(QLatin1Char(':')) || value.contains(QLatin1String("://")))
        return std::nullopt;
    // A file import counts from the folder of the importing file, at its place before the move.
    // filePath() returns an absolute value unchanged.
    const QString resolved = absolutePath(QDir(folderOf(source.path)).filePath(value));
    const QString target = move.mapped(resolved);
    // Neither end moves. Returning before the existence check means an import that was already
    // broken raises no error when the move does not touch it.
    if (target == resolved && source.newPath == source.path)
        return std::nullopt;
    if (!move.exists(resolved)) {
        move.errors.append(tr("Cannot resolve %1 in %2 before moving the file.").arg(value, source.path));
        return std::nullopt;
    }
    if (QDir::isAbsolutePath(value))
        return target;
    // Both ends are taken after the move. If /p/a.js imports "./lib/b.js" and that file goes to
    // /p/util/b.js, the result is "util/b.js", which becomes "./util/b.js" below.
    QString relative = relativePath(folderOf(source.newPath), target);
    // A script module specifier without a leading "./" or "../" is a bare name, not a relative
    // path. QML file imports need no such prefix.
    if (!source.isQml && !relative.startsWith(QLatin1Char('.')))
        relative.prepend(QLatin1String("./"));
    return relative;
}

// The new value of a loader import: the first path that the search folders
// resolve to the moved file after the move.
std::optional<QString> remapLoaderImport(const move_context& move, const source_file& source,
                                         const QStringList& roots, const QString& value)
{
    // A value that resolves to nothing before the move has no target to preserve, so it is left as
    // it is without an error.
    const QString resolved = resolveImport(value, roots, move.existsNow, move.currentFolder);
    if (resolved.isEmpty())
        return std::nullopt;
    const QString target = move.mapped(resolved);
    // Comparing the result after the move also covers files that stay where they are: the moved
    // file may now hide the old target in an earlier search folder, and then the import needs a
    // new value.
    if (resolveImport(value, roots, move.existsAfter, move.currentFolder) == target)
        return std::nullopt;

    // An absolute import stays absolute. Otherwise the target is written relative to each search
    // folder in order, then to the current folder. If libs/x.js under the first root libs goes to
    // util/x.js, the first candidate is "../util/x.js".
    QStringList candidates;
    if (QDir::isAbsolutePath(value)) {
        candidates << target;
    } else {
        for (const QString& root : roots)
            candidates << relativePath(root, target);
        candidates << relativePath(move.currentFolder, target);
    }
    // Each candidate goes through the full lookup again, because the same relative text may match
    // a different file in the current folder or in an earlier root.
    for (const QString& candidate : candidates) {
        if (resolveImport(candidate, roots, move.existsAfter, move.currentFolder) == target)
            return candidate;
    }
    move.errors.append(tr("Cannot preserve the import of %1 in %2.").arg(value, source.path));
    return std::nullopt;
}

// The new text of one script; its own text when nothing changes.
QString rewriteReferences(const move_context& move, const source_file& source, const QStringList& movedNames)
{
    const script_analysis analysis = script_analysis::analyze(source.text, source.path);
    if (!analysis.valid) {
        // Without a valid parse the references are unknown. The plan fails when this script moves
        // itself or its text contains a moved file name; an unrelated broken script does not block
        // the move.
        const bool mentions = std::any_of(movedNames.cbegin(), movedNames.cend(),
                                          [&](const QString& name) { return source.text.contains(name); });
        if (source.newPath != source.path || mentions)
            move.errors.append(
                tr("Cannot update references in %1 while its syntax is invalid.").arg(source.path));
        return source.text;
    }
    QList<path_reference> references = analysis.references;
    // From the end backwards, so that the earlier offsets stay valid.
    std::stable_sort(references.begin(), references.end(),
                     [](const path_reference& a, const path_reference& b) { return a.offset > b.offset; });
    const QStringList roots = searchRoots(move.project, source.isQml);
    QString text = source.text;
    for (const path_reference& reference : references) {
        const std::optional<QString> value = reference.type == path_reference::file_import
                                                 ? remapFileImport(move, source, reference.value)
                                                 : remapLoaderImport(move, source, roots, reference.value);
        // An equal value keeps the literal exactly as written, including its escapes.
        if (!value || *value == reference.value)
            continue;
        // The range covers both quotes, so 2 is the shortest literal, the empty string. The sum is
        // formed in 64 bits so that it cannot overflow int.
        if (reference.offset < 0 || reference.length < 2 ||
            qint64(reference.offset) + reference.length > text.size()) {
            move.errors.append(tr("Cannot locate the reference in %1.").arg(source.path));
            continue;
        }
        text.replace(reference.offset, reference.length, quoted(*value, reference.quote));
    }
    return text;
}

bool isTypeName(const QString& name)
{
    if (name.isEmpty())
        return false;
    // QML type names start with a capital letter. A file such as "main.qml" cannot be used as a
    // type by its name, so it needs no check.
    const QChar first = name.front();
    return (first >= QLatin1Char('A') && first <= QLatin1Char('Z')) ||
           (first.unicode() > 0x7F && first.category() == QChar::Letter_Uppercase);
}

// A QML file's type is used by the whole-word occurrences of its name in
// the other QML files: the move must not break that use. Folders are
// compared as small numbers, so the pairs of files cost little; the
// pattern runs only where a match would be an error.
void checkQmlTypes(const move_context& move, const QList<source_file>& sources)
{
    QHash<QString, int> folderIds;
    // Equal folders get the same number: "/p/a", "/p/b", "/p/a" give 0, 1, 0. Old and new folders
    // share one table, so their numbers can be compared with each other.
    const auto intern = [&folderIds](const QString& folder) {
        const auto found = folderIds.constFind(folder);
        if (found != folderIds.cend())
            return found.value();
        const int id = int(folderIds.size());
        folderIds.insert(folder, id);
        return id;
    };
    // The three vectors run in parallel, one index per QML file. The pointers refer into sources,
    // which must not change while they are in use.
    std::vector<const source_file*> qml;
    std::vector<int> folders, newFolders;
    for (const source_file& source : sources) {
        if (!source.isQml)
            continue;
        qml.push_back(&source);
        folders.push_back(intern(folderOf(source.path)));
        newFolders.push_back(intern(folderOf(source.newPath)));
    }
    for (std::size_t q = 0; q < qml.size(); ++q) {
        const QString type = QFileInfo(qml[q]->path).completeBaseName();
        if (!isTypeName(type))
            continue;
        const bool renamed = QFileInfo(qml[q]->newPath).completeBaseName() != type;
        // True when the file leaves its folder instead of travelling with it. Moving /p/a to /p/b
        // maps the old folder to /p/b, equal to the new one: false. Moving just /p/a/X.qml there
        // leaves the old folder at /p/a: true.
        const bool ownFolder = newFolders[q] != intern(move.mapped(folderOf(qml[q]->path)));
        // Without UseUnicodePropertiesOption "\b" knows only ASCII letters and
        // a name that starts with a non-ASCII capital would never match.
        std::optional<QRegularExpression> pattern;
        for (std::size_t d = 0; d < qml.size(); ++d) {
            const bool sharedBefore = folders[d] == folders[q];
            const bool sharedAfter = newFolders[d] == newFolders[q];
            // QML files in one folder see each other's types without an import. If the type keeps
            // its name and its folder, a use can still break when the using file leaves the folder
            // they shared, so that pair is checked too.
            if (!renamed && !ownFolder && !(sharedBefore && !sharedAfter))
                continue;
            if (!pattern)
                pattern.emplace(QStringLiteral("\\b") + QRegularExpression::escape(type) +
                                    QStringLiteral("\\b"),
                                QRegularExpression::UseUnicodePropertiesOption);
            if (pattern->match(qml[d]->text).hasMatch())
                move.errors.append(tr("Moving %1 requires updating the QML type %2 in %3; update this "
                                      "dependency before moving it.")
                                       .arg(qml[q]->path, type, qml[d]->path));
        }
    }
}

// The file names that the move takes away: the source's and, for a folder,
// every listed file's inside it.
QStringList movedNames(const QString& from, const QStringList& files)
{
    QStringList names{QFileInfo(from).fileName()};
    for (const QString& file : files) {
        if (containsPath(from, file))
            names.append(QFileInfo(file).fileName());
    }
    names.removeDuplicates();
    return names;
}

// A name relative to `root` after the move; the flag is set when it changes.
void remapName(QString& name, const QString& root, const QString& from, const QString& to, bool& changed)
{
    // An empty name would resolve to the root folder itself, and moving that folder would turn "no
    // script" into a path.
    if (name.isEmpty())
        return;
    const QString before = absolutePath(QDir(root).filePath(name));
    const QString after = mappedPath(before, from, to);
    // An unaffected name keeps its spelling, and the flag is left alone because it collects the
    // result of many calls.
    if (after == before)
        return;
    changed = true;
    name = relativePath(root, after);
}

void remapNode(QStandardItem* item, const QString& scripts, const QString& qml, const QString& from,
               const QString& to, bool& changed)
{
    // Walks the tree depth first through column 0. Children of another item type are not remapped
    // themselves, but the walk still descends into them.
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem* child = item->child(row, 0);
        if (!child)
            continue;
        if (auto* node = dynamic_cast<kvrd::data::mainModel::main_model_item*>(child)) {
            remapName(node->scriptName, scripts, from, to, changed);
            remapName(node->masterScriptName, scripts, from, to, changed);
            remapName(node->qmlScriptName, qml, from, to, changed);
        }
        remapNode(child, scripts, qml, from, to, changed);
    }
}

} // namespace

// Errors do not stop the later steps once the source and target have been accepted, so one call
// reports the problems of the whole tree. A returned plan may hold changes and errors at the same
// time.
update_plan reference_updater::prepare(kvrd::data::project* project, const QString& from, const QString& to,
                                       const QMap<QString, QString>& pending)
{
    update_plan plan;
    if (!project) {
        plan.errors.append(tr("No project is open."));
        return plan;
    }
    const QString source = absolutePath(from);
    const QString target = absolutePath(to);
    // An unchanged path gives an empty plan without errors, even when the source does not exist.
    if (source == target)
        return plan;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists()) {
        plan.errors.append(tr("The source no longer exists: %1").arg(source));
        return plan;
    }
    // Refuses /p/a to /p/a/b. Equal paths have already returned, so a true result here means
    // strictly below the source.
    if (sourceInfo.isDir() && containsPath(source, target)) {
        plan.errors.append(tr("A directory cannot be moved into itself: %1").arg(target));
        return plan;
    }

    // listFiles() and readSource() look texts up by absolute path, so the keys are brought into
    // that form first.
    QMap<QString, QString> texts;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        texts.insert(absolutePath(it.key()), it.value());
    const QStringList roots{absolutePath(project->getScriptsPath()),
                            absolutePath(workingFolder(*project) + QStringLiteral("daemonConfigs/"))};
    const QStringList files = listFiles(roots, texts);

    const move_context move{*project, source, target, plan.errors};
    QList<source_file> sources;
    for (const QString& file : files) {
        if (!hasSuffix(file, "js") && !hasSuffix(file, "qml"))
            continue;
        // A script that cannot be read leaves its error in the plan and is skipped; the others are
        // still inspected.
        std::optional<QString> text = readSource(file, texts, plan.errors);
        if (text)
            sources.append(source_file{file, move.mapped(file), *text, hasSuffix(file, "qml")});
    }

    // Built from the full file list, not from the scripts alone, so that a broken script
    // mentioning some other moved file is noticed as well.
    const QStringList names = movedNames(source, files);
    for (const source_file& file : sources) {
        QString text = rewriteReferences(move, file, names);
        // A script that moves but keeps its text gets no entry: the list holds text edits, not the
        // move itself.
        if (text != file.text)
            plan.changes.append(text_change{file.path, file.newPath, std::move(text), file.text});
    }
    // Needs the complete list, since it compares pairs of files. It adds errors and no changes,
    // because type uses are not rewritten.
    checkQmlTypes(move, sources);
    plan.errors.removeDuplicates();
    return plan;
}

void reference_updater::updateModels(kvrd::data::project* project, const QString& from, const QString& to)
{
    if (!project)
        return;
    const QString source = absolutePath(from);
    const QString target = absolutePath(to);
    const QString work = workingFolder(*project);
    const QString scripts = work + QStringLiteral("scripts/");
    bool changed = false;
    if (project->mainModel)
        remapNode(project->mainModel->invisibleRootItem(), scripts, work + QStringLiteral("scripts/qml/"),
                  source, target, changed);
    if (project->pointsModel) {
        // Each point is remapped on its own: the order is not observable.
        const QString configs = work + QStringLiteral("daemonConfigs/");
        for (int row = 0; row < project->pointsModel->rowCount(); ++row) {
            kvrd::data::pointModels::points_item* point = project->pointsModel->getPointByRow(row);
            if (!point)
                continue;
            remapName(point->analizerScriptName, scripts, source, target, changed);
            remapName(point->daemonScriptName, scripts, source, target, changed);
            remapName(point->daemonConfigName, configs, source, target, changed);
        }
    }
    // When no stored name lies under the moved path, the project is not marked as modified and the
    // view model is not refreshed.
    if (!changed)
        return;
    project->projectEntryModified();
    if (project->mainModel)
        project->mainModel->refreshModel();
}

} // namespace kvrd::editing
