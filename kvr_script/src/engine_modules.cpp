/*
 * Finds and loads the modules that scripts import, creates their timers, and passes folder
 * settings on to m_io. import() looks a name up with get_import_file_info() and gives the file to
 * the JavaScript engine, going through import_kvrlib() and a short-lived plain copy when the
 * suffix is kvrlib. Imports, timers and the local folder list share m_script_lock; import() holds
 * it while the lookup takes it again, so it has to be recursive.
 */
#include "kvr_script/engine.h"
#include "kvr_script/io_object.h"

#include "engine_shared.h"
#include "module_key.h"
#include "script_timer.h"

#include <kvr_core/logger.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <mutex>

namespace kvr::scr {

namespace {

using detail::script_tag;

// Guards the steps of a ".kvrlib" import in the whole process.
std::recursive_mutex& kvrlib_lock()
{
    // Recursive because a module runs while it is being imported and may itself import another
    // ".kvrlib" on the same thread.
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

// ---------------------------------------------------------------------------
// Modules

QFileInfo engine::get_import_file_info(const QString& file_name) const
{
    const QFileInfo direct(file_name);
    // A name that is already a path to a file, absolute or relative to the working directory, wins
    // over every import folder.
    if (direct.isFile())
        return direct;
    QList<QString> folders;
    {
        const std::lock_guard locker(m_script_lock);
        folders = m_local_import_paths;
    }
    // Local folders come first, so a file found there hides one of the same name in import_paths.
    folders += import_paths;
    for (const QString& folder : std::as_const(folders)) {
        const QFileInfo candidate(folder + QLatin1Char('/') + file_name);
        if (candidate.isFile())
            return candidate;
    }
    // The empty file path of this result is what import() tests for "not found".
    return QFileInfo();
}

void engine::add_local_import_path(const QString& folder)
{
    const std::lock_guard locker(m_script_lock);
    m_local_import_paths.append(folder);
}

void engine::clear_local_import_paths()
{
    const std::lock_guard locker(m_script_lock);
    m_local_import_paths.clear();
}

QJSValue engine::import(const QString& file_name)
{
    const std::lock_guard locker(m_script_lock);
    if (!m_qml_engine)
        return QJSValue();
    const QFileInfo module = get_import_file_info(file_name);
    if (module.filePath().isEmpty()) {
        kvr::logger::error(QString::fromLatin1(script_tag), tr("can't find module file: ") + file_name);
        return QJSValue();
    }
    // Only the part after the last dot counts, in any case: "a.KVRLIB" takes the kvrlib path,
    // "a.kvrlib.js" is imported directly.
    if (module.suffix().compare(QStringLiteral("kvrlib"), Qt::CaseInsensitive) != 0) {
        kvr::logger::info(QStringLiteral("script import"), module.absoluteFilePath());
        return m_qml_engine->importModule(module.absoluteFilePath());
    }
    return import_kvrlib(module, file_name);
}

// Expects the caller to hold m_script_lock and to have checked m_qml_engine, as import() does.
QJSValue engine::import_kvrlib(const QFileInfo& module, const QString& file_name)
{
    QFile source(module.absoluteFilePath());
    if (!source.open(QIODevice::ReadOnly)) {
        kvr::logger::error(QString::fromLatin1(script_tag), tr("can't find module file: ") + file_name);
        return QJSValue();
    }
    QByteArray text = source.readAll();
    source.close();

    const std::lock_guard process(kvrlib_lock());
    // A folder of its own (owner-only, unpredictable name) holds the plain
    // text under the module's name for as long as the import takes.
    const QString temp_root = QStandardPaths::standardLocations(QStandardPaths::TempLocation).value(0);
    QTemporaryDir folder(QDir(temp_root).filePath(QStringLiteral("kvrlib-XXXXXX")));
    // Declared after the folder, so on every return the file is closed before the folder's
    // destructor removes the directory.
    QFile copy(folder.isValid() ? folder.filePath(module.fileName()) : QString());
    if (!folder.isValid() || !copy.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                        QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        kvr::logger::error(QString::fromLatin1(script_tag), tr("can't find decord file: ") + file_name);
        text.fill('\0');
        return QJSValue();
    }

    // Works in place: from here until the fill below, text holds the plain module.
    detail::scramble_module(text);
    copy.write(text);
    // The engine opens the copy by name while this handle is still open, so buffered bytes must
    // reach the file first.
    copy.flush();
    const qsizetype size = text.size();
    text.fill('\0');

    QJSValue result = m_qml_engine->importModule(copy.fileName());

    // Zeros replace the plain text from the first byte on, over the length written, before the
    // file is removed.
    copy.seek(0);
    copy.write(QByteArray(size, '\0'));
    copy.flush();
    copy.close();
    copy.remove();

    kvr::logger::info(QStringLiteral("script import"), module.absoluteFilePath());
    return result;
}

// ---------------------------------------------------------------------------
// Timers

void engine::set_timeout(QJSValue fn, qlonglong timeout)
{
    start_one_shot(fn, timeout);
}

void engine::set_timeout(qlonglong timeout, QJSValue fn)
{
    start_one_shot(fn, timeout);
}

void engine::start_one_shot(QJSValue fn, qlonglong timeout)
{
    const std::lock_guard locker(m_script_lock);
    if (!m_qml_engine)
        return;
    auto* timer = new detail::script_timer(&m_script_lock, fn, true);
    timer->setSingleShot(true);
    // From 2000 ms on, a coarse timer's tolerance of about 5 percent is accepted; 1999 ms still
    // gets a precise one.
    timer->setTimerType(timeout >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer);
    timer->setInterval(int(timeout));
    // The timer is a child of the run's JavaScript engine, so a pending one
    // dies with it and never calls into a deleted engine.
    if (QThread::currentThread() == thread()) {
        timer->setParent(m_qml_engine);
        watch(timer);
        timer->start();
        return;
    }
    // A QObject can only be moved while it has no parent, and parent and child must share a
    // thread, so parenting and starting wait for the queued call.
    timer->moveToThread(thread());
    watch(timer);
    QMetaObject::invokeMethod(
        timer,
        [timer, js = QPointer<QQmlEngine>(m_qml_engine)] {
            // The run's engine may be deleted before the queued call arrives; the timer then has
            // no parent to delete it.
            if (!js) {
                delete timer;
                return;
            }
            timer->setParent(js);
            timer->start();
        },
        Qt::QueuedConnection);
}

// Unlike set_timeout(), this only sets the interval and hands the timer to the script without
// starting it.
QJSValue engine::set_timer(qlonglong timeout, QJSValue fn)
{
    const std::lock_guard locker(m_script_lock);
    auto* timer = new detail::script_timer(&m_script_lock, fn, false);
    timer->setInterval(int(timeout));
    return own_object(timer);
}

// ---------------------------------------------------------------------------
// Folders that scripts name

void engine::set_base_folder(const QString& folder)
{
    m_io->set_base_folder(folder);
}

QString engine::base_folder() const
{
    return m_io->base_folder();
}

QString engine::resolve_folder(const QString& folder) const
{
    // An empty result is passed on as it is; otherwise "a//b/../c" becomes "a/c".
    const QString resolved = m_io->resolve_path(folder);
    return resolved.isEmpty() ? resolved : QDir::cleanPath(resolved);
}

} // namespace kvr::scr
