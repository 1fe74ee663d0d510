// Stand-in (see README.md) for <Block.h>.
#pragma once

extern "C" {
// Declares block copying and release; the macro casts the copy's void* back to the block's type.
void* _Block_copy(const void* block);
void _Block_release(const void* block);
}
#define Block_copy(block) ((__typeof(block))_Block_copy((const void*)(block)))
#define Block_release(block) _Block_release((const void*)(block))
