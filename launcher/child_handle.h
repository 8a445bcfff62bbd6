/*! The child process handle shared by the main thread and the console control routine.
 *
 *  The main thread waits on the child without a time limit, while the console control routine
 *  may, at any moment, wait up to 5000 ms on it, end the child and close the handle. A handle
 *  that one thread closes while another still waits on it is undefined behaviour, so the two
 *  threads never share one handle value. Instead:
 *  - the main thread keeps the handle from CreateProcessW for itself: it alone waits on it,
 *    reads the exit status through it and closes it;
 *  - share_child_process publishes a duplicate of it for the routine;
 *  - take_shared_child_process atomically swaps the published duplicate for null. Whoever gets
 *    it (the routine on an event, or the main thread once the child's status has been read)
 *    owns it, is the only one to use it and closes it; anyone after that gets null.
 *  So each handle is closed exactly once, by its one owner, and no thread uses a handle after
 *  it has been closed; no lock is taken. If the duplicate cannot be made, nothing is
 *  published and the routine finds no child, which still receives the console event itself.
 */
#pragma once

#include <windows.h>

void share_child_process(HANDLE process);
HANDLE take_shared_child_process();
