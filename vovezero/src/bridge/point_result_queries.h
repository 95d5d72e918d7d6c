#pragma once

// The statements that read one point's stored results, newest first: the
// bridge's point read (whole rows, or the compact rows of the route-states
// and bulk reads) and the result reader's rows. Each is served by the
// pointUUID index: the object and tag comparisons are written `+column = ?`,
// which SQLite never serves from an index. Without the table's statistics
// its planner takes every equality index as selective and chose the tag's,
// which holds most of the table, walking every row of the tag for each point
// read. `+column` has no affinity, which changes no comparison here: the
// columns hold texts and the values are bound as texts.

#include <QString>

class PointResultQueries
{
public:
    // pointUUID, objectUUID, tag, count.
    static QString point(bool compact);
    // objectUUID, pointUUID, tag, [resultId, recordUUID when detailOnly,] count.
    static QString rows(bool pointStates, bool detailOnly);
};
