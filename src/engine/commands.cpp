/*
 * Packs command payloads into reusable blocks; apply and discard both end by rewinding to the
 * first block.
 */
#include "engine/commands.h"

namespace engine {

void* Commands::allocate(std::size_t size, std::size_t align) {
  for (;;) {
    if (block_ == blocks_.size()) {
      const std::size_t bytes = std::max(block_size, size + align);
      blocks_.push_back(Block{std::make_unique_for_overwrite<std::byte[]>(bytes), bytes});
      offset_ = 0;
    }
    Block& block = blocks_[block_];
    // Rounds up to align, a power of two: offset 13 with align 8 gives (13 + 7) & ~7 = 16.
    const std::size_t start = (offset_ + align - 1) & ~(align - 1);
    if (start + size <= block.size) {
      offset_ = start + size;
      return block.bytes.get() + start;
    }
    ++block_;
    offset_ = 0;
  }
}

void Commands::apply() {
  // A command may queue further commands (none do today); index, not iterators.
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    // Copied, because a push during the run may reallocate commands_.
    const Command c = commands_[i];
    c.run(*world_, c.payload);
  }
  commands_.clear();
  block_ = 0;
  offset_ = 0;
}

void Commands::discard() {
  for (const Command& c : commands_) c.destroy(c.payload);
  commands_.clear();
  block_ = 0;
  offset_ = 0;
}

}  // namespace engine
