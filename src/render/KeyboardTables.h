#pragma once

// The keyboard sources of the modulation matrix: a note's key (0..127) as a bipolar value,
// "KeyLin" straight and "KeyExp" squared with its sign, looked up from two 128-entry tables that
// start-up builds (StartupTables::s_keyLin, StartupTables::s_keyExp).

namespace Synth {

using MidiValueFn = float (*)(int value);

// table[v] := fn(v) for v = 0..127.
void buildMidiValueTable(float* pTable, MidiValueFn fn);

// (v - 63.5) / 63.5: -1 for 0, +1 for 127.
float midiToBipolar(int value);

// x |x| of the bipolar value: the same ends, flatter in the middle.
float midiToSignedSquare(int value);

}  // namespace Synth
