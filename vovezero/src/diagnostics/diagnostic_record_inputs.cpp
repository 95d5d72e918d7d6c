/*
 * Prepares what a diagnostic run takes from a stored record: the path of its data file, its merged
 * options and the program text. engineOptions() finds the record's object in the project's item
 * tree with findNode() and owningObject(), then puts the point's classifier settings in place of
 * the object's. classifierProgram() reads its enabled flag from options of that merged shape. The
 * node helpers return pointers to items that stay owned by the tree, so they are valid only while
 * those items exist.
 */
#include "diagnostics/diagnostic_record_inputs.h"

#include <vovezero/classifier/point_options.h>
#include <vovezero/classifier/record_classification.h>

#include <kvrd/data/customTypes.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/project.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using kvrd::data::mainModel::main_model_item;

namespace {

bool isRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile();
}

// Keys of the object-level custom options that belong to the classifier; the
// point's own settings replace them.
bool isClassifierKey(const QString& key)
{
    static const QStringList keys{
        QStringLiteral("quantity_params"),
        QStringLiteral("name_params_arr"),
        QStringLiteral("weights"),
        QStringLiteral("deviation_limits"),
        QStringLiteral("deviation_limit_types"),
        QStringLiteral("class_limit_coef"),
        QStringLiteral("name_file_learnData"),
        QStringLiteral("name_file_testData"),
        QStringLiteral("param1_forPCC"),
        QStringLiteral("most_corr"),
        QStringLiteral("window_size"),
        QStringLiteral("step"),
    };
    return key.startsWith(QLatin1String("classifier_")) || keys.contains(key);
}

} // namespace

QString DiagnosticRecordInputs::baseFolder(const kvrd::data::project* project)
{
    if (!project)
        return QString();
    return project->configDir.isEmpty() ? project->projectDir : project->configDir;
}

// Tries the record's own folder first, then the point's folder under "records". A file missing
// from the first place is no failure yet; an empty result means that neither place has it.
QString DiagnosticRecordInputs::recordFilePath(const kvrd::data::project* project, const QJsonObject& record)
{
    if (!project)
        return QString();
    const QJsonObject options = record.value(QLatin1String("recordOptions")).toObject();
    const QString fileName = options.value(QLatin1String("recordFileName")).toString();
    if (fileName.isEmpty())
        return QString();
    const QDir projectDir(project->projectDir);

    const QString folder = options.value(QLatin1String("recordPath")).toString().trimmed();
    if (!folder.isEmpty()) {
        QString candidate = QDir(folder).filePath(fileName);
        // A relative folder counts from the project folder: "data" with "r1.csv" in project /p
        // gives /p/data/r1.csv.
        if (QDir::isRelativePath(candidate))
            candidate = projectDir.filePath(candidate);
        candidate = QDir::cleanPath(candidate);
        if (isRegularFile(candidate))
            return candidate;
    }

    const QString pointText = record.value(QLatin1String("pointUUID")).toString();
    if (pointText.isEmpty())
        return QString();
    const QString records = projectDir.filePath(QStringLiteral("records"));
    // The folder may be named by the id as the record writes it or by its braced lower-case form,
    // so both are tried, in that order. Text that is not a UUID is tried only as written.
    QStringList folders{pointText};
    const QUuid point(pointText);
    if (!point.isNull())
        folders << point.toString(QUuid::WithBraces).toLower();
    for (const QString& sub : std::as_const(folders)) {
        const QString candidate = QDir::cleanPath(QDir(QDir(records).filePath(sub)).filePath(fileName));
        if (isRegularFile(candidate))
            return candidate;
    }
    return QString();
}

