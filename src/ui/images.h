#pragma once

#include <QPixmap>
#include <QString>

namespace perfora {

// The window's pictures, drawn rather than shipped: the XON lamp ("ledon-c-48",
// "ledoff-c-48") and the folder of the file list ("Folder64"). An unknown name gives a null
// pixmap.
QPixmap named_image(const QString& name);

}  // namespace perfora
