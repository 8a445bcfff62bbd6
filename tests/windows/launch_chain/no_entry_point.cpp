// A loadable library that does not export run_code.
extern "C" __declspec(dllexport) int something_else() {
    return 1;
}
