/*
 * Checks BitVec, a set of n bits addressed from 1 and packed eight to a byte, with bit 1 as the
 * lowest bit of the first byte. FromBits builds a vector from a list of 0/1 values and Bits reads
 * it back through the same 1-based index, so each case compares plain lists. The cases check that
 * operations leave the bits past the length in the last byte cleared, and how membership, equality
 * and the set operations treat operands of different lengths. Some length mismatches end the run
 * with both lengths named. A random case compares whole-vector operations with a bool model at
 * lengths around byte boundaries.
 */
#include "foundation/bitvec.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "tests/support/child.h"

namespace {

// Bit i of the result is bits[i-1]; positions start at 1, matching b(i).
BitVec FromBits(const std::vector<int>& bits) {
  BitVec b(static_cast<unsigned>(bits.size()));
  for (unsigned i = 1; i <= bits.size(); ++i) b.assign(i, bits[i - 1]);
  return b;
}

std::vector<int> Bits(const BitVec& b) {
  std::vector<int> v;
  for (unsigned i = 1; i <= b.n; ++i) v.push_back(b(i));
  return v;
}

// The stream operator writes each bit after a space, and nothing for an empty vector.
std::string Text(const BitVec& b) {
  std::ostringstream s;
  s << b;
  return s.str();
}

TEST(BitVec, MarkFillsOnlyBitsInsideTheLength) {
  BitVec b(10);
  EXPECT_EQ(b.bytes(), 2u);
  b.mark();
  EXPECT_EQ(b.data[0], 0xFF);
  // Only the two bits inside the ten-bit length are set in the second byte, yet all_marked holds.
  EXPECT_EQ(b.data[1], 0x03);
  EXPECT_TRUE(b.all_marked());
  b.opposite();
  EXPECT_TRUE(b.null());
  // Inverting leaves the six unused bits of the last byte at zero.
  EXPECT_EQ(b.data[1], 0x00);
  b = 1;
  EXPECT_EQ(b.data[1], 0x03);
  b.unmark();
  EXPECT_TRUE(b.null());
}

TEST(BitVec, EmptyVectorIsBothNullAndAllMarked) {
  BitVec e;
  EXPECT_TRUE(e.null());
  EXPECT_TRUE(e.all_marked());
  // Neither a default vector nor one of length 0 holds storage.
  EXPECT_EQ(e.data, nullptr);
  EXPECT_EQ(Text(e), "");
  BitVec z(0);
  EXPECT_EQ(z.data, nullptr);
}

TEST(BitVec, SingleBitsAndBoundedMarks) {
  BitVec b(9);
  // Bound marks ignore index 0 and indices past the length, so the vector stays clear.
  b.bound_mark(0);
  b.bound_mark(10);
  EXPECT_TRUE(b.null());
  b.bound_mark(9);
  EXPECT_EQ(b(9), 1);
  // b(9) counts from 1 and b[8] from 0; both name the lowest bit of the second byte.
  EXPECT_EQ(b[8], 1);
  EXPECT_EQ(b.data[1], 0x01);
  b.bound_unmark(9);
  EXPECT_TRUE(b.null());
  // The range form covers both ends inclusively.
  b.assign(3, 7, 1);
  EXPECT_EQ(Bits(b), (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 0, 0}));
  b.assign(5, 4, 0);  // empty range
  b.assign(4, 6, 0);
  EXPECT_EQ(Bits(b), (std::vector<int>{0, 0, 1, 0, 0, 0, 1, 0, 0}));
  EXPECT_FALSE(b.all_marked());
  EXPECT_EQ(Text(FromBits({1, 0, 1})), " 1 0 1");
}

