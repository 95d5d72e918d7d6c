/*
 * Queues the bridge's asynchronous replies, turns them into script values and emits them again one
 * by one. A bridge signal enters through receive(), which appends a job and, unless work is
 * already running or scheduled, starts work() at once. work() takes jobs strictly from the front,
 * and when its time is up it leaves the half-made job there and lets a zero timer resume it.
 * Synchronous reads bypass the queue and return a finished value directly. Both ways share one
 * lazily made ScriptJson, and without a script engine nothing can be made.
 */
#include "bridge_replies.h"

#include "result_row_list.h"

#include "vovezero/bridge/kvrd_bridge.h"

#include <QJSEngine>

namespace vovezero {

namespace {

const QString& dataName()
{
    static const QString name = QStringLiteral("data");
    return name;
}

} // namespace

BridgeReplies::BridgeReplies(QObject* parent) : QObject(parent)
{
    // A single shot with interval 0 lets the event loop handle its waiting events before the next
    // slice. The clock is restarted on each timeout, so every turn gets a full time budget.
    m_next.setSingleShot(true);
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, [this] {
        m_slice.start();
        work();
    });
}

BridgeReplies::~BridgeReplies() = default;

QVariant BridgeReplies::bridge() const
{
    return m_bridgeValue;
}

void BridgeReplies::setBridge(const QVariant& bridge)
{
    auto* found = qobject_cast<KvrdBridge*>(bridge.value<QObject*>());
    // Both are compared because two different non-KvrdBridge values give the same null pointer,
    // yet readers must still be told that the bridge value changed.
    if (found == m_bridge && bridge == m_bridgeValue)
        return;
    m_bridgeValue = bridge;
    // The old connections, the queued jobs and the timer all go before the new bridge is taken, so
    // no reply of the former bridge is emitted after the switch.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_jobs.clear();
    m_next.stop();
    m_bridge = found;
    if (found) {
        // Makes one handler per signal with its Kind bound in, so that six signals of the same
        // shape share receive().
        const auto relay = [this](Kind kind) {
            return [this, kind](const QString& requestId, const QJsonObject& reply) {
                receive(kind, requestId, reply);
            };
        };
        m_connections = {connect(found, &KvrdBridge::recordsReady, this, relay(Records)),
                         connect(found, &KvrdBridge::recordDetailsReady, this, relay(RecordDetails)),
                         connect(found, &KvrdBridge::plotDetailsReady, this, relay(PlotDetails)),
                         connect(found, &KvrdBridge::metricSampleReady, this, relay(MetricSample)),
                         connect(found, &KvrdBridge::pointStatesReady, this, relay(PointStates)),
                         connect(found, &KvrdBridge::pointResultsReady, this, relay(PointResults))};
    }
    emit bridgeChanged();
    emit pendingCountChanged();
}

bool BridgeReplies::relaying() const
{
    return !m_bridge.isNull();
}

void BridgeReplies::setSliceMilliseconds(int milliseconds)
{
    if (milliseconds == m_sliceMilliseconds)
        return;
    m_sliceMilliseconds = milliseconds;
    emit sliceMillisecondsChanged();
}

ScriptJson* BridgeReplies::script()
{
    if (!m_script) {
        // qjsEngine() gives null while this object is not known to an engine. The null is not
        // remembered, so a later call tries again.
        QJSEngine* engine = qjsEngine(this);
        if (!engine)
            return nullptr;
        m_script = std::make_shared<ScriptJson>(engine);
    }
    return m_script.get();
}

