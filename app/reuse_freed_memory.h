#pragma once

namespace motion {

// The export allocates a few large buffers for each file (a block of its stored samples at a
// time, its motion columns, and for a deflated file its inflated data set) and frees them once
// the file's rows have joined the combined table; the text file's blocks are formatted into
// buffers of their own after that. By default glibc hands each large block back to the system on
// free and takes fresh pages for the next one, which the system must then zero and map again,
// page by page. This keeps freed memory in the process for reuse; it suits a run that ends when
// the export does. Elsewhere it does nothing.
void reuse_freed_memory();

}  // namespace motion
