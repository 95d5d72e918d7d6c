#pragma once

// The project editor's fixture project opened by a real session, with the
// nodes and options helpers of the classifier settings' and model build's
// tests. "Вентилятор" is an object with the single point "Gear"; "Мотор"
// holds two points; "Сирота" is a point directly under the group "Пусто".

#include "project_editor_test_support.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace classifier_test {

using kvrd::data::mainModel::main_model_item;

inline const QUuid fanNode{QStringLiteral("{0c000000-0000-4000-8000-000000000001}")};
inline const QUuid orphanPoint{QStringLiteral("{0a000000-0000-4000-8000-000000000009}")};
inline const QUuid emptyGroup{QStringLiteral("{0c000000-0000-4000-8000-000000000002}")};

inline QJsonArray tree()
{
    using editor_test::node;
    QJsonArray nodes = editor_test::fixtureTree();
    nodes.replace(1, node("Вентилятор", 1, fanNode, {node("Gear", 2, editor_test::gearPoint)}));
    nodes.replace(2, node("Пусто", 0, emptyGroup));
    return nodes;
}

inline main_model_item* findIn(main_model_item* item, const QUuid& uuid, int type)
{
    if (!item)
        return nullptr;
    if (item->uuid == uuid && int(item->nodeType) == type)
        return item;
    for (int row = 0; row < item->rowCount(); ++row)
        if (main_model_item* found = findIn(item->childNode(row), uuid, type))
            return found;
    return nullptr;
}

struct Fixture : editor_test::Fixture
{
    Fixture() : editor_test::Fixture(editor_test::fixtureDevices(), editor_test::fixturePoints(), tree())
    {
        QDir().mkpath(project()->getScriptsPath());
        // The loader drops a point under a group; the tree model can hold one.
        main_model_item* group = node(emptyGroup, 0);
        QVERIFY(group);
        auto* orphan =
            new main_model_item(QStringLiteral("Сирота"), kvrd::customTypes::point, group->storage);
        orphan->uuid = orphanPoint;
        group->appendRow(orphan);
    }

    main_model_item* node(const QUuid& uuid, int type) const
    {
        QStandardItem* root = project()->mainModel->invisibleRootItem();
        for (int row = 0; row < root->rowCount(); ++row)
            if (main_model_item* found = findIn(dynamic_cast<main_model_item*>(root->child(row)), uuid, type))
                return found;
        return nullptr;
    }
    main_model_item* fan() const { return node(fanNode, 1); }
    main_model_item* gear() const { return node(editor_test::gearPoint, 2); }
    main_model_item* motor() const { return node(editor_test::motorNode, 1); }
    main_model_item* bearing() const { return findIn(motor(), editor_test::bearingPoint, 2); }
    QString gearKey() const { return editor_test::gearPoint.toString(QUuid::WithoutBraces); }

    // The fan's options as an object.
    QJsonObject fanOptions() const
    {
        return QJsonDocument::fromJson(fan()->customOptionsString.toUtf8()).object();
    }
    QJsonObject gearEntry() const
    {
        return fanOptions().value(QStringLiteral("classifier_points")).toObject().value(gearKey()).toObject();
    }
    void writeScript(const QString& name, const QByteArray& text) const
    {
        QVERIFY(session_test::writeFile(QDir(project()->getScriptsPath()).filePath(name), text));
    }
    // A directory in place of the object tree's file: every save fails.
    void breakSaving() const
    {
        const QString model = dir.filePath(QStringLiteral("plant_model.json"));
        QVERIFY(QFile::remove(model));
        QVERIFY(QDir().mkpath(model + QStringLiteral("/blocker")));
    }
};

// A valid parameter table of two parameters.
inline QVariantMap parameters()
{
    return {{"quantity_params", 2},
            {"name_params_arr", QVariantList{"rms", "peak"}},
            {"weights", QVariantList{0.5, 1.0}},
            {"deviation_limits", QVariantList{1.0, 2.0}},
            {"deviation_limit_types", QVariantList{"absolute", "percent"}},
            {"class_limit_coef", 1.5}};
}

} // namespace classifier_test
