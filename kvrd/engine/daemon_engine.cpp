/*
 * Backs the scripts of a point, a device or a recorded file with input channels, HTTP and Modbus
 * objects, a key-value store and message channels to the host. The constructor used decides which
 * of these exist, so members such as _kvs, _recorder and player can be null. Panel, archive and
 * event values are converted to JSON and checked before they reach a handler. The store is used in
 * the engine's own thread: reads from elsewhere get null or undefined, while setKVS() queues its
 * write. Published configurations take their own route through evaluate() and import().
 */
#include "kvrd/engine/daemon_engine.h"

#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/project.h"
#include "kvrd/data/recordModels/records_item.h"
#include "kvrd/data/signalModels/devices_item.h"
#include "kvrd/data/signalModels/devices_signals_item.h"
#include "kvrd/data/signalModels/devices_signals_model.h"
#include "kvrd/data/signalModels/records_signals_item.h"
#include "kvrd/data/signalModels/records_signals_model.h"
#include "kvrd/hardware/hardware_device.h"
#include "kvrd/storage/kvs_storage.h"
#include "kvrd_log.h"
#include "panel_json.h"
#include "published_import_guard.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>
#include <kvr_hw/player.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QThread>
#include <QTime>
#include <QUrl>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace kvrd::engine {