// A set may be shorter than the nodes or not sized at all: index 0 and every index past its
// length are outside it, even where the storage byte holds set bits beyond the length.
TEST(BitVec, MembershipHoldsOnlyInsideTheLength) {
  const BitVec none, clear(9);
  const BitVec nine = FromBits({1, 0, 0, 0, 0, 0, 0, 1, 1});
  BitVec dirty = nine;
  dirty.data[1] = 0xFF;  // bits 10 to 16 set in the last byte, past the length
  struct Case {
    const BitVec* b;
    unsigned i;
    bool in;
  };
  const Case cases[] = {
      {&none, 0, false},  {&none, 1, false},   {&clear, 1, false},  {&clear, 9, false},
      {&nine, 0, false},  {&nine, 1, true},    {&nine, 2, false},   {&nine, 8, true},
      {&nine, 9, true},   {&nine, 10, false},  {&nine, UINT_MAX, false},
      {&dirty, 0, false}, {&dirty, 9, true},   {&dirty, 10, false}, {&dirty, 16, false},
  };
  for (const Case& c : cases) EXPECT_EQ(In(*c.b, c.i), c.in) << "bit " << c.i << " of " << c.b->length();
  // A vector with no storage and an all-clear one both report no members.
  EXPECT_FALSE(HasMembers(none));
  EXPECT_FALSE(HasMembers(clear));
  EXPECT_TRUE(HasMembers(nine));
  EXPECT_TRUE(HasMembers(FromBits({0, 0, 0, 0, 0, 0, 0, 0, 1})));  // the one bit in the last byte
}

