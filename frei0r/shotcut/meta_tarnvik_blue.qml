import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr("Tarnvik Blue")
    keywords: qsTr('blue hue tint colour color', 'search keywords for the Tarnvik Blue video filter') + ' tarnvik blue'
    mlt_service: "frei0r.tarnvik_blue"
    qml: "ui.qml"
}
