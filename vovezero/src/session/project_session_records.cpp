// The recordings of a point for ProjectSession: metadata, re-read, rescan,
// deletion, import and inspection, and the notices after they changed.

#include "vovezero/session/project_session.h"

#include "bridge/point_records.h"
#include "bridge/record_import.h"

QVariantMap ProjectSession::recordMetadata(const QVariantMap& reference)
{
    return PointRecords(*this, m_editor, m_recorder).metadata(reference);
}

QVariantMap ProjectSession::updateRecordMetadata(const QVariantMap& reference, const QVariantMap& values)
{
    return PointRecords(*this, m_editor, m_recorder).update(reference, values);
}

QVariantMap ProjectSession::refreshRecordMetadata(const QVariantMap& reference)
{
    return PointRecords(*this, m_editor, m_recorder).reread(reference);
}

QVariantMap ProjectSession::refreshPointRecords(const QString& pointUuid)
{
    return PointRecords(*this, m_editor, m_recorder).rescan(pointUuid);
}

QVariantMap ProjectSession::deleteRecord(const QVariantMap& reference)
{
    return PointRecords(*this, m_editor, m_recorder).remove(reference);
}

QVariantMap ProjectSession::deletePointRecords(const QString& pointUuid)
{
    return PointRecords(*this, m_editor, m_recorder).removeAll(pointUuid);
}

bool ProjectSession::showRecordDirectory(const QVariantMap& reference)
{
    return PointRecords(*this, m_editor, m_recorder).showDirectory(reference);
}

QVariantMap ProjectSession::inspectRecordFile(const QUrl& file)
{
    return RecordImport::inspect(file);
}

QVariantMap ProjectSession::importRecordFiles(const QString& pointUuid, const QVariantList& files,
                                              bool copyIntoProject, const QVariantMap& values)
{
    return RecordImport(*this, m_editor, m_recorder).importFiles(pointUuid, files, copyIntoProject, values);
}

QVariantMap ProjectSession::importRecordFolder(const QString& pointUuid, const QUrl& folder,
                                               bool copyIntoProject, bool recursive)
{
    return RecordImport(*this, m_editor, m_recorder)
        .importFolder(pointUuid, folder, copyIntoProject, recursive);
}

void ProjectSession::announceRecordChange(const QString& pointUuid)
{
    if (!m_dirty) {
        m_dirty = true;
        emit dirtyChanged();
    }
    emit recordCollectionChanged(pointUuid);
    emit projectChanged();
}

void ProjectSession::notifyRecordCollectionChanged(const QString& pointUuid)
{
    emit recordCollectionChanged(pointUuid);
}

void ProjectSession::notifyMemoryCachesCleared()
{
    emit memoryCachesCleared();
}
