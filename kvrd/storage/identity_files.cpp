/*
 * Turns the file name in a queue entry into a path inside the project folder, and decides whether
 * the recording at a path is finished. The two functions are separate steps: the first looks at
 * names and folders and reads no file content, the second reads the WAV and its sidecar through
 * handles opened once. Both leave the disk unchanged, and a false result carries no reason.
 */
#include "storage/identity_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvrd::storage {

namespace {

// A file opened for reading without following a symbolic link, accepted only
// when the opened handle is a regular file. Every later check reads this
// handle, so the file that was checked is the file that was read. O_NONBLOCK
// keeps a FIFO under the same name from stalling the open.
class regular_file
{
public:
    explicit regular_file(const QString& path)
    {
        // O_NOFOLLOW refuses a link only as the last part of the path; links in the folders above
        // it are what identityRecordPath looks for.
        fd = ::open(QFile::encodeName(path).constData(),
                    O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return;
        struct stat status;
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            // The destructor still runs after this return and closes any descriptor that is not
            // negative, so the closed one must be forgotten here.
            fd = -1;
            return;
        }
        length = status.st_size;
    }
    ~regular_file()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor a second time.
    regular_file(const regular_file&) = delete;
    regular_file& operator=(const regular_file&) = delete;

    bool isOpen() const { return fd >= 0; }
    qint64 size() const { return length; }

    // Reads up to count bytes at offset; -1 on a read error.
    qint64 readAt(char* buffer, qint64 count, qint64 offset) const
    {
        qint64 done = 0;
        // pread may deliver less than asked, so a result below count means that the file ended.
        // The offset is passed each time, so reading the header does not move the start of
        // readAll().
        while (done < count) {
            const ssize_t got = ::pread(fd, buffer + done, size_t(count - done), off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }

    // Calls sink for each piece of the file from its start; false on a read error.
    template <typename Sink>
    bool readAll(Sink&& sink) const
    {
        // The pieces all use this one buffer, so sink has to copy or consume its view before it
        // returns. A file of 2.5 MiB arrives as 1, 1 and 0.5 MiB.
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (qint64 offset = 0;;) {
            const qint64 got = readAt(buffer.data(), buffer.size(), offset);
            if (got < 0)
                return false;
            if (got == 0)
                return true;
            sink(QByteArrayView(buffer.constData(), got));
            offset += got;
        }
    }

private:
    int fd = -1;
    qint64 length = 0;
};

bool tagAt(const char* header, int offset, const char* tag)
{
    return std::memcmp(header + offset, tag, 4) == 0;
}

} // namespace

bool identityRecordPath(const QString& projectDir, const QString& pointFolder, const QJsonObject& entry,
                        QString& path)
{
    const QString rel = entry.value(QLatin1String("relative_file")).toString();
    const QString prefix = QStringLiteral("records/") + pointFolder + QLatin1Char('/');
    // With the folder "p1", "records/p1/a.wav" passes, while "records/p1/x/a.wav" and
    // "records/p1/../p2/a.wav" do not. A missing entry reads as empty text and fails on the
    // prefix.
    if (!rel.startsWith(prefix) || !QDir::isRelativePath(rel) || QDir::cleanPath(rel) != rel ||
        rel.contains(QLatin1Char('\\')) || rel.mid(prefix.size()).contains(QLatin1Char('/')) ||
        !rel.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
        return false;

    const QString project = QDir::cleanPath(QDir(projectDir).absolutePath());
    path = QDir::cleanPath(project + QLatin1Char('/') + rel);
    const QString projectCanonical = QFileInfo(project).canonicalFilePath();
    if (projectCanonical.isEmpty())
        return false;

    const QFileInfo file(path);
    // A file that does not exist passes. The link test stands apart because exists() follows links
    // and is false for one whose target is gone.
    if (file.isSymLink() || (file.exists() && !file.isFile()))
        return false;

    // Climbs from the file's folder to the project folder, which is itself not tested and may be a
    // link.
    for (QString folder = file.absolutePath(); folder != project && folder.size() > 1;) {
        const QFileInfo info(folder);
        if (info.isSymLink())
            return false;
        const QString parent = info.absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }

    const QString folderCanonical = QFileInfo(file.absolutePath()).canonicalFilePath();
    // The added slash keeps "/data/p10" from counting as a folder inside "/data/p1".
    return !folderCanonical.isEmpty() && folderCanonical.startsWith(projectCanonical + QLatin1Char('/'));
}

bool identityCompleteWav(const QString& path, const QJsonObject& payload, QString* sha256)
{
    if (sha256)
        sha256->clear();

    // The recorder's fixed 128-byte header: RIFF, WAVE, JUNK, ds64 with the
    // 64-bit sizes, "fmt " and the data chunk, whose samples start at 124.
    const regular_file wav(path);
    if (!wav.isOpen() || wav.size() < 128)
        return false;
    char header[128];
    if (wav.readAt(header, sizeof header, 0) != qint64(sizeof header))
        return false;
    if (!tagAt(header, 0, "RIFF") || !tagAt(header, 8, "WAVE") || !tagAt(header, 12, "JUNK") ||
        !tagAt(header, 56, "ds64") || !tagAt(header, 92, "fmt ") || !tagAt(header, 116, "data"))
        return false;
    const quint64 riffSize = qFromLittleEndian<quint64>(header + 64);
    const quint64 dataSize = qFromLittleEndian<quint64>(header + 72);
    const quint16 blockSize = qFromLittleEndian<quint16>(header + 112);
    const quint64 size = quint64(wav.size());
    // A file of 1124 bytes must state 1116 and 1000; with blocks of 4 bytes that is 250 whole
    // blocks. The size is at least 128 here, so neither subtraction wraps.
    if (size - 8 != riffSize || size - 124 != dataSize)
        return false;
    // The zero test has to come before the remainder, which would otherwise divide by zero.
    if (dataSize == 0 || blockSize == 0 || dataSize % blockSize != 0)
        return false;

    const regular_file info(path + QStringLiteral(".info"));
    if (!info.isOpen())
        return false;
    QByteArray text;
    if (!info.readAll([&text](QByteArrayView piece) { text.append(piece); }))
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    const QJsonValue queued = payload.value(QLatin1String("record_info_json"));
    // Objects are compared by content, so key order and spacing in the sidecar do not matter.
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !queued.isObject() ||
        queued.toObject() != document.object())
        return false;

    if (sha256) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (wav.readAll([&hash](QByteArrayView piece) { hash.addData(piece); }))
            *sha256 = QString::fromLatin1(hash.result().toHex());
    }
    return true;
}

} // namespace kvrd::storage
