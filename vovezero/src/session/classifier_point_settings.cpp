#include "session/classifier_point_settings.h"

#include "vovezero/classifier/point_options.h"

#include <kvrd/data/customTypes.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/project.h>

#include <QJsonDocument>
#include <QList>
#include <QUuid>

namespace vovezero::classifier {

using kvrd::data::mainModel::main_model_item;

namespace {

// A node of the project's own object tree, or null.
main_model_item* treeNode(kvrd::data::project* project, QObject* node)
{
    if (!project || !project->mainModel)
        return nullptr;
    auto* item = qobject_cast<main_model_item*>(node);
    if (!item || item->model() != project->mainModel)
        return nullptr;
    return item;
}

// The owner's options as an object; false when the text is not one.
bool ownerOptions(const main_model_item* owner, QJsonObject& options)
{
    const QString text = owner->customOptionsString.trimmed();
    if (text.isEmpty()) {
        options = {};
        return true;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    options = doc.object();
    return true;
}

// The settings source of a point is a function of the owner's options text
// and the point's key alone; with a stored model that text is tens of
// megabytes, which take hundreds of milliseconds to parse and write again.
// The last answers are kept by the text's shared data: an entry holds its
// text, so any change of the owner's text detaches it from the entry (a new
// address), and an entry whose text the owner no longer shares is dropped, so
// that no old model stays in memory. GUI thread, as the tree; one memo a thread.
struct SourceMemo
{
    QString text;
    QString pointKey;
    QString source;
};

constexpr qsizetype memoEntries = 2;

QList<SourceMemo>& sourceMemo()
{
    thread_local QList<SourceMemo> memo;
    return memo;
}

QString parsedSource(const main_model_item* owner, const QString& pointKey)
{
    const QString text = owner->customOptionsString.trimmed();
    QJsonObject options;
    if (!ownerOptions(owner, options))
        return text;
    QString error;
    const QJsonObject settings = pointOptions(options, pointKey, &error);
    if (!error.isEmpty())
        return QStringLiteral("null");
    return QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
}

} // namespace

QString classifierPointKey(const main_model_item* point)
{
    return point->uuid.toString(QUuid::WithoutBraces).toLower();
}

main_model_item* classifierOwner(kvrd::data::project* project, QObject* node)
{
    main_model_item* item = treeNode(project, node);
    if (!item)
        return nullptr;
    if (item->nodeType == kvrd::customTypes::point)
        item = qobject_cast<main_model_item*>(item->parentNode());
    return item && item->nodeType == kvrd::customTypes::object ? item : nullptr;
}

main_model_item* classifierPoint(kvrd::data::project* project, QObject* node, const QString& pointUuid)
{
    main_model_item* item = treeNode(project, node);
    if (!item || !classifierOwner(project, node))
        return nullptr;
    const QUuid wanted = QUuid::fromString(pointUuid.trimmed());
    if (item->nodeType == kvrd::customTypes::point)
        return wanted.isNull() || item->uuid == wanted ? item : nullptr;

    main_model_item* found = nullptr;
    for (int row = 0; row < item->rowCount(); ++row) {
        main_model_item* child = item->childNode(row);
        if (!child || child->nodeType != kvrd::customTypes::point)
            continue;
        if (!wanted.isNull()) {
            if (child->uuid == wanted)
                return child;
            continue;
        }
        if (found)
            return nullptr;
        found = child;
    }
    return wanted.isNull() ? found : nullptr;
}

QString classifierSettingsSource(kvrd::data::project* project, QObject* node)
{
    const main_model_item* owner = classifierOwner(project, node);
    const main_model_item* point = classifierPoint(project, node);
    if (!owner || !point)
        return QStringLiteral("null");
    QList<SourceMemo>& memo = sourceMemo();
    memo.removeIf([](const SourceMemo& m) { return m.text.isDetached(); });
    const QString& text = owner->customOptionsString;
    const QString key = classifierPointKey(point);
    for (const SourceMemo& m : std::as_const(memo)) {
        if (m.text.constData() == text.constData() && m.text.size() == text.size() && m.pointKey == key)
            return m.source;
    }
    QString source = parsedSource(owner, key);
    // Static or raw text has no shared data to hold.
    if (!text.data_ptr().isMutable())
        return source;
    if (memo.size() >= memoEntries)
        memo.removeFirst();
    memo.append({text, key, source});
    return source;
}

bool setClassifierSettingsSource(kvrd::data::project* project, QObject* node, const QJsonObject& settings)
{
    main_model_item* owner = classifierOwner(project, node);
    const main_model_item* point = classifierPoint(project, node);
    if (!owner || !point)
        return false;
    QJsonObject options;
    if (!ownerOptions(owner, options))
        return false;
    const QString key = QStringLiteral("classifier_points");
    if (options.contains(key) && !options.value(key).isObject())
        return false;
    const QString uuid = classifierPointKey(point);
    QJsonObject entry = settings;
    entry.insert(QStringLiteral("classifier_point_uuid"), uuid);
    QJsonObject points = options.value(key).toObject();
    points.insert(uuid, entry);
    options.insert(key, points);
    owner->customOptionsString = QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact));
    return true;
}

} // namespace vovezero::classifier
