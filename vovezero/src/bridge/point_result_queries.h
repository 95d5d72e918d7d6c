#pragma once

// The statements that read one point's stored results, newest first: the
// bridge's point read (whole rows, or the compact rows of the route-states
// and bulk reads), the result reader's rows, and its search for the newest
// result of a tag among (object, point) pairs. None is served by the tag's
// index: the tag comparison is written `+tag = ?`, which SQLite never serves
// from an index; the point and row reads write `+objectUUID = ?` too, so that
// the pointUUID index serves them, and each pair of the search takes the
// unique (objectUUID, pointUUID, ...) index. Without the table's statistics
// the planner takes every equality index as selective and chose the tag's,
// which holds most of the table, walking every row of the tag for each read.
// `+column` has no affinity, which changes no comparison here: the columns
// hold texts and the values are bound as texts.

#include <QString>

class PointResultQueries
{
public:
    // pointUUID, objectUUID, tag, count.
    static QString point(bool compact);
    // objectUUID, pointUUID, tag, [resultId, recordUUID when detailOnly,] count.
    static QString rows(bool pointStates, bool detailOnly);
    // tag, then objectUUID and pointUUID of each pair: the newest row.
    static QString sample(qsizetype pairCount);
    // "(objectUUID=? AND pointUUID=?)" once per pair, joined by OR: only
    // placeholders, the values are bound.
    static QString pairs(qsizetype pairCount);
};
