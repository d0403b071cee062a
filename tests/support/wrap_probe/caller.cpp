// The wrap check's fixture: a caller of the callee from another file.
int WrapProbeCallee();
int WrapProbeOtherFileCaller() { return WrapProbeCallee() + 2; }
