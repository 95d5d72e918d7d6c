#pragma once

#include "kvrd/data/sync/r_base.h"

#include <QJsonObject>
#include <QJsonValue>

namespace kvrd::data {
class project;
}

namespace kvrd::data::sync {

// The sync record of a project's options: its title, the start-up flags
// "autoStartRecorder", "expendTreeOnStart", "vacuumOnStart" and the report
// options. The local side always has these five keys; the remote side is the
// "project_options_json" object of the server's element.
//
// Report options that are empty or only the default block
// {"reporting": {"schemaVersion": 1, "expertFullName": "",
// "measurementSpecialistFullName": ""}} are left out of the comparison, so a
// project whose report was never filled in equals a server copy without them.
//
// Remote options that fail isValidProjectOptions() make the record NOT_EQ
// (also from REMOTE) with a warning and are never applied: saveToLocal() does
// nothing until valid options arrive.
class KVRD_EXPORT r_project_options : public r_base
{
    Q_OBJECT

public:
    // From the project: LOCAL.
    explicit r_project_options(kvrd::data::project* project);
    // From an options object: REMOTE, valid when the object passes the check.
    r_project_options(kvrd::data::project* project, const QJsonObject& remote);
    ~r_project_options() override;

    // An object whose "reportOptions" is an object, "projectTitle" a string
    // and "autoStartRecorder", "expendTreeOnStart", "vacuumOnStart" bools,
    // each where present; other keys are not looked at.
    static bool isValidProjectOptions(const QJsonValue& value);

    // The local side from the project; the state stays and nothing is emitted.
    void refresh();
    // Empties both sides and forgets the remote side's validity; the state
    // stays and nothing is emitted.
    void clear();

    void setRemoteData(const QJsonValue& element) override;
    QByteArray localData() const override;
    // "invalid remote project options" while the remote side is invalid.
    QByteArray remoteData() const override;
    // Valid remote options in REMOTE, BOTH or NOT_EQ: the title (empty when
    // absent), the three flags (absent: false, true, false) and the report
    // options (kept when absent) into the project, then compares.
    void saveToLocal() override;

    QJsonObject localJson;
    QJsonObject remoteJson;
    kvrd::data::project* project;
    bool remoteValid = false;
};

} // namespace kvrd::data::sync
