// A DLL that only the probe program imports: for the test of the package's DLL collection,
// which must copy it when it finds it and name it when it does not.
extern "C" __declspec(dllexport) int imported_probe_value() { return 42; }
