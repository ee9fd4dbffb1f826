#pragma once
// For tests: the saved-image blocks handed out by AllocImage and not yet
// given back with FreeImage, so a test sees that every window's background
// was released. The count is kept for the whole process.

// A block handed out (+1) or given back (-1).
void count_image_block(int change);
long live_image_blocks();
