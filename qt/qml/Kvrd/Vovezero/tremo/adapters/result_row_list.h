#pragma once

#include "vovezero/results/script_json.h"

#include <QJSValue>
#include <QJsonArray>
#include <QObject>

#include <memory>

namespace vovezero {

// ResultRowList: a list of stored result rows handed to script as it came
// from the bridge, each row made into script (ScriptJson::rowToScript, as the
// whole list would be made) when it is read. A reply of thousands of rows
// then never holds thousands of script records at once, which every
// collection of the engine would walk. Rows are data: a row read twice is
// made twice, alike. GUI thread only.
class ResultRowList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int length READ length CONSTANT)

public:
    ResultRowList(QJsonArray rows, std::shared_ptr<const ScriptJson> script, QObject* parent = nullptr);

    int length() const { return int(m_rows.size()); }

    // The row at index, undefined outside the list.
    Q_INVOKABLE QJSValue at(int index) const;
    // A list of the first `count` rows (all of them when there are fewer),
    // owned by script.
    Q_INVOKABLE QObject* head(int count) const;

private:
    QJsonArray m_rows;
    std::shared_ptr<const ScriptJson> m_script;
};

} // namespace vovezero
