// A tiny library that the dynamic-library tests load.
extern "C" {
__attribute__((visibility("default"))) int KmxPlatTestAdd(int a, int b) { return a + b; }
__attribute__((visibility("default"))) const char* KmxPlatTestName() { return "plat test library"; }
}
