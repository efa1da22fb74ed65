/*
 * Cuts the badge from the top down: with height 20 and inset 2 the text ends at 16 and the bar
 * fills 16 to 18.
 */
#include "editor/logic/operator/BadgeLayout.h"

namespace Editor {

BadgeLayout layoutBadge(int width, int height, int inset)
{
    BadgeLayout out;
    out.text = {inset, inset, width - inset, height - 2 * inset};
    out.bar = {inset, out.text.bottom, width - inset, out.text.bottom + inset};
    return out;
}

}  // namespace Editor
