#pragma once

// The worker side of a classifier CSV test: runs the computation over the
// snapshot copy of the test file, extends the result with the request's and
// the settings' members and its plots, and writes the result's data file into
// the results folder (the meta file follows on the GUI thread).
//
// Threads. A job is a value: the session fills it on the GUI thread and the
// pool thread runs a copy; it holds texts and lists only, no QObject. The
// snapshot's owner removes the copy when the last copy of the job goes, so it
// also goes when the future was cancelled before the job ever ran.

#include "vovezero/classifier/result_archive.h"

#include <QPromise>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace vovezero {

struct ClassifierTestJob
{
    QString settings;      // the expected settings text of the point
    QString projectFolder; // base of the settings' relative file names
    QString file;          // the request's file argument, unchanged
    QString modifiedUtc;   // the test file's time when the request was accepted
    QVariantList columnIndexes;
    QVariantList ranges;
    QString requestId;
    QString tag;
    QString nodeUuid;
    QString nodeName;
    QString pointUuid;
    QString resultsFolder;
    QString resultPath;
    // Removes the snapshot file when released.
    std::shared_ptr<const QString> snapshot;
    // Test seam: runs after the data file was written.
    std::function<void()> afterArchiveWritten;
    // The largest data file written; the loader's limit unless a test lowers it.
    qint64 archiveLimit = vovezero::classifier::archiveDataSizeLimit;

    // Takes ownership of the snapshot file at `path`.
    static std::shared_ptr<const QString> ownSnapshot(const QString& path);

    // Adds the reply to the promise unless it was cancelled.
    void run(QPromise<QVariantMap>& promise) const;
    // The reply of the computation extended and archived (job steps 3 and 4).
    QVariantMap archive(QVariantMap reply, QPromise<QVariantMap>& promise) const;
    // The members the test adds to the computation's result map.
    void extend(QVariantMap& result) const;
};

} // namespace vovezero
