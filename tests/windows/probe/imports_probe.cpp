// A program importing a DLL of its own (imported_probe), besides Windows' and the runtime's.
extern "C" __declspec(dllimport) int imported_probe_value();

int main() { return imported_probe_value() == 42 ? 0 : 1; }
