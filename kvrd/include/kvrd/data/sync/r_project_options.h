#pragma once

#include "kvrd/kvrd_global.h"

#include <QJsonValue>

namespace kvrd::data::sync {

// The synchronisation record of a project's options. For now it holds only
// the check of an options object, which a new project also applies.
class KVRD_EXPORT r_project_options
{
public:
    // An object whose "reportOptions" is an object, "projectTitle" a string
    // and "autoStartRecorder", "expendTreeOnStart", "vacuumOnStart" bools,
    // each where present; other keys are not looked at.
    static bool isValidProjectOptions(const QJsonValue& value);
};

} // namespace kvrd::data::sync
