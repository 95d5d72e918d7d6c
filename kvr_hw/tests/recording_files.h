#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QtEndian>

// Helpers of the tests of the krec, MERA, UNV and CSV files.
namespace recording_files {

inline QString fixture_path(const QString& name)
{
    return QDir(qEnvironmentVariable("KVR_TEST_SOURCE_DIR")).filePath(QStringLiteral("data/") + name);
}

// Copies a fixture file or folder (with its sub-folders) to target, since the
// readers write sidecars beside the recordings.
inline bool copy_fixture(const QString& name, const QString& target)
{
    const QString source = fixture_path(name);
    if (QFileInfo(source).isFile())
        return QFile::copy(source, target);
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString to = QDir(target).filePath(QDir(source).relativeFilePath(file));
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::copy(file, to))
            return false;
    }
    return true;
}

inline QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool write_all(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QJsonObject read_json(const QString& path)
{
    return QJsonDocument::fromJson(read_all(path)).object();
}

inline bool write_json(const QString& path, const QJsonObject& object)
{
    return write_all(path, QJsonDocument(object).toJson());
}

// A krec file: length-prefixed header bytes, then the bytes that follow.
inline QByteArray krec_bytes(const QByteArray& header, const QByteArray& body = QByteArray())
{
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(quint32(header.size()), out.data());
    return out + header + body;
}

} // namespace recording_files
