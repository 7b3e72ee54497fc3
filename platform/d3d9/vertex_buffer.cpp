// Vertex buffers and the memory behind them.
//
// A buffer and its bytes live in one block. Blocks up to kLargestPooled bytes
// come in power-of-two size classes and go back to a free list of their class
// when the buffer is freed, so a program that creates and releases the same
// buffers every frame takes nothing new from the heap after its first frame.
// Larger blocks are taken from and given back to the heap directly. The live
// buffers together may hold at most kVertexMemoryBudget bytes (the stand-in's
// video memory); past that, or when the heap refuses, creation fails with
// D3DERR_OUTOFVIDEOMEMORY (D3DPOOL_DEFAULT) or E_OUTOFMEMORY (managed).
#include "d3d9/objects.h"
#include "d3d9/standin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace standin {
namespace d3d9 {

namespace {

constexpr size_t kSmallestPooledShift = 6; // 64 bytes
constexpr size_t kLargestPooledShift = 20; // 1 MiB
constexpr size_t kLargestPooled = size_t(1) << kLargestPooledShift;
constexpr size_t kClassCount = kLargestPooledShift - kSmallestPooledShift + 1;
constexpr uint64_t kVertexMemoryBudget = uint64_t(1) << 30;

// The object sits at the start of its block, the bytes after it.
constexpr size_t kHeaderSize = (sizeof(VertexBuffer) + alignof(std::max_align_t) - 1) /
                               alignof(std::max_align_t) * alignof(std::max_align_t);

struct FreeBlock {
    FreeBlock* next;
};

struct VertexMemory {
    std::mutex lock; // guards the lists and counts; the heap is called outside it
    FreeBlock* freeLists[kClassCount] = {};
    VertexMemoryStats stats;
};

VertexMemory& memory() {
    static VertexMemory* instance = new VertexMemory(); // lives as long as the process
    return *instance;
}

// The size class of a block of `bytes`, or kClassCount when it is not pooled.
size_t classOf(size_t bytes, size_t* blockSize) {
    if (bytes > kLargestPooled) {
        *blockSize = bytes;
        return kClassCount;
    }
    // The smallest power of two >= bytes: one past the highest set bit of
    // bytes - 1.
    const size_t shift = bytes <= (size_t(1) << kSmallestPooledShift)
                             ? kSmallestPooledShift
                             : (size_t)(64 - __builtin_clzll((unsigned long long)(bytes - 1)));
    *blockSize = size_t(1) << shift;
    return shift - kSmallestPooledShift;
}

// A block of at least `bytes` for a buffer of `length` bytes, or null. The
// budget is taken under the lock before the heap is asked (outside it), and
// given back if the heap refuses.
void* acquireBlock(size_t bytes, UINT length, size_t* blockSize) {
    VertexMemory& m = memory();
    const size_t sizeClass = classOf(bytes, blockSize);
    {
        std::lock_guard<std::mutex> lock(m.lock);
        if (m.stats.bytesInUse + (uint64_t)length > kVertexMemoryBudget) {
            return nullptr;
        }
        m.stats.bytesInUse += length;
        if (sizeClass < kClassCount && m.freeLists[sizeClass] != nullptr) {
            FreeBlock* head = m.freeLists[sizeClass];
            m.freeLists[sizeClass] = head->next;
            --m.stats.blocksFree;
            ++m.stats.blocksInUse;
            return head;
        }
    }
    void* block = std::malloc(*blockSize);
    std::lock_guard<std::mutex> lock(m.lock);
    if (block == nullptr) {
        m.stats.bytesInUse -= length;
        return nullptr;
    }
    ++m.stats.heapAllocations;
    ++m.stats.blocksInUse;
    return block;
}

void releaseBlock(void* block, size_t blockSize, UINT length) {
    VertexMemory& m = memory();
    size_t classSize = 0;
    const size_t sizeClass = classOf(blockSize, &classSize);
    {
        std::lock_guard<std::mutex> lock(m.lock);
        --m.stats.blocksInUse;
        m.stats.bytesInUse -= length;
        if (sizeClass < kClassCount) {
            FreeBlock* head = static_cast<FreeBlock*>(block);
            head->next = m.freeLists[sizeClass];
            m.freeLists[sizeClass] = head;
            ++m.stats.blocksFree;
            return;
        }
        ++m.stats.heapReleases;
    }
    std::free(block);
}

} // namespace

HRESULT VertexBuffer::create(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             const std::shared_ptr<UINT>& defaultPoolCount, VertexBuffer** out) {
    const char* method = "IDirect3DDevice9::CreateVertexBuffer";
    *out = nullptr;
    if (length == 0) {
        reportDiagnostic(Diagnostic::D3D9_BUFFER_EMPTY, method);
        return D3DERR_INVALIDCALL;
    }
    if ((usage & ~(DWORD)D3DUSAGE_WRITEONLY) != 0) {
        reportDiagnostic(Diagnostic::D3D9_BUFFER_USAGE, method, "0x%lx", (unsigned long)usage);
        return D3DERR_INVALIDCALL;
    }
    if (fvf != 0 && fvf != (D3DFVF_XYZ | D3DFVF_DIFFUSE)) {
        reportDiagnostic(Diagnostic::D3D9_BUFFER_FVF, method, "0x%lx", (unsigned long)fvf);
        return D3DERR_INVALIDCALL;
    }
    if (fvf != 0 && length < 16) {
        reportDiagnostic(Diagnostic::D3D9_BUFFER_SHORTER_THAN_VERTEX, method, "%u", length);
        return D3DERR_INVALIDCALL;
    }
    if (pool != D3DPOOL_MANAGED && pool != D3DPOOL_DEFAULT) {
        reportDiagnostic(Diagnostic::D3D9_BUFFER_POOL, method, "%d", (int)pool);
        return D3DERR_INVALIDCALL;
    }
    const HRESULT outOfMemory = pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    // Sizes in size_t (64-bit): header + length never wraps.
    const size_t bytes = kHeaderSize + (size_t)length;
    size_t blockSize = 0;
    void* block = acquireBlock(bytes, length, &blockSize);
    if (block == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_OUT_OF_VERTEX_MEMORY, method, "%u bytes", length);
        return outOfMemory;
    }
    uint8_t* data = static_cast<uint8_t*>(block) + kHeaderSize;
    std::memset(data, 0, length);
    *out = new (block) VertexBuffer(data, blockSize, length, usage, fvf, pool,
                                    pool == D3DPOOL_DEFAULT ? defaultPoolCount : nullptr);
    return D3D_OK;
}

