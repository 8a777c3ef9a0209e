// Products, quadratic forms, diagonals, identities, determinants, inverses, normalisation.
#include <cmath>

#include "matrix_fixture.h"

namespace kelvora::matrix_test {
namespace {

// Row-major literal to a matrix (the tests read better with rows written as rows).
matrix* Rows(int n, int m, const std::vector<double>& rowMajor) {
  // Element (i, j) is stored at i + n * j, so the rows (1 2 3; 4 5 6) lie in memory as 1 4 2 5 3
  // 6. Make itself takes its values in that stored order, which is why it gets none here.
  matrix* a = Make(n, m, {});
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) a->data[i + n * j] = rowMajor[i * m + j];
  return a;
}

TEST(MatrixProducts, ProductOfPackedAndViewedFactors) {
  // The calls run inside Engine, which turns an engine error into a result that is checked after
  // the block, so a fault shows up with its message.
  auto r = Engine([] {
    matrix* a = Rows(2, 3, {1, 2, 3, 4, 5, 6});
    matrix* b = Rows(3, 2, {7, 8, 9, 10, 11, 12});
    matrix* p = m_mult(nullptr, a, b);
    EXPECT_EQ(m_getsize(p, 1), 2);
    EXPECT_EQ(m_getsize(p, 2), 2);
    // (1 2 3; 4 5 6)(7 8; 9 10; 11 12) = (58 64; 139 154)
    EXPECT_EQ(Values(p), (std::vector<double>{58, 139, 64, 154}));

    // The transpose of a, as a view with exchanged steps, times a gives the 3 x 3 Gram matrix.
    matrix* at = m_new(a->data, 2, M_STEPS, 2, 3, 1, 2);
    // With step 2 along the first dimension and 1 along the second, element (i, j) of the view is
    // a->data[2 * i + j], which is a(j, i). The cursor is put on the last element, 2 * 2 + 1 = 5,
    // so a product that started reading there would go wrong.
    m_setpoint(at, 2, 1);  // the cursor plays no part
    matrix* gram = m_mult(nullptr, at, a);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        EXPECT_EQ(At(gram, i, j), At(a, 0, i) * At(a, 0, j) + At(a, 1, i) * At(a, 1, j));

    // A result matrix passed in is filled and returned as the same pointer, so callers may use
    // either.
    matrix* given = Make(2, 2, {});
    EXPECT_EQ(m_mult(given, a, b), given);
    EXPECT_EQ(Values(given), Values(p));
    // This matrix has its sizes but no storage, so the product has to provide the storage before
    // it writes.
    matrix* unallocated = m_new(nullptr, 2, 2, 2);
    m_mult(unallocated, a, b);
    EXPECT_EQ(Values(unallocated), Values(p));
    // Explicit steps that happen to be the default packing are accepted.
    matrix* explicitDefault = m_new(M_ALLOCATE, 2, M_STEPS, 1, 2, 2, 2);
    // Steps 1 and 2 are what a packed 2 x 2 matrix has anyway. The packing is judged by the step
    // values, not by whether they were given explicitly.
    m_mult(explicitDefault, a, b);
    EXPECT_EQ(Values(explicitDefault), Values(p));
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MatrixProducts, QuadraticFormsOfTheColumns) {
  auto r = Engine([] {
    // Each column v of the first argument gives one number v' H v. The columns of the identity
    // pick out the diagonal of H, hence 2 and 3, and the result is a single row.
    matrix* h = Rows(2, 2, {2, 1, 1, 3});
    matrix* forms = m_hessian(nullptr, m_identity(nullptr, 2), h);
    EXPECT_EQ(m_getsize(forms, 1), 1);
    EXPECT_EQ(Values(forms), (std::vector<double>{2, 3}));

    // Against v' H v written out for a 3 x 3 central matrix and two columns.
    matrix* h3 = Rows(3, 3, {4, 1, -2, 1, 5, 0.5, -2, 0.5, 6});
    matrix* v = Rows(3, 2, {1, -1, 2, 0.5, -3, 1});
    matrix* given = Make(1, 2, {});
    // The off-diagonal terms count here, unlike with the identity: column (1, 2, -3) gives 78 + 10
    // = 88 and column (-1, 0.5, 1) gives 11.25 + 3.5 = 14.75.
    m_hessian(given, v, h3);
    for (int c = 0; c < 2; c++) {
      double expected = 0;
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) expected += At(v, i, c) * At(h3, i, j) * At(v, j, c);
      EXPECT_NEAR(given->data[c], expected, 1e-12) << "column " << c;
    }
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MatrixProducts, DiagonalAndIdentity) {
  auto r = Engine([] {
    matrix* m = Rows(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Without an output matrix the diagonal comes back as a one-dimensional matrix; the 1 x 3 row
    // below keeps its own shape, since the number of elements is what has to fit.
    matrix* d = m_diag(nullptr, m);
    EXPECT_EQ(d->nDims, 1);
    EXPECT_EQ(Values(d), (std::vector<double>{1, 5, 9}));
    matrix* row = Make(1, 3, {});
    m_diag(row, m);
    EXPECT_EQ(Values(row), (std::vector<double>{1, 5, 9}));

    // Given no matrix, m_identity allocates one of the size asked for, and that matrix owns its
    // storage.
    matrix* id = m_identity(nullptr, 3);
    ASSERT_NE(id->data, nullptr);
    EXPECT_TRUE(id->ownsData);
    EXPECT_EQ(Values(id), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // Filled with sevens, the matrix shows whether the zeros off the diagonal are really written
    // and not assumed.
    matrix* junk = Make(2, 2, {7, 7, 7, 7});
    m_setpoint(junk, 1, 1);
    // The size argument is ignored when a matrix is given: 99 does no harm to a 2 x 2. The cursor,
    // moved before the call, is back at the start afterwards.
    m_identity(junk, 99);
    EXPECT_EQ(Values(junk), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(junk->offset, 0);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MatrixAlgebra, DeterminantsAgainstHandValues) {
  struct Row {
    const char* name;
    int n;
    std::vector<double> rowMajor;
    double expected;
  };
  // The 3 x 3 value is 6 * (-54) - 1 * 18 + 1 * 36 = -306 and the triangular one is 2 * 3 * 4 * 5
  // = 120. The row exchange case has a zero in its first pivot position and differs from the
  // identity by one swap, so its sign is negative.
  const Row rows[] = {
      {"2 x 2", 2, {1, 2, 3, 4}, -2},
      {"1 x 1", 1, {5}, 5},
      {"0 x 0", 0, {}, 0},
      {"3 x 3", 3, {6, 1, 1, 4, -2, 5, 2, 8, 7}, -306},
      {"triangular 4 x 4", 4, {2, 9, 9, 9, 0, 3, 9, 9, 0, 0, 4, 9, 0, 0, 0, 5}, 120},
      {"row exchange 4 x 4", 4, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, -1},
      {"singular 3 x 3", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
  };
  auto r = Engine([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      // The empty matrix has no storage at all, and its determinant is 0 here. An unallocated 2 x
      // 2, by contrast, must be refused, as MatrixFaults shows.
      matrix* m = row.n > 0 ? Rows(row.n, row.n, row.rowMajor) : m_new(nullptr, 2, 0, 0);
      // The comparison is exact, which these small whole numbers allow; for the singular matrix
      // not even a rounding remainder is accepted.
      EXPECT_EQ(m_determinant(m), row.expected);
      if (row.n > 1) {
        // The transpose, as a view, has the same determinant.
        matrix* t = m_new(m->data, 2, M_STEPS, row.n, row.n, 1, row.n);
        EXPECT_EQ(m_determinant(t), row.expected);
      }
    }
    matrix* m = Rows(2, 2, {1, 2, 3, 4});
    // The cofactor is the determinant of what is left after removing one row and one column.
    // Removing row 0 and column 1 leaves 3, and a caller that expands along a row has to apply the
    // sign itself. A 1 x 1 matrix leaves nothing, which counts as 1.
    EXPECT_EQ(m_cofactor(m, 0, 0), 4);
    EXPECT_EQ(m_cofactor(m, 0, 1), 3);  // no sign applied
    EXPECT_EQ(m_cofactor(m, 1, 0), 2);
    EXPECT_EQ(m_cofactor(Rows(1, 1, {8}), 0, 0), 1);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MatrixAlgebra, InverseOfThe2x2ExampleAndOfLargerMatrices) {
  auto r = Engine([] {
    // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is (6 -7; -2 4) / 10.
    matrix* m = Rows(2, 2, {4, 7, 2, 6});
    // The print format is carried over to the inverse, while the cursor set on the next line must
    // still be where it was in the input after the call.
    strcpy(m->format, "%.4f");
    m_setpoint(m, 1, 0);
    matrix* inv = m_inverse(nullptr, m);
    const double expected[2][2] = {{0.6, -0.7}, {-0.2, 0.4}};
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++) EXPECT_NEAR(At(inv, i, j), expected[i][j], 1e-15);
    EXPECT_STREQ(inv->format, "%.4f");
    EXPECT_EQ(m->offset, 1);
    EXPECT_EQ(At(m_inverse(nullptr, Rows(1, 1, {4})), 0, 0), 0.25);

    const std::vector<double> cases[] = {
        {6, 1, 1, 4, -2, 5, 2, 8, 7},
        {4, 1, 0.5, 0.2, 1, 3, 0.1, 0.4, 0.5, 0.1, 5, 1, 0.2, 0.4, 1, 2},
    };
    for (const auto& values : cases) {
      // The number of values tells the size: 9 for 3 x 3, otherwise 16 for 4 x 4.
      int n = values.size() == 9 ? 3 : 4;
      SCOPED_TRACE(testing::Message() << n << " x " << n);
      matrix* a = Rows(n, n, values);
      matrix* given = Make(n, n, {});
      EXPECT_EQ(m_inverse(given, a), given);
      // Multiplying from both sides checks the inverse without expected values worked out by hand.
      matrix* left = m_mult(nullptr, a, given);
      matrix* right = m_mult(nullptr, given, a);
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
          EXPECT_NEAR(At(left, i, j), i == j ? 1.0 : 0.0, 1e-13) << i << ", " << j;
          EXPECT_NEAR(At(right, i, j), i == j ? 1.0 : 0.0, 1e-13) << i << ", " << j;
        }
    }
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// The inverse reports the reciprocal condition number of the matrix scaled to a unit
// diagonal; a singular or nearly singular matrix gets NaN, never digits of rounding. For
// [[1, r], [r, 1]] (here scaled from a covariance with units 1e4 and 1e-2 apart) the number is
// (1 - |r|) / (1 + |r|).
TEST(MatrixAlgebra, InverseReportsSingularAndNearlySingularMatrices) {
  auto r = Engine([] {
    const struct {
      const char* name;
      std::vector<double> values;
      double rcond;  // NaN: below kNearSingular, result NaN
    } rows[] = {
        {"singular", {1, 2, 2, 4}, 0},
        {"nearly singular", {1, 1, 1, 1 + 1e-13}, NAN},
        {"zero", {0, 0, 0, 0}, 0},
        {"correlation 0.5 in units far apart", {1e8, 0.5 * 1e4 * 1e-2, 0.5 * 1e4 * 1e-2, 1e-4},
         1.0 / 3},
    };
    // Scaled to a unit diagonal, the nearly singular case has a correlation of about 1 - 5e-14, so
    // its number is about 2.5e-14. The last case has correlation 0.5, and (1 - 0.5) / (1 + 0.5) =
    // 1/3 however far apart its units are.
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      matrix* a = Rows(2, 2, row.values);
      matrix* inv = Make(2, 2, {});
      const double rcond = m_invert(inv, a);
      // A 0 in the table asks for exactly 0, while NaN asks just for a number below the threshold.
      // In both cases each element of the result must be NaN, so a caller that ignores the
      // returned number still gets no plausible inverse.
      if (std::isnan(row.rcond) || row.rcond == 0) {
        if (row.rcond == 0) {
          EXPECT_EQ(rcond, 0.0);
        }
        EXPECT_LT(rcond, kNearSingular);
        for (double x : Values(inv)) EXPECT_TRUE(std::isnan(x)) << x;
        continue;
      }
      EXPECT_NEAR(rcond, row.rcond, 1e-12);
      // 1 / (1 - r^2) [[1 / s0^2, -r / (s0 s1)], [-r / (s0 s1), 1 / s1^2]]
      const double s0 = 1e4, s1 = 1e-2, c = 0.5, k = 1 / (1 - c * c);
      const double expected[2][2] = {{k / (s0 * s0), -k * c / (s0 * s1)},
                                     {-k * c / (s0 * s1), k / (s1 * s1)}};
      // The elements run from about 1.3e-8 to 1.3e4, so the tolerance is relative to each one; a
      // single absolute tolerance would be meaningless for the smallest or too strict for the
      // largest.
      for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
          EXPECT_NEAR(At(inv, i, j), expected[i][j], 1e-14 * std::fabs(expected[i][j]));
    }
  });
  EXPECT_FALSE(r.failed) << r.error;
  // Singularity is told by the returned number and the NaN values, not by a warning.
  EXPECT_TRUE(r.warnings.empty());
}

TEST(MatrixAlgebra, NormalizeScalesEveryLineToUnitLength) {
  auto r = Engine([] {
    // Make takes the stored order, so the columns are (3, 4) and (0, 5), both of length 5. The
    // call works in place and leaves shape and steps alone, but puts the cursor back at the start.
    matrix* columns = Make(2, 2, {3, 4, 0, 5});
    m_setpoint(columns, 1, 1);
    m_normalize(columns, 1);
    EXPECT_EQ(Values(columns), (std::vector<double>{0.6, 0.8, 0, 1}));
    EXPECT_EQ(columns->offset, 0);
    EXPECT_EQ(columns->nDims, 2);
    EXPECT_EQ(m_getstep(columns, 2), 2);

    // Here the rows are (3, 4) and (0, 5), interleaved in storage, so this fails if the lines are
    // taken along the wrong dimension.
    matrix* rows = Make(2, 2, {3, 0, 4, 5});
    m_normalize(rows, 2);
    EXPECT_EQ(Values(rows), (std::vector<double>{0.6, 0, 0.8, 1}));

    // A line of zeros has length 0, and 0 / 0 gives NaN; it is not left as zeros.
    matrix* zero = Make(2, 1, {0, 0});
    m_normalize(zero, 1);
    for (double x : Values(zero)) EXPECT_TRUE(std::isnan(x));

    // Along the third dimension of a 2 x 2 x 3 block.
    matrix* cube = m_new(M_ALLOCATE, 3, 2, 2, 3);
    for (int k = 0; k < 12; k++) cube->data[k] = k + 1;
    m_normalize(cube, 3);
    for (int i = 0; i < 4; i++) {
      double norm = std::sqrt(std::pow(i + 1, 2) + std::pow(i + 5, 2) + std::pow(i + 9, 2));
      for (int k = 0; k < 3; k++)
        EXPECT_DOUBLE_EQ(cube->data[i + 4 * k], (i + 1 + 4 * k) / norm) << i << ", " << k;
    }
    // A null matrix is passed through as null, whereas the products and inverses treat it as an
    // error.
    EXPECT_EQ(m_normalize(nullptr, 1), nullptr);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MatrixFaults, OperandsThatBreakTheOperationsAssumptions) {
  struct Row {
    const char* message;
    // The call is stored and not made here, so that the error arises inside Engine, where it can
    // be caught and compared.
    std::function<void()> call;
  };
  // The operands are made by functions for the same reason: each call builds fresh matrices while
  // Engine is running, and no row sees what another row left behind.
  auto a23 = [] { return Make(2, 3, {}); };
  auto a33 = [] { return Make(3, 3, {}); };
  auto cube = [] { return m_new(M_ALLOCATE, 3, 2, 2, 2); };
  auto none22 = [] { return m_new(nullptr, 2, 2, 2); };
  // Each call is meant to break one rule and keep those checked before it. The product of a 2 x 3
  // and a 3 x 3 matrix is 2 x 3, so a 2 x 2 result has the wrong size, while the 2 x 3 result with
  // steps 3 and 1 has the right size and fails on its packing alone.
  const Row rows[] = {
      {"m_mult() received one or more NULL matrices", [&] { m_mult(nullptr, a23(), nullptr); }},
      {"m_mult() received one or more unallocated matrices", [&] { m_mult(nullptr, none22(), a23()); }},
      {"m_mult() cannot multiply matrices of more than 2 dimensions", [&] { m_mult(nullptr, cube(), a23()); }},
      {"m_mult(): inner dimensions of matrices must match", [&] { m_mult(nullptr, a23(), Make(2, 2, {})); }},
      {"m_mult(): dimensions of pre-existing result matrix are incorrect",
       [&] { m_mult(Make(2, 2, {}), a23(), a33()); }},
      {"m_mult(): if a pre-existing result matrix is used, it must be packed in the default manner",
       [&] { m_mult(m_new(M_ALLOCATE, 2, M_STEPS, 3, 2, 1, 3), a23(), a33()); }},
      {"m_hessian(): received NULL input", [&] { m_hessian(nullptr, nullptr, a33()); }},
      {"m_hessian(): inputs must be two-dimensional", [&] { m_hessian(nullptr, cube(), a33()); }},
      {"m_hessian(): dimensions mismatch", [&] { m_hessian(nullptr, a23(), a33()); }},
      {"m_hessian(): central matrix must be square", [&] { m_hessian(nullptr, a23(), a23()); }},
      {"m_hessian(): output must have 1 row", [&] { m_hessian(Make(2, 3, {}), a33(), a33()); }},
      {"m_hessian(): wrong number of output columns", [&] { m_hessian(Make(1, 2, {}), a33(), a33()); }},
      {"m_diag(): received NULL input", [&] { m_diag(nullptr, nullptr); }},
      {"m_diag(): input must be a square 2-dimensional matrix", [&] { m_diag(nullptr, a23()); }},
      {"m_diag(): output matrix has wrong number of elements", [&] { m_diag(Make(1, 2, {}), a33()); }},
      {"m_identity(): matrix must be square and two-dimensional", [&] { m_identity(a23(), 2); }},
      {"m_cofactor() called with NULL matrix", [&] { m_cofactor(nullptr, 0, 0); }},
      {"m_cofactor(): matrix must be two-dimensional", [&] { m_cofactor(cube(), 0, 0); }},
      {"m_cofactor(): matrix must be square", [&] { m_cofactor(a23(), 0, 0); }},
      {"m_cofactor(): indices exceed matrix dimensions", [&] { m_cofactor(a33(), 0, 3); }},
      {"m_cofactor() called with unallocated matrix", [&] { m_cofactor(none22(), 1, 1); }},
      {"m_determinant() called with NULL matrix", [&] { m_determinant(nullptr); }},
      {"m_determinant(): matrix must be two-dimensional", [&] { m_determinant(cube()); }},
      {"m_determinant(): matrix must be square", [&] { m_determinant(a23()); }},
      {"m_determinant() called with unallocated matrix", [&] { m_determinant(none22()); }},
      {"m_inverse(): called with NULL matrix", [&] { m_inverse(nullptr, nullptr); }},
      {"m_inverse(): input must be a square 2D matrix", [&] { m_inverse(nullptr, a23()); }},
      {"m_inverse(): dimensions of output matrix must match those of input",
       [&] { m_inverse(Make(2, 2, {}), a33()); }},
      {"m_inverse(): called with unallocated matrix", [&] { m_inverse(nullptr, none22()); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    EXPECT_TRUE(FailedWith(Engine(row.call), row.message));
  }
}

}  // namespace
}  // namespace kelvora::matrix_test
