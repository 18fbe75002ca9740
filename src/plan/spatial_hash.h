// Record indices filed under cubic grid cells, and the search of the 27 cells around a point.
#pragma once

// The hash inlined: the lookups are the hot path of welding and pairing.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "geometry/space.h"
#include "platform/failure.h"
#include "platform/large_allocation.h"
#include "platform/prefetch.h"

namespace velmo::plan {

using geometry::Point3;

struct CellKey {
  std::int64_t i;
  std::int64_t j;
  std::int64_t k;

  friend bool operator==(const CellKey&, const CellKey&) = default;
};
// Hashed as its bytes, so it must have no padding.
static_assert(sizeof(CellKey) == 3 * sizeof(std::int64_t));

// floor(v / s) per coordinate, a true division (a product with 1 / s can round to the other cell),
// saturated to the 64-bit range with NaN giving 0.
CellKey cell_key(const Point3& p, double s);

// The chain of one block's entries in a pool: first and last entry.
struct Chain {
  std::uint32_t head;
  std::uint32_t tail;
};

// An open-addressing map from block keys to chains, with one tag byte per slot so that a search
// for an absent key (the usual case in sparse plan data) reads only the small tag array. A slot
// holds only the number of its block; the blocks themselves stand in creation order, so that the
// table that is read at random stays a fifth the size and the blocks a search finds, usually
// those filed just before, are near one another. It is ours rather than a library's because a
// failed allocation while it grows must leave it whole: the table is rebuilt aside and swapped in
// only when complete.
class BlockMap {
 public:
  void reserve(std::size_t n) {
    blocks_.reserve(n);
    if (too_full(n)) rebuild(capacity_for(n));
  }

  const Chain* find(const CellKey& key) const {
    if (tags_.empty()) return nullptr;
    const std::size_t h = hash(key);
    const std::uint8_t t = tag(h);
    for (std::size_t at = (h >> 7) & mask();; at = (at + 1) & mask()) {
      if (tags_[at] == kEmpty) return nullptr;
      if (tags_[at] == t && blocks_[ids_[at]].key == key) return &blocks_[ids_[at]].chain;
    }
  }

  // The chain of `key`, created as `fresh` when absent; `created` tells which. Creating a chain
  // may move the others.
  Chain& find_or_insert(const CellKey& key, const Chain& fresh, bool& created) {
    if (too_full(blocks_.size() + 1)) rebuild(capacity_for(blocks_.size() + 1));
    const std::size_t h = hash(key);
    const std::uint8_t t = tag(h);
    for (std::size_t at = (h >> 7) & mask();; at = (at + 1) & mask()) {
      if (tags_[at] == kEmpty) {
        // Fewer blocks than entries, and a hash holds fewer than 2^32 entries.
        const auto id = static_cast<std::uint32_t>(blocks_.size());
        blocks_.push_back({key, fresh});
        tags_[at] = t;
        ids_[at] = id;
        created = true;
        return blocks_.back().chain;
      }
      if (tags_[at] == t && blocks_[ids_[at]].key == key) {
        created = false;
        return blocks_[ids_[at]].chain;
      }
    }
  }

  // Calls f(chain) for every filed key's chain, in no fixed order.
  template <class F>
  void for_each_chain(F&& f) {
    for (Block& b : blocks_) f(b.chain);
  }

  void prefetch(const CellKey& key) const {
    if (tags_.empty()) return;
    const std::size_t at = (hash(key) >> 7) & mask();
    velmo::prefetch(&tags_[at]);
    velmo::prefetch(&ids_[at]);
  }

 private:
  struct Block {
    CellKey key;
    Chain chain;
  };
  static constexpr std::uint8_t kEmpty = 0;

  static std::size_t hash(const CellKey& key) { return XXH3_64bits(&key, sizeof key); }
  // A full slot's tag has its top bit set and 7 more bits of the hash.
  static std::uint8_t tag(std::size_t h) { return static_cast<std::uint8_t>(0x80 | (h & 0x7f)); }
  std::size_t mask() const { return tags_.size() - 1; }
  // Linear probing stays short up to three quarters full.
  bool too_full(std::size_t n) const { return 4 * n > 3 * tags_.size(); }

  static std::size_t capacity_for(std::size_t n) {
    std::size_t c = 16;
    while (4 * n > 3 * c) c *= 2;
    return c;
  }

  void rebuild(std::size_t capacity) {
    LargeVector<std::uint8_t> tags(capacity, kEmpty);
    // Left uninitialised: a slot's block number is read only under a full tag.
    Ids ids(LargeAllocator<std::uint32_t>().allocate(capacity), IdRelease{capacity});
    const std::size_t m = capacity - 1;
    for (std::size_t id = 0; id < blocks_.size(); ++id) {
      const std::size_t h = hash(blocks_[id].key);
      std::size_t at = (h >> 7) & m;
      while (tags[at] != kEmpty) at = (at + 1) & m;
      tags[at] = tag(h);
      ids[at] = static_cast<std::uint32_t>(id);
    }
    tags_.swap(tags);
    ids_.swap(ids);
  }

