#include "common/capped_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

CappedFile::Content CappedFile::read(const QString& path, qint64 limit)
{
    Content out;
    if (QFileInfo(path).size() > limit) {
        out.status = Status::TooLarge;
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = file.errorString();
        return out;
    }
    // A pipe or a growing file may hand its bytes over in pieces.
    const qint64 cap = limit + 1;
    while (out.bytes.size() < cap) {
        const QByteArray chunk = file.read(cap - out.bytes.size());
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                out.error = file.errorString();
                out.bytes.clear();
                return out;
            }
            break;
        }
        out.bytes += chunk;
    }
    if (out.bytes.size() > limit) {
        out.bytes.clear();
        out.status = Status::TooLarge;
        return out;
    }
    out.status = Status::Ok;
    return out;
}

bool CappedFile::write(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The explicit flush matters: Qt 6.4's commit() does not notice a
    // buffered tail that failed to reach the disk and would rename a
    // truncated file over the target.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
