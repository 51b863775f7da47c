/*
 * Prints the target table, padding id and sizes to fixed widths so that the columns line up.
 */
#include "reelcut/TargetsCommand.h"

#include "Reelcore/model/PreviewSpec.h"
#include "reelcut/Output.h"
#include "reelcut/Usage.h"

namespace reelcut {

void targets() {
    for (const auto& target : reelcore::PreviewTarget::all())
        printLine(padded(target.id, 12) + padded(acceptedSizesLabel(target), 22) + target.coversLabel());
}

}  // namespace reelcut
