import QtQuick
import QtQuick3D

// A prepared scene of 40 models under one node: more than one slice of the
// bounds walk.
Node {
    Node {
        objectName: "root"

        Repeater3D {
            model: 40

            Model {
                required property int index

                x: (index % 8) * 4 - 14
                y: Math.floor(index / 8) * 4 - 8
                source: "#Cube"
                scale: Qt.vector3d(0.02, 0.02, 0.02)
                materials: PrincipledMaterial {}
            }
        }
    }
}