ULONG VertexBuffer::AddRef() {
    return ++refCount_;
}

ULONG VertexBuffer::Release() {
    if (refCount_ == 0) {
        reportDiagnostic(Diagnostic::D3D9_NO_REFERENCES_LEFT, "IDirect3DVertexBuffer9::Release");
        return 0;
    }
    const ULONG count = --refCount_;
    if (count == 0) {
        const size_t blockSize = blockSize_;
        const UINT length = length_;
        this->~VertexBuffer();
        releaseBlock(this, blockSize, length);
    }
    return count;
}

HRESULT VertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
    const char* method = "IDirect3DVertexBuffer9::Lock";
    if (data == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method, "data");
        return D3DERR_INVALIDCALL;
    }
    *data = nullptr;
    if ((flags & ~(DWORD)(D3DLOCK_READONLY | D3DLOCK_DISCARD)) != 0) {
        reportDiagnostic(Diagnostic::D3D9_LOCK_FLAGS, method, "0x%lx", (unsigned long)flags);
        return D3DERR_INVALIDCALL;
    }
    // Offset 0 and size 0 lock the whole buffer; size 0 runs to its end.
    const uint64_t end =
        sizeToLock == 0 ? (uint64_t)length_ : (uint64_t)offsetToLock + (uint64_t)sizeToLock;
    if ((uint64_t)offsetToLock > length_ || end > length_) {
        reportDiagnostic(Diagnostic::D3D9_LOCK_RANGE, method, "offset %u size %u of %u",
                         offsetToLock, sizeToLock, length_);
        return D3DERR_INVALIDCALL;
    }
    ++lockCount_;
    *data = data_ + offsetToLock;
    return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
    if (lockCount_ == 0) {
        reportDiagnostic(Diagnostic::D3D9_NOT_LOCKED, "IDirect3DVertexBuffer9::Unlock");
        return D3DERR_INVALIDCALL;
    }
    --lockCount_;
    return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (desc == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, "IDirect3DVertexBuffer9::GetDesc",
                         "description");
        return D3DERR_INVALIDCALL;
    }
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = length_;
    desc->FVF = fvf_;
    return D3D_OK;
}

} // namespace d3d9

VertexMemoryStats vertexMemoryStats() {
    d3d9::VertexMemory& m = d3d9::memory();
    std::lock_guard<std::mutex> lock(m.lock);
    return m.stats;
}

} // namespace standin