  struct IdRelease {
    std::size_t capacity;
    void operator()(std::uint32_t* p) const {
      LargeAllocator<std::uint32_t>().deallocate(p, capacity);
    }
  };
  using Ids = std::unique_ptr<std::uint32_t[], IdRelease>;

  LargeVector<std::uint8_t> tags_;
  Ids ids_;
  LargeVector<Block> blocks_;  // in creation order
};

// The 27 cells around a cell are those whose indices differ by -1, 0 or +1 each, wrapping around
// in two's complement. Their visit order is di, then dj, then dk from -1 to +1, and within a
// cell the order of insertion.
//
// The map is keyed by blocks of 2^Shift cells a side, so that the 27 cells fall into 1 to 8 blocks
// instead of 27 separate lookups; each entry keeps its cell's position inside its block. Blocks
// outside the range of the filed keys are passed over unlooked. Large blocks (8 cells a side, in
// plan data usually 1 or 2 blocks a search) suit sparse data; where cells hold many entries each,
// a search walks every entry of its blocks, so small blocks keep that walk to the cells near.
template <int Shift>
class BlockedSpatialHash {
 public:
  explicit BlockedSpatialHash(double cell_size) : cell_size_(cell_size) {}

  double cell_size() const { return cell_size_; }
  CellKey key_of(const Point3& p) const { return cell_key(p, cell_size_); }
  void reserve(std::size_t entries) {
    blocks_.reserve(entries);
    entries_.reserve(entries);
  }

  void insert(const CellKey& key, std::uint64_t index) {
    const CellKey block{key.i >> kShift, key.j >> kShift, key.k >> kShift};
    // A plan with 2^32 entries would need hundreds of gigabytes of input first.
    check(entries_.size() < kEnd, "too many entries for a spatial hash");
    const auto n = static_cast<std::uint32_t>(entries_.size());
    // The entry first: when growing the map fails, no chain points past the pool.
    entries_.push_back({index, kEnd,
                        static_cast<std::uint16_t>((key.i & kMask) | ((key.j & kMask) << kShift) |
                                                   ((key.k & kMask) << (2 * kShift)))});
    bool created = false;
    Chain& chain = blocks_.find_or_insert(block, Chain{n, n}, created);
    if (!created) {
      entries_[chain.tail].next = n;
      chain.tail = n;
    }
    widen(low_, high_, block);
  }

  // Lays every block's entries out one after another, blocks in the order of their first entry,
  // so that the searches that follow read each block's entries as one run instead of chasing
  // them through the pool. Changes no search's result.
  void compact() {
    std::vector<Chain*> chains;
    chains.reserve(entries_.size());
    blocks_.for_each_chain([&](Chain& c) { chains.push_back(&c); });
    std::sort(chains.begin(), chains.end(),
              [](const Chain* a, const Chain* b) { return a->head < b->head; });
    LargeVector<Entry> pool;
    pool.reserve(entries_.size());
    for (Chain* c : chains) {
      const auto head = static_cast<std::uint32_t>(pool.size());
      for (std::uint32_t at = c->head; at != kEnd; at = entries_[at].next) {
        pool.push_back(entries_[at]);
        pool.back().next = static_cast<std::uint32_t>(pool.size());
      }
      pool.back().next = kEnd;
      *c = {head, static_cast<std::uint32_t>(pool.size() - 1)};
    }
    entries_.swap(pool);
  }

  // A hint only: starts loading the blocks that a search around `centre` will read, so that
  // callers can look a few records ahead and overlap the memory latency of large plans.
  void prefetch_near(const CellKey& c) const {
    const Blocks bi = blocks_around(c.i, low_.i, high_.i);
    const Blocks bj = blocks_around(c.j, low_.j, high_.j);
    const Blocks bk = blocks_around(c.k, low_.k, high_.k);
    for (int x = 0; x < bi.count; ++x)
      for (int y = 0; y < bj.count; ++y)
        for (int z = 0; z < bk.count; ++z)
          blocks_.prefetch(CellKey{bi.block[x], bj.block[y], bk.block[z]});
  }

  // Visits every index filed in the 27 cells around `centre`, in no fixed order; stops as soon
  // as `visit(index)` returns true, and then returns true.
  template <class Visit>
  bool visit_near(const CellKey& centre, Visit&& visit) const {
    return scan(centre, [&](int, std::uint64_t index) { return visit(index); });
  }

  // As visit_near, over the indices below `limit` only; for a hash whose indices were filed in
  // increasing order, where a block's walk can stop at the first index that is not below it.
  template <class Visit>
  bool visit_near_below(const CellKey& centre, std::uint64_t limit, Visit&& visit) const {
    return scan(centre, [&](int, std::uint64_t index) { return visit(index); }, limit);
  }