namespace {

void debugLine(const QString& text)
{
    qDebug().noquote() << QTime::currentTime().toString() + QLatin1Char(' ') + text;
}

template <typename T>
T* ownedByCpp(T* object)
{
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

void daemon_engine::createIoObjects()
{
    // Parentless objects returned from slots would otherwise go to the
    // script collector.
    _httpServer = ownedByCpp(new io::http::http_server());
    _httpClient = ownedByCpp(new io::http::http_client());
    _modbusMaster = ownedByCpp(new io::modbus::modbus_tcp_master());
    _modbusSlave = ownedByCpp(new io::modbus::modbus_tcp_slave());
}

daemon_engine::daemon_engine(kvrd::data::pointModels::points_item* point,
                             kvrd::hardware::hardware_device* device, kvrd::data::project* project)
    : engine_diagnostic(nullptr), _project(project), _point(point)
{
    createIoObjects();
    kvr::hw::adc* driver = device->driver;
    // The model is a temporary made for this call; the unique_ptr frees it once its port numbers
    // have been turned into channels.
    const std::unique_ptr<kvrd::data::signalModels::records_signals_model> channels(
        point->getRecorderSignalsModel(driver->channel_count()));
    for (const auto* entry : channels->items()) {
        debugLine(QStringLiteral("[daemon_engine][2] add ai [ %1 ]").arg(entry->portNumber));
        add_ad(driver->ai(entry->portNumber));
    }
    _recorder = ownedByCpp(new daemon_recorder(driver, project, point, 0, this));
    _init();
}

daemon_engine::daemon_engine(kvrd::hardware::hardware_device* device, kvrd::data::project* project)
    : engine_diagnostic(nullptr), _project(project)
{
    createIoObjects();
    kvr::hw::adc* driver = device->driver;
    for (int i = 0; i < driver->channel_count(); ++i)
        add_ad(driver->ai(i));
    _init();
}

// This form creates no I/O objects and does not run _init(), so it has no project, import paths or
// key-value store.
daemon_engine::daemon_engine(kvrd::hardware::hardware_device* device) : engine_diagnostic(nullptr)
{
    kvr::hw::adc* driver = device->driver;
    const auto& described = device->deviceItem->signalsModel->items();
    debugLine(QStringLiteral("[daemon_engine][1] count_ai [ %1 ]").arg(described.size()));
    for (const auto* channel : described) {
        // Port numbers count from 0, so with 8 driver channels a described port 8 is skipped and 7
        // is the last one added.
        if (channel->portNumber >= driver->channel_count())
            continue;
        debugLine(QStringLiteral("[daemon_engine][1] add ai [ %1 ]").arg(channel->portNumber));
        add_ad(driver->ai(channel->portNumber));
    }
}

daemon_engine::daemon_engine(kvrd::data::recordModels::records_item* record, kvrd::data::project* project)
    : engine_diagnostic(nullptr), _project(project)
{
    createIoObjects();
    std::vector<int> ports;
    std::vector<double> scales;
    for (const auto* entry : record->signalsModel->items()) {
        ports.push_back(entry->portNumber);
        scales.push_back(entry->scaleFactor);
    }
    // Path and name are joined without a separator, so recordPath has to end with one.
    set_file(record->recordPath + record->recordFileName, ports);
    // Each port names a file channel; an entry the file lacks was not added
    // and its factor goes with it.
    kvr::device* played = player ? player->kvr_device() : nullptr;
    const int count = played ? int(played->count_ai()) : 0;
    // The factor is found by its index in ports, not by counting channels: with ports {0, 5, 2},
    // factors {1, 2, 3} and a file of 4 channels, 5 is skipped and channel 2 still gets 3.
    for (size_t i = 0; i < ports.size(); ++i) {
        if (ports[i] >= 0 && ports[i] < count) {
            if (kvr::analog_data* channel = played->ai(size_t(ports[i])))
                channel->set_scale(scales[i]);
        }
    }
    _init();
}

void daemon_engine::_init()
{
    // A published configuration gets no search paths here, because import() resolves its names
    // itself under the configuration's scripts folder.
    if (_project && !isPublished()) {
        add_local_import_path(_project->projectDir + QStringLiteral("scripts/libs/"));
        add_local_import_path(_project->projectDir + QStringLiteral("modules/"));
        add_local_import_path(_project->projectDir + QStringLiteral("scripts/"));
    }
    // Queued connections copy the arguments and run the slot in the receiver's thread, so a script
    // callback on a data thread can emit these signals without touching the client or the store
    // itself.
    connect(this, &daemon_engine::sendHTTPPostSignal, _httpClient, &io::http::http_client::sendPostRequest,
            Qt::QueuedConnection);
    connect(this, &daemon_engine::setKVSSignal, this, &daemon_engine::_setKVSSlot, Qt::QueuedConnection);
    // The store file is chosen by the point's label and uuid, so an engine without a point ends
    // here and _kvs stays null.
    if (!_point) {
        debugLine(QStringLiteral("[daemon_engine] _init [ kvs is not initialized ]"));
        return;
    }
    _kvs = new kvrd::storage::kvs_storage();
    _kvs->initFile(kvrd::storage::kvs_storage::pointFilePath(_project ? _project->projectDir : QString(),
                                                             _point->label, _point->uuid, isPublished()));
    if (!_kvs->ensureWebSettings())
        kvrd::log::debug(u"daemon_engine][KVS", tr("Cannot initialize application settings."));
}

daemon_engine::~daemon_engine()
{
    // No block may reach script code while the engine's objects go.
    detach_devices();
    // ownedByCpp() kept these objects away from the script collector, so they are freed here,
    // after the devices are detached.
    delete _httpServer;
    delete _httpClient;
    delete _modbusMaster;
    delete _modbusSlave;
    delete _recorder;
    delete _kvs;
    _eventHandler = nullptr;
    _archiveHandler = nullptr;
    _panelHandler = nullptr;
}

// ---------------------------------------------------------------------------
// Published configurations

bool daemon_engine::isPublished() const
{
    return _project && !_project->configDir.isEmpty();
}

// Callers append "scripts/" directly to the result, so both folders must be stored with a trailing
// slash.
QString daemon_engine::contentFolder() const
{
    if (!_project)
        return QString();
    return _project->configDir.isEmpty() ? _project->projectDir : _project->configDir;
}

bool daemon_engine::inOwnThread() const
{
    return QThread::currentThread() == thread();
}

// For a published script the base class is given only a short call, which comes back into
// evaluatePublishedMain(). The source and its file name wait in members meanwhile, so that the
// script is evaluated under its own name and its errors point to the real file and line.
bool daemon_engine::evaluate(QString code)
{
    if (!isPublished() || code.isEmpty())
        return engine_diagnostic::evaluate(code);
    // While one source is waiting, a second evaluate() is refused, as it would overwrite the
    // first.
    if (!_point || _publishedPending)
        return false;
    _publishedSource = code;
    _publishedFileUrl =
        QUrl::fromLocalFile(contentFolder() + QStringLiteral("scripts/") + _point->daemonScriptName)
            .toString();
    _publishedPending = true;
    const bool started = engine_diagnostic::evaluate(QStringLiteral("kvr.evaluatePublishedMain()"));
    // Cleaned up here as well, in case the base class failed before the call reached
    // evaluatePublishedMain(); a later call then finds nothing left to run.
    _publishedSource.clear();
    _publishedFileUrl.clear();
    _publishedPending = false;
    return started;
}

// Callable from script, but it yields undefined unless evaluate() has just put a source in place.
QJSValue daemon_engine::evaluatePublishedMain()
{
    if (!isPublished() || !_publishedPending || !qml_engine())
        return QJSValue();
    // Source, name and flag are taken before the script runs, so a call to this method from within
    // that script gets undefined instead of running it again.
    const QString source = std::exchange(_publishedSource, QString());
    const QString fileUrl = std::exchange(_publishedFileUrl, QString());
    _publishedPending = false;
    // Qt 6.4 takes the file name as a local path and makes the URL itself: the
    // URL text would be reported as "file:file:///...".
    return qml_engine()->evaluate(source, QUrl(fileUrl).toLocalFile(), 1);
}

QJSValue daemon_engine::import(QString fileName)
{
    if (!isPublished())
        return engine_diagnostic::import(fileName);
    QQmlEngine* js = qml_engine();
    QString name = fileName;
    // Backslashes are turned first so that the checks below also catch "..\x". The colon test
    // refuses drive letters and URL schemes, and ".." is compared with whole path parts, so a name
    // like "a..b.js" passes.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':')) ||
        name.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        if (js)
            js->throwError(tr("Published script imports must stay inside scripts/."));
        return QJSValue();
    }
    // Cleaning comes before the prefix test: "./scripts//a.js" becomes "scripts/a.js" and then
    // "a.js". The prefix is 8 characters long and is dropped because root already ends in scripts.
    name = QDir::cleanPath(name);
    if (name.startsWith(QLatin1String("scripts/")))
        name = name.mid(8);

    const QString root = QDir::cleanPath(contentFolder() + QStringLiteral("scripts/"));
    const QDir rootDir(root);
    QString candidate = QDir::cleanPath(rootDir.absoluteFilePath(name));
    // A name is tried in scripts/ first and then in scripts/libs/, so a file in scripts/ hides a
    // library of the same name. A name found in neither goes on as the libs candidate to the
    // checks below.
    if (!QFileInfo::exists(candidate))
        candidate = QDir::cleanPath(rootDir.absoluteFilePath(QStringLiteral("libs/") + name));
    QString shown = name;
    bool safe = published_import_guard::isInside(root, candidate);
    if (safe) {
        // Asked only for a candidate that lies inside root. A non-empty answer refuses the import,
        // and its text is put in brackets after the name in the log.
        const QString outside = published_import_guard::outsideImport(root, candidate);
        safe = outside.isEmpty();
        if (!safe)
            shown += QStringLiteral(" (") + outside + QLatin1Char(')');
    }
    if (!safe) {
        kvrd::log::warning(u"daemon_engine][IMPORT",
                           tr("Published script is unavailable or unsafe: %1").arg(shown));
        // throwError() leaves an exception pending in the script engine, so the script sees a
        // failed import and not the undefined value returned here.
        if (js)
            js->throwError(tr("The imported script is not part of the published configuration."));
        return QJSValue();
    }
    // The suffix is compared without regard to case; these files are left to the base class, while
    // the rest load as JavaScript modules.
    if (QFileInfo(candidate).suffix().compare(QStringLiteral("kvrlib"), Qt::CaseInsensitive) == 0)
        return engine_diagnostic::import(candidate);
    if (!js)
        return QJSValue();
    return js->importModule(candidate);
}

// ---------------------------------------------------------------------------
// Key-value store and application settings

QJsonValue daemon_engine::getKVS(QString variableName)
{
    // The store's connection belongs to the engine's thread; a data callback
    // gets null rather than a hand-over that could wait on the device lock.
    if (!_point || !_kvs || !inOwnThread()) {
        debugLine(QStringLiteral("[daemon_engine] getKVS [ kvs is not initialized ]"));
        return QJsonValue(QJsonValue::Null);
    }
    return _kvs->getKVS(variableName);
}

// Works from any thread because it only emits the queued signal. The write happens when the event
// loop next runs, so a getKVS() later in the same script call still reads the old value.
void daemon_engine::setKVS(QString variableName, QString variableValue)
{
    if (_point)
        emit setKVSSignal(variableName, variableValue);
}

void daemon_engine::_setKVSSlot(QString variableName, QString variableValue)
{
    if (!_kvs) {
        debugLine(QStringLiteral("[daemon_engine] _setKVSSlot [ kvs is not initialized ]"));
        return;
    }
    _kvs->replaceKVS(variableName, variableValue);
}

QJSValue daemon_engine::getAppSetting(QString key)
{
    if (!inOwnThread() || !_kvs || !qml_engine())
        return QJSValue();
    QJsonValue value;
    bool found = false;
    // A missing key and a failed read both come back as undefined, as does a call from another
    // thread.
    if (!_kvs->readWebSetting(key, value, found) || !found)
        return QJSValue();
    return qml_engine()->toScriptValue(value);
}

bool daemon_engine::setAppSetting(QString key, QJSValue value)
{
    if (!inOwnThread() || !_kvs)
        return false;
    // Not representable stays undefined, which the store refuses.
    const QJsonValue converted = panel_json::convert(value);
    // With an event handler installed the write goes through the audited form, with "engine" as
    // its origin; setEventHandler() therefore also changes how settings are stored.
    if (_eventHandler)
        return _kvs->writeWebSettingAudited(key, converted, QStringLiteral("engine"), QString());
    return _kvs->writeWebSetting(key, converted);
}

// ---------------------------------------------------------------------------
// Messages, logs and HTTP

void daemon_engine::sendData(QJsonObject data)
{
    emit gotDataFromEngine(data);
}

void daemon_engine::TSLog()
{
    qDebug().noquote() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) +
                              QStringLiteral(" [daemon_engine][TSLog]");
}

