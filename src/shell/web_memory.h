// How the web view's processes use glibc's malloc. WebKit's web process paints and composites on
// many threads, and glibc gives each thread that meets a locked heap a heap of its own (up to eight
// per core), each keeping the memory its thread freed. For this page that is tens of MB held back
// and never used again. Two heaps shared by all threads hold much less. One heap would hold less
// still, but then the page's main thread and the painting threads wait on one lock, and typing
// over many marks gets slower.
//
// glibc also moves its own bounds as a process runs: once a large block it mapped on its own is
// freed, blocks up to that size are carved from the heaps instead, and the heaps keep up to twice
// that much free memory at their top. The web process frees blocks of several MB while it starts
// the page, so from then on its heaps hold that much again in freed memory. Fixed bounds (glibc's
// starting values) keep large blocks in mappings of their own, given back when freed, and the
// heaps' free top small.
#pragma once

namespace glimmet::shell {

// Sets MALLOC_ARENA_MAX=2, MALLOC_MMAP_THRESHOLD_=131072 and MALLOC_TRIM_THRESHOLD_=131072 in this
// process's environment, which the web and network processes inherit when WebKit starts them,
// unless the environment already makes a malloc choice of its own (any of these, or a
// glibc.malloc setting in GLIBC_TUNABLES), which is then left as it is. This process's own malloc
// read its settings at start and is not affected. Call before any other thread starts: the
// environment is not safe to change while another thread reads it.
void choose_web_malloc();

}  // namespace glimmet::shell
