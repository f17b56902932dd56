#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include "platform/vision/module/PageMemory.h"

using namespace vision;

namespace {
bool onHugePageBoundary(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % (std::size_t(2) << 20) == 0; }
}  // namespace

// Every size is usable to its last byte and released through the one pair,
// whether it came from the heap or from a mapping of its own; a grey camera
// page (12 MB) and anything larger get a mapping of their own.
TEST(PageMemory, BuffersOfEverySizeHoldTheirBytesAndGoBack) {
    const std::size_t greyCameraPage = 4000 * 3000;
    const std::size_t sizes[] = {1, 4096, pagememory::kMappedFrom - 1, pagememory::kMappedFrom, greyCameraPage,
                                 (std::size_t(48) << 20) + 12345, std::size_t(64) << 20};
    static_assert(4000 * 3000 / 8 < pagememory::kMappedFrom, "a black-and-white page stays on the heap");
    for (int round = 0; round < 3; ++round)
        for (std::size_t size : sizes) {
            auto* p = static_cast<unsigned char*>(pagememory::allocate(size));
            ASSERT_NE(p, nullptr) << size;
            if (size >= pagememory::kMappedFrom) { EXPECT_TRUE(onHugePageBoundary(p)) << size; }
            std::memset(p, 0xA5, size);
            EXPECT_EQ(p[0], 0xA5);
            EXPECT_EQ(p[size - 1], 0xA5);
            pagememory::release(p);
        }
    pagememory::release(nullptr);
}

// More large buffers alive at once than the table of mappings holds: the
// rest come from the heap and every one is released by the same call.
TEST(PageMemory, LargeBuffersBeyondTheTableComeFromTheHeap) {
    const std::size_t size = pagememory::kMappedFrom;  // mapped, never touched: address space only
    std::vector<void*> buffers;
    for (int i = 0; i < 140; ++i) {
        buffers.push_back(pagememory::allocate(size));
        ASSERT_NE(buffers.back(), nullptr);
    }
    static_cast<unsigned char*>(buffers.back())[size - 1] = 1;
    for (void* p : buffers) pagememory::release(p);
    // The table has room again.
    void* again = pagememory::allocate(size);
    EXPECT_TRUE(onHugePageBoundary(again));
    pagememory::release(again);
}

// Leptonica's pictures, made, copied and freed from several threads at once
// (engines run side by side), keep their pixels.
TEST(PageMemory, PicturesMadeAfterInstallKeepTheirPixelsAcrossThreads) {
    pagememory::install();
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &good] {
            for (int i = 0; i < 3; ++i) {
                Pix* page = pixCreate(4000, 3000, 32);  // a camera page: 48 MB
                if (!page) return;
                pixSetPixel(page, 3999, 2999, 0x11223300u + t);
                Pix* copy = pixCopy(nullptr, page);
                pixDestroy(&page);
                // The engine's grey page of it has a mapping of its own too.
                Pix* grey = copy ? pixConvertTo8(copy, false) : nullptr;
                if (!grey || !onHugePageBoundary(pixGetData(grey))) good[t] -= 10;
                pixDestroy(&grey);
                l_uint32 v = 0;
                if (copy) pixGetPixel(copy, 3999, 2999, &v);
                pixDestroy(&copy);
                good[t] += v == 0x11223300u + t;
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(good[t], 3) << t;
}