void daemon_engine::jsonLog(QJsonObject data)
{
    qDebug().noquote() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                              QStringLiteral(" [daemon_engine][jsonLog]\n") +
                              QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Indented));
}

void daemon_engine::sendHTTPPost(QString url, QJsonValue data)
{
    emit sendHTTPPostSignal(url, data);
}

// ---------------------------------------------------------------------------
// Recorded-file engine

void daemon_engine::stopRecordedDiagnostic()
{
    if (!player)
        return;
    stop();
    // isRunning, not isFinished: a thread that never ran has not finished.
    while (player->isRunning()) {
        player->stop();
        player->wait(QDeadlineTimer(10, Qt::CoarseTimer));
    }
    diagnostic->stop();
}

// ---------------------------------------------------------------------------
// Host channels

void daemon_engine::setPanelHandlers(std::function<bool(QByteArray)> panel,
                                     std::function<bool(QString, QJsonValue, long long)> archive)
{
    // An empty function switches its channel off: sendWSJson() or appendArchiveValue() then
    // returns false.
    _panelHandler = std::move(panel);
    _archiveHandler = std::move(archive);
}

void daemon_engine::setEventHandler(std::function<bool(QJsonObject)> event)
{
    _eventHandler = std::move(event);
}

bool daemon_engine::sendWSJson(QJSValue value)
{
    if (!_panelHandler)
        return false;
    const QJsonValue data = panel_json::convert(value);
    // Undefined marks a value that has no JSON form; nothing is sent for it.
    if (data.isUndefined())
        return false;
    const QByteArray message =
        QJsonDocument(QJsonObject{{QStringLiteral("data"), data},
                                  {QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch()}})
            .toJson(QJsonDocument::Compact);
    // The limit applies to the whole UTF-8 message, including the "data" and "ts" wrapper, not to
    // the script's value alone.
    if (message.size() > maxMessageBytes)
        return false;
    return _panelHandler(message);
}

