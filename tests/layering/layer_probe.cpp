// Compiled with one layer's include folders only: N7Q_PROBE_HEADER names a header of that
// layer (which must compile) or of the layer above (which must not).
#include N7Q_PROBE_HEADER

int n7q_layer_probe;
