/*
 * Keeps one project file's bytes from disk beside the server's copy and writes the server's copy
 * to disk on request. refreshLocal() and setRemoteData() each fill one side and mark it valid or
 * not, and both sides have to be valid before compareValues() runs. Files ending in .kvrlib travel
 * as Base64, others as UTF-8 text. saveToLocal() needs a valid remote side and ends in BOTH once
 * the new file is committed.
 */
#include "kvrd/data/sync/r_file.h"

#include "sync_record_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kvrd::data::sync {

namespace support = record_support;

namespace {

// Text that decodes and encodes back to the same bytes (no invalid
// sequences, no leading byte-order mark, which the decoder drops) and holds
// no zero byte.
bool isAcceptableText(const QByteArray& bytes)
{
    // The zero byte needs its own test because it is valid UTF-8 and survives the round trip. A
    // lone 0xFF does not: it decodes to U+FFFD and comes back as EF BF BD.
    return !bytes.contains('\0') && QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Canonical standard Base64 only: decoding must succeed, and encoding the
// result must give the received text back, which refuses missing padding,
// white space and the URL-safe alphabet that the decoder alone lets through.
bool decodeCanonicalBase64(const QByteArray& text, QByteArray& decoded)
{
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding |
                                                           QByteArray::AbortOnBase64DecodingErrors);
    // For example, "QQ" decodes to "A", which encodes to "QQ==", so the unpadded form is refused.
    // On refusal, decoded is left untouched.
    if (!result || result.decoded.toBase64(QByteArray::Base64Encoding) != text)
        return false;
    decoded = std::move(result.decoded);
    return true;
}

} // namespace

r_file::r_file(kvrd::data::project* project, const QString& directory, const QString& fileName,
               const QString& location)
    : r_base(LOCAL), fileName(fileName), location(location), directory(directory), project(project)
{
    refreshLocal();
    support::debug(QStringLiteral("%1 [SYNC][r_file] local created [ %2 | %3 ]")
                       .arg(support::now(), this->fileName, this->location));
}

r_file::r_file(kvrd::data::project* project, const QString& directory, const QJsonValue& element)
    : r_base(REMOTE), fileName(element[QLatin1String("file_name")].toString()),
      location(element[QLatin1String("location")].toString()), directory(directory), localContent(""),
      project(project)
{
    // The state is already REMOTE, so this fills the remote side and returns before any
    // comparison.
    setRemoteData(element);
    support::debug(QStringLiteral("%1 [SYNC][r_file] remote created [ %2 | %3 ]")
                       .arg(support::now(), fileName, location));
}

r_file::~r_file()
{
    support::debug(QStringLiteral("%1 [SYNC][r_file] deleted [ %2 ]").arg(support::now(), fileName));
}

bool r_file::isModule() const
{
    return fileName.endsWith(QLatin1String(".kvrlib"), Qt::CaseInsensitive);
}

void r_file::fail(const QString& error, bool invalidatesBoth)
{
    lastError = error;
    // BOTH claims that the two sides match, which cannot be upheld once one of them failed to be
    // read or written. Other states stay as they are.
    if (invalidatesBoth && state == BOTH) {
        state = NOT_EQ;
        emit changed();
    }
    support::warning(u"r_file", lastError);
}

bool r_file::refreshLocal()
{
    // Flag and bytes are reset first, so a failed read cannot leave earlier content marked valid.
    // A successful read does not recompute the state.
    localValid = false;
    localContent.clear();
    lastError.clear();

    const QString path = QDir(directory).filePath(fileName);
    QFile file(path);
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        error = tr("Cannot read %1: %2").arg(path, file.errorString());
    } else {
        localContent = file.readAll();
        // readAll() returns the bytes it got even when reading breaks off, so the error is checked
        // separately. Modules are binary and skip the text test.
        if (file.error() != QFileDevice::NoError)
            error = tr("Cannot read %1: %2").arg(path, file.errorString());
        else if (!isModule() && !isAcceptableText(localContent))
            error = tr("Text file must contain valid UTF-8 without null bytes: %1").arg(path);
    }
    if (error.isEmpty()) {
        localValid = true;
        return true;
    }
    localContent.clear();
    fail(error, true);
    return false;
}

void r_file::setRemoteData(const QJsonValue& element)
{
    remoteValid = false;
    remoteContent.clear();
    lastError.clear();

    const QJsonValue content = element[QLatin1String("file_content")];
    if (!content.isString()) {
        lastError = tr("Invalid remote file content: %1").arg(fileName);
    } else if (!isModule()) {
        remoteContent = content.toString().toUtf8();
        remoteValid = true;
    } else if (decodeCanonicalBase64(content.toString().toUtf8(), remoteContent)) {
        remoteValid = true;
    } else {
        lastError = tr("Invalid Base64 content: %1").arg(fileName);
    }
    if (!remoteValid)
        fail(lastError);

    if (state == REMOTE)
        return;
    if (localValid && remoteValid) {
        compareValues();
    } else {
        // With one side unusable there is nothing to compare: a local file that failed its read
        // becomes NOT_EQ against a good server copy.
        state = NOT_EQ;
        emit changed();
    }
}

QByteArray r_file::localData() const
{
    return localContent;
}

QByteArray r_file::remoteData() const
{
    return remoteContent;
}

void r_file::saveToLocal()
{
    if (state == LOCAL)
        return;
    lastError.clear();
    if (!remoteValid) {
        fail(tr("Cannot save invalid remote file content: %1").arg(fileName));
        return;
    }

    const QString base = QDir(directory).absolutePath();
    // The file name can come from the server. Cleaning it first resolves inner steps: "a/../../b"
    // becomes "../b" and is refused, while "a/../b" becomes "b" and passes.
    const QString relative = QDir::cleanPath(fileName);
    if (QDir::isAbsolutePath(relative) || relative == QLatin1String("..") ||
        relative.startsWith(QLatin1String("../"))) {
        fail(tr("File path leaves the project directory: %1").arg(fileName));
        return;
    }

    const QString target = QDir(base).filePath(relative);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        fail(tr("Cannot create directory: %1").arg(folder));
        return;
    }

    // The target is replaced only by the commit's rename: never written in place.
    // Unbuffered, so that a short write shows in the count: Qt 6.4's buffered
    // save file commits a cut file when its last flush fails.
    QSaveFile file(target);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(tr("Cannot write %1: %2").arg(target, file.errorString()));
        return;
    }
    // A short write fails the count test, so commit() is not reached and the target keeps its old
    // bytes.
    if (file.write(remoteContent) == remoteContent.size() && file.commit()) {
        localContent = remoteContent;
        localValid = true;
        state = BOTH;
        emit changed();
        return;
    }
    const QString error = file.errorString();
    file.cancelWriting();
    // The local side counts as unusable until the next successful refreshLocal() or completed
    // save.
    localValid = false;
    fail(tr("File was not written completely: %1: %2").arg(target, error), true);
}

} // namespace kvrd::data::sync
