#include "published_import_guard.h"

#include "kvrd/editing/script_analysis.h"
#include "module_key.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QUrl>

namespace kvrd::engine {

bool published_import_guard::isInside(const QString& root, const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(root + QLatin1Char('/')))
        return false;
    const QFileInfo file(clean);
    if (!file.isFile() || file.isSymLink())
        return false;
    for (QString folder = file.absolutePath();; folder = QFileInfo(folder).absolutePath()) {
        if (QFileInfo(folder).isSymLink())
            return false;
        if (folder == root)
            return true;
        if (folder.size() <= root.size())
            return false;
    }
}

QString published_import_guard::outsideImport(const QString& root, const QString& module)
{
    QStringList queue{QDir::cleanPath(module)};
    QSet<QString> seen{queue.first()};
    while (!queue.isEmpty()) {
        const QString path = queue.takeFirst();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue; // the loader reports a file it cannot read
        QByteArray text = file.readAll();
        const bool kvrlib =
            QFileInfo(path).suffix().compare(QStringLiteral("kvrlib"), Qt::CaseInsensitive) == 0;
        if (kvrlib)
            kvr::scr::detail::scramble_module(text);
        const auto analysis = kvrd::editing::script_analysis::analyze(
            QString::fromUtf8(text), kvrlib ? QStringLiteral("module.mjs") : path);
        if (kvrlib)
            text.fill('\0');
        for (const auto& reference : analysis.references) {
            if (reference.type != kvrd::editing::path_reference::file_import)
                continue;
            if (kvrlib)
                return reference.value;
            const QUrl target = QUrl::fromLocalFile(path).resolved(QUrl(reference.value));
            const QString resolved = target.isLocalFile() ? QDir::cleanPath(target.toLocalFile()) : QString();
            if (resolved.isEmpty() || !isInside(root, resolved))
                return reference.value;
            if (!seen.contains(resolved)) {
                seen.insert(resolved);
                queue.append(resolved);
            }
        }
    }
    return QString();
}

} // namespace kvrd::engine
