#pragma once

#include "kvrd/kvrd_global.h"

#include <QList>
#include <QObject>

namespace kvrd::data::recordModels {

class records_item;

// One group of recordings with the same channel description, as offered for
// an import choice: whether the group is selected and whether a rule is
// defined for it.
class KVRD_EXPORT records_groups_item : public QObject
{
    Q_OBJECT

public:
    explicit records_groups_item(QObject* parent = nullptr);
    ~records_groups_item() override;

    bool selected = true;
    bool ruleDefined = false;
    // In the order they were appended; borrowed, they outlive the group.
    QList<records_item*> records;
};

} // namespace kvrd::data::recordModels
