// The C runtime of MinGW can expand wildcards such as *.txt while it parses the command line
// into __wargv; some toolchains do so by default. The application must receive its arguments
// exactly as typed, so this definition switches the expansion off. The start-up code refers
// to _dowildcard before the runtime library is searched, so the linker takes this object from
// the launcher library in place of the runtime's own default.
extern "C" {
int _dowildcard = 0;
}
