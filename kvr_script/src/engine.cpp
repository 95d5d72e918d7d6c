/*
 * Runs scripts, each in a fresh QML engine that sees this object as the global "kvr". Objects made
 * for a script are registered by own_object() and destroyed before the next run, while the helpers
 * built in the constructor outlive the runs. The script lock covers the work on script values and
 * is taken again by nested calls, so it has to be recursive. The list lock guards just the list of
 * created objects; where both are needed it is taken second, and it is released before an object
 * is destroyed.
 */
#include "kvr_script/engine.h"
#include "kvr_script/project_devices.h"
#include "kvr_script/spec.h"

#include "engine_shared.h"

#include <kvr_core/logger.h>
#include <kvr_hw/hw.h>
#include <kvr_hw/player.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QMetaMethod>
#include <QThread>

#include <mutex>

namespace kvr::scr {

// Read once per engine, in the constructor: a later change reaches only engines built afterwards.
QString engine::hw_path = QStringLiteral("./hw");
QList<QString> engine::import_paths;

namespace {

using detail::null_value;
using detail::script_tag;

QString loader_folder()
{
    QString folder = engine::hw_path;
    // With the application in /opt/app, "./hw" becomes /opt/app/hw, whatever the working
    // directory. Without an application object the path stays relative.
    if (QCoreApplication::instance() && QDir::isRelativePath(folder))
        folder = QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(folder));
    return folder;
}

} // namespace

engine::engine(QObject* parent) : QObject(parent)
{
    m_hw = new kvr::hw::hw(loader_folder(), this);
    m_io = new kvr::scr::io_object(this);
    m_plots = new kvr::scr::plots(this);
    m_table = new kvr::scr::table(this);
    m_math = new kvr::scr::math(this);
    m_log = new kvr::scr::log(this);
    connect(m_log, &log::new_message, this, &engine::log_message);
    // No member is kept: the parent owns it, and it is looked up among the children by its object
    // name.
    new detail::project_devices(this);
}

engine::~engine()
{
    detach_devices();
    set_file(QString());
    const std::lock_guard locker(m_script_lock);
    // Script values go before the engine they belong to. The interrupt pointer is cleared before
    // the delete as well, because stop() reads it without the lock.
    m_data_callback = QJSValue();
    m_interruptible.store(nullptr);
    delete m_qml_engine;
    m_qml_engine = nullptr;
}

// ---------------------------------------------------------------------------
// Runs

bool engine::evaluate(QString script)
{
    const std::lock_guard locker(m_script_lock);
    set_progress(0.0);

    if (player) {
        player->stop();
        player->set_parameter(2, QVariant(true));
        player->set_parameter(3, QVariant(1000.0));
    }

    clear_objects();
    if (m_plots->auto_clear())
        m_plots->clear();
    m_table->clear();
    // The plots let go of the old script engine before it is deleted below; init() gives them the
    // new one.
    m_plots->set_engine(nullptr);

    m_data_callback = QJSValue();
    m_interruptible.store(nullptr);
    delete m_qml_engine;
    m_qml_engine = new QQmlEngine(this);
    // A script value dropped in a delivering thread is freed later through
    // this engine's event loop; that free edits the same value storage as the
    // callbacks, so it runs under the script lock too.
    watch(m_qml_engine);
    // From here stop() can interrupt the script evaluated below, although this method holds the
    // lock until it returns.
    m_interruptible.store(m_qml_engine);

    init();

    // A thrown value that is not an Error object still leaves a stack trace.
    QStringList trace;
    const QJSValue result = m_qml_engine->evaluate(script, QString(), 1, &trace);
    const bool failed = result.isError() || !trace.isEmpty();
    if (failed) {
        const QJSValue line = result.property(QStringLiteral("lineNumber"));
        const QJSValue file = result.property(QStringLiteral("fileName"));
        emit error_line_number(line.toInt());
        kvr::logger::error(QString::fromLatin1(script_tag),
                           result.toString() + QLatin1Char(' ') + tr("at line") + QStringLiteral(": ") +
                               (line.isUndefined() ? QString() : line.toString()) + QLatin1Char(' ') +
                               tr("in file") + QStringLiteral(": ") +
                               (file.isUndefined() ? QString() : file.toString()));
        report_error(result);
    }

    // Fetched after the evaluation because the script itself defines this function; without one
    // the value is undefined.
    m_data_callback = m_qml_engine->globalObject().property(QStringLiteral("device_recieved_data"));

    // A failed script starts no playback and sends no started().
    if (!failed) {
        if (player) {
            QVariant id;
            player->get_parameter(8, id);
            player->start(id.toString(), 0.0);
        }
        emit started();
    }
    return !failed;
}