QJsonObject DiagnosticRecordInputs::engineOptions(const kvrd::data::project* project,
                                                  const QJsonObject& record)
{
    QJsonObject object = record.value(QLatin1String("objectOptions")).toObject();
    QStandardItem* root = project && project->mainModel ? project->mainModel->invisibleRootItem() : nullptr;
    main_model_item* node = findNode(root, QUuid(record.value(QLatin1String("objectUUID")).toString()));
    // Without a node for the object's own id, the object is found by climbing from the record's
    // point.
    if (!node)
        node = owningObject(findNode(root, QUuid(record.value(QLatin1String("pointUUID")).toString())));
    // The tree's current options win over the copy stored in the record, which stays in use when
    // no object node is found.
    if (node && node->nodeType == kvrd::customTypes::object)
        object = node->getOptions();

    QJsonObject custom;
    // An object under customOptions takes precedence over the text form; text that does not parse
    // gives an empty object.
    const QJsonValue given = object.value(QLatin1String("customOptions"));
    if (given.isObject())
        custom = given.toObject();
    else
        custom =
            QJsonDocument::fromJson(object.value(QLatin1String("customOptionsString")).toString().toUtf8())
                .object();

    QString error;
    // Has to run before the loop below, because it reads the options that the loop strips.
    const QJsonObject point = vovezero::classifier::pointOptions(
        custom, record.value(QLatin1String("pointUUID")).toString(), &error);
    // keys() returns a separate list, so removing entries does not disturb the loop.
    for (const QString& key : custom.keys()) {
        if (isClassifierKey(key))
            custom.remove(key);
    }
    for (auto it = point.begin(); it != point.end(); ++it)
        custom.insert(it.key(), it.value());
    // The error travels inside the options, since the return value has no other place for it.
    if (!error.isEmpty())
        custom.insert(QStringLiteral("classifier_configuration_error"), error);
    custom = vovezero::classifier::resolvedOptions(custom, project ? project->projectDir : QString());

    object.insert(QStringLiteral("customOptions"), custom);
    // If the record lacks these options the value is undefined, and inserting an undefined value
    // removes the key.
    object.insert(QStringLiteral("point"), record.value(QLatin1String("pointOptions")));
    object.insert(QStringLiteral("record"), record.value(QLatin1String("recordOptions")));
    return object;
}

// A program that fails the check is replaced by one that throws the message, so the error appears
// when the script runs.
QString DiagnosticRecordInputs::classifierProgram(const QString& program, const QJsonObject& options)
{
    const bool enabled = options.value(QLatin1String("customOptions"))
                             .toObject()
                             .value(QLatin1String("classifier_enabled"))
                             .toBool(false);
    const QString message = vovezero::classifier::recordScriptError(program, enabled);
    if (message.isEmpty())
        return program;
    // The message as a JSON string literal: the array's text without brackets.
    QByteArray literal = QJsonDocument(QJsonArray{message}).toJson(QJsonDocument::Compact);
    // The text ["x"] has 5 characters; taking 3 from position 1 leaves "x" with its quotes. JSON
    // escaping keeps quotes inside the message from ending the literal.
    literal = literal.mid(1, literal.size() - 2);
    return QStringLiteral("throw new Error(%1);").arg(QString::fromUtf8(literal));
}

// Searches depth first through column 0, a node before its children, and returns the first match.
// A child of another item type is skipped with everything below it.
main_model_item* DiagnosticRecordInputs::findNode(QStandardItem* parent, const QUuid& uuid)
{
    if (!parent || uuid.isNull())
        return nullptr;
    for (int row = 0; row < parent->rowCount(); ++row) {
        auto* child = dynamic_cast<main_model_item*>(parent->child(row, 0));
        if (!child)
            continue;
        if (child->uuid == uuid)
            return child;
        if (main_model_item* found = findNode(child, uuid))
            return found;
    }
    return nullptr;
}

// Walks in the same order as findNode() but keeps every node, so the first entry of a list is the
// one findNode() would return for that id.
QHash<QUuid, QList<main_model_item*>> DiagnosticRecordInputs::nodesByUuid(QStandardItem* parent)
{
    QHash<QUuid, QList<main_model_item*>> nodes;
    if (!parent)
        return nodes;
    // A lambda cannot refer to itself by name here, so it receives itself as an argument.
    const auto collect = [&](const auto& self, QStandardItem* item) -> void {
        for (int row = 0; row < item->rowCount(); ++row) {
            auto* child = dynamic_cast<main_model_item*>(item->child(row, 0));
            if (!child)
                continue;
            if (!child->uuid.isNull())
                nodes[child->uuid].append(child);
            self(self, child);
        }
    };
    collect(collect, parent);
    return nodes;
}

main_model_item* DiagnosticRecordInputs::resultHolder(main_model_item* node)
{
    // A top-level item has no parent() in QStandardItem, so the result for it is null.
    return node ? dynamic_cast<main_model_item*>(node->QStandardItem::parent()) : nullptr;
}

main_model_item* DiagnosticRecordInputs::owningObject(main_model_item* node)
{
    // Starts above the node, so an object passed in is never returned as its own owner.
    for (QStandardItem* up = node ? node->QStandardItem::parent() : nullptr; up; up = up->parent()) {
        auto* item = dynamic_cast<main_model_item*>(up);
        if (item && item->nodeType == kvrd::customTypes::object)
            return item;
    }
    return nullptr;
}
