// The wrap check's fixture: a callee, and a caller of it in the same file.
int WrapProbeCallee() { return 1; }
int WrapProbeSameFileCaller() { return WrapProbeCallee() + 1; }
