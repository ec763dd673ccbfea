#pragma once

namespace motion {

// The export allocates a few large buffers for each file (its bytes, its samples, its columns)
// and frees most of them before the next file or the text. By default glibc hands each large
// block back to the system on free and takes fresh pages for the next one, which the system must
// then zero and map again, page by page. This keeps freed memory in the process for reuse; it
// suits a run that ends when the export does. Elsewhere it does nothing.
void reuse_freed_memory();

}  // namespace motion
