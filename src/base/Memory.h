#pragma once
// The process's own memory.

namespace vantaro {

// Gives every block of a quarter megabyte or more pages of its own, handed
// back to the system when it is freed. The C library's default raises that
// limit to the size of each such block freed (up to 32 MB); after the
// start's large buffers have come and gone, blocks of megabytes (the font
// collections the page gets, say) are carved from the heap, where one
// small block still in use above them keeps their pages resident for the
// rest of the run. Called first thing, before any thread starts.
void MapLargeBlocksApart();

}  // namespace vantaro
