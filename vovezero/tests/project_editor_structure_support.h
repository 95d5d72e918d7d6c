#pragma once

// Helpers of the structure edit tests over the editor's fixture project
// (project_editor_test_support.h): replies, node lookups, the one change
// protocol an edit runs, and the saved project read back by a new session.

#include "editor/project_editor_nodes.h"
#include "project_editor_test_support.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

namespace structure_test {

using namespace editor_test;

// The error of a refusal; empty for a success.
inline QString errorOf(const QVariantMap& reply)
{
    return reply.value(QStringLiteral("success")).toBool() ? QString()
                                                           : reply.value(QStringLiteral("error")).toString();
}

inline kvrd::data::mainModel::main_model_item* nodeAtKey(const Fixture& f, const QString& key)
{
    return vovezero::editor::nodeAt(f.project()->mainModel->invisibleRootItem(), key);
}

// The "key" entries of a snapshot's node records, in order.
inline QStringList nodeKeys(const QVariantMap& snapshot)
{
    QStringList keys;
    const QVariantList nodes = snapshot.value(QStringLiteral("nodes")).toList();
    for (const QVariant& entry : nodes)
        keys << entry.toMap().value(QStringLiteral("key")).toString();
    return keys;
}

// The names of the node records right below `parentKey` ("" for the root), in row order.
inline QStringList childNames(const QVariantMap& snapshot, const QString& parentKey)
{
    QStringList names;
    const QVariantList nodes = snapshot.value(QStringLiteral("nodes")).toList();
    for (const QVariant& entry : nodes) {
        const QVariantMap record = entry.toMap();
        if (record.value(QStringLiteral("parentKey")).toString() == parentKey)
            names << record.value(QStringLiteral("name")).toString();
    }
    return names;
}

// The labels of the point model, in its row order.
inline QStringList pointLabels(const Fixture& f)
{
    QStringList labels;
    const auto* points = f.project()->pointsModel;
    for (int row = 0; row < points->rowCount(); ++row)
        labels << points->getPointByRow(row)->label;
    return labels;
}

inline void releaseDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Watches one edit: how often the session announced a change and turned dirty.
struct ChangeWatch
{
    QSignalSpy changed;
    QSignalSpy dirty;

    explicit ChangeWatch(ProjectSession* session)
        : changed(session, &ProjectSession::projectChanged), dirty(session, &ProjectSession::dirtyChanged)
    {
    }
    // Exactly one change protocol on a clean session.
    bool once() const { return changed.size() == 1 && dirty.size() == 1; }
    bool none() const { return changed.isEmpty() && dirty.isEmpty(); }
};

// Saves the project and reopens it in a new session: the reopened snapshot's
// tree, points and devices equal the snapshot taken before the save.
inline void verifySavedReopen(Fixture& f)
{
    const QVariantMap before = f.editor()->snapshot();
    QVERIFY2(f.session->saveProject(), qPrintable(f.session->errorMessage()));
    ProjectSession reopened;
    QVERIFY(reopened.openPath(f.projectFile()));
    const QVariantMap after = reopened.editor()->snapshot();
    for (const char* list : {"nodes", "points", "devices"})
        QVERIFY2(after.value(QLatin1String(list)) == before.value(QLatin1String(list)), list);
}

} // namespace structure_test
