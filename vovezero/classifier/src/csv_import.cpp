/*
 * Copies a training CSV into a data folder beside the project file and answers the path relative
 * to the project's folder. The copy is named by the SHA-256 of its content, so importing the same
 * bytes again finds the existing file and writes nothing.
 */
#include "vovezero/classifier/csv_import.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vovezero::classifier {

namespace {

constexpr qint64 chunkSize = 1048576;

QString failure(QString& error, const QString& text)
{
    error = text;
    return {};
}

} // namespace

QString importCsv(const QString& projectFile, const QString& source, QString& error)
{
    error.clear();
    QFile in(source);
    if (projectFile.isEmpty() || !in.open(QIODevice::ReadOnly))
        return failure(error, QStringLiteral("Не удалось прочитать CSV: %1").arg(in.errorString()));

    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashing reads the source to its end, so it must be rewound before the copy loop.
    if (!hash.addData(&in) || in.error() != QFileDevice::NoError || !in.seek(0))
        return failure(error, QStringLiteral("Не удалось прочитать обучающие данные."));

    const QFileInfo project(projectFile);
    // For a project file a.b.ext the answer is "a.b.classifier-data/", the 64 hash digits and
    // ".csv".
    const QString relative = project.completeBaseName() + QStringLiteral(".classifier-data/") +
                             QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".csv");
    const QString target = project.dir().filePath(relative);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return failure(error, QStringLiteral("Не удалось создать каталог обучающих данных."));
    if (QFileInfo::exists(target))
        return relative;

    QSaveFile out(target);
    // A direct write that broke off would leave a partial file under the full content's hash, and
    // the existence test above would accept it on the next import.
    out.setDirectWriteFallback(false);
    // Unbuffered: a refused write shows at once, not only at the commit.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(error, out.errorString());
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(chunk.data(), chunkSize);
        if (got == 0)
            break;
        if (got < 0 || out.write(chunk.constData(), got) != got) {
            out.cancelWriting();
            return failure(error, QStringLiteral("Не удалось скопировать CSV."));
        }
    }
    if (!out.commit())
        return failure(error, out.errorString());
    return relative;
}

} // namespace vovezero::classifier
