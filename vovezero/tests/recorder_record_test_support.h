#pragma once

// A route point of the test-double driver ready to record: a project with one
// device "w420" of two channels (ports 0 and 1), one point that records both
// under an object node, the route of that point and the device connected in
// point mode with one block delivered.

#include "recorder_controller_test_support.h"

#include <kvr_hw/adc.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/engine/daemon_engine.h>
#include <kvrd/engine/daemon_recorder.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <vector>

namespace record_test {

using namespace recorder_test;

inline QString braced(const QString& uuid)
{
    return QUuid::fromString(uuid).toString();
}

struct RecordProject
{
    QString pointUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString objectUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString nodeUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // "Насос 2" beside the point, made only when asked for.
    QString secondPointUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString deviceUuid;
    std::unique_ptr<Fixture> f;

    // `identifier` configures the test-double driver (or addresses a stream
    // device of `model` "Rivulet"); `pointKeys` and `objectKeys` are merged
    // into the stored point and object node; `secondPoint` adds "Насос 2",
    // a copy of the point without `pointKeys`, after it.
    explicit RecordProject(const QString& identifier = QStringLiteral("2,ok"),
                           const QJsonObject& pointKeys = {}, const QJsonObject& objectKeys = {},
                           const QString& model = QStringLiteral("w420"), bool secondPoint = false)
    {
        const QJsonObject dev = device(model, identifier, {channel(0, "X"), channel(1, "Y")});
        deviceUuid = uuidOf(dev);
        f = std::make_unique<Fixture>(QJsonArray{dev}, false);
        QJsonObject point{{"uuid", braced(pointUuid)},
                          {"label", "Насос 1"},
                          {"isDeviceSelected", true},
                          {"deviceUuid", braced(deviceUuid)},
                          {"channelsToWrite", QJsonArray{0, 1}},
                          {"defaultRecordTime", 5}};
        QJsonObject second = point;
        second.insert("uuid", braced(secondPointUuid));
        second.insert("label", "Насос 2");
        for (auto it = pointKeys.begin(); it != pointKeys.end(); ++it)
            point.insert(it.key(), it.value());
        QJsonArray points{point};
        QJsonArray nodes{QJsonObject{
            {"name", "Насос 1"}, {"nodeType", 2}, {"uuid", braced(pointUuid)}, {"items", QJsonArray{}}}};
        if (secondPoint) {
            points.append(second);
            nodes.append(QJsonObject{{"name", "Насос 2"},
                                     {"nodeType", 2},
                                     {"uuid", braced(secondPointUuid)},
                                     {"items", QJsonArray{}}});
        }
        QJsonObject object{
            {"name", "Агрегат"}, {"nodeType", 1}, {"uuid", braced(objectUuid)}, {"items", nodes}};
        for (auto it = objectKeys.begin(); it != objectKeys.end(); ++it)
            object.insert(it.key(), it.value());
        QVERIFY(session_test::writeFile(f->folder.filePath("p_points_model.json"),
                                        QJsonDocument(points).toJson()));
        QVERIFY(session_test::writeFile(f->folder.filePath("p_model.json"),
                                        QJsonDocument(QJsonArray{object}).toJson()));
        QVERIFY(f->openProject());
    }

    RecorderController* recorder() const { return f->recorder(); }
    kvrd::data::project* project() const { return f->session->project(); }
    kvrd::data::pointModels::points_item* point() const
    {
        return project()->pointsModel->getPointByUuid(pointUuid);
    }
    QString projectDir() const { return project()->projectDir; }

    // The route of the point, the device connected and one block delivered.
    bool connect()
    {
        RecorderController* r = recorder();
        if (!r->configureRoute("point", deviceUuid, pointUuid) || !r->connectPointDevice(deviceUuid))
            return false;
        if (!QTest::qWaitFor([r] { return r->connected(); }, 5000))
            return false;
        push(1000);
        return r->receiving();
    }

    // `frames` frames of `value` on every input of the open driver.
    void push(int frames, double value = 0.5) const
    {
        kvr::hw::adc* driver = recorder()->testDriver();
        QVERIFY(driver);
        std::vector<double> block(size_t(driver->channel_count()) * size_t(frames), value);
        driver->set_ai_data(block.data(), int(block.size()));
    }

    // The recorder of the running record, made as the controller's child.
    kvrd::engine::daemon_recorder* pointRecorder() const
    {
        return recorder()->findChild<kvrd::engine::daemon_recorder*>(QString(), Qt::FindDirectChildrenOnly);
    }
    kvrd::engine::daemon_engine* engine() const
    {
        return recorder()->findChild<kvrd::engine::daemon_engine*>(QString(), Qt::FindDirectChildrenOnly);
    }
};

inline QJsonObject readJson(const QString& path)
{
    return QJsonDocument::fromJson(session_test::readFile(path)).object();
}

} // namespace record_test
