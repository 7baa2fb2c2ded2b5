/*
 * Tests the reference-counted array templates COrbArrBase and COrbArray. Copies share one
 * tOrbArrayData record and detach from it on any write, capacity grows to twice the needed size,
 * and bad indexes are reported through the assertion handler, which CaptureReports intercepts.
 * Probe derives from the array under test to read its record pointer and capacity. The element
 * type Counted counts live objects so that leaks or double destruction show. The only state the
 * tests share is the empty record returned by orbGetInitPtrArray.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "orblib/orbarray.h"
#include "orblib/orbpoint.h"

namespace {

// Exposes the shared record and the capacity so that tests can watch them.
template <class A>
struct Probe : A {
  using A::A;
  // Copies hold the same m_pData, so equal pointers mean shared storage and the record's nRef
  // gives the number of holders.
  tOrbArrayData* Record() const { return this->m_pData; }
  int GetCapacity() const { return this->m_nSizeBuf; }
};

typedef Probe<COrbArrBase<int>> IntArray;

TEST(Array, GrowthDoublesTheNeededSize) {
  IntArray a;
  std::vector<int> caps;
  for (int i = 0; i < 10; ++i) {
    a.Add(i);
    caps.push_back(a.GetCapacity());
  }
  // Capacity changes only when the needed size passes it, and then becomes twice the needed size:
  // the first Add needs 1 and gets 2, the third needs 3 and gets 6, the seventh needs 7 and gets
  // 14.
  EXPECT_EQ((std::vector<int>{2, 2, 6, 6, 6, 6, 14, 14, 14, 14}), caps);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(i, a[i]);
  // Size 10 plus five needs 15, which passes capacity 14, so the block grows; the returned pointer
  // is offset 10 in the new block, right after the old last element.
  int* block = a.AddBlock(5, false);
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(a.GetDataConst() + 10, block);
  EXPECT_EQ(15, a.GetSize());
}

TEST(Array, SharingAndCopyOnWrite) {
  // Each case writes through b in its own way, and every one must give b its own record while a
  // keeps 1, 2, 3 and becomes the record's only holder; GetData must detach before it hands out
  // the pointer, because the write that follows goes straight to memory.
  struct Case {
    const char* name;
    void (*write)(IntArray&);
  } cases[] = {
      {"Add", [](IntArray& b) { b.Add(99); }},
      {"GetData", [](IntArray& b) { b.GetData()[0] = 99; }},
      {"SetSize", [](IntArray& b) { b.SetSize(1, true); }},
      {"RemoveAt", [](IntArray& b) { b.RemoveAt(0, 1); }},
      {"ResetSize", [](IntArray& b) { b.ResetSize(3); }},
      {"RemoveAll", [](IntArray& b) { b.RemoveAll(); }},
  };
  for (const auto& c : cases) {
    IntArray a;
    for (int i = 0; i < 3; ++i) a.Add(i + 1);
    // The copy constructor shares a's record instead of copying elements, so nRef counts both
    // arrays.
    IntArray b(a);
    ASSERT_EQ(a.Record(), b.Record()) << c.name;
    EXPECT_EQ(2, a.Record()->nRef);
    c.write(b);
    EXPECT_NE(a.Record(), b.Record()) << c.name;
    EXPECT_EQ(1, a.Record()->nRef) << c.name;
    ASSERT_EQ(3, a.GetSize()) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(i + 1, a[i]) << c.name;
  }
}

TEST(Array, AssigningEmptyReleasesAndEmptyRecordStaysZero) {
  IntArray a;
  a.Add(1);
  IntArray empty;
  // Assigning an empty array releases a's record and points a at the shared empty record, whose
  // nRef stays 0 and pData null however often it is copied or assigned, so it is never counted or
  // freed.
  a = empty;
  EXPECT_EQ(0, a.GetSize());
  EXPECT_EQ(orbGetInitPtrArray(), a.Record());
  EXPECT_EQ(nullptr, a.GetDataConst());
  EXPECT_EQ(0, orbGetInitPtrArray()->nRef);
  EXPECT_EQ(nullptr, orbGetInitPtrArray()->pData);
  IntArray c(empty);
  c = a;
  EXPECT_EQ(0, orbGetInitPtrArray()->nRef);
}

TEST(Array, SetSizeKeepsOrDrops) {
  IntArray a;
  a.SetSize(3, false);
  for (int i = 0; i < 3; ++i) a[i] = 10 + i;
  // Growing with the keep flag copies the old three values into a block of exactly 8, not twice
  // the needed size.
  a.SetSize(8, true);
  EXPECT_EQ(8, a.GetCapacity());
  EXPECT_EQ(10, a[0]);
  EXPECT_EQ(12, a[2]);
  a.SetSize(2, true);  // never shrinks the block
  EXPECT_EQ(8, a.GetCapacity());
  EXPECT_EQ(2, a.GetSize());

  // COrbArray is used here; after the drop the test expects the fresh slot to read 0, not the 5
  // written before.
  COrbArray<int> b;
  b.SetSize(3, false);
  b[0] = 5;
  b.SetSize(4, false);  // a bigger block, old contents dropped
  EXPECT_EQ(0, b[0]);
}

TEST(Array, RemoveAtMovesTailAndKeepsCapacity) {
  IntArray a;
  for (int i = 0; i < 6; ++i) a.Add(i);
  // The tail 3, 4, 5 moves down over the two removed values: 0, 1, 2, 3, 4, 5 becomes 0, 3, 4, 5.
  a.RemoveAt(1, 2);
  ASSERT_EQ(4, a.GetSize());
  EXPECT_EQ((std::vector<int>{0, 3, 4, 5}), std::vector<int>(a.GetDataConst(), a.GetDataConst() + 4));
  const int cap = a.GetCapacity();
  a.RemoveAt(0, a.GetSize());
  EXPECT_EQ(0, a.GetSize());
  EXPECT_EQ(cap, a.GetCapacity());
  // RemoveAt only lowers the size; RemoveAll alone frees the block and returns the array to the
  // shared empty record with capacity 0.
  a.RemoveAll();
  EXPECT_EQ(0, a.GetCapacity());
  EXPECT_EQ(orbGetInitPtrArray(), a.Record());
}

TEST(Array, BadIndexesReportAndTouchNothingOutside) {
  CaptureReports capture;
  IntArray a;
  a.Add(7);
  a[5] = 3;  // lands in a scratch element, never past the block
  // The report names the function and the failed condition, and element 0 still holds 7 after the
  // stray write.
  EXPECT_TRUE(capture.AnyContains("Function\t: operator []\nCondition\t: 0 <= nIndex && nIndex < GetSize()"));
  EXPECT_EQ(7, a[0]);
  capture.Clear();
  // Removing four from a one-element array fails the range check and removes nothing; a negative
  // index below is refused in the same way.
  a.RemoveAt(0, 4);
  EXPECT_TRUE(capture.AnyContains("Condition\t: nIndex + nCount <= GetSize()"));
  EXPECT_EQ(1, a.GetSize());
  a.RemoveAt(-1, 1);
  EXPECT_TRUE(capture.AnyContains("Condition\t: nIndex >= 0"));
  EXPECT_EQ(1, a.GetSize());
  const IntArray& ca = a;
  // The const operator[] returns 0 for index -1.
  EXPECT_EQ(0, ca[-1]);
  // A block whose doubled size overflows is not grown.
  EXPECT_EQ(nullptr, a.AddBlock(0x7FFFFFFF, false));
  // The refused AddBlock leaves the size at 1, and the array still grows normally afterwards.
  EXPECT_EQ(1, a.GetSize());
  a.Add(8);
  EXPECT_EQ(8, a[1]);
}

TEST(Array, SetDataArrayPastTheBlockCopiesOnlyWhatFits) {
  // Filler makes the protected SetDataArray callable from the test.
  struct Filler : IntArray {
    void Fill(const int* src, int start, int size) { this->SetDataArray(src, start, size); }
  };
  const int src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CaptureReports capture;
  struct Case {
    int start, size, reports;
  } cases[] = {{0, 4, 0}, {2, 8, 1}, {-1, 2, 0}, {INT32_MIN, 8, 0}, {4, 1, 1}};
  for (const auto& c : cases) {
    Filler a;
    a.SetSize(4, false);
    for (int i = 0; i < 4; ++i) a[i] = 0;
    capture.Clear();
    a.Fill(src, c.start, c.size);
    EXPECT_EQ(size_t(c.reports), capture.Count()) << c.start << "," << c.size;
    if (c.reports) {
      EXPECT_TRUE(capture.AnyContains("Condition\t: (start + size) <= m_nSizeBuf"));
    }
    for (int i = 0; i < 4; ++i) {
      // A slot is written when it lies in [start, start + size); the sum is taken in 64 bits so
      // that the bound stays exact for extreme starts.
      const bool written = c.start >= 0 && i >= c.start && i < int64_t(c.start) + c.size;
      EXPECT_EQ(written ? src[i - c.start] : 0, a[i]) << c.start << "," << c.size << " slot " << i;
    }
  }
}

// Counts live elements, so that leaks and double destruction show.
struct Counted {
  // live is raised by every constructor and lowered by the destructor, so it equals the number of
  // objects alive.
  static int live;
  std::string text;
  Counted() { ++live; }
  Counted(const Counted& o) : text(o.text) { ++live; }
  Counted(Counted&& o) noexcept : text(std::move(o.text)) { ++live; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) = default;
  ~Counted() { --live; }
};
int Counted::live = 0;

TEST(Array, ObjectArrayConstructsAndDestroysEverySlotOnce) {
  {
    COrbArray<Counted> a;
    for (int i = 0; i < 5; ++i) {
      Counted c;
      c.text = std::string(40, static_cast<char>('a' + i));  // heap-held text
      a.Add(c);
    }
    // Five Adds end at capacity 6 by the doubling rule (needing 3 gave 6), and COrbArray
    // constructs all six slots; each local c is gone by the end of its pass.
    EXPECT_EQ(6, Counted::live);  // six constructed capacity slots
    COrbArray<Counted> b(a);
    // b becomes a, d, e once indexes 1 and 2 leave a to e; its own block again has six constructed
    // slots, so live doubles to 12.
    b.RemoveAt(1, 2);  // b gets its own block
    EXPECT_EQ(12, Counted::live);
    ASSERT_EQ(3, b.GetSize());
    EXPECT_EQ(std::string(40, 'd'), b[1].text);
    EXPECT_EQ(std::string(40, 'b'), a[1].text);
    // b has size 3 and capacity 6, so the copy of a[0] fits without a new block and lands at index
    // 3.
    b.Add(a[0]);
    EXPECT_EQ(std::string(40, 'a'), b[3].text);
  }
  // Leaving the scope destroys both blocks, and a count of 0 shows each slot was destroyed exactly
  // once.
  EXPECT_EQ(0, Counted::live);
}

TEST(Array, NestedArraysAndPoints) {
  // Elements that are arrays themselves must keep their own sharing rules intact when the outer
  // block grows and when RemoveAt shifts them.
  COrbArray<COrbArray<unsigned char>> outer;
  for (int i = 0; i < 9; ++i) {
    COrbArray<unsigned char> inner;
    for (int j = 0; j <= i; ++j) inner.Add(static_cast<unsigned char>(j));
    outer.Add(inner);
  }
  ASSERT_EQ(9, outer.GetSize());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(i + 1, outer[i].GetSize());
  outer.RemoveAt(0, 3);
  // Removing the first three shifts the inner array of size 4 to the front.
  EXPECT_EQ(4, outer[0].GetSize());

  COrbArrBase<Tmpl2DPoint<float>> pts;
  pts.Add(Tmpl2DPoint<float>(1, 2));
  pts.Add(pts[0]);  // an element of the array itself, while the block grows
  // The second Add fits capacity 2, but this one needs 3 and grows the block while its argument
  // pts[1] still lies in the old one; y must still read 2 afterwards.
  pts.Add(pts[1]);
  EXPECT_EQ(2.0f, pts[2].y);
}

}  // namespace
