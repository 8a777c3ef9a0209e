// Construction, strides, the cursor rules and element addresses.
#include "matrix_fixture.h"

namespace kelvora::matrix_test {
namespace {

// Steps say how many doubles apart neighbours along a dimension lie. Packed 3 x 4 storage has
// steps 1 and 3, and a dimension beyond the last one reports step 0.
TEST(MatrixShape, DefaultPackingAndExplicitStepsOfThe3x4Example) {
  auto r = Engine([] {
    matrix* packed = m_new(M_ALLOCATE, 2, 3, 4);
    EXPECT_EQ(m_getstep(packed, 1), 1);
    EXPECT_EQ(m_getstep(packed, 2), 3);
    EXPECT_EQ(m_getstep(packed, 3), 0);
    EXPECT_EQ(m_mass(packed), 12);
    EXPECT_EQ(RegisteredElements(packed->data), 12u);
    EXPECT_TRUE(packed->ownsData);

    // After M_STEPS the arguments come in pairs of step and size: 4, 3 gives dimension 1 step 4
    // and size 3, then 1, 4 gives dimension 2 step 1 and size 4.
    matrix* transposed = m_new(M_ALLOCATE, 2, M_STEPS, 4, 3, 1, 4);
    EXPECT_EQ(m_getsize(transposed, 1), 3);
    EXPECT_EQ(m_getsize(transposed, 2), 4);
    EXPECT_EQ(m_getstep(transposed, 1), 4);
    EXPECT_EQ(m_getstep(transposed, 2), 1);
    // The last element lies at 2 * 4 + 3 * 1 = 11, so this layout also fits in exactly 12 doubles.
    EXPECT_EQ(RegisteredElements(transposed->data), 12u);

    // Both layouts over the same 12 doubles: element (i, j) is b[i + 3j] or b[4i + j].
    double b[12];
    for (int k = 0; k < 12; k++) b[k] = k;
    matrix* columnMajor = m_new(b, 2, 3, 4);
    matrix* rowMajor = m_new(b, 2, M_STEPS, 4, 3, 1, 4);
    // A matrix built over a caller's buffer doesn't own it, which matters here because b is on the
    // stack and must not be freed with the matrix.
    EXPECT_FALSE(columnMajor->ownsData);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 4; j++) {
        SCOPED_TRACE(testing::Message() << "(" << i << ", " << j << ")");
        EXPECT_TRUE(m_setpoint(columnMajor, i, j));
        EXPECT_TRUE(m_setpoint(rowMajor, i, j));
        EXPECT_EQ(m_val(columnMajor), &b[i + 3 * j]);
        EXPECT_EQ(m_val(rowMajor), &b[4 * i + j]);
      }
    // The walk of the row-major view reads the block in the order of its columns.
    EXPECT_EQ(Values(rowMajor), (std::vector<double>{0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11}));
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MatrixShape, UnallocatedAndEmptyMatrices) {
  auto r = Engine([] {
    matrix* none = m_new(nullptr, 2, 3, 4);
    EXPECT_EQ(none->data, nullptr);
    EXPECT_FALSE(none->ownsData);
    // No block is taken for zero elements.
    matrix* empty = m_new(M_ALLOCATE, 2, 0, 4);
    EXPECT_EQ(empty->data, nullptr);
    EXPECT_TRUE(empty->ownsData);
    // Allocating later takes the 3 * 4 = 12 elements from the sizes already set and turns the
    // matrix into the owner of its block.
    m_allocate(none);
    EXPECT_EQ(RegisteredElements(none->data), 12u);
    EXPECT_TRUE(none->ownsData);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MatrixShape, CountDimsSwapAndSetSize) {
  auto r = Engine([] {
    matrix* m = m_new(M_ALLOCATE, 3, 3, 1, 4);
    // The middle dimension of size 1 still counts, because a larger one follows it; only trailing
    // dimensions of size 1 are dropped, as the 3 x 1 and 1 x 1 cases below show.
    EXPECT_EQ(m_countdims(m), 3);
    // The steps are 1, 3 and 3, so the offset is 2 * 1 + 0 * 3 + 1 * 3 = 5.
    m_setpoint(m, 2, 0, 1);
    int32_t offset = m->offset;
    // Size, step and position move together, so the offset is now 1 * 3 + 2 * 1, again 5, and no
    // data has to move.
    m_swapdims(m, 1, 3);
    EXPECT_EQ(m_getsize(m, 1), 4);
    EXPECT_EQ(m_getsize(m, 3), 3);
    EXPECT_EQ(m_getstep(m, 1), 3);
    EXPECT_EQ(m_getstep(m, 3), 1);
    EXPECT_EQ(m_getpos(m, 1), 1);
    EXPECT_EQ(m_getpos(m, 3), 2);
    EXPECT_EQ(m->offset, offset);  // the same element
    EXPECT_EQ(m->nDims, 3);

    matrix* row = m_new(M_ALLOCATE, 2, 1, 3);
    // The 1 x 3 matrix becomes 3 x 1, and its trailing 1 no longer counts as a dimension.
    m_swapdims(row, 1, 2);
    EXPECT_EQ(row->nDims, 1);
    EXPECT_EQ(m_countdims(row), 1);

    matrix* one = m_new(M_ALLOCATE, 2, 1, 1);
    EXPECT_EQ(m_countdims(one), 0);

    // Going from three sizes to two resets the third size to 1.
    m_setsize(m, 2, 5, 2);
    EXPECT_EQ(m->nDims, 2);
    EXPECT_EQ(m_getsize(m, 3), 1);
    EXPECT_EQ(m_getstep(m, 1), 3);  // steps are left alone
    // Null steps ask for default packing, worked out from the current sizes of 5 and 2.
    m_asetsteps(m, nullptr);
    EXPECT_EQ(m_getstep(m, 1), 1);
    EXPECT_EQ(m_getstep(m, 2), 5);
    EXPECT_EQ(m_getstep(m, 3), 0);
    // The entries not listed are zero, so dimension 3 gets step 0.
    const int32_t steps[kMaxDims] = {2, 10};
    m_asetsteps(m, steps);
    EXPECT_EQ(m_getstep(m, 2), 10);
    EXPECT_EQ(m_getstep(m, 3), 0);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// A negative index counts from the end, so for size 5 the range -5 to 4 is inside. Anything else
// is stored modulo 5 and answers false: 7 becomes 2, -6 becomes 4 and -12 becomes 3.
TEST(MatrixCursor, SetPosCountsFromTheEndAndWraps) {
  struct Row {
    int32_t index;
    int32_t stored;
    bool inside;
  };
  const Row rows[] = {{0, 0, true},  {4, 4, true},   {-1, 4, true}, {-5, 0, true},
                      {7, 2, false}, {5, 0, false},  {-6, 4, false}, {-12, 3, false}};
  auto r = Engine([&] {
    matrix* m = m_new(M_ALLOCATE, 2, 3, 5);  // dimension 2 has size 5 and step 3
    // The fixed position 2 in dimension 1 adds 2 to every offset below, which shows that moving
    // along dimension 2 leaves the other index alone.
    m_setpos(m, 1, 2);
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << "index " << row.index);
      EXPECT_EQ(m_setpos(m, 2, row.index), row.inside);
      EXPECT_EQ(m_getpos(m, 2), row.stored);
      EXPECT_EQ(m->offset, 2 + 3 * row.stored);
    }
    // Without data every position change answers false, though the index is stored.
    matrix* none = m_new(nullptr, 2, 3, 5);
    EXPECT_FALSE(m_setpos(none, 2, 1));
    EXPECT_EQ(m_getpos(none, 2), 1);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// Here the target index is the old one plus the distance, and the answer is true only if that lies
// in 0 to 4. Stepping from 0 by -1 therefore lands on 4 but answers false, whereas m_setpos()
// accepts -1 as the last index. A distance of 10 goes round twice and ends where it began, and
// that is still false.
TEST(MatrixCursor, StepWrapsAroundWithoutReadingFromTheEnd) {
  struct Row {
    int32_t from, distance, to;
    bool inside;
  };
  const Row rows[] = {{4, 1, 0, false}, {0, -1, 4, false}, {1, 2, 3, true},
                      {1, -7, 4, false}, {2, 0, 2, true},  {0, 10, 0, false}};
  auto r = Engine([&] {
    matrix* m = m_new(M_ALLOCATE, 2, 2, 5);
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << row.from << " + " << row.distance);
      m_setpos(m, 2, row.from);
      EXPECT_EQ(m_step(m, 2, row.distance), row.inside);
      EXPECT_EQ(m_getpos(m, 2), row.to);
      EXPECT_EQ(m->offset, 2 * row.to);
    }
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// The fourth m_next() has no element left: it answers false and puts the cursor back at the start.
// A do-while loop over m_next() thus visits each element once and leaves the cursor ready for
// another walk.
TEST(MatrixCursor, NextWalksFirstIndexFastestAndWrapsToTheStart) {
  auto r = Engine([] {
    matrix* m = m_new(M_ALLOCATE, 2, 2, 2);
    ASSERT_TRUE(m_first(m));
    std::vector<int32_t> offsets{m->offset};
    std::vector<bool> results;
    for (int k = 0; k < 4; k++) {
      results.push_back(m_next(m));
      offsets.push_back(m->offset);
    }
    EXPECT_EQ(results, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 1, 2, 3, 0}));
    EXPECT_EQ(m_getpos(m, 1), 0);
    EXPECT_EQ(m_getpos(m, 2), 0);

    // A slice of single elements has no dimensions to advance.
    matrix* single = m_slice(m, 2, 1, 1);
    EXPECT_EQ(single->nDims, 0);
    EXPECT_TRUE(m_first(single));
    EXPECT_FALSE(m_next(single));
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// m_first() answers whether there is an element to read, but it resets the cursor in either case.
TEST(MatrixCursor, FirstNeedsDataAndElements) {
  double buffer[4] = {1, 2, 3, 4};
  struct Row {
    const char* name;
    double* data;
    int32_t rows, columns;
    bool expected;
  };
  const Row rows[] = {{"allocated 2 x 2", M_ALLOCATE, 2, 2, true},
                      {"wrapped 2 x 2", buffer, 2, 2, true},
                      {"wrapped, no columns", buffer, 2, 0, false},
                      {"wrapped, no rows", buffer, 0, 2, false},
                      {"without data", nullptr, 2, 2, false},
                      {"allocated empty", M_ALLOCATE, 0, 0, false}};
  auto r = Engine([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      matrix* m = m_new(row.data, 2, row.rows, row.columns);
      // The cursor is moved off the start by hand, even for matrices without elements, so that the
      // reset shows in the checks after m_first().
      m->pos[0] = 1;
      m->offset = 1;
      EXPECT_EQ(m_first(m), row.expected);
      EXPECT_EQ(m->pos[0], 0);
      EXPECT_EQ(m->offset, 0);
    }
    EXPECT_FALSE(m_first(nullptr));
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MatrixCursor, SetPointGetPointAndAddresses) {
  auto r = Engine([] {
    matrix* m = m_new(M_ALLOCATE, 2, 3, 4);
    for (int k = 0; k < 12; k++) m->data[k] = k;
    // Row 1, column 2 lies at 1 + 3 * 2 = 7, and each element holds its own offset.
    EXPECT_TRUE(m_setpoint(m, 1, 2));
    EXPECT_EQ(*m_val(m), 7);
    // Another column or row of the same element, counted from the end or wrapped.
    EXPECT_EQ(m_addr(m, 2, -1), &m->data[1 + 3 * 3]);
    // m_addr() replaces the index of one dimension and keeps the rest of the cursor: the column
    // stays 2 and the row becomes the last one.
    EXPECT_EQ(m_addr(m, 1, -1), &m->data[2 + 3 * 2]);
    EXPECT_EQ(m_addr(m, 2, 5), &m->data[1 + 3 * 1]);
    EXPECT_EQ(m_addr(m, 2, -5), &m->data[1 + 3 * 3]);
    // Asking for an address must not move the cursor, so position and offset are still those of
    // (1, 2).
    EXPECT_EQ(m_getpos(m, 1), 1);
    EXPECT_EQ(m_getpos(m, 2), 2);
    EXPECT_EQ(m->offset, 7);

    int32_t point[kMaxDims];
    EXPECT_EQ(m_getpoint(m, point), point);
    EXPECT_EQ(point[0], 1);
    EXPECT_EQ(point[1], 2);
    EXPECT_EQ(point[2], 0);
    // Given no buffer, m_getpoint() returns a new registered block of ten positions, which the
    // caller has to release with Destroy().
    int32_t* fresh = m_getpoint(m, nullptr);
    EXPECT_EQ(RegisteredElements(fresh), 10u);
    EXPECT_EQ(fresh[1], 2);
    Destroy(fresh);

    // The last column is 3, giving offset 2 + 9 = 11.
    EXPECT_TRUE(m_setpoint(m, 2, -1));
    EXPECT_EQ(m->offset, 2 + 3 * 3);
    // Row 3 is one past the end and wraps to 0, so the cursor lands on the first element although
    // the answer is false.
    EXPECT_FALSE(m_setpoint(m, 3, 0));
    EXPECT_EQ(m->offset, 0);
    // Row -3 of 3 is row 0, so the offset is 0 + 3 * 1 = 3.
    const int32_t inside[] = {-3, 1};
    EXPECT_TRUE(m_asetpoint(m, inside));
    EXPECT_EQ(m->offset, 3);

    matrix* none = m_new(nullptr, 2, 3, 4);
    EXPECT_EQ(m_addr(none, 1, 0), nullptr);
    // There is data behind this matrix but no column, hence no element whose address could be
    // returned.
    matrix* empty = m_new(m->data, 2, 3, 0);
    EXPECT_EQ(m_addr(empty, 2, 0), nullptr);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// A null matrix gives false, 0 or a null pointer and never ends the call with an error.
TEST(MatrixCursor, NullMatrixIsAccepted) {
  auto r = Engine([] {
    EXPECT_FALSE(m_next(nullptr));
    EXPECT_FALSE(m_step(nullptr, 1, 1));
    EXPECT_FALSE(m_setpos(nullptr, 1, 0));
    EXPECT_FALSE(m_setpoint(nullptr));
    EXPECT_EQ(m_getpos(nullptr, 1), 0);
    EXPECT_EQ(m_getsize(nullptr, 1), 0);
    EXPECT_EQ(m_mass(nullptr), 0);
    EXPECT_EQ(m_addr(nullptr, 1, 0), nullptr);
    EXPECT_EQ(m_setsize(nullptr, 2, 1, 1), nullptr);
    EXPECT_EQ(m_allocate(nullptr), nullptr);
    m_free(nullptr);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// Several rows expect the name of another function than the one they call, because the error names
// the routine holding the check: m_setsize() reports m_asetsize(), m_slice() reports m_aslice()
// and m_getstep() reports m_getsize().
TEST(MatrixFaults, DimensionArgumentsOutsideOneToTen) {
  struct Row {
    const char* message;
    std::function<void(matrix*)> call;
  };
  const Row rows[] = {
      {"dimension argument to m_addr() must be from 1 to 10", [](matrix* m) { m_addr(m, 0, 0); }},
      {"dimension argument to m_new() must be from 1 to 10", [](matrix*) { m_new(nullptr, 11); }},
      {"dimension argument to m_new() must be from 1 to 10",
       [](matrix*) { m_anew(nullptr, 0, nullptr, nullptr); }},
      {"dimension argument to m_asetsize() must be from 1 to 10", [](matrix* m) { m_setsize(m, 0); }},
      {"dimension argument to m_asetsize() must be from 1 to 10",
       [](matrix* m) { m_asetsize(m, 11, m->size); }},
      {"dimension argument to m_setpos() must be from 1 to 10", [](matrix* m) { m_setpos(m, 11, 0); }},
      {"dimension argument to m_getpos() must be from 1 to 10", [](matrix* m) { m_getpos(m, 0); }},
      {"dimension argument to m_getsize() must be from 1 to 10", [](matrix* m) { m_getsize(m, 11); }},
      {"dimension argument to m_getsize() must be from 1 to 10", [](matrix* m) { m_getstep(m, 0); }},
      {"dimension argument to m_step() must be from 1 to 10", [](matrix* m) { m_step(m, -1, 1); }},
      {"dimension argument to m_movelice() must be from 1 to 10",
       [](matrix* m) { m_moveslice(m_slice(m, 1, 1), m, 11, 1); }},
      {"dimension argument to m_swapdims() must be from 1 to 10", [](matrix* m) { m_swapdims(m, 1, 11); }},
      {"dimension argument to m_aslice() must be from 1 to 10", [](matrix* m) { m_slice(m, 0); }},
      {"dimension argument to m_aslice() must be from 1 to 10",
       [](matrix* m) { m_aslice(m, 11, m->size); }},
      {"m_normalize(): dimension must be from 1 to 10", [](matrix* m) { m_normalize(m, 11); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // Each row has a host call of its own, since the error it provokes marks the whole call as
    // failed.
    auto r = Engine([&] { row.call(m_new(M_ALLOCATE, 2, 2, 2)); });
    EXPECT_TRUE(FailedWith(r, row.message));
  }
}

}  // namespace
}  // namespace kelvora::matrix_test
