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

const QLatin1String pointsKey("classifier_points");

// A point's source with what the settings reply reads beside it.
struct SourceAnswer
{
    QString source;
    bool legacy = false;
};

// The source of a point from an options text: its entry as compact JSON,
// "null" when the entry is unreadable, the text itself when it is no object.
SourceAnswer parsedSource(const QString& optionsText, const QString& pointKey)
{
    const QString text = optionsText.trimmed();
    QJsonObject options;
    if (!optionsObject(text, options))
        return {text, false};
    const bool legacy = !options.value(pointsKey).toObject().contains(pointKey) &&
                        (options.contains(QLatin1String("quantity_params")) ||
                         options.contains(QLatin1String("classifier_model")));
    QString error;
    const QJsonObject settings = pointOptions(options, pointKey, &error);
    if (!error.isEmpty())
        return {QStringLiteral("null"), legacy};
    return {QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)), legacy};
}

// Whether compact JSON reads back as the same text. Qt writes every number
// so that it reads back as the same number, but an integral double of 2^53
// or more may read back as an integer, which is written otherwise ("1e+16"
// becomes 10000000000000000, -9223372036854776000 becomes
// -9223372036854775808). Such numbers are written with an exponent or with
// at least sixteen digits before any point; a text without either (digits
// inside strings count too) is its own reading.
bool readsBackAsItself(const QByteArray& json)
{
    qsizetype run = 0;
    bool fraction = false;
    char previous = 0;
    for (const char c : json) {
        if (c >= '0' && c <= '9') {
            if (run == 0)
                fraction = previous == '.';
            if (++run >= 16 && !fraction)
                return false;
        } else {
            if (c == '+' && previous == 'e')
                return false;
            run = 0;
        }
        previous = c;
    }
    return true;
}

// The source of a text this process wrote, worked out on a pool thread while
// the writer goes on (a save follows every write). Whoever comes first takes
// the work: a reader that finds it not begun works it out itself rather than
// wait for a busy pool, one that finds it begun waits for its answer. A
// standard mutex hands the work over and the answer back, so that the thread
// sanitizer sees the ordering. When the written entry is the whole source
// (every member one the source keeps), its own text is the answer unless a
// number in it would read back otherwise; else the written text is parsed.
struct PendingSource
{
    std::mutex lock;
    std::condition_variable answered;
    QString text;
    QString pointKey;
    QByteArray entryJson;
    QString entrySource;
    SourceAnswer answer_;
    bool taken = false;
    bool done = false;

    struct Work
    {
        QString text;
        QString pointKey;
        QByteArray entryJson;
        QString entrySource;
    };

    // The work to do, or false when another has taken it.
    bool take(Work& work)
    {
        const std::lock_guard locker(lock);
        if (taken)
            return false;
        taken = true;
        work = {std::move(text), std::move(pointKey), std::move(entryJson), std::move(entrySource)};
        return true;
    }

    static SourceAnswer run(Work& work)
    {
        if (!work.entrySource.isNull() && readsBackAsItself(work.entryJson))
            return {std::move(work.entrySource), false};
        return parsedSource(work.text, work.pointKey);
    }

    void answer(SourceAnswer value)
    {
        {
            const std::lock_guard locker(lock);
            answer_ = std::move(value);
            done = true;
        }
        answered.notify_all();
    }

    SourceAnswer result()
    {
        Work work;
        if (take(work)) {
            SourceAnswer value = run(work);
            answer(value);
            return value;
        }
        std::unique_lock locker(lock);
        answered.wait(locker, [this] { return done; });
        return answer_;
    }
};

