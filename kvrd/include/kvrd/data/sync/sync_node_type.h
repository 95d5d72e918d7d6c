#pragma once

namespace kvrd::data::sync::tree {

// The kind of node that every item of the sync tree carries.
enum syncNodeType
{
    NODE_GENERIC = 0, // the recordings summary node, not part of the built tree
    NODE_MAIN = 1,
    NODE_POINT = 2,
    NODE_DEVICE = 3,
    NODE_SCRIPT = 4,
    NODE_DAEMON_CONFIG = 5,
    NODE_OBJECT_STRUCTURE = 6,
    NODE_PROJECT_OPTIONS = 7,
    NODE_RECORDS_NEW_LOCAL = 8,
    NODE_RECORDS_NEW_REMOTE = 9,
    NODE_RECORDS_SYNCHRONIZED = 10,
    NODE_RECORDS = 11,
    NODE_SCRIPTS = 12,
    NODE_POINTS = 13,
    NODE_DEVICES = 14,
    NODE_DAEMON_CONFIGS = 15,
    NODE_DEBUG_OUTPUT = 16,
    NODE_DEBUG_CONNECTED = 17,
    NODE_DEBUG_DISCONNECTED = 18,
    NODE_DEBUG_SESSION = 19,
    NODE_DIAGNOSTIC_RESULTS = 20, // result category "point"
    NODE_VOVEZERO_RESULTS = 21,   // result category "analizer"
    NODE_DIAGNOSTIC_NEW_LOCAL = 22,
    NODE_DIAGNOSTIC_NEW_REMOTE = 23,
    NODE_VOVEZERO_NEW_LOCAL = 24,
    NODE_VOVEZERO_NEW_REMOTE = 25,
    NODE_DIAGNOSTIC_SYNCHRONIZED = 26,
    NODE_VOVEZERO_SYNCHRONIZED = 27
};

} // namespace kvrd::data::sync::tree
