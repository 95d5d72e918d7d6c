#include "session/classifier_point_settings.h"

#include "common/pool_task.h"
#include "vovezero/classifier/point_options.h"

#include <kvrd/data/customTypes.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/project.h>

#include <QJsonDocument>
#include <QList>
#include <QThreadPool>
#include <QUuid>

#include <condition_variable>
#include <memory>
#include <mutex>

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

// Trimmed options text as an object; false when the text is not one.
bool optionsObject(const QString& text, QJsonObject& options)
{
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

// The source of a point from an options text: its entry as compact JSON,
// "null" when the entry is unreadable, the text itself when it is no object.
QString parsedSource(const QString& optionsText, const QString& pointKey)
{
    const QString text = optionsText.trimmed();
    QJsonObject options;
    if (!optionsObject(text, options))
        return text;
    QString error;
    const QJsonObject settings = pointOptions(options, pointKey, &error);
    if (!error.isEmpty())
        return QStringLiteral("null");
    return QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
}

// The source of a text this process wrote, worked out on a pool thread while
// the writer goes on (a save follows every write). Whoever comes first takes
// the work: a reader that finds it not begun works it out itself rather than
// wait for a busy pool, one that finds it begun waits for its answer. A
// standard mutex hands the text over and the answer back, so that the thread
// sanitizer sees the ordering.
struct PendingSource
{
    std::mutex lock;
    std::condition_variable answered;
    QString text;
    QString pointKey;
    QString source;
    bool taken = false;
    bool done = false;

    // The text and key to work on, or false when another has taken them.
    bool take(QString& text_, QString& key_)
    {
        const std::lock_guard locker(lock);
        if (taken)
            return false;
        taken = true;
        text_ = std::move(text);
        key_ = std::move(pointKey);
        return true;
    }

    void answer(QString value)
    {
        {
            const std::lock_guard locker(lock);
            source = std::move(value);
            done = true;
        }
        answered.notify_all();
    }

    QString result()
    {
        QString text_, key_;
        if (take(text_, key_)) {
            QString value = parsedSource(text_, key_);
            answer(value);
            return value;
        }
        std::unique_lock locker(lock);
        answered.wait(locker, [this] { return done; });
        return source;
    }
};

// The settings source of a point is a function of the owner's options text
// and the point's key alone; with a stored model that text is tens of
// megabytes, which take hundreds of milliseconds to parse and write again.
// The last answers are kept by the text's shared data: an entry holds its
// text, so any change of the owner's text detaches it from the entry (a new
// address), and an entry whose text the owner no longer shares is dropped, so
// that no old model stays in memory. A write of setClassifierSettingsSource
// leaves an entry whose answer is being worked out on the pool. GUI thread, as
// the tree; one memo a thread.
struct SourceMemo
{
    QString text;
    QString pointKey;
    QString source;
    std::shared_ptr<PendingSource> pending;
};

constexpr qsizetype memoEntries = 2;

QList<SourceMemo>& sourceMemo()
{
    thread_local QList<SourceMemo> memo;
    return memo;
}

void remember(SourceMemo entry)
{
    QList<SourceMemo>& memo = sourceMemo();
    memo.removeIf([&entry](const SourceMemo& m) {
        return m.pointKey == entry.pointKey && m.text.constData() == entry.text.constData();
    });
    if (memo.size() >= memoEntries)
        memo.removeFirst();
    memo.append(std::move(entry));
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
    for (SourceMemo& m : memo) {
        if (m.text.constData() != text.constData() || m.text.size() != text.size() || m.pointKey != key)
            continue;
        if (m.pending) {
            m.source = m.pending->result();
            m.pending.reset();
        }
        return m.source;
    }
    QString source = parsedSource(text, key);
    // Static or raw text has no shared data to hold.
    if (text.data_ptr().isMutable())
        remember({text, key, source, nullptr});
    return source;
}

bool setClassifierSettingsSource(kvrd::data::project* project, QObject* node, const QJsonObject& settings)
{
    main_model_item* owner = classifierOwner(project, node);
    const main_model_item* point = classifierPoint(project, node);
    if (!owner || !point)
        return false;
    QJsonObject options;
    if (!optionsObject(owner->customOptionsString.trimmed(), options))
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

    // The next read of this point's source, worked out from the text just
    // written, on the pool while the caller goes on.
    auto pending = std::make_shared<PendingSource>();
    pending->text = owner->customOptionsString;
    pending->pointKey = uuid;
    remember({owner->customOptionsString, uuid, QString(), pending});
    auto work = [pending] {
        QString text, key;
        if (pending->take(text, key))
            pending->answer(parsedSource(text, key));
        return true;
    };
    PoolTask<bool, decltype(work)>::start(QThreadPool::globalInstance(), std::move(work));
    return true;
}

} // namespace vovezero::classifier
