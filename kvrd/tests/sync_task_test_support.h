#pragma once
// Helpers of the sync request tests: a loaded project of two points whose
// synchronisation URL is the fake server, and a recorder of one request's
// signals in the order they came.

#include "peers/delivery_peer.h"
#include "sync_test_support.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/sync/r_project.h>
#include <kvrd/data/sync/sync_task.h>

#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace sync_task_test {

using kvrd::data::sync::sync_task;

struct fixture
{
    explicit fixture(kvrd_test::delivery_peer& peer)
        : recorded(std::make_unique<sync_test::recorded_project>()),
          container(std::make_unique<kvrd::data::sync::r_project>(recorded->get(), nullptr))
    {
        recorded->get()->syncURL = peer.url(QStringLiteral("/api/sync"));
        recorded->point(0)->migratorUrl = peer.url(QStringLiteral("/mig"));
    }
    kvrd::data::project* project() const { return recorded->get(); }
    QString point(int i) const { return recorded->content.pointUuids.at(i).toString(); }
    QString pointFolder(int i) const { return recorded->pointFolder(i); }

    std::unique_ptr<sync_test::recorded_project> recorded;
    std::unique_ptr<kvrd::data::sync::r_project> container;
};

// Every signal of one request: "requestFailed <code>", "taskFinished",
// "serverFailed", "taskFailed", and "monitoring <event>" for the events
// (the transfer's progress objects as "monitoring sentTotal" or
// "monitoring receivedTotal").
struct recorder
{
    explicit recorder(sync_task* task) : task(task)
    {
        QObject::connect(task, &sync_task::requestFailed, [this](const QString& c, const QString& m) {
            seen << QStringLiteral("requestFailed ") + c;
            code = c;
            message = m;
        });
        QObject::connect(task, &sync_task::taskFinished,
                         [this](QNetworkReply* reply, sync_task::taskType, const QJsonObject& options) {
                             seen << QStringLiteral("taskFinished");
                             status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                             body = reply->readAll();
                             finishedOptions = options;
                         });
        QObject::connect(task, &sync_task::serverFailed, [this] { seen << QStringLiteral("serverFailed"); });
        QObject::connect(task, &sync_task::taskFailed, [this] { seen << QStringLiteral("taskFailed"); });
        QObject::connect(task, &sync_task::monitoring, [this](const QJsonObject& event) {
            events << event;
            const QString name =
                event.contains("event") ? event.value("event").toString() : event.keys().value(0);
            seen << QStringLiteral("monitoring ") + name;
        });
    }
    // The outcomes only, without the monitoring events.
    QStringList outcomes() const
    {
        QStringList out;
        for (const QString& s : seen)
            if (!s.startsWith(QLatin1String("monitoring")))
                out << s;
        return out;
    }
    QList<QJsonObject> named(const QString& name) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& e : events)
            if (e.value("event").toString() == name)
                out << e;
        return out;
    }
    // Runs the event loop until the request deleted itself.
    bool waitDeleted(kvrd_test::delivery_peer& peer, int ms = 15000)
    {
        return peer.pump(
            [this] {
                // Outside an event loop deleteLater() needs its events sent.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return task.isNull();
            },
            ms);
    }

    QPointer<sync_task> task;
    QStringList seen;
    QList<QJsonObject> events;
    QString code;
    QString message;
    int status = -1;
    QByteArray body;
    QJsonObject finishedOptions;
};

} // namespace sync_task_test
