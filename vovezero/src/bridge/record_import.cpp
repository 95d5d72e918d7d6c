/*
 * Brings existing WAV files into a point of the open project, either copied into the point's
 * folder or linked where they lie. inspect reads one file for a preview and leaves the project
 * alone; importFolder gathers files and hands them to importFiles, which does the work. Each file
 * succeeds or fails by itself, and the project host is told once, after the last one. Results are
 * maps with a success flag and an error text.
 */
#include "bridge/record_import.h"

#include "bridge/record_files.h"
#include "bridge/record_metadata.h"

#include "vovezero/editor/project_editor.h"
#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/project_host.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/records_signals_item.h>
#include <kvrd/data/signalModels/records_signals_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

#include <memory>

using kvrd::data::recordModels::records_item;

namespace {

Q_LOGGING_CATEGORY(lcImport, "vovezero.records")

const QString notImportedText = QStringLiteral("Не удалось импортировать записи.");
const QString allPresentText = QStringLiteral("Все выбранные записи уже добавлены в точку.");

QVariantMap failure(const QString& text)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), text}};
}

std::unique_ptr<records_item> readRecording(const QString& path)
{
    QFile file(path);
    // Both callers test fileReadOk before they take anything else from the record.
    return std::make_unique<records_item>(&file);
}

} // namespace

