// timing_program.exe: timing_probe's run_code as an executable main. Its entry calls run_code
// before anything else, so the probe's counter marks the program's first instruction of its
// own, after the runtime's start-up.
#include <windows.h>

extern "C" int run_code(int argument_count, wchar_t** argument_vector, const wchar_t* library_path);

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return run_code(0, nullptr, nullptr);
}
