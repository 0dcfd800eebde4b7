// LV2 control ports carry single-precision floats; the effect's settings are doubles. A host
// that shows 0.97 hands the float nearest 0.97, which as a double is 0.97000002861. The value the
// user meant is the shortest decimal that reads back as the same float: that decimal, as the
// nearest double, is what the effect receives (0.97 exactly as the effect's own default).
#pragma once

// The double nearest the shortest decimal (at most 9 significant digits) whose nearest float is
// value; non-finite values and zero as they are. Allocates nothing (usable on the audio thread).
double DecimalValue(float value);