bool daemon_engine::appendArchiveValue(QString name, QJSValue value)
{
    // An undefined timestamp stands for the current time in the three-argument form.
    return appendArchiveValue(name, value, QJSValue());
}

bool daemon_engine::appendArchiveValue(QString name, QJSValue value, QJSValue timestampMs)
{
    if (!_archiveHandler || name.trimmed().isEmpty())
        return false;
    // Up to 2^53 - 1 a double holds each integer exactly, so a timestamp in this range reaches
    // qint64 without rounding.
    constexpr double maxSafeInteger = 9007199254740991.0;
    qint64 timestamp = 0;
    // Only undefined means "now". A null is not a number and is refused.
    if (timestampMs.isUndefined()) {
        timestamp = QDateTime::currentMSecsSinceEpoch();
    } else {
        if (!timestampMs.isNumber())
            return false;
        const double number = timestampMs.toNumber();
        // These tests must come before the cast, which is undefined for NaN, infinities and values
        // too large for qint64. 1500.5 is refused for its fraction; negative whole numbers pass.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -maxSafeInteger ||
            number > maxSafeInteger)
            return false;
        timestamp = qint64(number);
    }
    const QJsonValue converted = panel_json::convert(value);
    if (converted.isUndefined())
        return false;
    return _archiveHandler(name, converted, timestamp);
}

