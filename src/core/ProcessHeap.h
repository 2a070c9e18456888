#pragma once
// How the program's threads share the heap.
//
// By default the C library gives every thread that allocates a heap of its own. A task runs on a new
// worker thread each time, so every task (a pivot's sort, a result table) took all its memory fresh
// from the system and gave it back at its end, while the main thread's heap kept what it had freed
// for reuse. Fresh memory is slow on the hosts the program runs on (a page fault per 4 KB page), and
// the program has only a few threads that allocate at once (the window, one task, one import), so
// they all allocate from the one main heap: a task reuses what earlier work freed, and the peak
// memory of a pivot drops by about half.
//
// Call once at the start of main, before any thread is started.
void shareOneHeap();

// Gives the heap's free pages back to the system (a large result let go of when its window closed).
// The heap keeps what is freed for reuse, and the blocks of a table of millions of cells lie between
// blocks still in use, so without this the memory of a closed window stayed with the program until
// later work reused it.
void giveBackFreeMemory();
