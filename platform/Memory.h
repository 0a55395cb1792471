#pragma once
// How the program's heap is shared between its threads.

// Makes every thread allocate from the one heap the UI thread uses. The
// schema readings build trees of millions of small objects on worker
// threads; with a heap of their own per thread, the memory a tree freed is
// given back to the system and touched page by page again by the next
// reading, which then takes several times as long as the same reading on
// the UI thread. The workers rarely allocate while the UI thread does, so
// sharing costs no waiting. Call it once, before any thread starts.
void ShareOneHeap();
