#pragma once

// The UI's read bridge to the stored results of the open project, published
// as "kvrd". This is its attachment surface: the project, the task pool and
// the active node. The reads themselves come with the bridge's own work.

#include <QObject>

class BackgroundTasks;

namespace kvrd::data {
class project;
}
namespace kvrd::data::mainModel {
class main_model_item;
}
namespace kvrd::storage {
class local_storage;
}

class KvrdBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* node READ nodeObject NOTIFY item_changed)
    Q_PROPERTY(QObject* storage READ storageObject NOTIFY projectChanged)

public:
    explicit KvrdBridge(QObject* parent = nullptr);
    ~KvrdBridge() override;

    void setTaskQueue(BackgroundTasks* queue);
    void setProject(kvrd::data::project* project);
    void setNode(kvrd::data::mainModel::main_model_item* node);

    kvrd::data::mainModel::main_model_item* node() const { return m_node; }
    kvrd::storage::local_storage* storage() const { return m_storage; }

    void clearMemoryCaches();
    void closeStateConnection();

signals:
    void item_changed();
    void projectChanged();

private:
    QObject* nodeObject() const;
    QObject* storageObject() const;

    BackgroundTasks* m_taskQueue = nullptr;
    kvrd::data::project* m_project = nullptr;
    kvrd::storage::local_storage* m_storage = nullptr;
    kvrd::data::mainModel::main_model_item* m_node = nullptr;
};
