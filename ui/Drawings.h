// The program's own small pictures, drawn with QPainter (no image files).
#pragma once

#include <QPixmap>

namespace dbsf::ui {

QPixmap PencilOnPadIcon();  // 32 x 32: a yellow pencil writing on a green note pad (window icon)
QPixmap GreyArrowIcon();    // 32 x 32: a grey arrow pointing right
QPixmap OrangeDogIcon();    // 32 x 32: a small orange dog
QPixmap TreeIcon();         // 32 x 32: a tree with green and olive leaves and a dark red trunk
QPixmap HourglassIcon();    // 20 x 32: a grey hourglass on white

}  // namespace dbsf::ui
