import QtQuick3D

// A prepared scene that does not parse: the loader reports an error.
Node {
    Model {
