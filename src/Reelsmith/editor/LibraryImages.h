#pragma once

#include <QImage>

#include "Reelsmith/model/Services.h"

// The library's pictures as images the screens can draw, without copying their pixels.
namespace reelsmith::LibraryImages {

// A filmstrip picture as a premultiplied ARGB image over the same pixels; the image keeps the
// picture alive. A null picture gives a null image.
QImage image(const FilmstripPicture& picture);

}  // namespace reelsmith::LibraryImages