void engine::init()
{
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    QJSValue kvr = m_qml_engine->newQObject(this);
    m_qml_engine->globalObject().setProperty(QStringLiteral("kvr"), kvr);

    kvr.setProperty(QStringLiteral("player"), player ? wrap(player) : null_value());
    // Enumerations of the classes scripts configure, as named constants.
    detail::add_enumerations(kvr, *m_qml_engine);

    m_plots->set_engine(m_qml_engine);
}

void engine::stop()
{
    // Interrupting first lets a callback that holds the lock end soon.
    if (QQmlEngine* js = m_interruptible.load())
        js->setInterrupted(true);

    // Waits for a running evaluate() or callback to let go. The interrupt flag is not reset here:
    // the next evaluate() works with a new engine, which starts without it.
    const std::lock_guard locker(m_script_lock);
    if (player)
        player->suspend(true);
    if (m_qml_engine)
        emit stoped();
    set_progress(1.0);
}

void engine::clear()
{
    const std::lock_guard locker(m_script_lock);
    clear_options();
    clear_objects();
    remove_all_ad();
}

void engine::clear_objects()
{
    const std::lock_guard locker(m_script_lock);
    // Deleting one object can take others out of the list: re-read it each time.
    for (;;) {
        QObject* object = nullptr;
        {
            const std::lock_guard lists(m_list_lock);
            if (m_created_objects.isEmpty())
                break;
            object = m_created_objects.takeFirst();
        }
        // The list lock is free again at this point, because the destruction calls
        // forget_object(), which takes it. If deleting a parent also deletes a listed child, that
        // child drops out of the list before the loop could reach it.
        if (object)
            destroy_object(object);
    }
}

void engine::destroy_object(QObject* object)
{
    unwatch(object);
    // A QObject may only be deleted in the thread it lives in. For a foreign one the deletion
    // waits for that thread's event loop, so the object can outlive this call.
    if (object->thread() == QThread::currentThread())
        delete object;
    else
        object->deleteLater();
}

void engine::free(QJSValue object)
{
    QObject* target = object.toQObject();
    if (!target)
        return;
    const std::lock_guard locker(m_script_lock);
    {
        // Being on the list is what permits the deletion. Objects that were never registered are
        // left alone, and so is one that an earlier call has already handed to deleteLater().
        const std::lock_guard lists(m_list_lock);
        if (!m_created_objects.removeOne(target))
            return;
    }
    destroy_object(target);
}

QJSValue engine::own_object(QObject* object)
{
    if (!object)
        return null_value();
    // Qt moves only objects without a parent, and only from the thread they live in, so this has
    // to happen in the creating thread. An object with a parent stays in its parent's thread.
    if (!object->parent() && object->thread() != thread())
        object->moveToThread(thread());
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);

    // An object that announces its deletion leaves the list at once; any
    // object leaves it when destroyed, in whichever thread that happens.
    const int deleting = object->metaObject()->indexOfSignal("deleting()");
    // The signal is looked up by name, so a class needs no common base to take part; the index is
    // -1 when it has none.
    if (deleting >= 0)
        QObject::connect(object, object->metaObject()->method(deleting), this,
                         staticMetaObject.method(staticMetaObject.indexOfSlot("deleting_object()")),
                         Qt::DirectConnection);
    // The connection is direct because a queued one would leave a dangling pointer in the list
    // until the event loop ran.
    connect(
        object, &QObject::destroyed, this, [this, object] { forget_object(object); }, Qt::DirectConnection);
    watch(object);
    {
        const std::lock_guard lists(m_list_lock);
        m_created_objects.append(object);
    }
    return wrap(object);
}

void engine::forget_object(QObject* object)
{
    // The pointer is only compared, never followed, as the object may be half destroyed. Removing
    // it a second time, after deleting_object(), finds nothing.
    const std::lock_guard lists(m_list_lock);
    m_created_objects.removeOne(object);
}

void engine::deleting_object()
{
    // sender() is only meaningful in the engine's thread; an object deleted
    // elsewhere leaves the list when it is destroyed.
    if (QThread::currentThread() == thread())
        forget_object(sender());
}

void engine::create_jsobject(QObject* object, QJSValue& out)
{
    out = wrap(object);
}

