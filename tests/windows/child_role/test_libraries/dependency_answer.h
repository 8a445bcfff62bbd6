/* The value by which the test main library shows that its dependency was loaded. */
#define DEPENDENCY_ANSWER 4242
