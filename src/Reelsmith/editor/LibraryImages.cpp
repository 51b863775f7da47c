#include "Reelsmith/editor/LibraryImages.h"

#include "Reelcore/platform/Image.h"

namespace reelsmith::LibraryImages {

QImage image(const FilmstripPicture& picture) {
    if (!picture || picture->empty()) return {};
    // The library's pixel is the native 0xAARRGGBB word, premultiplied: Qt's own layout. The image
    // holds a reference to the picture until its last copy is gone;
    // it is read-only (a change would copy the pixels first).
    auto* keep = new FilmstripPicture(picture);
    return QImage(
        picture->data(), picture->width(), picture->height(), picture->stride(),
        QImage::Format_ARGB32_Premultiplied, [](void* held) { delete static_cast<FilmstripPicture*>(held); }, keep);
}

}  // namespace reelsmith::LibraryImages
