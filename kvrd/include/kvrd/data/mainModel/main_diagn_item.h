#pragma once

#include "kvrd/kvrd_global.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace kvrd::data::pointModels {
class points_item;
class points_model;
} // namespace kvrd::data::pointModels

namespace kvrd::data::recordModels {
class records_item;
}

namespace kvrd::data::mainModel {

class main_model_item;

// One row of the batch-diagnostics table: a point node under its object, the
// point's recordings that are marked for diagnostics (records) and those of
// them that have no stored point result for this object, point and recording
// yet (newRecords). Both lists hold copies of the point's recordings, made
// once at construction and owned by the row; the nodes and the point are
// borrowed.
//
// A recording's tag is its comment (playerComment). Matching: with untagged
// true a recording matches when its comment is empty, otherwise when its
// comment equals tag exactly (case-sensitive).
class KVRD_EXPORT main_diagn_item : public QObject
{
    Q_OBJECT

public:
    // The row of a point node: object = its parent node, pointItem = the point
    // of the node's UUID in model. The caller checks that both exist
    // (main_diagn_model skips nodes without them); with either missing the
    // row stays without recordings.
    main_diagn_item(main_model_item* point, kvrd::data::pointModels::points_model* model,
                    QSet<QString>* resultKeys, QObject* parent = nullptr);
    // A row of exactly this recording, which the row takes over; no new recordings.
    main_diagn_item(main_model_item* point, main_model_item* object,
                    kvrd::data::pointModels::points_item* pointItem,
                    kvrd::data::recordModels::records_item* record, QObject* parent = nullptr);
    ~main_diagn_item() override;

    QList<kvrd::data::recordModels::records_item*> getRecords(bool untagged, const QString& tag) const;
    QList<kvrd::data::recordModels::records_item*> getNewRecords(bool untagged, const QString& tag) const;
    int getRecordsCount(bool untagged, const QString& tag) const;
    int getNewRecordsCount(bool untagged, const QString& tag) const;

    // Appends to both lists from the point's recordings (the constructor's
    // step); resultKeys holds object, point and recording UUID texts (braced)
    // joined without separator, null counting every marked recording as new.
    void _checkNewRecords(QSet<QString>* resultKeys);

    // Whether a recording matches the tag condition above.
    static bool matches(const kvrd::data::recordModels::records_item* record, bool untagged,
                        const QString& tag);

    main_model_item* point = nullptr;
    main_model_item* object = nullptr;
    kvrd::data::pointModels::points_item* pointItem = nullptr;
    QList<kvrd::data::recordModels::records_item*> records;
    QList<kvrd::data::recordModels::records_item*> newRecords;
    bool checked = true;
};

} // namespace kvrd::data::mainModel