TEST(BitVec, ResizeKeepsOldBitsAndFillsNewOnes) {
  BitVec b = FromBits({1, 0, 1, 1, 0});
  // Growing to 12 fills bits 6 to 12 with 1; 0x0F in the second byte is bits 9 to 12, with the
  // four spare bits clear.
  b.resize(12, 1);
  EXPECT_EQ(Bits(b), (std::vector<int>{1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(b.data[1], 0x0F);
  BitVec c = FromBits({1, 0, 1, 1, 0});
  c.resize(12, 0);
  EXPECT_EQ(Bits(c), (std::vector<int>{1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Shrinking drops the bits past the new length, so they never reappear.
  b.resize(3, 0);
  b.resize(8, 0);
  EXPECT_EQ(Bits(b), (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0}));
  // Length 0 releases the storage.
  b.resize(0, 0);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.n, 0u);
}

TEST(BitVec, CopyAndAssignmentAreDeep) {
  BitVec a = FromBits({1, 1, 0, 1, 0, 0, 0, 0, 1});
  BitVec b(a);
  BitVec c;
  BitVec d(40);
  // Assignment to an empty vector and to a longer one both take a's length and bits.
  c = a;
  d = a;
  a.unmark();
  const BitVec& same = a;
  a = same;  // self-assignment keeps the bits
  EXPECT_EQ(Bits(b), (std::vector<int>{1, 1, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Bits(c), Bits(b));
  EXPECT_EQ(d.n, 9u);
  EXPECT_TRUE(d == b);
  EXPECT_FALSE(a == b);
}

TEST(BitVec, CombinationsOverSharedBytes) {
  BitVec a = FromBits({1, 0, 0, 0, 0, 0, 0, 0, 0, 1});  // 10 bits, 2 bytes
  BitVec b(20);
  // b holds bits 2, 10, 18 and 20, spread over three bytes.
  b.assign(2u, 1);
  b.assign(10u, 1);
  b.assign(18u, 1);
  b.assign(20u, 1);
  BitVec r(20);
  r.assign(20u, 1);
  r.or_vec(a, b);  // two bytes combined; the third byte of r is left as it was
  // Bit 18 of b does not reach r because only a's two bytes were combined, while r's own bit 20 in
  // the untouched byte survives.
  EXPECT_EQ(r(1) + r(2) + r(10), 3);
  EXPECT_EQ(r(18), 0);
  EXPECT_EQ(r(20), 1);
  BitVec s(10);
  // Only bit 10 is set in both a and b.
  s.and_vec(a, b);
  EXPECT_EQ(Bits(s), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  BitVec c = FromBits({0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  // The three-operand form ORs all of them into s; bit 18 of b lies past s's ten bits.
  s.or_vec(a, b, c);
  EXPECT_EQ(Bits(s), (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 0, 0, 1}));
  // ANDing a with s, which already holds a's bits, gives back a.
  s.and_vec(a, s, s);
  EXPECT_EQ(Bits(s), Bits(a));
  // The one-operand forms combine into the vector itself.
  s.or_vec(c);
  EXPECT_EQ(Bits(s), (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
  s.and_vec(c);
  EXPECT_EQ(Bits(s), Bits(c));
  // A longer operand never leaves bits set past this vector's length.
  BitVec w(8), t(3);
  w.mark();
  t.or_vec(w, w);
  // Bits 4 to 8 of w are dropped, leaving the low three bits.
  EXPECT_EQ(t.data[0], 0x07);
}

TEST(BitVec, BitwiseNegations) {
  BitVec a = FromBits({1, 1, 0, 1});
  // andn_vec clears each bit that is set in the operand.
  a.andn_vec(FromBits({0, 1, 1, 0}));
  EXPECT_EQ(Bits(a), (std::vector<int>{1, 0, 0, 1}));
  BitVec n(3);
  // A four-bit operand into a three-bit vector is accepted; only its first three bits are
  // inverted.
  n.not_vec(FromBits({1, 0, 1, 1}));
  EXPECT_EQ(Bits(n), (std::vector<int>{0, 1, 0}));
}

TEST(BitVec, EqualityComparesTheFirstVectorsBytes) {
  BitVec a = FromBits({1, 0, 1});
  BitVec b = FromBits({1, 0, 1, 0, 0});
  // b's extra bits 4 and 5 share a's only byte, so setting bit 4 breaks the equality.
  EXPECT_TRUE(a == b);
  b.assign(4u, 1);
  EXPECT_FALSE(a == b);
  BitVec big(20);
  EXPECT_FALSE(big == BitVec(3));  // too short to hold the bytes compared
}

TEST(BitVec, RandomWholeVectorOperationsMatchBoolModel) {
  // The fixed seed gives the same draws in every run; the lengths sit on both sides of byte and
  // word boundaries.
  std::mt19937 rng(7);
  for (unsigned n : {1u, 7u, 8u, 9u, 63u, 64u, 65u, 200u}) {
    std::vector<int> x(n), y(n);
    for (unsigned i = 0; i < n; ++i) {
      x[i] = rng() & 1;
      y[i] = rng() & 1;
    }
    BitVec a = FromBits(x), b = FromBits(y), r(n);
    r.or_vec(a, b);
    for (unsigned i = 0; i < n; ++i) ASSERT_EQ(r(i + 1), x[i] | y[i]);
    r.and_vec(a, b);
    for (unsigned i = 0; i < n; ++i) ASSERT_EQ(r(i + 1), x[i] & y[i]);
    r = a;
    r.andn_vec(b);
    for (unsigned i = 0; i < n; ++i) ASSERT_EQ(r(i + 1), x[i] & !y[i]);
    r.opposite();
    for (unsigned i = 0; i < n; ++i) ASSERT_EQ(r(i + 1), !(x[i] & !y[i]));
    // Only a partial last byte has spare bits to check after the inversion.
    if (n % 8) {
      ASSERT_EQ(r.data[n / 8] >> (n % 8), 0);  // canonical
    }
  }
}

TEST(BitVecFatal, LengthMismatchNamesBothLengths) {
  auto r = olvu_test::RunInChild([] {
    BitVec a(4), b(6);
    // The report names the operand's length first, then this vector's.
    a.andn_vec(b);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\n\nDifferent lenght bit vectors 6 != 4\n");
  auto s = olvu_test::RunInChild([] {
    BitVec a(4), b(3);
    // An operand shorter than this vector is fatal for not_vec.
    a.not_vec(b);
  });
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.err, "\n\nDifferent lenght bit vectors 3 != 4\n");
}

}  // namespace
