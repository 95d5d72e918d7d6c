/*
 * Ties one recording to its object, point node and point; the constructor stores bare pointers, so
 * what they refer to must outlive the task.
 */
#include "kvrd/data/mainModel/main_diagn_task_item.h"

namespace kvrd::data::mainModel {

main_diagn_task_item::main_diagn_task_item(main_model_item* object, main_model_item* point,
                                           kvrd::data::pointModels::points_item* pointItem,
                                           kvrd::data::recordModels::records_item* record, QObject* parent)
    : QObject(parent), object(object), point(point), record(record), pointItem(pointItem)
{
}

} // namespace kvrd::data::mainModel
