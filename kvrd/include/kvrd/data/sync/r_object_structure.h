#pragma once

#include "kvrd/data/sync/r_base.h"

#include <QJsonObject>

namespace kvrd::data {
class project;
}
namespace kvrd::data::mainModel {
class main_model;
}

namespace kvrd::data::sync {

// The sync record of a project's whole object tree (groups, objects, point
// nodes). Both sides are objects {"items": array of top-level nodes, children
// nested under "items"}; the remote one is the "object_structure_json" object
// of the server's element.
//
// A project whose tree is empty takes the server's tree as REMOTE: a
// comparison that finds NOT_EQ against an empty local tree turns into REMOTE.
// saveToLocal() in REMOTE or NOT_EQ clears the tree, rebuilds it from the
// remote side (point nodes bound to the project's points), marks the project
// modified and compares again.
class KVRD_EXPORT r_object_structure : public r_base
{
    Q_OBJECT

public:
    // From the project's tree: LOCAL.
    explicit r_object_structure(kvrd::data::project* project);
    // From a structure object as it stands (not unwrapped): REMOTE.
    r_object_structure(kvrd::data::project* project, const QJsonObject& remote);
    ~r_object_structure() override;

    // The local side from the tree; the state stays and nothing is emitted.
    void refresh();
    // Empties both sides; the state stays and nothing is emitted.
    void clear();

    void setRemoteData(const QJsonValue& element) override;
    QByteArray localData() const override;
    QByteArray remoteData() const override;
    void saveToLocal() override;

    kvrd::data::mainModel::main_model* mainModel;
    QJsonObject localJson;
    QJsonObject remoteJson;
    kvrd::data::project* project;
};

} // namespace kvrd::data::sync
