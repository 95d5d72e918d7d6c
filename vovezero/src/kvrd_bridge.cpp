/*
 * Keeps the current project, its local storage and the selected node, hands the last two out as
 * plain QObjects and signals when they change.
 */
#include "vovezero/kvrd_bridge.h"

#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/project.h>
#include <kvrd/storage/local_storage.h>

KvrdBridge::KvrdBridge(QObject* parent) : QObject(parent) {}

KvrdBridge::~KvrdBridge()
{
    closeStateConnection();
}

void KvrdBridge::setTaskQueue(BackgroundTasks* queue)
{
    m_taskQueue = queue;
}

void KvrdBridge::setProject(kvrd::data::project* project)
{
    // All three pointers change before either signal goes out, so a slot reading them back sees
    // the new project with no node selected. A null project leaves null storage.
    closeStateConnection();
    m_project = project;
    m_storage = project ? project->localStorage : nullptr;
    m_node = nullptr;
    emit projectChanged();
    emit item_changed();
}

void KvrdBridge::setNode(kvrd::data::mainModel::main_model_item* node)
{
    if (node == m_node)
        return;
    m_node = node;
    emit item_changed();
}

void KvrdBridge::clearMemoryCaches() {}

void KvrdBridge::closeStateConnection() {}

QObject* KvrdBridge::nodeObject() const
{
    return m_node;
}

QObject* KvrdBridge::storageObject() const
{
    return m_storage;
}