QVariantMap RecordImport::inspect(const QUrl& url)
{
    const QString path = RecordFiles::localFilePath(QVariant(url));
    const QFileInfo info(path);
    // Checked before parsing, so a folder, a missing path or another extension gets its own
    // message.
    if (!info.isFile() || !path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
        return failure(QStringLiteral("Выберите существующий WAV-файл."));
    const std::unique_ptr<records_item> record = readRecording(path);
    if (!record->fileReadOk)
        return failure(QStringLiteral("Файл не является корректной WAV-записью KVRD."));
    QStringList names;
    QVariantList channels;
    for (const auto* channel : record->signalsModel->items()) {
        names << channel->name;
        channels << channel->itemToJson().toVariantMap();
    }
    return {
        {QStringLiteral("success"), true},
        {QStringLiteral("filePath"), path},
        {QStringLiteral("fileName"), info.fileName()},
        {QStringLiteral("duration"), record->playerTime},
        {QStringLiteral("channelCount"), record->playerChannelsCount},
        {QStringLiteral("channelNames"), names},
        {QStringLiteral("channels"), channels},
        {QStringLiteral("comment"), record->playerComment},
        {QStringLiteral("useForDiagn"), record->isUseForDiagn},
        {QStringLiteral("device"), record->playerDevice},
        {QStringLiteral("rate"), record->playerRate},
        {QStringLiteral("size"), qint64(info.size())},
        {QStringLiteral("hasInfo"), QFileInfo::exists(path + QStringLiteral(".info"))},
        {QStringLiteral("tacho"), record->tachoOptions->toJson().toVariantMap()},
    };
}

QVariantMap RecordImport::importFiles(const QString& pointUuid, const QVariantList& files, bool copy,
                                      const QVariantMap& values)
{
    // These refusals come before anything is written to disk. The editor must be set here, while
    // the recorder may be null.
    if (m_editor->exchangeBusy())
        return failure(QStringLiteral("Сначала завершите или отмените получение данных."));
    kvrd::data::project* project = m_session.project();
    if (!project)
        return failure(QStringLiteral("Проект не открыт."));
    if (m_recorder && m_recorder->recording())
        return failure(QStringLiteral("Перед импортом остановите запись."));
    auto* point = RecordMetadata::pointForReference(project, {{QStringLiteral("pointUUID"), pointUuid}});
    if (!point)
        return failure(QStringLiteral("Выберите точку для импорта."));
    if (files.isEmpty())
        return failure(QStringLiteral("Файлы для импорта не выбраны."));
    const QString folder = RecordFiles::pointFolder(*point);
    // Only a copying import needs the folder; mkpath also succeeds when it already exists.
    if (copy && !QDir().mkpath(folder))
        return failure(QStringLiteral("Не удалось создать папку записей точки."));

    auto* model = point->recordsModel;
    // The names and paths the point already holds, case-folded, so "A.WAV" and "a.wav" count as
    // one. Both sets grow with each import, which also catches repeats within the same list.
    QSet<QString> names;
    QSet<QString> paths;
    for (const records_item* record : model->items()) {
        if (!record)
            continue;
        names.insert(record->recordFileName.toCaseFolded());
        paths.insert(RecordFiles::cleanAbsolute(RecordFiles::filePath(*record)).toCaseFolded());
    }

    // Each entry ends in exactly one of the three counters, so together they add up to the number
    // of files given.
    int imported = 0;
    int duplicates = 0;
    int failed = 0;
    QStringList warnings;
    const auto fail = [&](const QString& warning) {
        ++failed;
        warnings << warning;
    };

    for (const QVariant& entry : files) {
        const QString path = RecordFiles::cleanAbsolute(RecordFiles::localFilePath(entry));
        const QFileInfo source(path);
        if (!source.isFile() || source.suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) != 0) {
            fail(QStringLiteral("Пропущен файл: %1").arg(source.fileName()));
            continue;
        }
        const QString name = source.fileName();
        // An equal name is enough, even from another folder: after "/x/a.wav" is imported,
        // "/y/a.wav" counts as a duplicate.
        if (names.contains(name.toCaseFolded()) ||
            paths.contains(RecordFiles::cleanAbsolute(path).toCaseFolded())) {
            ++duplicates;
            continue;
        }

        const QString target = copy ? QDir(folder).filePath(name) : path;
        // What this entry copied, removed again when the entry fails.
        QStringList copied;
        const auto removeCopies = [&copied] {
            for (const QString& file : std::as_const(copied))
                QFile::remove(file);
        };
        if (copy) {
            QString error;
            // copyRecordFile returns true both for a new copy and for a file already at its
            // target. This flag tells them apart, so that a later failure does not delete a
            // recording the user already had there.
            const bool inPlace = RecordFiles::samePath(path, target);
            if (!RecordFiles::copyRecordFile(path, target, error)) {
                fail(error);
                continue;
            }
            if (!inPlace)
                copied << target;
            // The sidecar of "a.wav" is "a.wav.info". Having none is no error, but a failed copy
            // of it fails the whole entry and takes the copied WAV away again.
            const QString sidecar = path + QStringLiteral(".info");
            if (QFileInfo(sidecar).isFile()) {
                const QString targetSidecar = target + QStringLiteral(".info");
                const bool sidecarInPlace = RecordFiles::samePath(sidecar, targetSidecar);
                if (!RecordFiles::copyRecordFile(sidecar, targetSidecar, error)) {
                    removeCopies();
                    fail(error);
                    continue;
                }
                if (!sidecarInPlace)
                    copied << targetSidecar;
            }
        }

        // For a copy this reads the new file, not the source, so the record describes the file the
        // project will refer to.
        std::unique_ptr<records_item> record = readRecording(target);
        if (!record->fileReadOk) {
            removeCopies();
            fail(QStringLiteral("Некорректная WAV-запись: %1").arg(name));
            continue;
        }
        // The type and the given values are set before addItem, so that the recording is added
        // with them.
        record->recordType = copy ? kvrd::customTypes::localFile : kvrd::customTypes::link;
        RecordMetadata::applyValues(record.get(), values);
        // The model gets a bare pointer while the unique_ptr goes on owning the record, which is
        // still used below and is freed at the end of this pass.
        model->addItem(record.get());
        // addItem reports nothing: the reloaded list must hold the recording.
        if (!model->getRecordByUUID(record->uuid)) {
            qCWarning(lcImport) << "the project database did not keep the imported recording" << target;
            // The copies go too; otherwise they would stay in the folder with no recording in the
            // project, and the next import of the same name would stop at an existing file.
            removeCopies();
            fail(QStringLiteral("Не удалось добавить запись в проект: %1").arg(name));
            continue;
        }
        // The sidecar of a copy is rewritten only when it lies in the point's
        // folder itself, not behind a symbolic link.
        if (copy) {
            // When this is refused, the recording still counts as imported and only the log tells
            // of it.
            if (RecordFiles::mayTouchLocalFile(*point, *record, name + QStringLiteral(".info")))
                record->saveInfo();
            else
                qCWarning(lcImport) << "left the sidecar of an imported recording alone" << target;
        }
        names.insert(name.toCaseFolded());
        paths.insert(RecordFiles::cleanAbsolute(target).toCaseFolded());
        ++imported;
    }

    // One refresh and one announcement cover the whole batch, however many files came in. The
    // recorder is refreshed first, and nothing is announced when no file was added.
    if (imported > 0) {
        if (m_recorder)
            m_recorder->refresh();
        m_session.announceRecordChange(RecordMetadata::bare(point->uuid));
    }
    QString error;
    // Three duplicates and no failure give the "all present" text; two duplicates and one failure
    // give the general one. If at least one file was imported, the error stays empty and the
    // failures show in the count and the warnings.
    if (imported == 0)
        error = failed == 0 && duplicates > 0 ? allPresentText : notImportedText;
    return {
        {QStringLiteral("success"), imported > 0}, {QStringLiteral("error"), error},
        {QStringLiteral("count"), imported},       {QStringLiteral("duplicates"), duplicates},
        {QStringLiteral("failed"), failed},        {QStringLiteral("warnings"), warnings},
    };
}

// Collects the WAV files of a folder and imports them as one list. The checks for a busy exchange,
// an open project and a valid point are left to importFiles, so they run after the folder has been
// scanned.
QVariantMap RecordImport::importFolder(const QString& pointUuid, const QUrl& folder, bool copy,
                                       bool recursive)
{
    const QString path = RecordFiles::localFilePath(QVariant(folder));
    if (!QFileInfo(path).isDir())
        return failure(QStringLiteral("Выбранная папка недоступна."));
    QVariantList files;
    // Without the recursive flag only files directly in the folder are found.
    QDirIterator it(path, {QStringLiteral("*.wav"), QStringLiteral("*.WAV")}, QDir::Files,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    // Passing a URL instead of text keeps names with "%" or "#" intact, because localFilePath
    // would parse a text as a URL first.
    while (it.hasNext())
        files << QUrl::fromLocalFile(QFileInfo(it.next()).absoluteFilePath());
    if (files.isEmpty())
        return failure(QStringLiteral("В выбранной папке нет WAV-файлов."));
    // The empty map means that no metadata values are given for the files of a folder.
    return importFiles(pointUuid, files, copy, {});
}
