#pragma once

#include <QFont>

// Texts as written: file names, paths, captions, commands, whatever the user typed or the disk
// named. The interface face's contextual alternates turn the x of 1920x1080 into × and the -> of a
// caption into an arrow; the toolkit cannot switch a face's features off one by one, and its
// "no shaping" strategy leaves Arabic unjoined and marks unplaced. So a text as written is drawn in
// a copy of its face whose contextual alternates are renamed out of the shaper's reach: the
// toolkit shapes it as it shapes the face itself (kerning, ligatures, joining, marks, either
// direction), in painted texts and in the native text field alike.
namespace reelsmith::WrittenText {

// `font` drawing as written: its face replaced by the face's copy without contextual alternates
// (when the face has any), with colour emoji before the toolkit's own fallback faces (which would
// take a monochrome symbol face first). A face whose copy cannot be made is kept as it is.
QFont font(const QFont& font);

}  // namespace reelsmith::WrittenText
