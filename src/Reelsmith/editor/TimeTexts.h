#pragma once

#include <QString>

// Times as the editor's panels write them. Numbers are formatted the same way on every machine
// (a full stop before the decimals), whatever the user's locale.
namespace reelsmith::TimeTexts {

// Minutes and seconds to the hundredth: 0:18.50, 1:05.50; below 0 counts as 0.
QString timecode(double seconds);
// Seconds to the hundredth with their unit: 10.00 s.
QString seconds(double seconds);
// Seconds to the tenth with their unit: 3.0 s.
QString tenths(double seconds);

}  // namespace reelsmith::TimeTexts
