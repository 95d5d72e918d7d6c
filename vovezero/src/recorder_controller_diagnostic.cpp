// The point's diagnostic script on the live data beside a record. Until the
// live diagnostic lands no script is prepared or started.

#include "vovezero/recorder_controller.h"

bool RecorderController::prepareDiagnostic(kvrd::data::pointModels::points_item* point, QString* scriptText,
                                           QString* error) const
{
    Q_UNUSED(point);
    Q_UNUSED(scriptText);
    Q_UNUSED(error);
    return false;
}

bool RecorderController::startDiagnostic(kvrd::data::pointModels::points_item* point,
                                         const QString& scriptText)
{
    Q_UNUSED(point);
    Q_UNUSED(scriptText);
    return false;
}
