#pragma once

#include "files_props.h"
#include "kvrd/kvrd_global.h"

#include <QList>

namespace kvrd::data::recordModels {

class records_item;

// One distinct recording file of a project: a copy of the file's properties
// and the recordings (borrowed) that refer to it.
class KVRD_EXPORT files_item : public files_props
{
    Q_OBJECT

public:
    files_item(const files_props* props, QObject* parent = nullptr);
    ~files_item() override;

    void addRecord(records_item* record);

    // Borrowed; they outlive the item.
    QList<records_item*> records;
};

} // namespace kvrd::data::recordModels
