/*
 * Writes two shipped catalogue files into a temporary folder and hands out models that read them.
 * Tests describe expected content with the entry and change file builders, get a model from the
 * fixture, and compare its rows or the bytes on disk through the readers below. The fixture owns
 * the folder, so it has to outlive the work of its models on those files.
 */
#pragma once

// Fixtures of the object catalogue tests: a temporary folder with shipped
// catalogue files ("shipped/<kind>.json") and the storage folder of the change
// file ("storage/"), models over them checked by QAbstractItemModelTester, and
// builders of entries, records and change files.

#include "vovezero/catalog/object_catalog_model.h"

#include <QAbstractItemModelTester>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace catalog_test {

inline QJsonObject bearing(const QString& vendor, const QString& name, double outer, double inner,
                           double roller, double count, double angle)
{
    return QJsonObject{{"vendor", vendor},  {"name", name},       {"outerD", outer}, {"internalD", inner},
                       {"rollerD", roller}, {"rollcount", count}, {"angle", angle}};
}

// The three rows quoted for the shipped catalogue, a fourth vendor and a
// shipped row with zero diameters (shown as shipped, though no user entry
// could have them).
inline QJsonArray rollingEntries()
{
    return QJsonArray{
        bearing("SKF", "207948", 320, 240, 18.1, 40, 16), bearing("SKF", "941/25", 32, 25, 2.458, 35, 0),
        bearing("SKF", "48215-51215", 110, 75, 12.7, 17, 90), bearing("FAG", "7206 B", 62, 30, 9.525, 17, 40),
        bearing("NTN", "Z-0", 0, 0, 1.5, 6, 0)};
}

inline QJsonArray ballscrewEntries()
{
    // Unlike the rolling rows, these carry no vendor key at all, so values() of one has no vendor
    // either.
    return QJsonArray{QJsonObject{{"angle", 45},
                                  {"internalD", 51.2},
                                  {"name", QString::fromUtf8("ШВП 2Е450АФ30")},
                                  {"outerD", 51.2},
                                  {"rollcount", 25},
                                  {"rollerD", 6}},
                      QJsonObject{{"angle", 17},
                                  {"internalD", 40},
                                  {"name", QString::fromUtf8("ШВП 40х10")},
                                  {"outerD", 40},
                                  {"rollcount", 30},
                                  {"rollerD", 6.35}}};
}

inline QVariantMap values(const QJsonObject& entry)
{
    return entry.toVariantMap();
}

inline QJsonObject record(const QString& id, const QJsonObject& entry)
{
    return QJsonObject{{"id", id}, {"entry", entry}};
}

inline QJsonObject changeSet(const QJsonArray& added, const QJsonArray& removed)
{
    return QJsonObject{{"version", 1}, {"added", added}, {"removed", removed}};
}

inline QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The id of a shipped entry that is the first with its content.
inline QString bundledId(const QJsonObject& entry, int counter = 0)
{
    // QJsonObject keeps its keys sorted, so the order in which a builder lists them does not alter
    // this text or its hash. A changed value does.
    const QByteArray text = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    // With the default counter the id is "bundled:", 64 lowercase hex digits and ":0". Another
    // counter changes only the last part.
    return QStringLiteral("bundled:%1:%2").arg(QString::fromLatin1(sha256Hex(text))).arg(counter);
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    // Opening a file for writing does not create its folder. The storage folder in particular
    // exists only once something has made it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray indented(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Text values of one column, in display order.
inline QStringList column(const QAbstractItemModel& model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.data(model.index(row, column)).toString());
    return texts;
}

inline QStringList names(const QAbstractItemModel& model)
{
    return column(model, 1);
}

inline QStringList ids(const ObjectCatalogModel& model)
{
    QStringList list;
    // A row without a "catalogId" adds an empty string, so positions in the list stay equal to row
    // numbers.
    for (int row = 0; row < model.rowCount(); ++row)
        list.append(model.entry(row).value("catalogId").toString());
    return list;
}

inline int rowOfName(const ObjectCatalogModel& model, const QString& name)
{
    // The first row wins when a name occurs twice; an absent name gives -1.
    return int(names(model).indexOf(name));
}

class Fixture
{
public:
    // Only the shipped folder is made here. The storage folder stays absent, so a test starts
    // without a change file until writeChanges() or the code under test writes one.
    Fixture()
    {
        QDir(dir_.path()).mkpath(QStringLiteral("shipped"));
        writeShipped(QStringLiteral("rolling"), rollingEntries());
        writeShipped(QStringLiteral("ballscrew"), ballscrewEntries());
    }

    bool isValid() const { return dir_.isValid(); }
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    QString shippedFolder() const { return path(QStringLiteral("shipped")); }
    QString storageFolder() const { return path(QStringLiteral("storage")); }
    // The name is fixed to the rolling kind, so writeChanges(), changeBytes() and changes() do not
    // follow the kind given to loaded().
    QString changePath() const { return storageFolder() + QStringLiteral("/rolling-changes.json"); }

    bool writeShippedBytes(const QString& kind, const QByteArray& bytes) const
    {
        return writeBytes(shippedFolder() + u'/' + kind + QStringLiteral(".json"), bytes);
    }
    bool writeShipped(const QString& kind, const QJsonArray& entries) const
    {
        // The indentation is not part of an entry's id: bundledId() hashes the compact text of the
        // entry alone.
        return writeShippedBytes(kind, QJsonDocument(entries).toJson(QJsonDocument::Indented));
    }
    // Takes raw bytes, so a test can also store text that is not valid JSON.
    bool writeChanges(const QByteArray& bytes) const { return writeBytes(changePath(), bytes); }
    bool writeChanges(const QJsonObject& changes) const { return writeChanges(indented(changes)); }
    QByteArray changeBytes() const { return readBytes(changePath()); }
    // A missing file, broken JSON and a top-level array all come out as an empty object;
    // changeBytes() tells them apart.
    QJsonObject changes() const { return QJsonDocument::fromJson(changeBytes()).object(); }

    // A new model over the fixture's files, checked on every change.
    std::unique_ptr<ObjectCatalogModel> model(const QString& storage = QString()) const
    {
        // An empty argument selects the fixture's own storage folder. No catalogue is loaded here;
        // the test calls loadCatalog() itself or uses loaded().
        auto model =
            std::make_unique<ObjectCatalogModel>(nullptr, storage.isEmpty() ? storageFolder() : storage);
        model->setCatalogFolder(shippedFolder());
        // The model is also the tester's parent, so the tester is deleted with it. In QtTest mode
        // a broken model rule is reported as a failure of the running test.
        new QAbstractItemModelTester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     model.get());
        return model;
    }

    std::unique_ptr<ObjectCatalogModel> loaded(const QString& kind = QStringLiteral("rolling")) const
    {
        auto m = model();
        // The tester is already attached at this point, so the signals of the load itself are
        // checked too.
        m->loadCatalog(kind);
        return m;
    }

private:
    // Deletes the folder with its files when the fixture is destroyed.
    QTemporaryDir dir_;
};

} // namespace catalog_test
