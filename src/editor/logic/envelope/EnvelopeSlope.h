#pragma once

namespace Editor {

// The curve types of an envelope segment as the editor draws them (the graph's segments and the
// slope selectors' icons): the vertical progress (0 at the segment's start level, 1 at its end
// level) at the horizontal position u (0..1) inside the segment. Types 0-2 are logarithmic
// (steep first), 3 is linear, 4-8 exponential (steep last), each more curved the farther it lies
// from 3. A falling segment bends the other way, as the sound's level does.
// A type outside 0..8 is drawn linear.
float envelopeSlopeShape(int type, bool bFalling, float u);

}  // namespace Editor