bool daemon_engine::appendEvent(QJSValue event)
{
    if (!_eventHandler)
        return false;
    const QJsonValue converted = panel_json::convert(event);
    if (!converted.isObject())
        return false;
    const QJsonObject object = converted.toObject();
    // One unknown key refuses the whole event. "parameterValue" has no check of its own further
    // down, so it may be any JSON value within the total size.
    static const QStringList allowed{QStringLiteral("code"),           QStringLiteral("message"),
                                     QStringLiteral("severity"),       QStringLiteral("parameterName"),
                                     QStringLiteral("parameterValue"), QStringLiteral("comment"),
                                     QStringLiteral("requiresAck")};
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!allowed.contains(it.key()))
            return false;
    }
    // The limit counts UTF-16 units. An absent key passes if it is optional, but an explicit null
    // is not a string and fails. A comment may be blank, while a message of spaces alone is
    // refused.
    const auto text = [&](const QString& key, qsizetype limit, bool required, bool nonEmpty) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return !required;
        if (!value.isString() || value.toString().size() > limit)
            return false;
        return !nonEmpty || !value.toString().trimmed().isEmpty();
    };
    if (!text(QStringLiteral("message"), 4096, true, true) ||
        !text(QStringLiteral("code"), 128, true, true) ||
        !text(QStringLiteral("parameterName"), 512, false, false) ||
        !text(QStringLiteral("comment"), 4096, false, false))
        return false;
    const QJsonValue ack = object.value(QStringLiteral("requiresAck"));
    if (!ack.isUndefined() && !ack.isBool())
        return false;
    const QJsonValue severity = object.value(QStringLiteral("severity"));
    if (!severity.isUndefined()) {
        // A severity that is not text matches none of the three levels, and neither does
        // lower-case "info".
        const QString level = severity.isString() ? severity.toString() : QString();
        if (level != QLatin1String("INFO") && level != QLatin1String("WARNING") &&
            level != QLatin1String("CRITICAL"))
            return false;
    }
    // Checked on the encoded text because the limits above count characters, which can take
    // several bytes in UTF-8, and leave parameterValue unbounded.
    if (QJsonDocument(object).toJson(QJsonDocument::Compact).size() > maxMessageBytes)
        return false;
    return _eventHandler(object);
}

QJsonObject daemon_engine::panelTelemetry() const
{
    if (!inOwnThread())
        return {};
    // A negative count means the store is absent or could not be read. It is shown as null, so
    // that it differs from an empty store with 0 keys.
    const qint64 keys = _kvs ? _kvs->panelKeyCount() : -1;
    const bool kvsAvailable = keys >= 0;
    return QJsonObject{
        {QStringLiteral("engine"),
         QJsonObject{{QStringLiteral("available"), true}, {QStringLiteral("inputCount"), count_ai()}}},
        {QStringLiteral("recorder"),
         QJsonObject{{QStringLiteral("available"), _recorder != nullptr},
                     {QStringLiteral("recording"), _recorder ? _recorder->isRecording() : false}}},
        {QStringLiteral("kvs"),
         QJsonObject{
             {QStringLiteral("available"), kvsAvailable},
             {QStringLiteral("count"), kvsAvailable ? QJsonValue(keys) : QJsonValue(QJsonValue::Null)}}},
        {QStringLiteral("http"), _httpServer ? _httpServer->panelStatus() : QJsonObject()},
        {QStringLiteral("modbus"),
         QJsonObject{{QStringLiteral("master"), _modbusMaster ? _modbusMaster->panelStatus() : QJsonObject()},
                     {QStringLiteral("slave"), _modbusSlave ? _modbusSlave->panelStatus() : QJsonObject()}}},
    };
}

} // namespace kvrd::engine
