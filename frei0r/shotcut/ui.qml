// The filter has no settings: its panel is empty, as Shotcut's own filters without settings are.
import QtQuick 2.12

Item {
    width: 350
    height: 10
}
