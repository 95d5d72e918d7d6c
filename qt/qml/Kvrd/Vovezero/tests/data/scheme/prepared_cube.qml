import QtQuick
import QtQuick3D

// A prepared scene as balsam writes one: a root node holding one cube of
// edge 10 at the origin.
Node {
    Node {
        objectName: "root"

        Model {
            objectName: "cube"
            source: "#Cube"
            scale: Qt.vector3d(0.1, 0.1, 0.1)
            materials: PrincipledMaterial {}
        }
    }
}
