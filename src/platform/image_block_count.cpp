/*
 * Keeps one atomic count for the process, so threads may change it together.
 */
#include "platform/image_block_count.h"

#include <atomic>

namespace {
std::atomic<long> live_blocks{0};
}

void count_image_block(int change) { live_blocks += change; }

long live_image_blocks() { return live_blocks; }
