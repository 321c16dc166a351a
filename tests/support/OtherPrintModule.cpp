// A library in the print module's place that lacks its entry, as a module of another version does.
extern "C" __attribute__((visibility("default"))) int ZenovarisPrintPagesV0() { return 0; }