  // The first index in the visit order above for which `pred(index)` holds.
  template <class Pred>
  std::optional<std::uint64_t> first_near(const CellKey& centre, Pred&& pred) const {
    int best_rank = 27;
    std::uint64_t best = 0;
    // Entries of one cell share a block and stand there in insertion order, so the strict
    // comparison keeps the earliest of a cell.
    scan(centre, [&](int rank, std::uint64_t index) {
      if (rank < best_rank && pred(index)) {
        best_rank = rank;
        best = index;
      }
      return false;
    });
    if (best_rank == 27) return std::nullopt;
    return best;
  }

 private:
  // Cells c - 1 .. c + 1 must fall into at most two blocks, and a cell's place in its block must
  // fit 16 bits.
  static_assert(Shift >= 1 && Shift <= 5);
  static constexpr int kShift = Shift;
  static constexpr std::int64_t kMask = (1 << kShift) - 1;
  static constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  static constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

  static constexpr std::uint32_t kEnd = std::numeric_limits<std::uint32_t>::max();

  // The entries of one block are chained in insertion order through a pool, so that the map's
  // slots stay small and a block of many entries costs no allocation of its own.
  struct Entry {
    std::uint64_t index;
    std::uint32_t next;  // kEnd at the chain's end
    std::uint16_t cell;  // the cell's position in its block, kShift bits per axis
  };

  static std::int64_t wrap_add(std::int64_t v, std::int64_t d) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) + static_cast<std::uint64_t>(d));
  }

  static void widen(CellKey& low, CellKey& high, const CellKey& b) {
    low = {std::min(low.i, b.i), std::min(low.j, b.j), std::min(low.k, b.k)};
    high = {std::max(high.i, b.i), std::max(high.j, b.j), std::max(high.k, b.k)};
  }

  // The blocks that cells c - 1 .. c + 1 fall into: one or two, as blocks tile the wrapped range.
  struct Blocks {
    std::int64_t block[2];
    int count;
  };
  static Blocks blocks_around(std::int64_t c, std::int64_t low, std::int64_t high) {
    Blocks b{{}, 0};
    const std::int64_t first = wrap_add(c, -1) >> kShift;
    const std::int64_t last = wrap_add(c, 1) >> kShift;
    if (first >= low && first <= high) b.block[b.count++] = first;
    if (last != first && last >= low && last <= high) b.block[b.count++] = last;
    return b;
  }

  // The offset -1, 0 or +1 of the cell at `pos` in `block` from cell c, or 2 when it is none.
  static int offset(std::int64_t block, int pos, std::int64_t c) {
    const std::uint64_t cell =
        (static_cast<std::uint64_t>(block) << kShift) | static_cast<unsigned>(pos);
    const std::int64_t d = static_cast<std::int64_t>(cell - static_cast<std::uint64_t>(c));
    return d >= -1 && d <= 1 ? static_cast<int>(d) : 2;
  }

  // Calls each(rank, index) for the entries of the 27 cells, rank being the cell's place in the
  // visit order above.
  template <class Each>
  bool scan(const CellKey& c, Each&& each,
            std::uint64_t limit = std::numeric_limits<std::uint64_t>::max()) const {
    const Blocks bi = blocks_around(c.i, low_.i, high_.i);
    const Blocks bj = blocks_around(c.j, low_.j, high_.j);
    const Blocks bk = blocks_around(c.k, low_.k, high_.k);
    for (int x = 0; x < bi.count; ++x)
      for (int y = 0; y < bj.count; ++y)
        for (int z = 0; z < bk.count; ++z) {
          const CellKey block{bi.block[x], bj.block[y], bk.block[z]};
          const Chain* found = blocks_.find(block);
          if (found == nullptr) continue;
          for (std::uint32_t at = found->head; at != kEnd;) {
            const Entry& e = entries_[at];
            if (e.index >= limit) break;
            at = e.next;
            const int di = offset(block.i, e.cell & kMask, c.i);
            const int dj = offset(block.j, (e.cell >> kShift) & kMask, c.j);
            const int dk = offset(block.k, (e.cell >> (2 * kShift)) & kMask, c.k);
            if (di == 2 || dj == 2 || dk == 2) continue;
            if (each((di + 1) * 9 + (dj + 1) * 3 + (dk + 1), e.index)) return true;
          }
        }
    return false;
  }

  double cell_size_;
  BlockMap blocks_;
  LargeVector<Entry> entries_;
  CellKey low_{kMax, kMax, kMax};  // the range of the filed block keys
  CellKey high_{kMin, kMin, kMin};
};

using SpatialHash = BlockedSpatialHash<3>;

}  // namespace velmo::plan
