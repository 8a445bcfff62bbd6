/* A library that the test main library imports: it must be found for the load to succeed. */
#include "dependency_answer.h"

__declspec(dllexport) int dependency_answer(void) {
    return DEPENDENCY_ANSWER;
}
