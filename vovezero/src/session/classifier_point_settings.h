#pragma once

// Where a measuring point's classifier settings live: the member of
// "classifier_points" named by the point's UUID in the custom options text of
// the object node that owns the point. The UI hands in the object node or one
// of its point nodes; these functions resolve the point and read or rewrite
// its entry. The model build, the CSV test and the result archive share them
// with the session's settings members.
//
// GUI thread only: they read and write the project's object tree. Every
// function accepts a null project or node and then finds nothing.

#include <QJsonObject>
#include <QString>

class QObject;

namespace kvrd::data {
class project;
namespace mainModel {
class main_model_item;
}
} // namespace kvrd::data

namespace vovezero::classifier {

// The object node that owns the classifier of `node` (the object itself, or
// the parent object of a point); null for a node outside the project's tree
// or a point directly under a group.
kvrd::data::mainModel::main_model_item* classifierOwner(kvrd::data::project* project, QObject* node);

// The point whose settings are meant: a point node itself, or the only direct
// point child of an object. With `pointUuid` (braces optional) the point must
// carry that UUID; text that is not a UUID counts as none.
kvrd::data::mainModel::main_model_item* classifierPoint(kvrd::data::project* project, QObject* node,
                                                        const QString& pointUuid = {});

// The point's settings as compact JSON, "null" when there is no point or its
// entry is unreadable, or the owner's options text itself when that is not a
// JSON object (so that a caller's parse reports the real error). Two calls
// with nothing changed answer equal text: it is also the change detector of
// the model build and the CSV test.
QString classifierSettingsSource(kvrd::data::project* project, QObject* node);

// The source parsed as an object: an empty source is an empty object; false,
// with the parser's description in `parseError`, for a source that is no
// object. `legacy` tells whether the point has no entry of its own while the
// owner's options hold the old object-wide settings ("quantity_params" or
// "classifier_model" at the top). Both are kept with the source, so that
// repeated reads parse nothing.
bool classifierSettingsObject(kvrd::data::project* project, QObject* node, QJsonObject& settings,
                              QString* parseError = nullptr, bool* legacy = nullptr);

// Replaces the point's entry of "classifier_points" with `settings` (its
// "classifier_point_uuid" set to the point) and rewrites the owner's options
// text; every other member stays. False, touching nothing, when there is no
// point or the options are not a JSON object with an object "classifier_points".
bool setClassifierSettingsSource(kvrd::data::project* project, QObject* node, const QJsonObject& settings);

// The point's UUID as stored: lower case, without braces.
QString classifierPointKey(const kvrd::data::mainModel::main_model_item* point);

} // namespace vovezero::classifier
