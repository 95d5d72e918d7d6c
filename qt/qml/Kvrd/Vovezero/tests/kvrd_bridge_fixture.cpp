/*
 * Gives UI tests a bridge, a session and known tree entries from one real project. Each getter
 * goes through made(), which opens the project on first use and keeps the session and the answer
 * map for all later reads. The getters therefore work in any order.
 */
#include "kvrd_bridge_fixture.h"

#include "test_project_session.h"

#include "vovezero/bridge/kvrd_bridge.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/project.h>

#include <QUuid>

namespace {

using kvrd::data::mainModel::main_model_item;

// Depth-first search through column 0. Items of another type are not matches, but their children
// are still searched; a null item, as for an empty cell, ends its branch. Gives null when nothing
// has the uuid.
main_model_item* findNode(QStandardItem* item, const QUuid& uuid)
{
    for (int row = 0; item && row < item->rowCount(); ++row) {
        auto* node = dynamic_cast<main_model_item*>(item->child(row));
        if (node && node->uuid == uuid)
            return node;
        if (main_model_item* found = findNode(item->child(row), uuid))
            return found;
    }
    return nullptr;
}

} // namespace

KvrdBridgeFixture::KvrdBridgeFixture(QObject* parent) : QObject(parent) {}

KvrdBridgeFixture::~KvrdBridgeFixture() = default;

TestProjectSession* KvrdBridgeFixture::made()
{
    if (!m_session) {
        // Parented to the fixture, which deletes it; the pointer also marks that the project has
        // been made.
        m_session = new TestProjectSession(this);
        m_fixture = m_session->openResultsFixture();
        // A failed project ends the process here, so callers need not check for it.
        if (!m_fixture.value(QStringLiteral("success")).toBool())
            qFatal("the bridge fixture's project: %s",
                   qPrintable(m_fixture.value(QStringLiteral("error")).toString()));
    }
    return m_session;
}

QObject* KvrdBridgeFixture::bridge()
{
    return made()->qmlBridge();
}

QObject* KvrdBridgeFixture::session()
{
    return made();
}

QObject* KvrdBridgeFixture::pointNode()
{
    TestProjectSession* owner = made();
    return findNode(owner->project()->mainModel->invisibleRootItem(), QUuid::fromString(pointUuid()));
}

QString KvrdBridgeFixture::pointUuid()
{
    made();
    return m_fixture.value(QStringLiteral("points")).toMap().value(QStringLiteral("P0")).toString();
}

QString KvrdBridgeFixture::objectUuid()
{
    made();
    return m_fixture.value(QStringLiteral("objectUuid")).toString();
}

QVariantMap KvrdBridgeFixture::fixture()
{
    made();
    return m_fixture;
}
