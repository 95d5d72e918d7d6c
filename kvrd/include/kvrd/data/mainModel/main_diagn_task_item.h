#pragma once

#include "kvrd/kvrd_global.h"

#include <QDateTime>
#include <QObject>

namespace kvrd::data::pointModels {
class points_item;
}

namespace kvrd::data::recordModels {
class records_item;
}

namespace kvrd::data::mainModel {

class main_model_item;

// One task of a batch diagnostic run: a recording of a point under its
// object. Everything is borrowed: the recording belongs to the row of the
// main_diagn_model that produced the task, so a task is valid only while
// that model lives. The flag and the two times are the tool's own; the
// library only sets them at creation (false, null, null).
class KVRD_EXPORT main_diagn_task_item : public QObject
{
    Q_OBJECT

public:
    // The object node comes first, unlike the row constructors.
    main_diagn_task_item(main_model_item* object, main_model_item* point,
                         kvrd::data::pointModels::points_item* pointItem,
                         kvrd::data::recordModels::records_item* record, QObject* parent = nullptr);

    bool done = false;
    main_model_item* object = nullptr;
    main_model_item* point = nullptr;
    kvrd::data::recordModels::records_item* record = nullptr;
    kvrd::data::pointModels::points_item* pointItem = nullptr;
    QDateTime started;
    QDateTime finished;
};

} // namespace kvrd::data::mainModel