QJSValue engine::wrap(QObject* object) const
{
    // Before the first run there is no script engine, so even a live object gives the null value.
    if (!object || !m_qml_engine)
        return null_value();
    // Must precede the wrapping: otherwise the garbage collector could delete an object that has
    // no parent.
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return m_qml_engine->newQObject(object);
}

QList<QObject*> engine::created_objects() const
{
    const std::lock_guard lists(m_list_lock);
    // The copy lets callers iterate without the list lock, but it does not keep the objects alive.
    return m_created_objects;
}

bool engine::may_create_child_of(QObject* parent, const QString& what) const
{
    // A child must live in its parent's thread. Without a parent there is nothing to match, so
    // null is accepted.
    if (!parent || parent->thread() == QThread::currentThread())
        return true;
    kvr::logger::error(QString::fromLatin1(script_tag),
                       what + QStringLiteral(" can only be created in the thread of its source"));
    return false;
}

void engine::report_error(const QJSValue& error)
{
    // In the engine's thread the receivers have run when this returns; from a delivering thread
    // they run later, from the event loop.
    if (QThread::currentThread() == thread()) {
        const std::lock_guard locker(m_script_lock);
        emit error_occured(error);
        return;
    }
    // The copy is released under the lock, as every script value must be.
    QMetaObject::invokeMethod(
        this,
        [this, value = error]() mutable {
            const std::lock_guard locker(m_script_lock);
            emit error_occured(value);
            // Without this the value would be freed along with the functor, after the lock is
            // gone.
            value = QJSValue();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Options, results, progress and state

void engine::set_options(const QJsonObject& options)
{
    const std::lock_guard locker(m_script_lock);
    m_options = options;
    emit options_changed();
}

QJsonObject engine::get_options() const
{
    const std::lock_guard locker(m_script_lock);
    return m_options;
}

void engine::clear_options()
{
    const std::lock_guard locker(m_script_lock);
    m_options = QJsonObject();
}

void engine::set_results(QJsonObject results)
{
    const std::lock_guard locker(m_script_lock);
    m_results = results;
    emit results_changed();
}

void engine::get_results(QJsonObject& out) const
{
    const std::lock_guard locker(m_script_lock);
    out = m_results;
}

QJsonObject engine::get_results() const
{
    const std::lock_guard locker(m_script_lock);
    return m_results;
}

double engine::progress() const
{
    const std::lock_guard locker(m_script_lock);
    return m_progress;
}

void engine::set_progress(double value)
{
    // The value is stored as given, without clamping. A second stop() in a row sets 1.0 again and
    // sends no signal.
    const std::lock_guard locker(m_script_lock);
    // Exact comparison: a NaN always counts as a change.
    if (value == m_progress)
        return;
    m_progress = value;
    emit progress_changed();
}

void engine::get_state(QJsonObject& out) const
{
    const std::lock_guard locker(m_script_lock);
    QJsonArray base_indices;
    QJsonArray specs;
    // Entries keep the order of the list, and objects of other types are passed over: a spectrum,
    // an instant value and another spectrum give two "specs" and one "base_indices". Members
    // already in out survive unless they share one of the three names written here.
    for (QObject* object : created_objects()) {
        if (is_kvr_math_analog_value(object)) {
            QJsonObject entry;
            detail::instant_state(object, entry);
            base_indices.append(entry);
        } else if (auto* spectrum = qobject_cast<kvr::scr::spec*>(object)) {
            QJsonObject entry;
            spectrum->get_state(entry);
            specs.append(entry);
        }
    }
    out.insert(QStringLiteral("base_indices"), base_indices);
    out.insert(QStringLiteral("specs"), specs);
    out.insert(QStringLiteral("plots"), m_plots->get_state());
}

bool engine::is_type(QObject* object, const QString& class_name) const
{
    if (!object)
        return false;
    // Compares full class names up the inheritance chain, so no C++ type is needed. A
    // kvr::scr::spec matches "kvr::scr::spec" and "QObject", but not plain "spec".
    for (const QMetaObject* mo = object->metaObject(); mo; mo = mo->superClass()) {
        if (QLatin1String(mo->className()) == class_name)
            return true;
    }
    return false;
}

bool engine::is_kvr_analog_data(QObject* object) const
{
    return is_type(object, QStringLiteral("kvr::analog_data"));
}

bool engine::is_kvr_math_analog_value(QObject* object) const
{
    return is_type(object, QStringLiteral("kvr::math::instant::value"));
}

bool engine::is_kvr_scr_spec(QObject* object) const
{
    return is_type(object, QStringLiteral("kvr::scr::spec"));
}

} // namespace kvr::scr
