#pragma once

#include "kvrd/data/sync/sync_model_base_item.h"

namespace kvrd::data::sync {
class r_file;
}

namespace kvrd::data::sync::tree {

// A script file row: named by the record's file name, with its state icon.
class KVRD_EXPORT sync_model_script_item : public sync_model_base_item
{
public:
    explicit sync_model_script_item(kvrd::data::sync::r_file* file);
    QVariant data(int role = Qt::UserRole + 1) const override;

    kvrd::data::sync::r_file* file;
};

} // namespace kvrd::data::sync::tree
