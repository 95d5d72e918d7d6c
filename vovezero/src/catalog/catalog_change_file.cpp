/*
 * Replaces a file on disk only while its bytes still match what the caller last saw.
 * writeChangeFile() prepares the folder and takes the lock, and checkUnchanged() must then pass
 * before save() writes. Failures travel as text, with an empty string meaning that the next step
 * may go on.
 */
#include "catalog/catalog_change_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

namespace vovezero::catalog {

namespace {

QString saveFailure(const QString& reason)
{
    return QStringLiteral("Не удалось сохранить каталог: %1. Данные не изменены.").arg(reason);
}

QString conflictFailure()
{
    return QStringLiteral("Каталог изменён в другом окне. Нажмите «Обновить каталог» и повторите действие.");
}

QString lockFailure(const QLockFile& lock, const QString& lockPath)
{
    // LockFailedError means that another holder has the lock, so trying again later can help;
    // other errors, such as a folder without write permission, are reported as a failed save.
    if (lock.error() == QLockFile::LockFailedError)
        return QStringLiteral("Каталог изменяется в другом окне программы. Повторите попытку позже.");
    return saveFailure(QStringLiteral("не удалось создать файл блокировки %1").arg(lockPath));
}

QString checkUnchanged(const QString& path, const QByteArray& lastBytes)
{
    QFile file(path);
    // A missing file counts as unchanged only if the caller also knew of no content; otherwise it
    // was deleted meanwhile, which is a conflict.
    if (!file.exists())
        return lastBytes.isEmpty() ? QString() : conflictFailure();
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Не удалось проверить файл каталога: %1").arg(file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll() does not signal an error itself, so without this test a broken read would be
    // compared and reported as a conflict.
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("Не удалось прочитать файл каталога: %1").arg(file.errorString());
    file.close();
    return bytes == lastBytes ? QString() : conflictFailure();
}

QString save(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return saveFailure(file.errorString());
    if (file.write(text) != text.size()) {
        // The text is fetched before cancelWriting(), so that it describes the failed write.
        const QString error = file.errorString();
        file.cancelWriting();
        return saveFailure(error);
    }
    if (!file.commit())
        return saveFailure(file.errorString());
    return QString();
}

} // namespace

QString writeChangeFile(const QString& path, const QByteArray& lastBytes, const QByteArray& text)
{
    // The folder comes first because the lock file is created in it.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("Не удалось создать папку пользовательского каталога.");
    const QString lockPath = path + QStringLiteral(".lock");
    // The lock is released by its destructor on return, so the comparison and the replacement
    // happen under one lock.
    QLockFile lock(lockPath);
    if (!lock.tryLock(0))
        return lockFailure(lock, lockPath);
    const QString error = checkUnchanged(path, lastBytes);
    return error.isEmpty() ? save(path, text) : error;
}

} // namespace vovezero::catalog