// The settings source of a point is a function of the owner's options text
// and the point's key alone; with a stored model that text is tens of
// megabytes, which take hundreds of milliseconds to parse and write again.
// The last answers are kept by the text's shared data: an entry holds its
// text, so any change of the owner's text detaches it from the entry (a new
// address), and an entry whose text the owner no longer shares is dropped, so
// that no old model stays in memory. A write of setClassifierSettingsSource
// leaves an entry whose answer is being worked out on the pool. The source
// parsed as an object is added at its first request. GUI thread, as the
// tree; one memo a thread.
struct SourceMemo
{
    QString text;
    QString pointKey;
    SourceAnswer answer;
    std::shared_ptr<PendingSource> pending;
    bool parsedKnown = false;
    bool parsedOk = false;
    QJsonObject settings;
    QString parseError;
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

// A source parsed as the settings replies and stores read it.
void parseSource(SourceMemo& entry)
{
    entry.parsedKnown = true;
    const QString& source = entry.answer.source;
    if (source.isEmpty()) {
        entry.parsedOk = true;
        entry.settings = {};
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(source.toUtf8(), &error);
    entry.parsedOk = doc.isObject();
    entry.settings = doc.object();
    entry.parseError = entry.parsedOk ? QString() : error.errorString();
}

// The memo's entry for a node's point, brought up to date (its source known,
// parsed too when asked); a node without owner or point answers "null".
SourceMemo sourceEntry(kvrd::data::project* project, QObject* node, bool parsed)
{
    const main_model_item* owner = classifierOwner(project, node);
    const main_model_item* point = classifierPoint(project, node);
    if (!owner || !point) {
        SourceMemo none;
        none.answer.source = QStringLiteral("null");
        if (parsed)
            parseSource(none);
        return none;
    }
    QList<SourceMemo>& memo = sourceMemo();
    memo.removeIf([](const SourceMemo& m) { return m.text.isDetached(); });
    const QString& text = owner->customOptionsString;
    const QString key = classifierPointKey(point);
    for (SourceMemo& m : memo) {
        if (m.text.constData() != text.constData() || m.text.size() != text.size() || m.pointKey != key)
            continue;
        if (m.pending) {
            m.answer = m.pending->result();
            m.pending.reset();
        }
        if (parsed && !m.parsedKnown)
            parseSource(m);
        return m;
    }
    SourceMemo entry;
    entry.text = text;
    entry.pointKey = key;
    entry.answer = parsedSource(text, key);
    if (parsed)
        parseSource(entry);
    // Static or raw text has no shared data to hold.
    if (text.data_ptr().isMutable())
        remember(entry);
    return entry;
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
    return sourceEntry(project, node, false).answer.source;
}

bool classifierSettingsObject(kvrd::data::project* project, QObject* node, QJsonObject& settings,
                              QString* parseError, bool* legacy)
{
    const SourceMemo entry = sourceEntry(project, node, true);
    settings = entry.settings;
    if (parseError)
        *parseError = entry.parseError;
    if (legacy)
        *legacy = entry.answer.legacy;
    return entry.parsedOk;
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
    const QString key = pointsKey;
    if (options.contains(key) && !options.value(key).isObject())
        return false;
    const QString uuid = classifierPointKey(point);
    QJsonObject entry = settings;
    entry.insert(QStringLiteral("classifier_point_uuid"), uuid);
    QJsonObject points = options.value(key).toObject();

    auto pending = std::make_shared<PendingSource>();
    pending->pointKey = uuid;
    bool wholeSource = true;
    for (auto it = entry.constBegin(); it != entry.constEnd() && wholeSource; ++it)
        wholeSource = isPointSelectedKey(it.key());
    QByteArray frame;
    QByteArray quotedMark;
    qsizetype at = -1;
    if (wholeSource) {
        // The options are written with a mark in the entry's place and the
        // entry's own text spliced in: compact JSON writes every value alone,
        // so the bytes are those of writing the whole, and the entry's text
        // is kept for the source.
        const QString mark =
            QStringLiteral("kvr-entry-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        points.insert(uuid, mark);
        options.insert(key, points);
        frame = QJsonDocument(options).toJson(QJsonDocument::Compact);
        quotedMark = '"' + mark.toLatin1() + '"';
        at = frame.indexOf(quotedMark);
        if (at < 0 || frame.indexOf(quotedMark, at + 1) >= 0)
            at = -1;
    }
    if (at >= 0) {
        pending->entryJson = QJsonDocument(entry).toJson(QJsonDocument::Compact);
        pending->entrySource = QString::fromUtf8(pending->entryJson);
        owner->customOptionsString = QString::fromUtf8(QByteArrayView(frame).first(at)) +
                                     pending->entrySource +
                                     QString::fromUtf8(QByteArrayView(frame).sliced(at + quotedMark.size()));
    } else {
        points.insert(uuid, entry);
        options.insert(key, points);
        owner->customOptionsString = QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact));
    }

    // The next read of this point's source, worked out from what was just
    // written, on the pool while the caller goes on.
    pending->text = owner->customOptionsString;
    SourceMemo next;
    next.text = owner->customOptionsString;
    next.pointKey = uuid;
    next.pending = pending;
    remember(std::move(next));
    auto work = [pending] {
        PendingSource::Work work;
        if (pending->take(work))
            pending->answer(PendingSource::run(work));
        return true;
    };
    PoolTask<bool, decltype(work)>::start(QThreadPool::globalInstance(), std::move(work));
    return true;
}

} // namespace vovezero::classifier
