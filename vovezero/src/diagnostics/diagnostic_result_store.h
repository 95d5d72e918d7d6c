#pragma once

// The diagnostic results of the project database ("pointResults"): one row
// written per batch record over its own connection, the stored results of a
// tag read for an only-new batch, and the rule that tells whether a stored
// result is still current. Never creates the database file. Every value is
// bound; no outside text becomes part of the SQL. GUI thread.

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

namespace kvrd::data {
class project;
}

class DiagnosticResultStore
{
public:
    struct Row
    {
        QUuid objectUuid;
        QUuid pointUuid;
        QUuid recordUuid;
        QString tag;
        QJsonObject result;
        QJsonObject debug;
        QJsonObject objectOptions;
        QJsonObject pointOptions;
        QJsonObject recordOptions;
        QDateTime recordDate;
    };

    // What the only-new rule reads of a stored result document: whether it
    // is a non-empty object, its "__classifier" (an object, else undefined)
    // and its "__vovezeroSignalSelection" (undefined when missing, null when
    // not an object).
    struct StoredResult
    {
        bool nonEmpty = false;
        QJsonValue classifier = QJsonValue::Undefined;
        QJsonValue selection = QJsonValue::Undefined;
    };

    // Stored results of a tag by key() of their row's texts.
    using StoredResults = QHash<QString, StoredResult>;

    // Milliseconds a connection waits for a lock held by another one.
    static constexpr int busyTimeoutMs = 1000;

    // <project folder>/<name>_local_storage.sqlite, or empty without a project.
    static QString databasePath(const kvrd::data::project* project);

    // Replaces the row of (object, point, record, tag); its own statement is
    // its own transaction. False with the error text.
    static bool write(const QString& path, const Row& row, QString& error);

    // Every row of the tag, read-only; the database extracts the two members,
    // so that large result documents are never handed over and parsed whole.
    // False with the error text.
    static bool read(const QString& path, const QString& tag, StoredResults& out, QString& error);
    // The same for the rows whose key can be that of a recording of one of
    // the points: what the only-new rule looks up for a batch over them, and
    // the same answer for every key of those points.
    static bool read(const QString& path, const QString& tag, const QList<QUuid>& points, StoredResults& out,
                     QString& error);

    // The lookup key: braced lower-case UUID texts, concatenated.
    static QString key(const QUuid& object, const QUuid& point, const QUuid& record);

    // Whether the stored result of a recording is current: nothing of the
    // recording's selection, its classifier configuration or its stored
    // classification asks for a new run.
    static bool isCurrent(const StoredResults& stored, const QString& key, const QJsonObject& customOptions,
                          const QString& fingerprint, const QString& scriptName, const QUuid& point,
                          const QUuid& record, const QJsonObject& selection);

private:
    // Every row of the tag, or with points those that can match their keys.
    static bool readRows(const QString& path, const QString& tag, const QList<QUuid>* points,
                         StoredResults& out, QString& error);
};
