#pragma once
// The set-up of the point configuration client's tests against a scripted
// publication service: a scratch folder, the captured log, the peer on
// 127.0.0.1 that answers from a script, and the project and point the client
// works for. A test class derives from it, calls startService() in init()
// and stopService() in cleanup().

#include "point_config_peer_support.h"
#include "point_config_test_support.h"

#include <QTemporaryDir>

#include <memory>

namespace point_config_test {

struct publication_service_fixture
{
    // A new folder, log, peer and identities; false when the peer cannot listen.
    bool startService()
    {
        dir = std::make_unique<QTemporaryDir>();
        log = std::make_unique<storage_test::log_capture>();
        peer = std::make_unique<kvrd_test::http_test_peer>();
        if (!peer->start())
            return false;
        projectId = QUuid::createUuid();
        pointId = QUuid::createUuid();
        answers.clear();
        peer->handler = [this](const kvrd_test::http_request&) {
            return answers.isEmpty() ? held() : answers.takeFirst();
        };
        return true;
    }

    void stopService()
    {
        peer.reset();
        log.reset();
        dir.reset();
    }

    // The handler answers from the script in order; past its end, requests are held.
    void script(QList<kvrd_test::http_response> list) { answers = std::move(list); }

    // A client initialized on the work folder, with a 5 s request timeout
    // and a 1 s retry delay and bound.
    std::unique_ptr<kvrd::data::sync::point_config_client> client()
    {
        auto c = std::make_unique<kvrd::data::sync::point_config_client>();
        QString error;
        if (!c->initialize(dir->path() + "/work", projectId, pointId, &error))
            qWarning("initialize failed: %s", qPrintable(error));
        c->configureTimeouts(5000, 1000, 1000);
        return c;
    }

    QString api() const { return peer->url("/api").toString(); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<storage_test::log_capture> log;
    std::unique_ptr<kvrd_test::http_test_peer> peer;
    QList<kvrd_test::http_response> answers;
    QUuid projectId;
    QUuid pointId;
};

} // namespace point_config_test
