// The code points drawn two cells wide, as the table tools/wide-ranges generates in wide_ranges.cpp.
#pragma once

// Sorted, merged [first, last] ranges of code points, by their low 16 bits. The ranges of plane p
// are WIDE_RANGES[WIDE_PLANE_STARTS[p]] up to, not including, WIDE_RANGES[WIDE_PLANE_STARTS[p + 1]];
// planes from WIDE_PLANES on have none.
extern const unsigned short WIDE_RANGES[][2];
extern const unsigned short WIDE_PLANE_STARTS[];
extern const unsigned WIDE_PLANES;
