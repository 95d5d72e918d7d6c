#pragma once

// Projects on disk for the project session's and the recovery service's
// tests: the project file, the three model files and a database made by the
// project store, and a digest of a folder tree to show what changed.

#include <kvrd/storage/local_storage.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

namespace session_test {

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// A loadable project `name` in `folder`; `folder` must exist.
inline void makeProject(const QString& folder, const QString& name, const QByteArray& title = "Test")
{
    const QString base = folder + u'/' + name;
    QVERIFY(writeFile(base + QStringLiteral(".kvrd"), "{\"projectTitle\": \"" + title + "\"}"));
    QVERIFY(writeFile(base + QStringLiteral("_devices_model.json"), "[]"));
    QVERIFY(writeFile(base + QStringLiteral("_points_model.json"), "[]"));
    QVERIFY(writeFile(base + QStringLiteral("_model.json"), "[]"));
    kvrd::storage::local_storage storage;
    QVERIFY(storage.init(folder + u'/', name, false));
}

// Relative path, size, modification time and content digest of every file
// below `root`, except the project databases, whose connection may touch them.
inline QStringList treeState(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.fileName().contains(QLatin1String("_local_storage.sqlite")))
            continue;
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(QDir(root).relativeFilePath(info.filePath()))
                   .arg(info.size())
                   .arg(info.lastModified().toMSecsSinceEpoch())
                   .arg(QString::fromLatin1(
                       QCryptographicHash::hash(readFile(info.filePath()), QCryptographicHash::Sha256)
                           .toHex()));
    }
    out.sort();
    return out;
}

inline QString localData()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// The copy or draft files (without ".meta") of a recovery folder.
inline QStringList recoveryFiles(const QString& folder, const QString& pattern = QStringLiteral("*.json"))
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

} // namespace session_test
