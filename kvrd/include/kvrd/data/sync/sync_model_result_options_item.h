#pragma once

#include "kvrd/data/sync/sync_model_base_item.h"

namespace kvrd::data::sync {
class r_point;
}

namespace kvrd::data::sync::tree {

// The second cell beside a results node: the point's result count of one
// category ("point" for the diagnostic kinds, "analizer" for the analyser
// ones) and state, or for the two groups "BOTH / REMOTE / LOCAL" once all
// three are numbers (else the first text such as "Loading..."). Repaints
// with the point record.
class KVRD_EXPORT sync_model_result_options_item : public sync_model_base_item
{
public:
    sync_model_result_options_item(kvrd::data::sync::r_point* point, syncNodeType kind);
    QVariant data(int role = Qt::UserRole + 1) const override;

    kvrd::data::sync::r_point* point;
};

} // namespace kvrd::data::sync::tree