QJSValue BridgeReplies::madeRows(const QJsonArray& rows)
{
    ScriptJson* s = script();
    if (!s)
        return QJSValue();
    QJSValue made = ScriptJson::newList(qjsEngine(this), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        made.setProperty(quint32(i), s->rowToScript(rows.at(i)));
    return made;
}

void BridgeReplies::start(Job& job)
{
    job.started = true;
    ScriptJson* s = script();
    if (!s)
        return;
    QJSEngine* engine = qjsEngine(this);
    // The envelope and its data record member by member in their order; the
    // data record's lists element by element, a long one later in slices.
    QJSValue made = engine->newObject();
    // Only an object under the "data" key is opened up; every other member is converted whole.
    // Lists nested deeper inside data are converted whole too, and never sliced.
    for (auto it = job.reply.constBegin(); it != job.reply.constEnd(); ++it) {
        if (it.key() != dataName() || !it.value().isObject()) {
            made.setProperty(it.key(), s->toScript(it.value()));
            continue;
        }
        const QJsonObject data = it.value().toObject();
        QJSValue madeData = engine->newObject();
        for (auto member = data.constBegin(); member != data.constEnd(); ++member) {
            if (!member.value().isArray()) {
                madeData.setProperty(member.key(), s->toScript(member.value()));
                continue;
            }
            const QJsonArray list = member.value().toArray();
            if (job.kind == PointResults) {
                // The row list gets the shared converter because it makes rows later, when they
                // are read. This branch comes before the length check, so even a short list of
                // this kind is handed over lazily.
                madeData.setProperty(member.key(), engine->newQObject(new ResultRowList(list, m_script)));
                continue;
            }
            // With longList at 64, a list of 64 rows is made here and now, while one of 65 is
            // queued in job.lists.
            if (list.size() <= longList) {
                madeData.setProperty(member.key(), madeRows(list));
                continue;
            }
            QJSValue filled = ScriptJson::newList(engine, list.size());
            // The array is attached while still unfilled. A QJSValue refers to the same script
            // array, so rows set later through the job's list appear inside madeData.
            madeData.setProperty(member.key(), filled);
            job.lists.push_back(Job::List{list, filled, 0});
        }
        made.setProperty(it.key(), madeData);
    }
    job.made = made;
}

QJSValue BridgeReplies::madeWhole(const QJsonObject& reply)
{
    ScriptJson* s = script();
    if (!s)
        return QJSValue();
    // The job keeps the default kind Records, so no ResultRowList is made, and the loop below
    // fills the long lists without any time limit.
    Job job;
    job.reply = reply;
    start(job);
    for (Job::List& list : job.lists) {
        for (; list.next < list.source.size(); ++list.next)
            list.made.setProperty(quint32(list.next), s->rowToScript(list.source.at(list.next)));
    }
    return job.made;
}

void BridgeReplies::receive(Kind kind, const QString& requestId, const QJsonObject& reply)
{
    auto job = std::make_unique<Job>();
    job->kind = kind;
    job->requestId = requestId;
    job->reply = reply;
    m_jobs.push_back(std::move(job));
    emit pendingCountChanged();
    // Replies that come while one is emitted wait for the loop that emits.
    if (m_working || m_next.isActive())
        return;
    m_slice.start();
    work();
}

bool BridgeReplies::work()
{
    ScriptJson* s = script();
    // Without an engine no value can be made, so the queue is dropped rather than kept waiting.
    if (!s) {
        m_jobs.clear();
        emit pendingCountChanged();
        return true;
    }
    m_working = true;
    bool madeSome = false;
    // Time counts only after something was made in this call, so each turn moves forward. With
    // sliceMilliseconds at 0, a resumed list still gains one row a turn.
    const auto timeUp = [&] {
        return madeSome && m_slice.elapsed() >= m_sliceMilliseconds;
    };
    while (!m_jobs.empty()) {
        Job& job = *m_jobs.front();
        if (!job.started) {
            start(job);
            madeSome = true;
        }
        while (!job.lists.empty()) {
            Job::List& list = job.lists.front();
            // list.next survives between turns: a list of 1000 rows stopped at 300 goes on with
            // row 300.
            while (list.next < list.source.size()) {
                if (timeUp()) {
                    m_working = false;
                    scheduleWork();
                    return false;
                }
                list.made.setProperty(quint32(list.next), s->rowToScript(list.source.at(list.next)));
                ++list.next;
                madeSome = true;
            }
            job.lists.pop_front();
        }
        // The job leaves the queue before any signal is emitted. A handler may call cancelKind(),
        // cancelRequest() or setBridge(), which change m_jobs, and the job being emitted must not
        // be destroyed by that.
        std::unique_ptr<Job> done = std::move(m_jobs.front());
        m_jobs.pop_front();
        emit pendingCountChanged();
        emitReply(*done);
        // The clock also ran during the handlers of the emitted reply, so a slow reader pushes the
        // next reply to a later turn.
        if (!m_jobs.empty() && timeUp()) {
            m_working = false;
            scheduleWork();
            return false;
        }
    }
    m_working = false;
    return true;
}

void BridgeReplies::scheduleWork()
{
    if (!m_next.isActive())
        m_next.start();
}

void BridgeReplies::emitReply(Job& job)
{
    switch (job.kind) {
    case Records:
        emit recordsReady(job.requestId, job.made);
        break;
    case RecordDetails:
        emit recordDetailsReady(job.requestId, job.made);
        break;
    case PlotDetails:
        emit plotDetailsReady(job.requestId, job.made);
        break;
    case MetricSample:
        emit metricSampleReady(job.requestId, job.made);
        break;
    case PointStates:
        emit pointStatesReady(job.requestId, job.made);
        break;
    case PointResults:
        emit pointResultsReady(job.requestId, job.made);
        break;
    }
}

void BridgeReplies::cancelKind(const QString& signalName)
{
    // The position of a name is cast to Kind, so this order must match the enum:
    // "metricSampleReady" is at index 3, as MetricSample is. An unknown name gives -1 and is
    // ignored.
    static const QStringList names{QStringLiteral("recordsReady"),     QStringLiteral("recordDetailsReady"),
                                   QStringLiteral("plotDetailsReady"), QStringLiteral("metricSampleReady"),
                                   QStringLiteral("pointStatesReady"), QStringLiteral("pointResultsReady")};
    const qsizetype kind = names.indexOf(signalName);
    if (kind < 0)
        return;
    const auto before = m_jobs.size();
    // A half-made job is dropped as well. If the timer is still due, work() starts on the next job
    // or finds the queue empty.
    std::erase_if(m_jobs, [kind](const std::unique_ptr<Job>& job) { return job->kind == Kind(kind); });
    if (m_jobs.size() != before)
        emit pendingCountChanged();
}

void BridgeReplies::cancelRequest(const QString& requestId)
{
    const auto before = m_jobs.size();
    std::erase_if(m_jobs, [&](const std::unique_ptr<Job>& job) { return job->requestId == requestId; });
    if (m_jobs.size() != before)
        emit pendingCountChanged();
}

QJSValue BridgeReplies::selectLastResults(const QJsonObject& options)
{
    // m_bridge is a QPointer and turns null when the bridge is destroyed; the caller then gets
    // undefined.
    return m_bridge ? madeWhole(m_bridge->selectLastResults(options)) : QJSValue();
}

QJSValue BridgeReplies::selectLastPointResults(const QJsonObject& options)
{
    return m_bridge ? madeRows(m_bridge->selectLastPointResults(options)) : QJSValue();
}

QJSValue BridgeReplies::selectLastObjectResults(const QJsonObject& options)
{
    return m_bridge ? madeRows(m_bridge->selectLastObjectResults(options)) : QJSValue();
}

QJSValue BridgeReplies::selectPointStateResults(const QJsonObject& options)
{
    return m_bridge ? madeWhole(m_bridge->selectPointStateResults(options)) : QJSValue();
}

QJSValue BridgeReplies::loadRecordDetails(const QJsonObject& reference)
{
    // script() is called in the condition because it creates m_script, which is dereferenced right
    // after.
    return m_bridge && script() ? m_script->toScript(m_bridge->loadRecordDetails(reference)) : QJSValue();
}

QJSValue BridgeReplies::loadComparisonDetails(const QJsonObject& reference)
{
    return m_bridge && script() ? m_script->toScript(m_bridge->loadComparisonDetails(reference)) : QJSValue();
}

QJSValue BridgeReplies::loadPlotDetails(const QJsonObject& reference, int plotIndex)
{
    return m_bridge && script() ? m_script->toScript(m_bridge->loadPlotDetails(reference, plotIndex))
                                : QJSValue();
}

} // namespace vovezero
