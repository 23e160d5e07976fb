#pragma once

#include <QString>

// The Spanish name of one of Qt's named colours (the SVG names QColor::colorNames() gives, such
// as "royalblue"), first letter in capitals: "Azul real". A name the table lacks comes back as given.
QString spanishColourName(const QString &svgName);
