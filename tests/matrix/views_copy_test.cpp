// Slices, copies with repacking, filling and sorted extraction.
#include <cmath>

#include "matrix_fixture.h"

namespace kelvora::matrix_test {
namespace {

// A slice of 2 x 3 is taken at column 1 of a 3 x 4 parent. Columns 1 to 3 fit in every case;
// starting at row 2 would need rows 2 and 3, and row 3 doesn't exist.
TEST(MatrixViews, SliceStartsAtTheParentCursorAndStaysInside) {
  struct Row {
    int32_t parentRow;
    bool allowed;
  };
  const Row rows[] = {{0, true}, {1, true}, {2, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "parent cursor at row " << row.parentRow);
    // The refused slice fails its host call, so every row runs in a separate one.
    auto r = Engine([&] {
      matrix* parent = Make(3, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
      m_setpoint(parent, row.parentRow, 1);
      matrix* slice = m_slice(parent, 2, 2, 3);
      EXPECT_FALSE(slice->ownsData);
      // The slice points into the parent's block: with the cursor at (1, 1) it begins at offset 1
      // + 3 * 1 = 4 and keeps the parent's steps.
      EXPECT_EQ(slice->data, parent->data + parent->offset);
      EXPECT_EQ(m_getstep(slice, 2), 3);
      // Each parent element equals its offset i + 3j, so the expected values follow directly from
      // the indices, first index fastest.
      std::vector<double> expected;
      for (int j = 1; j < 4; j++)
        for (int i = row.parentRow; i < row.parentRow + 2; i++) expected.push_back(i + 3 * j);
      EXPECT_EQ(Values(slice), expected);
    });
    if (row.allowed)
      EXPECT_FALSE(r.failed) << r.error;
    else
      EXPECT_TRUE(FailedWith(r, "m_aslice(): requested slice overlaps boundaries of parent matrix"));
  }
}

TEST(MatrixViews, ColumnSliceMovesAcrossTheParent) {
  auto r = Engine([] {
    matrix* parent = Make(3, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    matrix* column = m_slice(parent, 2, 3, 1);
    EXPECT_EQ(column->nDims, 1);
    // The format is set only now, after `column` was made; the new slice further down has to pick
    // it up from the parent.
    strcpy(parent->format, "%.3f");
    for (int j = 0; j < 4; j++) {
      SCOPED_TRACE(testing::Message() << "column " << j);
      EXPECT_EQ(Values(column), (std::vector<double>{3.0 * j, 3.0 * j + 1, 3.0 * j + 2}));
      // Three moves lead from column 0 to column 3. The guard leaves out a fourth, which would
      // carry the slice past the parent's last column.
      if (j < 3) m_moveslice(column, parent, 2, 1);
    }
    // A negative distance moves back, here by 3 * 3 doubles to the start of the block.
    m_moveslice(column, parent, 2, -3);
    EXPECT_EQ(column->data, parent->data);
    EXPECT_STREQ(m_slice(parent, 1, 1)->format, "%.3f");
    // Freeing a slice leaves the parent's data alone.
    double first = parent->data[0];
    m_free(column);
    EXPECT_EQ(parent->data[0], first);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// A null slice, a null parent and a slice without data are all refused with the same message.
TEST(MatrixViews, MoveSliceNeedsTwoMatricesWithData) {
  const std::function<void()> calls[] = {
      [] { m_moveslice(nullptr, m_new(M_ALLOCATE, 1, 2), 1, 1); },
      [] { m_moveslice(m_new(M_ALLOCATE, 1, 2), nullptr, 1, 1); },
      [] { m_moveslice(m_new(nullptr, 1, 2), m_new(M_ALLOCATE, 1, 2), 1, 1); },
  };
  for (const auto& call : calls)
    EXPECT_TRUE(FailedWith(Engine(call), "m_moveslice(): called with NULL or invalid matrix"));
}

TEST(MatrixCopy, CopyOfAViewIsPackedAndKeepsPositions) {
  auto r = Engine([] {
    // A 2 x 3 view of a row-major block: element (i, j) is b[3i + j].
    double b[6] = {1, 2, 3, 4, 5, 6};
    matrix* view = m_new(b, 2, M_STEPS, 3, 2, 1, 3);
    strcpy(view->format, "%.1f");
    // The position (1, 2) is offset 1 * 3 + 2 * 1 = 5. Copying has to visit all elements, so the
    // checks after it make sure the view's cursor was put back.
    m_setpoint(view, 1, 2);
    matrix* copy = m_copy(nullptr, view);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->ownsData);
    EXPECT_NE(copy->data, b);
    // The view has steps 3 and 1; the copy gets the default packing for 2 x 3, steps 1 and 2.
    EXPECT_EQ(m_getstep(copy, 1), 1);
    EXPECT_EQ(m_getstep(copy, 2), 2);
    EXPECT_STREQ(copy->format, "%.1f");
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 3; j++) EXPECT_EQ(At(copy, i, j), b[3 * i + j]) << i << ", " << j;
    EXPECT_EQ(m_getpos(view, 1), 1);
    EXPECT_EQ(m_getpos(view, 2), 2);
    EXPECT_EQ(view->offset, 5);

    // Into an existing destination, which is repacked whatever its steps were.
    matrix* destination = m_new(nullptr, 2, M_STEPS, 3, 2, 1, 3);
    m_copy(destination, view);
    EXPECT_EQ(m_getstep(destination, 2), 2);
    EXPECT_EQ(RegisteredElements(destination->data), 6u);
    EXPECT_EQ(Values(destination), Values(copy));

    EXPECT_EQ(m_copy(nullptr, nullptr), nullptr);
    // Copying a matrix without data copies its shape only: the mass is 6 but no block is
    // allocated.
    matrix* unallocated = m_copy(nullptr, m_new(nullptr, 2, 2, 3));
    EXPECT_EQ(unallocated->data, nullptr);
    EXPECT_EQ(m_mass(unallocated), 6);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MatrixCopy, ShapesMustMatch) {
  // Both hold six elements, so an equal count isn't enough; the sizes have to agree dimension by
  // dimension.
  auto r = Engine([] { m_copy(Make(2, 3, {}), Make(3, 2, {})); });
  EXPECT_TRUE(FailedWith(r, "m_copy(): destination and source dimensions must match"));
}

TEST(MatrixCopy, SortedValuesPutNaNsLast) {
  auto r = Engine([] {
    const double nan = std::nan("");
    matrix* m = Make(2, 3, {3, nan, -1, nan, 2, 0.5});
    double* sorted = m_sortvals(nullptr, m);
    ASSERT_NE(sorted, nullptr);
    EXPECT_EQ(RegisteredElements(sorted), 6u);
    EXPECT_EQ(sorted[0], -1);
    EXPECT_EQ(sorted[1], 0.5);
    EXPECT_EQ(sorted[2], 2);
    EXPECT_EQ(sorted[3], 3);
    // NaN compares unequal even to itself, so EXPECT_EQ can't be used for the last two.
    EXPECT_TRUE(std::isnan(sorted[4]));
    EXPECT_TRUE(std::isnan(sorted[5]));
    // Without a buffer the sorted values come in a new registered block that the caller must
    // release.
    Destroy(sorted);

    // Through a view: only the viewed values.
    double b[6] = {9, 1, 8, 2, 7, 3};
    // Step 2 and size 3 select 9, 8 and 7.
    matrix* everyOther = m_new(b, 1, M_STEPS, 2, 3);
    double out[3];
    EXPECT_EQ(m_sortvals(out, everyOther), out);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{7, 8, 9}));

    // With no data or no elements there is nothing to sort, and null comes back in place of a
    // block.
    EXPECT_EQ(m_sortvals(nullptr, m_new(nullptr, 1, 3)), nullptr);
    EXPECT_EQ(m_sortvals(nullptr, m_new(b, 2, 0, 3)), nullptr);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

}  // namespace
}  // namespace kelvora::matrix_test
