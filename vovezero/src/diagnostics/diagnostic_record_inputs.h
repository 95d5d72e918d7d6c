#pragma once

// What a diagnostic run derives from a record reference and the open project:
// the WAV file to play, the options document the engine hands to the script,
// and the program after the check that keeps CSV classifier scripts off
// recordings. Reads the project only; GUI thread.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

class QStandardItem;

namespace kvrd::data {
class project;
namespace mainModel {
class main_model_item;
}
} // namespace kvrd::data

class DiagnosticRecordInputs
{
public:
    // The content folder of a project: its configuration folder when set,
    // else its project folder. Empty without a project.
    static QString baseFolder(const kvrd::data::project* project);

    // Absolute, cleaned path of the record's WAV file when it is a regular
    // file: recordOptions.recordPath (relative to the project folder), else
    // records/<pointUUID as given>/, else records/<{braced lower-case UUID}>/.
    // The paths come from stored JSON and may lead anywhere (links); they are
    // only ever read. Empty when nothing fits.
    static QString recordFilePath(const kvrd::data::project* project, const QJsonObject& record);

    // The owning object's options with customOptions (cleaned of classifier
    // keys, completed by the point's classifier settings, data files made
    // absolute), point and record set on top.
    static QJsonObject engineOptions(const kvrd::data::project* project, const QJsonObject& record);

    // The program, or a single statement that throws the classifier's message
    // when the script classifies CSV data instead of a record.
    static QString classifierProgram(const QString& program, const QJsonObject& options);

    // Depth-first search of the object tree below parent (a node before its
    // children); children that are no tree nodes are skipped with their
    // sub-trees. Null for a null parent or UUID.
    static kvrd::data::mainModel::main_model_item* findNode(QStandardItem* parent, const QUuid& uuid);
    // The nodes below parent by UUID, each list in the order of findNode (so
    // its first node is the one findNode returns): a point placed under
    // several objects has one node under each.
    static QHash<QUuid, QList<kvrd::data::mainModel::main_model_item*>> nodesByUuid(QStandardItem* parent);
    // The nearest ancestor of node (itself excluded) that is an object.
    static kvrd::data::mainModel::main_model_item* owningObject(kvrd::data::mainModel::main_model_item* node);
    // The node a batch result of the point node is stored under: its parent
    // tree node (a group or the object), null at the top level.
    static kvrd::data::mainModel::main_model_item* resultHolder(kvrd::data::mainModel::main_model_item* node);
};
