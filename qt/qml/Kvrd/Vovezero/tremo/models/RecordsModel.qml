import QtQml.Models

// The records list: one row per record summary, filled whole by the records
// controller. Roles are fixed by the first row; `totalSourceCount` is the
// number of raw results behind the rows.
ListModel {
    id: recordsModel

    property int totalSourceCount: 0

    function replace(records, sourceCount) {
        clear()
        const rows = Array.isArray(records) ? records : []
        const total = sourceCount === undefined || sourceCount === null ? rows.length : Number(sourceCount)
        totalSourceCount = isFinite(total) ? total : rows.length
        if (rows.length > 0)
            append(rows)
    }

    function reset() {
        clear()
        totalSourceCount = 0
    }

    function indexByKey(key) {
        if (key === null || key === undefined)
            return -1
        const text = String(key)
        for (let i = 0; i < count; ++i) {
            if (String(get(i).key) === text)
                return i
        }
        return -1
    }
}
